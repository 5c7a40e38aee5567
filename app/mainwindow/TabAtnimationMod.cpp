/*
 * Drives one opacity effect on the content from the wrapper's own show and hide events. Each show
 * restarts a single animation whose value changes feed the effect, and each hide stops it and puts
 * the opacity back to 0.
 */
#include "app/mainwindow/TabAtnimationMod.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace lumbra {

TabAtnimationMod::TabAtnimationMod(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_, 0, Qt::AlignCenter);
    effect_ = new QGraphicsOpacityEffect(content_);
    effect_->setOpacity(0.0);
    content_->setGraphicsEffect(effect_);
    content_->hide();
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { effect_->setOpacity(v.toDouble()); });
}

double TabAtnimationMod::contentOpacity() const { return effect_->opacity(); }

void TabAtnimationMod::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    hidden_ = false;
    content_->show();
    // The opacity is set by hand so that the content starts out transparent even if an earlier
    // fade was cut short.
    fade_->stop();
    effect_->setOpacity(0.0);
    fade_->start();
}

void TabAtnimationMod::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    hidden_ = true;
    // Stopped before the reset, since a later tick would raise the opacity again.
    fade_->stop();
    effect_->setOpacity(0.0);
    content_->hide();
}

TabAtnimationMod* tabAtnimationMod(QWidget* content) { return new TabAtnimationMod(content); }

}  // namespace lumbra
