/*
 * Turns key events into a stored, registered global shortcut and draws the field that records it.
 * An event goes from the widget's key handlers through feed() to the model's handle(), which
 * updates the held-modifier flags, cancels, or passes a finished combination to
 * storeAndRegister(). The model's published changes request a coalesced refresh, and refresh()
 * rebuilds labels, visibility, focus and pulse from the model alone. Both halves share
 * editModeEnabled: a click, the clear button and the context menu set it, and handle() ignores
 * keys while it is false.
 */
#include "app/onboarding/HotkeyField.h"

#include "app/base/Config.h"
#include "app/uicommon/GlobalHotkeys.h"
#include "app/base/Log.h"

#include "Pavane/controls/buttons/BtnZelStylesSet.h"
#include "Pavane/controls/views/Space.h"
#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/foundation/Localization.h"

#include "platform/ui/KeyCode.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SymbolIcons.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lumbra {

namespace {

// Separates events that change the held keys from those that may complete a shortcut. Keys absent
// from the list, Caps Lock for example, count as ordinary keys.
bool isModifierKey(int qtKey) {
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Meta ||
           qtKey == Qt::Key_Super_L || qtKey == Qt::Key_Super_R || qtKey == Qt::Key_AltGr;
}

}  // namespace

// ---- Model

HotKeyFieldViewModel::HotKeyFieldViewModel(Config& config, Registrar registrar)
    : config_(config), registrar_(registrar ? std::move(registrar) : Registrar([] { return GlobalHotkeys::registerFromConfig(); })) {
    // The fallback is for display: nothing is written back to the config or registered here.
    auto decoded = KeyCombo::decode(config_.hotkeyOpenAppJson.value());
    keyCombo.set(decoded.isSuccess() ? decoded.value() : KeyCombo::defaultCombo());
}

std::optional<uint16_t> HotKeyFieldViewModel::acceptedKeyCode(uint16_t keyCode, int qtModifiers) {
    return KeyCombo::keyCodeFrom(keyCode, qtModifiers);
}

std::optional<uint16_t> HotKeyFieldViewModel::acceptedKeyCode(const QKeyEvent& event) {
    auto code = platform::KeyCode::fromEvent(event);
    if (!code) return std::nullopt;
    return KeyCombo::keyCodeFrom(*code, event.modifiers().toInt());
}

bool HotKeyFieldViewModel::handle(const KeyInput& event) {
    if (!editModeEnabled.get()) return false;
    // Tested before acceptedKeyCode() and without looking at the modifiers, so Ctrl+Escape also
    // cancels and Escape can never be recorded.
    if (!event.flagsChanged && event.keyCode == escapeKeyCode) {
        editModeEnabled.set(false);
        return true;
    }
    if (event.flagsChanged) {
        // All four flags are set from the event's whole modifier state, not toggled one by one, so
        // a press and a release share this code. With Shift and Ctrl held the first two become
        // true and the others false.
        const uint32_t mask = KeyCombo::carbonModifiersFrom(event.qtModifiers);
        shiftPressed.set((mask & KeyCombo::shiftKey) != 0);
        ctrlPressed.set((mask & KeyCombo::controlKey) != 0);
        optPressed.set((mask & KeyCombo::optionKey) != 0);
        cmdPressed.set((mask & KeyCombo::commandKey) != 0);
        return false;
    }
    // An empty code compares unequal to escapeKeyCode above, so an unknown key ends up here and
    // recording goes on.
    if (!event.keyCode) return false;
    auto code = acceptedKeyCode(*event.keyCode, event.qtModifiers);
    if (!code) return false;

    // The modifiers come from this press, not from the four published flags, which serve the
    // display.
    storeAndRegister(KeyCombo{*code, KeyCombo::carbonModifiersFrom(event.qtModifiers)});
    // storeAndRegister() has ended edit mode, so handle() will ignore the coming releases of these
    // keys. Without clearing them here the next recording would open with the old modifiers shown
    // as held.
    shiftPressed.set(false);
    ctrlPressed.set(false);
    optPressed.set(false);
    cmdPressed.set(false);
    return true;
}

void HotKeyFieldViewModel::resetToDefault() { storeAndRegister(KeyCombo::defaultCombo()); }

// The combination must be in the config before registrar_ runs, because the registrar takes no
// argument and works from the store. Edit mode ends before the outcome is known, so a refused
// shortcut also leaves recording.
void HotKeyFieldViewModel::storeAndRegister(const KeyCombo& combo) {
    keyCombo.set(combo);
    config_.setHotkeyOpenAppCombo(combo);
    editModeEnabled.set(false);
    auto registered = registrar_();
    if (registered.isSuccess()) {
        registrationFailure.set(std::string());
        return;
    }
    // The previous shortcut is back in effect and in the store: show it, and say why.
    auto stored = KeyCombo::decode(config_.hotkeyOpenAppJson.value());
    // Read back from the store, so the field shows what is in effect after the failure, not the
    // combination just tried.
    keyCombo.set(stored.isSuccess() ? stored.value() : KeyCombo::defaultCombo());
    registrationFailure.set(GlobalHotkeys::failureReason(registered.error()));
}

