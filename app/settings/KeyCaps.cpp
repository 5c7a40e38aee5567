/*
 * Draws the keyboard caps of the settings pages in three forms. ButtnToggle and ButtnCustom lay
 * white labels over a BlinkingControlBg child, which does the colouring; their setState() passes
 * new values on to it. OrangeBtn has no children and paints a grey cap with its character itself.
 * The two labelled caps set their own fixed size, and OrangeBtn gets its size from sizeHint().
 */
#include "app/settings/KeyCaps.h"

#include "app/mainwindow/BlinkingControlBg.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// Sizes are in pixels because the caps have a fixed pixel height of 45; point sizes would vary
// with the screen's resolution.
QFont capFont(bool mono, int pixelSize, QFont::Weight weight) {
    QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(QStringLiteral("Inter"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QLabel* whiteLabel(const QString& text, const QFont& font) {
    auto* l = new QLabel(text);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A widget holds one graphics effect and deletes the old one when a new one is set, so repeated
// calls do not pile up shadows.
void addShadow(QWidget* w) {
    auto* shadow = new QGraphicsDropShadowEffect(w);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(2);
    shadow->setOffset(0, 0);
    w->setGraphicsEffect(shadow);
}

}  // namespace

QString symbol(KeyboardKey key) {
    // Only the arrow a PC keyboard prints on its Shift key; Ctrl, Alt and Super carry no glyph
    // there, and the other system's ⌘ ⌃ ⌥ would name keys this keyboard does not have.
    switch (key) {
        case KeyboardKey::shift: return QString::fromUtf8("\u21E7");
        case KeyboardKey::cmd:
        case KeyboardKey::ctrl:
        case KeyboardKey::option: return {};
    }
    return {};
}

QString label(KeyboardKey key) {
    switch (key) {
        case KeyboardKey::shift: return QStringLiteral("shift");
        case KeyboardKey::cmd: return QStringLiteral("super");
        case KeyboardKey::ctrl: return QStringLiteral("ctrl");
        case KeyboardKey::option: return QStringLiteral("alt");
    }
    return {};
}

// ---- ButtnToggle

ButtnToggle::ButtnToggle(bool checked, KeyboardKey type, bool editMode, int width, QWidget* parent)
    : QWidget(parent), checked_(checked), bg_(new BlinkingControlBg(editMode, checked, 5, false, 500, this)) {
    setFixedSize(width, 45);
    // The background is not in the layout and has to be placed by hand. Once is enough here, as
    // this cap's size never changes after construction.
    bg_->setGeometry(rect());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 3, 4);
    v->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addStretch();
    // For keys without a symbol the label is empty but still added, so the top row is built the
    // same way for each key.
    top->addWidget(whiteLabel(symbol(type), capFont(false, 12, QFont::Medium)));
    v->addLayout(top);
    v->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(whiteLabel(label(type), capFont(true, 12, QFont::DemiBold)));
    bottom->addStretch();
    v->addLayout(bottom);
    addShadow(this);
    setAccessibleName(label(type));
}

void ButtnToggle::setState(bool checked, bool editMode) {
    checked_ = checked;
    bg_->setForceStaticBg(checked);
    bg_->setEditMode(editMode);
}

// ---- ButtnCustom

ButtnCustom::ButtnCustom(const QString& text, bool editMode, int width, QWidget* parent)
    : QWidget(parent), width_(width), bg_(new BlinkingControlBg(editMode, !editMode, 5, false, 500, this)), label_(nullptr) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(5, 5, 5, 5);
    label_ = whiteLabel(QString(), capFont(true, 12, QFont::Medium));
    v->addWidget(label_);
    layoutFor(text);
}

void ButtnCustom::layoutFor(const QString& text) {
    label_->setText(text.toUpper());
    // A text of "k" shows "K" at 19 pixels in a 50 by 45 cap, while "space" shows "SPACE" at 12
    // pixels in a cap width_ wide. Both branches set the size, font, alignment and shadow, because
    // the same cap can switch from one form to the other.
    if (text.size() == 1) {
        // One character: a large letter in a square-ish cap, whatever the width.
        setFixedSize(50, 45);
        label_->setFont(capFont(true, 19, QFont::Medium));
        label_->setAlignment(Qt::AlignCenter);
        addShadow(this);
    } else {
        setFixedSize(width_, 45);
        label_->setFont(capFont(true, 12, QFont::Medium));
        label_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // Removes the shadow a one-character text may have left behind.
        setGraphicsEffect(nullptr);
    }
    // Follows the size just set; without it the background would keep the extent of the previous
    // form.
    bg_->setGeometry(rect());
    setAccessibleName(text);
}

void ButtnCustom::setState(const QString& text, bool editMode) {
    layoutFor(text);
    bg_->setForceStaticBg(!editMode);
    bg_->setEditMode(editMode);
}

QString ButtnCustom::shownText() const { return label_->text(); }

// ---- OrangeBtn

OrangeBtn::OrangeBtn(const QString& ch, QWidget* parent) : QWidget(parent), ch_(ch) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(ch);
}

// The fixed size policy makes this the real size. Text 10 wide gives max(24, 18) = 24, and text 30
// wide gives 38.
QSize OrangeBtn::sizeHint() const {
    const QFontMetrics fm(font());
    return {std::max(24, fm.horizontalAdvance(ch_) + 8), std::max(24, fm.height() + 8)};
}

void OrangeBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    // Painted first and half a pixel lower, so the cap covers all but a thin edge of it. The inset
    // of 1 above leaves room for that edge.
    p.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, 84));
    p.fillPath(shape, QColor(175, 175, 175));
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, ch_);
}

}  // namespace lumbra
