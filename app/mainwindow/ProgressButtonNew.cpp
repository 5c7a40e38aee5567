#include "app/mainwindow/ProgressButtonNew.h"

#include "app/mainwindow/Oru.h"
#include "app/shell/AppLanguage.h"

#include "Pavane/foundation/Localization.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/SymbolIcons.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lumbra {

namespace {
QFont faceFont(const QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(12);
    return f;
}
}  // namespace

ProgressButtonNew::ProgressButtonNew(QWidget* parent, platform::Appearance& appearance)
    : QAbstractButton(parent), appearance_(appearance) {
    setObjectName(QStringLiteral("ProgressButtonNew"));
    setFocusPolicy(Qt::NoFocus);
    setVisible(false);
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(4000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { togglePopover(); });
    retitle();
    observesAppLanguage(this, [this] { retitle(); });
}

ProgressButtonNew::~ProgressButtonNew() {
    if (popover_) popover_->deleteLater();
}

void ProgressButtonNew::retitle() {
    setText(pavane::localizedQString("main_window_updating_notification"));
    setAccessibleName(pavane::localizedQString("main_window_analyzing"));
    updateGeometry();
}

void ProgressButtonNew::setStage(const ProgressStage& stage) {
    setVisible(stage.shown);
    if (!stage.shown && popover_) popover_->close();
}

bool ProgressButtonNew::isPopoverShown() const { return popover_ && popover_->isVisible(); }

QSize ProgressButtonNew::sizeHint() const {
    const QFontMetrics fm(faceFont(this));
    return {14 + 2 + fm.horizontalAdvance(text()) + 16, 24};
}

void ProgressButtonNew::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    angle_ = 0;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.05),
                                                [self = QPointer<ProgressButtonNew>(this)] {
                                                    if (!self || !self->isVisible()) return;
                                                    if (self->appearance_.reduceMotion()) return;
                                                    self->spin_->start();
                                                });
}

void ProgressButtonNew::hideEvent(QHideEvent* event) {
    spin_->stop();
    QAbstractButton::hideEvent(event);
}

void ProgressButtonNew::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (underMouse()) {
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const bool dark = !Oru::isLightAppearance();
    const QRectF glyph(8, (height() - 14) / 2.0, 14, 14);
    p.save();
    p.translate(glyph.center());
    p.rotate(angle_);
    platform::SymbolIcons::paint(p, QRectF(-7, -7, 14, 14), QStringLiteral("aqi.medium"),
                                 dark ? QColor(Qt::yellow) : QColor(Qt::red));
    p.restore();
    p.setFont(faceFont(this));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(glyph.right() + 2, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void ProgressButtonNew::togglePopover() {
    if (isPopoverShown()) {
        popover_->close();
        return;
    }
    if (!popover_) {
        auto* pop = new QFrame(this, Qt::Popup);
        pop->setObjectName(QStringLiteral("updatingHint"));
        pop->setAttribute(Qt::WA_DeleteOnClose, false);
        pop->setFixedWidth(300);
        auto* col = new QVBoxLayout(pop);
        col->setContentsMargins(14, 14, 14, 14);
        auto add = [&](const char* key, int pixel, bool italic, bool secondary, int after) {
            auto* l = new QLabel(pavane::localizedQString(key), pop);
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
        popover_ = pop;
    }
    popover_->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2 - popover_->width() / 2, -popover_->height() - 6));
    popover_->move(below);
    popover_->show();
}

}  // namespace lumbra
