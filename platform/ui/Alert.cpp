#include "platform/ui/Alert.h"

#include "platform/ui/SymbolIcons.h"
#include "platform/ui/X11Support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <vector>

namespace platform {

namespace {

// Return and Enter answer only with a press that began while the alert is shown. Held down on the
// field that asked the question, they repeat into the alert, whose default button would take a
// repeat as a choice the person never saw. Qt flags repeats, but not always: X repeats a held key
// as a release and a press with the same time stamp, and Qt tells them from a real release and a
// new press only when the press is already queued behind the release. So a press counts when it
// is no flagged repeat, its time differs from that of the key's last release (events made by the
// program itself carry no time to compare), and the key was up when the alert was shown or has
// been released since. The window manager may give the alert the keyboard only after the key that
// asked was let go of: that release went to the window that asked, which the alert blocks, so the
// key found up when the alert gets the keyboard counts as released.
class HeldKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool window = watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        if (event->type() == QEvent::Show && !event->spontaneous() && window) {
            for (int i = 0; i < 2; ++i) keys_[i] = {x11::isKeyDown(keysyms[i]), false, 0};
        } else if (event->type() == QEvent::WindowActivate && window) {
            for (int i = 0; i < 2; ++i)
                if (keys_[i].heldAtShow && !keys_[i].released && !x11::isKeyDown(keysyms[i])) keys_[i].released = true;
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int which = key->key() == Qt::Key_Return ? 0 : key->key() == Qt::Key_Enter ? 1 : -1;
            if (which >= 0 && ignores(*key, keys_[which])) return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct KeyState {
        bool heldAtShow = false;
        bool released = false;      // a release seen since the alert was shown
        quint64 lastRelease = 0;  // its time
    };

    static bool ignores(const QKeyEvent& key, KeyState& state) {
        if (key.type() == QEvent::KeyRelease) {
            state.released = true;
            state.lastRelease = key.timestamp();
            return key.isAutoRepeat();
        }
        if (key.isAutoRepeat()) return true;
        if (key.timestamp() != 0 && key.timestamp() == state.lastRelease) return true;
        return state.heldAtShow && !state.released;
    }

    static constexpr std::uint32_t keysyms[2] = {0xff0d, 0xff8d};  // X11 keysyms of Return and the keypad's Enter
    KeyState keys_[2];  // Return's and Enter's
};
}  // namespace

struct Alert::Impl {
    QPointer<QMessageBox> box;
    QCheckBox* suppression = nullptr;
    std::vector<QPushButton*> buttons;
    int cancelIndex = -1;
    bool showsSuppression = false;
    QObject* heldKeys = nullptr;  // the box's filter of held keys, once installed
};

Alert::Alert(QWidget* parent) : impl_(std::make_unique<Impl>()) {
    impl_->box = new QMessageBox(parent);
    impl_->box->setWindowModality(Qt::ApplicationModal);
    impl_->box->setTextFormat(Qt::PlainText);
    // The check box always belongs to the dialog and is hidden until asked for.
    impl_->suppression = new QCheckBox(QStringLiteral("Do not show this message again"));
    impl_->box->setCheckBox(impl_->suppression);
    impl_->suppression->setVisible(false);
    setAlertStyle(AlertStyle::warning);
}

Alert::~Alert() { delete impl_->box.data(); }

void Alert::setMessageText(const QString& text) { impl_->box->setText(text); }
QString Alert::messageText() const { return impl_->box->text(); }
void Alert::setInformativeText(const QString& text) { impl_->box->setInformativeText(text); }
QString Alert::informativeText() const { return impl_->box->informativeText(); }

void Alert::setAlertStyle(AlertStyle style) {
    style_ = style;
    // Drawn from the application's own symbol font. The desktop's standard icons come from Qt's
    // theme engine, which opens the icon files it finds in the user's icon folders by name on the
    // main thread: one that is a FIFO would hold the whole application while the alert shows.
    QMessageBox* box = impl_->box;
    const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    switch (style) {
    case AlertStyle::warning: box->setIconPixmap(SymbolIcons::image("exclamationmark.triangle.fill", side, QColor(0xe5, 0xa5, 0x0a))); break;
    case AlertStyle::informational: box->setIconPixmap(SymbolIcons::image("info.circle", side, QColor(0x35, 0x84, 0xe4))); break;
    case AlertStyle::critical: box->setIconPixmap(SymbolIcons::image("xmark.octagon.fill", side, QColor(0xe0, 0x1b, 0x24))); break;
    }
}

void Alert::setIcon(const QPixmap& icon) { impl_->box->setIconPixmap(icon); }

int Alert::addButton(const QString& title) {
    // One role for all: QMessageBox orders buttons by role, and the order added is the contract.
    QPushButton* button = impl_->box->addButton(title, QMessageBox::ActionRole);
    impl_->buttons.push_back(button);
    if (impl_->buttons.size() == 1) impl_->box->setDefaultButton(button);
    return static_cast<int>(impl_->buttons.size()) - 1;
}

int Alert::buttonCount() const { return static_cast<int>(impl_->buttons.size()); }

void Alert::setCancelButton(int index) { impl_->cancelIndex = index; }

void Alert::setShowsSuppressionButton(bool shows) {
    impl_->showsSuppression = shows;
    impl_->suppression->setVisible(shows);
}

bool Alert::showsSuppressionButton() const { return impl_->showsSuppression; }

void Alert::setSuppressionButtonTitle(const QString& title) { impl_->suppression->setText(title); }

void Alert::setSuppressionButtonChecked(bool checked) { impl_->suppression->setChecked(checked); }

bool Alert::suppressionButtonChecked() const { return impl_->suppression->isChecked(); }

void Alert::prepare() {
    QMessageBox* box = impl_->box;
    if (impl_->buttons.empty()) addButton(QStringLiteral("OK"));
    if (!impl_->heldKeys) {
        // The focused button takes Return first, the box what its other children leave.
        auto* filter = impl_->heldKeys = new HeldKeyFilter(box);
        box->installEventFilter(filter);
        for (QPushButton* b : impl_->buttons) b->installEventFilter(filter);
    }

    QPushButton* cancel = nullptr;
    if (impl_->cancelIndex >= 0 && impl_->cancelIndex < buttonCount()) {
        cancel = impl_->buttons[static_cast<size_t>(impl_->cancelIndex)];
    } else {
        for (QPushButton* b : impl_->buttons)
            if (b->text() == QLatin1String("Cancel")) cancel = b;
    }
    box->setEscapeButton(cancel);
}

int Alert::response() const {
    QAbstractButton* clicked = impl_->box->clickedButton();
    for (size_t i = 0; i < impl_->buttons.size(); ++i)
        if (impl_->buttons[i] == clicked) return firstButtonReturn + static_cast<int>(i);
    return cancelResponse;
}

int Alert::runModal() {
    prepare();
    impl_->box->exec();
    return response();
}

void Alert::beginSheetModal(std::unique_ptr<Alert> alert, QWidget* window, std::function<void(int)> completion) {
    if (!window) {
        const int answer = alert->runModal();
        if (completion) completion(answer);
        return;
    }
    QMessageBox* box = alert->impl_->box;
    box->setParent(window, box->windowFlags() | Qt::Sheet);
    box->setWindowModality(Qt::WindowModal);
    alert->prepare();
    // The alert lives until its sheet closes; the connection owns it.
    std::shared_ptr<Alert> held(std::move(alert));
    QObject::connect(box, &QDialog::finished, box, [held, completion = std::move(completion)](int) mutable {
        if (!held) return;
        const int answer = held->response();
        auto keep = std::move(held);  // freed after the completion, once the box's signal returned
        if (completion) completion(answer);
        QMetaObject::invokeMethod(qApp, [keep] {}, Qt::QueuedConnection);
    });
    box->open();
}

QMessageBox* Alert::messageBox() const { return impl_->box; }

}  // namespace platform
