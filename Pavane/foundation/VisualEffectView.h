#pragma once

// Translucent material backgrounds. Most Linux desktops offer no blur of what lies behind a
// window, so a material is a tinted translucent fill chosen per material and appearance (light or
// dark); with reduce transparency on, the fill is solid.
//
// VisualEffectView(type, material) shows one of the library's seven materials, always in its
// active look. It keeps clicks for the widgets behind it whenever it cannot be seen: hidden, at an
// alpha of 0.01 or less, without a parent or window, or with its parent's rectangle wholly above
// or below the window's content; otherwise it takes the clicks inside its bounds.
// WindowRealBackgroundView() shows the under-window background material, whose look follows
// whether its window is active.

#include "pavane_export.h"

#include <QPointer>
#include <QWidget>

namespace pavane {

enum class GausianMaterial { m1_hudWindow, m2_menu, m3_selection, m4_headerView, m5_sidebar, m6_tooltip, m7 };

// Material kinds, with the raw values the design stores.
enum class Material : int {
    selection = 4,
    menu = 5,
    sidebar = 7,
    headerView = 10,
    hudWindow = 13,
    fullScreenUI = 15,
    toolTip = 17,
    underWindowBackground = 21,
};

enum class BlendingMode : int { behindWindow = 0, withinWindow = 1 };

PAVANE_EXPORT Material materialOf(GausianMaterial material);

// The process-wide reduce-transparency setting the materials follow (off until set).
PAVANE_EXPORT bool reduceTransparency();
PAVANE_EXPORT void setReduceTransparency(bool on);

// The fill of a material in an appearance and window state.
PAVANE_EXPORT QColor materialFill(Material material, bool dark, bool active, bool reduceTransparency);

class PAVANE_EXPORT MaterialView : public QWidget {
    Q_OBJECT
public:
    MaterialView(Material material, BlendingMode blendingMode, QWidget* parent = nullptr);
    ~MaterialView() override;

    Material material() const { return material_; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return blendingMode_; }
    void setBlendingMode(BlendingMode mode);
    // Active look always (true), or following the window's active state (false).
    bool alwaysActive() const { return alwaysActive_; }
    void setAlwaysActive(bool on);
    // The view's own opacity (0...1), applied to its fill.
    double alphaValue() const { return alpha_; }
    virtual void setAlphaValue(double alpha);

    // The fill painted now.
    QColor currentFill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Material material_;
    BlendingMode blendingMode_;
    bool alwaysActive_ = false;
    double alpha_ = 1.0;
};

class HitTransparency;

class PAVANE_EXPORT VisualEffectView : public MaterialView {
    Q_OBJECT
public:
    VisualEffectView(BlendingMode type, GausianMaterial material, QWidget* parent = nullptr);
    ~VisualEffectView() override;

    GausianMaterial gausianMaterial() const { return gausian_; }

    // Whether a click at `pointInParent` (parent coordinates) lands on this view, by the rules
    // above.
    bool hitTest(const QPoint& pointInParent) const;
    // Whether the view takes clicks at all now (every rule but the point's).
    bool canTakeHits() const;
    void setAlphaValue(double alpha) override;

private:
    GausianMaterial gausian_;
    HitTransparency* hits_;
};

class PAVANE_EXPORT WindowRealBackgroundView : public MaterialView {
    Q_OBJECT
public:
    explicit WindowRealBackgroundView(QWidget* parent = nullptr);
};

}  // namespace pavane
