/*
 * Builds the Shortcuts page and keeps its caps in step with the view model. The page holds no
 * shortcut state of its own: clicks only write the model's edit mode or ask for a reset, and
 * showCombo redraws from the model. Changes come back through three subscriptions that queue
 * showCombo on the main queue, so the widgets must exist before the first one is made. Edit mode
 * lives in the model and would outlast the page, so background clicks, hiding and destruction each
 * turn it off.
 */
#include "app/settings/ShortcutsTab.h"

#include "app/mainwindow/ImageSwitcherView.h"
#include "app/settings/HelpIcon2.h"
#include "app/settings/KeyCaps.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsLayout.h"
#include "app/tiles/DragOutActions.h"

#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/SymbolIcons.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// Key code 49 gets its name here, as the word "space"; the other codes are named by
// KeyCombo::keyName.
QString keyNameOf(uint16_t keyCode) {
    return keyCode == 49 ? QStringLiteral("space") : QString::fromStdString(KeyCombo::keyName(keyCode));
}

// The rounded outline around the caps: grey, and blue in edit mode.
class CapsArea : public QWidget {
public:
    // A plain flag: setting it repaints nothing, so showCombo calls update() after it.
    bool editMode = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1-wide pen is centred on its path, so the path is moved in by half a unit to keep the
        // stroke inside the widget: at a width of 100 it runs from 0.5 to 99.5 and the line covers
        // 0 to 100.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor grey = palette().color(QPalette::Mid);
        grey.setAlphaF(0.2);
        p.setPen(QPen(grey, 1));
        p.drawRoundedRect(r, 7, 7);
        // Drawn over the grey outline on the same path, so entering edit mode changes the colour
        // and not the size or the layout.
        if (editMode) {
            p.setPen(QPen(QColor::fromRgbF(0.078125f, 0.515625f, 0.94921875f), 1));
            p.drawRoundedRect(r, 7, 7);
        }
    }
};

// Handed to HelpIcon2 as a function, not called here, so the hint is built by the icon and not
// along with the page.
QWidget* shortcutHint() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(5, 10, 5, 10);
    v->addWidget(new ImageSwitcherView(QStringLiteral("Anim11"), QStringLiteral("Anim12"), true));
    v->addSpacing(15);
    QLabel* hint = settingsui::text("settings_shorcuts_main_subtitle_hint");
    hint->setWordWrap(true);
    hint->setMaximumWidth(200);
    hint->setContentsMargins(0, 5, 0, 10);
    v->addWidget(hint);
    return box;
}

// The layout makes the parts children of the cell, so callers can pass fresh widgets without
// keeping them. The stretch at the end takes the spare width and keeps the parts together on the
// left.
QWidget* keysCell(std::initializer_list<QWidget*> parts) {
    auto* cell = new QWidget;
    auto* h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (QWidget* w : parts) h->addWidget(w, 0, Qt::AlignVCenter);
    h->addStretch();
    return cell;
}

// A row's text: it wraps onto more lines where a language's words need more than the row has.
QLabel* rowText(std::string_view key) {
    QLabel* label = settingsui::text(key);
    label->setWordWrap(true);
    return label;
}

QWidget* gap(int width) {
    auto* w = new QWidget;
    w->setFixedWidth(width);
    return w;
}

}  // namespace

