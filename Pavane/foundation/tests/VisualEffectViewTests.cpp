/*
 * Checks which material each style maps to, what fill colour a material gives, and when a view
 * lets clicks through. The fill depends on appearance and on a process-wide setting for reduced
 * transparency. Hit testing depends on the view's opacity, visibility and bounds and on where its
 * parents have moved it, and the mouse-transparent attribute is expected to follow the result.
 */
#include "Pavane/foundation/VisualEffectView.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace {

using pavane::BlendingMode;
using pavane::GausianMaterial;
using pavane::Material;

TEST(PavaneMaterialTest, MaterialsMapToTheirKinds) {
    // Pins the numeric values of the materials, so renumbering the enum fails here even if the
    // mapping by name still holds.
    const std::pair<GausianMaterial, int> cases[] = {
        {GausianMaterial::m1_hudWindow, 13}, {GausianMaterial::m2_menu, 5},     {GausianMaterial::m3_selection, 4},
        {GausianMaterial::m4_headerView, 10}, {GausianMaterial::m5_sidebar, 7}, {GausianMaterial::m6_tooltip, 17},
        {GausianMaterial::m7, 15},
    };
    for (auto [g, raw] : cases) EXPECT_EQ(static_cast<int>(pavane::materialOf(g)), raw);
    pavane::VisualEffectView v(BlendingMode::behindWindow, GausianMaterial::m6_tooltip);
    EXPECT_EQ(v.material(), Material::toolTip);
    EXPECT_EQ(v.blendingMode(), BlendingMode::behindWindow);
    EXPECT_TRUE(v.alwaysActive());
    pavane::WindowRealBackgroundView background;
    EXPECT_EQ(background.material(), Material::underWindowBackground);
    EXPECT_EQ(background.blendingMode(), BlendingMode::withinWindow);
    EXPECT_FALSE(background.alwaysActive());
}

TEST(PavaneMaterialTest, FillIsTranslucentPerAppearanceAndSolidWithReduceTransparency) {
    // The seven values of the mapping test plus 21. In the calls below, the second argument
    // selects the dark appearance and the last one reduced transparency.
    for (int m : {4, 5, 7, 10, 13, 15, 17, 21}) {
        const auto material = static_cast<Material>(m);
        const QColor light = pavane::materialFill(material, false, true, false);
        const QColor dark = pavane::materialFill(material, true, true, false);
        EXPECT_LT(light.alpha(), 255);
        EXPECT_NE(light.rgb(), dark.rgb());
        EXPECT_EQ(pavane::materialFill(material, true, true, true).alpha(), 255);
    }
    pavane::VisualEffectView v(BlendingMode::withinWindow, GausianMaterial::m1_hudWindow);
    EXPECT_LT(v.currentFill().alpha(), 255);
    // The view built earlier must pick up the change without being rebuilt.
    pavane::setReduceTransparency(true);
    EXPECT_EQ(v.currentFill().alpha(), 255);
    // The setting outlives this test, so leaving it on would make fills solid for tests that run
    // later in the same process.
    pavane::setReduceTransparency(false);
}

TEST(PavaneMaterialTest, HitTestLetsInvisibleOrScrolledAwayViewsPassClicks) {
    QWidget window;
    window.resize(300, 200);
    auto* content = new QWidget(&window);
    content->setGeometry(0, 0, 300, 200);
    auto* view = new pavane::VisualEffectView(BlendingMode::withinWindow, GausianMaterial::m2_menu, content);
    view->setGeometry(10, 10, 100, 50);
    window.show();

    EXPECT_TRUE(view->hitTest(QPoint(20, 20)));
    EXPECT_FALSE(view->hitTest(QPoint(150, 20)));  // outside its bounds
    EXPECT_FALSE(view->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The opacity has to be above 0.01 to take clicks: 0.01 itself is refused and 0.011 is
    // accepted.
    view->setAlphaValue(0.01);
    EXPECT_FALSE(view->hitTest(QPoint(20, 20)));
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    view->setAlphaValue(0.011);
    EXPECT_TRUE(view->hitTest(QPoint(20, 20)));

    // The parent scrolled wholly above the window's content.
    content->move(0, -250);
    // The content is 200 high and now starts at -250, so it ends above the window's top edge. The
    // view's own geometry has not changed; the result comes from the parent's move alone.
    EXPECT_FALSE(view->hitTest(QPoint(20, 20)));
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    content->move(0, 0);
    EXPECT_TRUE(view->hitTest(QPoint(20, 20)));

    view->hide();
    EXPECT_FALSE(view->hitTest(QPoint(20, 20)));

    pavane::VisualEffectView orphan(BlendingMode::withinWindow, GausianMaterial::m2_menu);
    orphan.show();
    // Shown and visible, but with no parent it stands in no other window, and the answer is still
    // no.
    EXPECT_FALSE(orphan.hitTest(QPoint(1, 1)));
}

}  // namespace