std::string HotKeyFieldViewModel::spokenDescription(const KeyCombo& combo) { return combo.spokenText(); }

// ---- Field

HotkeyField::HotkeyField(HotKeyFieldViewModel& m, QWidget* parent) : QWidget(parent), model(m) {
    // Tab passes the field by. It gets the focus from a click, or from refresh() when recording
    // starts.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    row_ = new QWidget(this);
    // paintEvent() draws the rounded background at this widget's geometry, so the size here is
    // also that of the visible field, and the message below stays outside it.
    row_->setFixedSize(136, 36);
    row_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* rowLayout = new QHBoxLayout(row_);
    rowLayout->setContentsMargins(10, 0, 8, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(new pavane::Space(row_));
    caps_ = new QHBoxLayout;
    caps_->setSpacing(0);
    rowLayout->addLayout(caps_);
    // The shortcut as the desktop's keyboard settings write it ("Shift+Super+F"), in one label.
    keyCap_ = new QLabel(row_);
    keyCap_->setObjectName(QStringLiteral("key"));
    keyCap_->setTextFormat(Qt::PlainText);
    QFont keyFont = keyCap_->font();
    keyFont.setPixelSize(14);
    keyFont.setWeight(QFont::Medium);
    keyCap_->setFont(keyFont);
    keyCap_->hide();
    caps_->addWidget(keyCap_);
    hint_ = new QLabel(pavane::localizedQString("prelude_settings_shortcut_editing_hint"), row_);
    QFont hintFont = hint_->font();
    hintFont.setPixelSize(10);
    hint_->setFont(hintFont);
    rowLayout->addWidget(hint_);
    rowLayout->addWidget(new pavane::Space(row_));
    auto* clear = new pavane::StyledButton(*platform::SymbolIcons::ligature(QStringLiteral("x.circle.fill")),
                                           std::make_shared<pavane::BtnZelStylesSet::Fancy>(1.0), row_);
    clear->setFont(platform::SymbolIcons::font(17));
    // Pressing the button must not take the keyboard focus away from the recording field.
    clear->setFocusPolicy(Qt::NoFocus);
    // Written as a toggle, but refresh() shows the button during recording alone, so a click on it
    // ends recording.
    connect(clear, &QAbstractButton::clicked, this, [this] { model.editModeEnabled.set(!model.editModeEnabled.get()); });
    clear_ = clear;
    rowLayout->addWidget(clear_);
    column->addWidget(row_);

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setMaximumWidth(280);
    message_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(message_);

    pulseAnim_ = new QVariantAnimation(this);
    pulseAnim_->setStartValue(0.4);
    pulseAnim_->setEndValue(1.0);
    pulseAnim_->setDuration(1000);
    pulseAnim_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pulseAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pulse_ = v.toDouble();
        row_->update();
        // The pulsing background is painted by the field itself, not by row_, so the field needs
        // its own repaint.
        update();
    });
    // Each run ends by reversing and starting again: forward goes from 0.4 to 1.0, backward from
    // 1.0 to 0.4, so there is no jump and one full cycle takes 2 seconds. The chain stops once
    // edit mode is off.
    connect(pulseAnim_, &QVariantAnimation::finished, this, [this] {
        if (!model.editModeEnabled.get()) return;
        pulseAnim_->setDirection(pulseAnim_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                         : QAbstractAnimation::Forward);
        pulseAnim_->start();
    });


    // Published values announce before they store: the refresh runs a turn later and reads them.
    watch_.push_back(model.objectWillChange.sink([this](auto) { refresh_.request(); }));
    // The labels need a first fill, as no model change has been announced to this field yet.
    refresh();
}

HotkeyField::~HotkeyField() = default;