// Builds both blocks first, then fills them with showCombo, then subscribes. The model is kept by
// reference and must outlive the page, whose destructor still writes to it.
ShortcutsTab::ShortcutsTab(PreferenceViewModel& model, QWidget* parent, SettingsServices services)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(21, 20, 21, 20);
    page->setSpacing(10);

    // ---- The recorder block
    auto* block = new QGroupBox;
    auto* b = new QVBoxLayout(block);
    b->setContentsMargins(19, 10, 20, 18);
    b->setSpacing(0);
    heading_ = new QWidget;
    auto* hv = new QVBoxLayout(heading_);
    hv->setContentsMargins(0, 0, 0, 18);
    hv->setSpacing(4);
    QLabel* header = settingsui::text("settings_shortcuts_main_title");
    header->setFont(settingsui::headlineFont());
    hv->addWidget(header);
    QLabel* comment = settingsui::text("settings_shorcuts_main_subtitle", true);
    comment->setFont(settingsui::calloutFont());
    comment->setWordWrap(true);
    hv->addWidget(comment);
    // The heading has no click handler of its own; eventFilter sees its presses and ends edit
    // mode.
    heading_->installEventFilter(this);
    b->addWidget(heading_);

    auto* recorder = new QHBoxLayout;
    caps_ = new CapsArea;
    auto* capsRow = new QHBoxLayout(caps_);
    capsRow->setContentsMargins(5, 5, 5, 5);
    capsRow->setSpacing(5);
    // This order is the index order of modifiers_, and the bits table in showCombo must list the
    // same modifiers in the same order, or a cap would light for another key.
    for (KeyboardKey k : {KeyboardKey::shift, KeyboardKey::ctrl, KeyboardKey::cmd, KeyboardKey::option}) {
        auto* cap = new ButtnToggle(false, k, false, 68);
        // Presses pass through the caps to caps_, where the event filter is installed; a cap that
        // took them itself would leave a dead spot in the recorder.
        cap->setAttribute(Qt::WA_TransparentForMouseEvents);
        modifiers_.push_back(cap);
        capsRow->addWidget(cap);
    }
    key_ = new ButtnCustom(QString(), false, 85);
    key_->setAttribute(Qt::WA_TransparentForMouseEvents);
    capsRow->addWidget(key_);
    caps_->installEventFilter(this);
    caps_->setCursor(Qt::PointingHandCursor);
    caps_->setAccessibleName(pavane::localizedQString("settings_shortcuts_main_title"));
    recorder->addWidget(caps_);
    auto* side = new QVBoxLayout;
    side->addWidget(new HelpIcon2(240, shortcutHint), 0, Qt::AlignHCenter);
    side->addSpacing(16);
    reset_ = new QPushButton;
    reset_->setFlat(true);
    reset_->setIcon(platform::SymbolIcons::icon(QStringLiteral("arrow.counterclockwise"), palette().color(QPalette::WindowText)));
    reset_->setToolTip(pavane::localizedQString("settings_watch_reset_to_defoult_button"));
    reset_->setAccessibleName(reset_->toolTip());
    connect(reset_, &QPushButton::clicked, this, [this] { resetToDefault(); });
    side->addWidget(reset_, 0, Qt::AlignHCenter);
    recorder->addLayout(side);
    recorder->addStretch();
    b->addLayout(recorder);
    // Starts empty; showCombo gives it text and shows it only while the model reports a failure.
    failure_ = settingsui::plainText({}, true);
    failure_->setWordWrap(true);
    failure_->setFont(settingsui::calloutFont());
    b->addWidget(failure_);
    page->addWidget(block);

    // ---- The in-app keys of the main window (Ctrl there, as the grid reads it)
    auto* useful = new QGroupBox;
    auto* u = new QVBoxLayout(useful);
    u->setContentsMargins(19, 14, 20, 14);
    u->setSpacing(13);
    QLabel* usefulTitle = settingsui::text("settings_shortcuts_usefull_title");
    usefulTitle->setFont(settingsui::headlineFont());
    u->addWidget(usefulTitle);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(14);
    const QString ctrl = QStringLiteral("ctrl");
    QLabel* slash = settingsui::plainText(QStringLiteral("/"), true);
    auto* click = new QLabel;
    click->setPixmap(platform::SymbolIcons::image(QStringLiteral("cursorarrow.click.2"), 20, palette().color(QPalette::WindowText)));
    grid->addWidget(keysCell({new OrangeBtn(ctrl), gap(4), new OrangeBtn("1"), gap(5), slash, gap(5), new OrangeBtn("2")}), 0, 0);
    grid->addWidget(rowText("settings_shortcuts_change_view"), 0, 1);
    grid->addWidget(keysCell({new OrangeBtn(ctrl), gap(4), click}), 1, 0);
    grid->addWidget(rowText("settings_shortcuts_show_in_finder"), 1, 1);
    // The keys a drag obeys, from the table the drag out and the drop onto a folder tile read.
    int row = 2;
    // Rows 0 and 1 are taken by the two fixed entries above, so the first drag key lands in row 2.
    // New entries in the table appear here without a change to this page.
    for (const DragKeyRow& key : dragKeyRows()) {
        // The text is passed with its length, so it need not end in a null character.
        grid->addWidget(keysCell({new OrangeBtn(QString::fromUtf8(key.capText.data(), int(key.capText.size())))}), row, 0);
        grid->addWidget(rowText(key.labelKey), row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    u->addLayout(grid);
    page->addWidget(useful);
    page->addStretch();

    // The subscriptions below drop their first value, so the present state has to be shown by hand
    // once.
    showCombo();
    // The queued block can run after the page is deleted; the QPointer is null by then and the
    // block does nothing.
    QPointer<ShortcutsTab> self(this);
    auto later = [self](const auto&) {
        // The model announces before it stores.
        platform::DispatchQueue::main()->async([self] {
            if (self) self->showCombo();
        });
    };
    // Combination, edit mode and failure share one handler, since showCombo reads all three anew
    // whichever of them changed. The tokens are kept in watch_, so the subscriptions end with the
    // page.
    watch_.push_back(model_.toogleMainWndHotkey.publisher().dropFirst().sink(later));
    watch_.push_back(model_.mainWndHKEditMode.publisher().dropFirst().sink(later));
    watch_.push_back(model_.registrationFailure.publisher().dropFirst().sink(later));
}

// Covers a page deleted without being hidden first. The change may still queue a showCombo, which
// then finds the page gone.
ShortcutsTab::~ShortcutsTab() { model_.mainWndHKEditMode.set(false); }

// Takes everything from the model and can be called at any time after construction. A combination
// of shift and command, for example, sets caps 0 and 2 on and the others off, and the last cap
// gets the key's name.
void ShortcutsTab::showCombo() {
    const KeyCombo combo = model_.toogleMainWndHotkey.get();
    const bool edit = model_.mainWndHKEditMode.get();
    const uint32_t bits[] = {KeyCombo::shiftKey, KeyCombo::controlKey, KeyCombo::commandKey, KeyCombo::optionKey};
    for (std::size_t i = 0; i < modifiers_.size(); ++i) modifiers_[i]->setState((combo.carbonModifiers & bits[i]) != 0, edit);
    key_->setState(keyNameOf(combo.keyCode), edit);
    caps_->setAccessibleName(QString::fromStdString(combo.spokenText()));
    // The cast holds because the constructor always puts a CapsArea in caps_; the member is
    // declared as QWidget since the class is local to this source.
    static_cast<CapsArea*>(caps_)->editMode = edit;
    caps_->update();
    const std::string failure = model_.registrationFailure.get();
    failure_->setText(QString::fromStdString(failure));
    // Hidden while empty, so the label leaves no blank line under the caps.
    failure_->setVisible(!failure.empty());
}

// The confirmed action captures the model and not the page, so it does not depend on the page
// still being there when the answer comes. Edit mode ends whatever the answer is.
void ShortcutsTab::resetToDefault() {
    auto* model = &model_;
    services_.askToConfirm(
        ConfirmKeys{"settings_shorcuts_reset_to_defoult_title", "settings_shorcuts_reset_to_defoult_text",
                    "settings_shorcuts_reset_to_defoult_yes", "settings_shorcuts_reset_to_defoult_no"},
        [model] { model->storeAndRegister(KeyCombo::defaultCombo()); });
    model_.mainWndHKEditMode.set(false);
}

// Watches caps_ and heading_. Returning true stops the press there; otherwise it could travel up
// to mousePressEvent, which would switch off the edit mode that a click on the caps had just
// switched on.
bool ShortcutsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == caps_) {
            model_.mainWndHKEditMode.set(!model_.mainWndHKEditMode.get());
            return true;
        }
        if (watched == heading_) {
            model_.mainWndHKEditMode.set(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Receives presses that no child widget took, with whichever button, and treats them as a click
// beside the recorder.
void ShortcutsTab::mousePressEvent(QMouseEvent* event) {
    model_.mainWndHKEditMode.set(false);
    QWidget::mousePressEvent(event);
}

// Without this the model would stay in edit mode with no caps in view to show it.
void ShortcutsTab::hideEvent(QHideEvent* event) {
    model_.mainWndHKEditMode.set(false);
    QWidget::hideEvent(event);
}

}  // namespace lumbra
