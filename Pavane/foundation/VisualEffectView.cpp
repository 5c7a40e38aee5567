/*
 * Turns a material kind into a translucent colour and fills widgets with it. A table gives tint
 * and alpha per appearance, materialFill adjusts them for window activity and reduced
 * transparency, and MaterialView multiplies in its own alpha at each paint. Nothing is cached, so
 * a change of state needs just a repaint. VisualEffectView adds click handling tied to that same
 * alpha, through a helper it owns.
 */
#include "Pavane/foundation/VisualEffectView.h"

#include "Pavane/foundation/Appearance.h"
#include "Pavane/foundation/HitTransparency.h"
#include "Pavane/foundation/WindowAccess.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <atomic>

namespace pavane {

namespace {

// Atomic, so the setting may be read from any thread; the setter also touches widgets and belongs
// on the GUI thread.
std::atomic<bool> gReduceTransparency{false};

// One material's colour and opacity (0 to 1) for each appearance.
struct Tint {
    QColor light, dark;
    double lightAlpha, darkAlpha;
};

Tint tintOf(Material m) {
    switch (m) {
    case Material::hudWindow: return {QColor(236, 236, 236), QColor(28, 28, 30), 0.82, 0.86};
    case Material::menu: return {QColor(246, 246, 246), QColor(42, 42, 44), 0.88, 0.88};
    case Material::selection: return {QColor(0, 99, 225), QColor(10, 132, 255), 0.30, 0.38};
    case Material::headerView: return {QColor(250, 250, 250), QColor(36, 36, 38), 0.84, 0.84};
    case Material::sidebar: return {QColor(232, 232, 234), QColor(46, 46, 48), 0.76, 0.76};
    case Material::toolTip: return {QColor(255, 255, 245), QColor(52, 52, 54), 0.94, 0.94};
    case Material::fullScreenUI: return {QColor(242, 242, 242), QColor(18, 18, 20), 0.72, 0.72};
    case Material::underWindowBackground: return {QColor(236, 236, 236), QColor(30, 30, 32), 0.96, 0.96};
    }
    // Reached by a number cast to Material that matches no enumerator; it gets a neutral grey.
    return {QColor(236, 236, 236), QColor(30, 30, 32), 0.9, 0.9};
}

}  // namespace

Material materialOf(GausianMaterial m) {
    switch (m) {
    case GausianMaterial::m1_hudWindow: return Material::hudWindow;
    case GausianMaterial::m2_menu: return Material::menu;
    case GausianMaterial::m3_selection: return Material::selection;
    case GausianMaterial::m4_headerView: return Material::headerView;
    case GausianMaterial::m5_sidebar: return Material::sidebar;
    case GausianMaterial::m6_tooltip: return Material::toolTip;
    case GausianMaterial::m7: return Material::fullScreenUI;
    }
    return Material::hudWindow;
}

bool reduceTransparency() { return gReduceTransparency.load(); }

void setReduceTransparency(bool on) {
    // Stored before the repaints are requested, so they read the new value.
    gReduceTransparency.store(on);
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<MaterialView*>(w)) w->update();
}

QColor materialFill(Material material, bool dark, bool active, bool reduce) {
    const Tint t = tintOf(material);
    QColor c = dark ? t.dark : t.light;
    double alpha = dark ? t.darkAlpha : t.lightAlpha;
    // An inactive window's material loses its vibrancy: a flatter, more opaque grey.
    if (!active) {
        // Each channel moves halfway to the colour's grey. Light selection (0, 99, 225) has grey
        // 84 and becomes (42, 91, 154), while its alpha rises from 0.30 to 0.34.
        const int grey = qGray(c.rgb());
        c = QColor((c.red() + grey) / 2, (c.green() + grey) / 2, (c.blue() + grey) / 2);
        alpha = std::min(1.0, alpha + 0.04);
    }
    // Comes last, so it overrides both the table's alpha and the inactive increase.
    if (reduce) alpha = 1.0;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

MaterialView::MaterialView(Material material, BlendingMode blendingMode, QWidget* parent)
    : QWidget(parent), material_(material), blendingMode_(blendingMode) {
    setAutoFillBackground(false);
}

MaterialView::~MaterialView() = default;

void MaterialView::setMaterial(Material material) {
    material_ = material;
    update();
}

void MaterialView::setBlendingMode(BlendingMode mode) {
    blendingMode_ = mode;
    update();
}

void MaterialView::setAlwaysActive(bool on) {
    alwaysActive_ = on;
    update();
}

void MaterialView::setAlphaValue(double alpha) {
    // Clamped because currentFill multiplies by it and a colour's alpha must stay within 0 to 1.
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

QColor MaterialView::currentFill() const {
    const bool active = alwaysActive_ || isActiveWindow();
    QColor c = materialFill(material_, Appearance::of(this).isDarkMode(), active, reduceTransparency());
    // Applied after reduced transparency, so even a solid fill fades with the view: 1.0 * 0.5
    // gives 0.5.
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha_));
    return c;
}

void MaterialView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Source-over blends the translucent fill with what is already painted beneath the view.
    p.fillRect(rect(), currentFill());
}

void MaterialView::changeEvent(QEvent* event) {
    // Activation decides between the active and the flatter look, and a palette change may go with
    // a switch between light and dark; both feed currentFill.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

// ---- VisualEffectView

VisualEffectView::VisualEffectView(BlendingMode type, GausianMaterial material, QWidget* parent)
    : MaterialView(materialOf(material), type, parent), gausian_(material) {
    setAlwaysActive(true);
    // The helper gets a function rather than a number, so it reads the alpha of the moment
    // whenever it evaluates.
    hits_ = new HitTransparency(this, [this] { return alphaValue(); });
}

// Stops following before the widget's parts are gone (the widget's own teardown still sends events).
VisualEffectView::~VisualEffectView() { delete hits_; }

bool VisualEffectView::canTakeHits() const { return takesHits(this, alphaValue()); }

bool VisualEffectView::hitTest(const QPoint& pointInParent) const {
    if (!canTakeHits()) return false;
    // The point is moved into the view's coordinates before the bounds test: for a view at (10,
    // 10), (15, 15) becomes (5, 5).
    return rect().contains(mapFromParent(pointInParent));
}

void VisualEffectView::setAlphaValue(double alpha) {
    // The base stores the clamped alpha first, since the helper's update reads it back through
    // alphaValue.
    MaterialView::setAlphaValue(alpha);
    hits_->update();
}

WindowRealBackgroundView::WindowRealBackgroundView(QWidget* parent)
    : MaterialView(Material::underWindowBackground, BlendingMode::withinWindow, parent) {}

}  // namespace pavane