// Safe to repeat, since it derives everything from the model's current values and keeps no record
// of what changed.
void HotkeyField::refresh() {
    const bool recording = model.editModeEnabled.get();
    QString text;
    if (!recording) {
        text = QString::fromStdString(model.keyCombo.get().displayText());
    } else {
        // The held keys so far, waiting for the key: "Shift+Super+".
        uint32_t held = 0;
        if (model.shiftPressed.get()) held |= KeyCombo::shiftKey;
        if (model.ctrlPressed.get()) held |= KeyCombo::controlKey;
        if (model.optPressed.get()) held |= KeyCombo::optionKey;
        if (model.cmdPressed.get()) held |= KeyCombo::commandKey;
        // The mask carries no order, so the names follow modifierNames() and not the sequence in
        // which the keys went down.
        for (const auto& name : KeyCombo::modifierNames(held)) text += QString::fromStdString(name) + QLatin1Char('+');
    }
    QPalette keyPalette = keyCap_->palette();
    keyPalette.setColor(QPalette::WindowText, recording ? palette().color(QPalette::PlaceholderText) : palette().color(QPalette::WindowText));
    keyCap_->setPalette(keyPalette);
    if (keyCap_->text() != text) keyCap_->setText(text);
    keyCap_->setVisible(!text.isEmpty());
    const bool nothingHeld = text.isEmpty();
    hint_->setText(pavane::localizedQString("prelude_settings_shortcut_editing_hint"));  // in the language of the moment
    // Pressing Shift swaps the hint for the held key's name, and letting go brings the hint back.
    hint_->setVisible(recording && nothingHeld);
    clear_->setVisible(recording);

    const std::string failure = model.registrationFailure.get();
    message_->setText(QString::fromStdString(failure));
    message_->setVisible(!failure.empty());

    setAccessibleName(pavane::localizedQString("prelude_settings_shortcut_a11y_label"));
    setToolTip(pavane::localizedQString("prelude_settings_shortcut_a11y_hint"));
    setAccessibleDescription(recording ? pavane::localizedQString("prelude_settings_shortcut_a11y_recording")
                                       : QString::fromStdString(HotKeyFieldViewModel::spokenDescription(model.keyCombo.get())));
    // Runs once as recording begins: later refreshes for held keys find the pulse running. Taking
    // the focus here lets keys reach the field even when edit mode was set on the model without a
    // click.
    if (recording && pulseAnim_->state() != QAbstractAnimation::Running) {
        setFocus(Qt::OtherFocusReason);
        pulseAnim_->start();
    } else if (!recording) {
        pulseAnim_->stop();
        pulse_ = 1.0;
    }
    update();
}

// isVisibleTo() answers as if the field itself were shown, so the text is right even while its
// window is hidden.
QString HotkeyField::shownText() const {
    QStringList parts;
    if (keyCap_->isVisibleTo(const_cast<HotkeyField*>(this))) parts << keyCap_->text();
    if (hint_->isVisibleTo(const_cast<HotkeyField*>(this))) parts << hint_->text();
    return parts.join(QLatin1Char(' '));
}

QString HotkeyField::message() const { return message_->isVisibleTo(const_cast<HotkeyField*>(this)) ? message_->text() : QString(); }

void HotkeyField::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (!model.editModeEnabled.get()) model.editModeEnabled.set(true);
}

// Releases matter for modifiers alone, because the model tracks which are held. The release of an
// ordinary key is dropped, or it could be taken as a second press.
bool HotkeyField::feed(QKeyEvent* event, bool release) {
    HotKeyFieldViewModel::KeyInput input;
    input.qtModifiers = event->modifiers().toInt();
    if (isModifierKey(event->key())) {
        input.flagsChanged = true;
    } else {
        if (release) return false;
        input.keyCode = platform::KeyCode::fromEvent(*event);
    }
    return model.handle(input);
}

void HotkeyField::keyPressEvent(QKeyEvent* event) {
    // The result is tested before editModeEnabled because handle() has already left edit mode when
    // it returns true; otherwise the Escape that cancelled would go on to the base class. A
    // refused press such as Shift+A returns false and is accepted by the next branch.
    if (feed(event, false)) event->accept();
    else if (model.editModeEnabled.get()) event->accept();  // recording keeps typing out of other widgets
    else QWidget::keyPressEvent(event);
}

void HotkeyField::keyReleaseEvent(QKeyEvent* event) {
    feed(event, true);
    QWidget::keyReleaseEvent(event);
}

void HotkeyField::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }

void HotkeyField::contextMenuEvent(QContextMenuEvent* event) {
    platform::Menu menu;
    if (model.editModeEnabled.get()) {
        menu.addItem(pavane::localizedQString("prelude_settings_shortcut_editing_contextmenu_cancel"), [this] { model.editModeEnabled.set(false); });
        menu.addSeparatorItem();
    }
    // Goes through storeAndRegister(), so a reset also ends recording and can show a registration
    // failure.
    menu.addItem(pavane::localizedQString("prelude_settings_shortcut_editing_contextmenu_reset"), [this] { model.resetToDefault(); });
    menu.popUp(event->globalPos());
}

void HotkeyField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Light or dark is judged from the window colour's lightness on a scale of 0 to 255: a white
    // window gives 255 and the light fill.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor background = dark ? QColor::fromRgbF(0.27734375f, 0.28515625f, 0.30859375f)
                                   : QColor::fromRgbF(0.78125f, 0.78125f, 0.79296875f);
    QPainterPath path;
    path.addRoundedRect(QRectF(row_->geometry()), 10, 10);
    // The opacity applies to the background alone. The labels are child widgets that paint
    // themselves, so they stay steady during the pulse.
    painter.setOpacity(model.editModeEnabled.get() ? pulse_ : 1.0);
    painter.fillPath(path, background);
}

}  // namespace lumbra
