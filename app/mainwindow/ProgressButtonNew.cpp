/*
 * Turns the stage's shown flag into a fading button, and a click on it into a hint popover.
 * setStage() records the wanted state in shown_ and then runs fade_, which drives the opacity
 * effect and, at its end, hides the widget if shown_ is still false. Showing and hiding the widget
 * also reach the face, which starts its spin after a short delay and stops it when hidden. Clicks
 * pass through the face to the button beneath, which calls togglePopover(). A language change
 * renews the face's texts and then refits the button.
 */
#include "app/mainwindow/ProgressButtonNew.h"

#include "app/mainwindow/ButtonStyles.h"
#include "app/mainwindow/Oru.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/PopoverButtons.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/SymbolIcons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lumbra {

namespace {

constexpr double glyphSize = 14;

QFont faceFont(const QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(12);
    return f;
}

// The hint's texts on a card clipped to a rounded rectangle of radius 15.
class HintCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The mask follows the card's size, so it is rebuilt on each resize. It also cuts off child
    // widgets at the corners, which a painted background would not do.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 15, 15);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

}  // namespace

// ---- BtnInterface

BtnInterface::BtnInterface(platform::Appearance& appearance, QWidget* parent)
    : QWidget(parent), appearance_(appearance), spin_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("BtnInterface"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(4000);
    // Loops until stopped. 360 degrees looks the same as 0, so the wrap is seamless; at 4000 ms a
    // turn, 1000 ms gives 90 degrees.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    retitle();
}

void BtnInterface::retitle() {
    text_ = pavane::localizedQString("main_window_updating_notification");
    setAccessibleName(pavane::localizedQString("main_window_analyzing"));
    updateGeometry();
    update();
}

QColor BtnInterface::glyphColor() { return Oru::isLightAppearance() ? QColor(Qt::red) : QColor(Qt::yellow); }

// Width is glyph, 2-pixel gap and text, measured in the same font paintEvent() uses: a text 60
// wide gives 14 + 2 + 60 = 76 by 16.
QSize BtnInterface::sizeHint() const {
    const QFontMetrics fm(faceFont(this));
    return {static_cast<int>(glyphSize) + 2 + fm.horizontalAdvance(text_), 16};
}

void BtnInterface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A face shown again starts from the top.
    animating_ = false;
    angle_ = 0;
    // The face may be destroyed or hidden again before the delay ends, hence the QPointer and the
    // visibility test. Reduced motion is read at that moment too; when it is on, the spin never
    // starts and the glyph rests at angle 0.
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.05),
                                                [self = QPointer<BtnInterface>(this)] {
                                                    if (!self || !self->isVisible()) return;
                                                    if (self->appearance_.reduceMotion()) return;
                                                    self->animating_ = true;
                                                    self->spin_->start();
                                                });
}

void BtnInterface::hideEvent(QHideEvent* event) {
    // An endless animation would otherwise keep ticking and asking for repaints while nothing is
    // on screen.
    spin_->stop();
    animating_ = false;
    QWidget::hideEvent(event);
}

