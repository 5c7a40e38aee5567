#include "platform/ui/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace platform {

namespace {

// A held key does not answer: Return held down on the field that asked the question repeats into
// the alert, whose default button would take it as a choice the person never saw.
class HeldKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) return true;
        }
        return QObject::eventFilter(watched, event);
    }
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
    switch (style) {
    case AlertStyle::warning: impl_->box->setIcon(QMessageBox::Warning); break;
    case AlertStyle::informational: impl_->box->setIcon(QMessageBox::Information); break;
    case AlertStyle::critical: impl_->box->setIcon(QMessageBox::Critical); break;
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
