/*
 * Paints the window's rounded background, choosing at each paint between a flat fill and the panel
 * card's sheen. The constructor copies the desktop's transparency option into a field and
 * subscribes to four sources of change, each of which ends in a repaint request. paintEvent then
 * reads the user default and the light or dark appearance afresh, so apart from that field no
 * state has to be kept in step.
 */
#include "app/mainwindow/MainWndBlock.h"

#include "app/mainwindow/Oru.h"
#include "app/mainwindow/PanelCard.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"

#include <QPainter>
#include <QPainterPath>

namespace lumbra {

MainWndBlock::MainWndBlock(QWidget* parent, platform::Appearance& appearance, platform::UserDefaults& defaults)
    : QWidget(parent), defaults_(defaults) {
    setObjectName(QStringLiteral("MainWndBlock"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    reduceTransparency = appearance.reduceTransparency();
    connect(&appearance, &platform::Appearance::reduceTransparencyChanged, this, [this](bool reduce) {
        reduceTransparency = reduce;
        update();
    });
    connect(&appearance, &platform::Appearance::colorSchemeChanged, this, [this] { update(); });
    connect(&oruColors(), &Oru::changed, this, [this] { update(); });
    // The published value is ignored because showsSolidColor() reads the default again while
    // painting; the handler just has to cause that paint.
    defaults.publisher("reduceTransparency").sink([this](const std::optional<platform::DefaultsValue>&) { update(); }).store(watch_);
}

bool MainWndBlock::userReduceTransparency(platform::UserDefaults& defaults) {
    const auto stored = defaults.objectForKey("reduceTransparency");
    // An absent value counts as true, so the sheen appears only when false is stored and the
    // desktop option is off as well.
    if (!stored) return true;
    if (auto flag = stored->getIf<bool>()) return *flag;
    return true;
}

bool MainWndBlock::showsSolidColor() const { return reduceTransparency || userReduceTransparency(defaults_); }

void MainWndBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = !Oru::isLightAppearance();
    // The inset of 0.4 is half the 0.8 pen used below, so the outline, centred on this rectangle,
    // ends exactly at the widget's edge instead of being cut off.
    const QRectF area = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    if (showsSolidColor()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(area, cornerRadius, cornerRadius);
        painter.fillPath(path, dark ? Oru::rgb256(34, 33, 44) : Oru::rgb256(248, 248, 242));
    } else {
        // The material: the panel card's translucent sheen, in the block's shape.
        painter.save();
        // PanelCard paints the whole rectangle, and the clip rounds its corners. The restore below
        // must come before the outline is drawn, or the clip would remove the outline's outer
        // half.
        QPainterPath clip;
        clip.addRoundedRect(area, cornerRadius, cornerRadius);
        painter.setClipPath(clip);
        PanelCard::paint(painter, rect(), dark);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor stroke = dark ? QColor(Qt::white) : QColor(Qt::black);
    stroke.setAlphaF(0.1f);
    painter.setPen(QPen(stroke, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, cornerRadius, cornerRadius);
}

}  // namespace lumbra