void BtnInterface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF glyph(0, (height() - glyphSize) / 2.0, glyphSize, glyphSize);
    p.save();
    // Moving the origin to the glyph's centre makes it turn in place; the symbol is then drawn
    // from -7 to 7 on both axes. The restore() afterwards keeps the text upright.
    p.translate(glyph.center());
    p.rotate(angle_);
    platform::SymbolIcons::paint(p, QRectF(-glyphSize / 2, -glyphSize / 2, glyphSize, glyphSize), QStringLiteral("aqi.medium"),
                                 glyphColor());
    p.restore();
    p.setFont(faceFont(this));
    p.setPen(Oru::primaryTextColor());
    p.drawText(QRectF(glyph.right() + 2, 0, width() - glyph.right() - 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// ---- ProgressButtonNew

ProgressButtonNew::ProgressButtonNew(QWidget* parent, platform::Appearance& appearance)
    : QWidget(parent),
      button_(new pavane::StyledButton(QString(), std::make_shared<PellBtnStyle>(), this)),
      face_(new BtnInterface(appearance, button_)),
      opacity_(new QGraphicsOpacityEffect(this)),
      fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ProgressButtonNew"));
    button_->setFocusPolicy(Qt::NoFocus);
    auto* faceRow = new QHBoxLayout(button_);
    faceRow->setContentsMargins(8, 4, 8, 4);
    faceRow->addWidget(face_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    // Adds the row's margins, 8 + 8 across and 4 + 4 down, to the face's size: a 76 by 16 face
    // makes a 92 by 24 button.
    auto fit = [this] { button_->setFixedSize(face_->sizeHint() + QSize(16, 8)); };
    fit();

    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { opacity_->setOpacity(v.toDouble()); });
    // Both fades end here, so shown_ tells them apart: only a finished fade-out hides the widget.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (!shown_) setVisible(false);
    });
    connect(button_, &QAbstractButton::clicked, this, [this] { togglePopover(); });
    // retitle() must come first, because fit() measures the new text and the button copies the new
    // accessible name.
    observesAppLanguage(this, [this, fit] {
        face_->retitle();
        fit();
        button_->setAccessibleName(face_->accessibleName());
    });
    button_->setAccessibleName(face_->accessibleName());
    // Matches the initial shown_ of false. A first stage that is not shown returns early from
    // setStage(), so nothing else would hide the button.
    setVisible(false);
}

ProgressButtonNew::~ProgressButtonNew() {
    if (popover_) popover_->close();
}

double ProgressButtonNew::angle() const { return face_->angle(); }

void ProgressButtonNew::setStage(const ProgressStage& stage) {
    // Repeated stages with the same flag do nothing, so they neither restart a running fade nor
    // close an open hint.
    if (stage.shown == shown_) return;
    shown_ = stage.shown;
    fade_->stop();
    if (shown_) {
        setVisible(true);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        // Under a hidden parent the widget is still not visible after setVisible(true). It then
        // goes straight to full opacity, ready for when the parent appears.
        if (isVisible()) fade_->start();
        else opacity_->setOpacity(1.0);
        return;
    }
    if (popover_) popover_->close();
    // Not on screen, so there is nothing to fade. The explicit hide still matters: without it the
    // button would appear along with its parent later.
    if (!isVisible()) {
        setVisible(false);
        return;
    }
    // Starts from the present opacity, so a hide that interrupts a fade-in at 0.4 goes from 0.4 to
    // 0 without a jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(0.0);
    fade_->start();
}

bool ProgressButtonNew::isPopoverShown() const { return popover_ && popover_->isVisible(); }

QWidget* ProgressButtonNew::makeHint() const {
    auto* card = new HintCard();
    card->setObjectName(QStringLiteral("updatingHint"));
    card->setFixedWidth(hintWidth);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(0);
    // Adds one wrapped paragraph and the gap below it. Sizes above 14 pixels are set demi-bold, so
    // the 17-pixel header is and the 13-pixel body lines are not.
    auto add = [&](const char* key, int pixel, bool italic, bool secondary, int after) {
        auto* l = new QLabel(pavane::localizedQString(key), card);
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setPixelSize(pixel);
        f.setItalic(italic);
        if (pixel > 14) f.setWeight(QFont::DemiBold);
        l->setFont(f);
        if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
        col->addWidget(l);
        col->addSpacing(after);
    };
    add("main_window_updating_hint_header", 17, false, false, 5);
    add("main_window_updating_hint_body_one", 13, false, false, 3);
    add("main_window_updating_hint_body_two", 13, false, false, 3);
    add("main_window_updating_hint_body_three", 13, true, true, 5);
    return card;
}

void ProgressButtonNew::togglePopover() {
    if (isPopoverShown()) {
        popover_->close();
        return;
    }
    // Made anew at each opening: its texts are in the language of the moment.
    popover_ = new pavane::SystemPopover(button_, pavane::Edge::bottom, makeHint(), false);
    popover_->show();
}

}  // namespace lumbra
