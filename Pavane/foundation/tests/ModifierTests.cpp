/*
 * Tests functions that report on, change or wrap a widget or image: frame reports, reversed masks,
 * padding, relative sizes, a sidebar. Where a wrapper is made, it becomes the view's parent and
 * owns it, so the tests delete the wrapper and not the view; where there is nothing to do, the
 * same pointer comes back. The frames and the sidebar's visibility stay with the caller and are
 * reached through a binding.
 */
#include "Pavane/foundation/LayoutModifiers.h"
#include "Pavane/foundation/ViewModifiers.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

QWidget* fixed(int w, int h, QWidget* parent = nullptr) {
    auto* v = new QWidget(parent);
    v->setFixedSize(w, h);
    return v;
}

TEST(PavaneViewModifierTest, DragTextAndFrameReports) {
    EXPECT_EQ(pavane::dragText("abc", true), " abc ");
    EXPECT_EQ(pavane::dragText("abc", false), "abc");
    EXPECT_EQ(pavane::dragText("", true), "  ");

    QWidget root;
    root.resize(300, 200);
    QWidget* a = fixed(10, 10, &root);
    QWidget* b = fixed(20, 20, &root);
    a->move(5, 5);
    b->move(50, 60);
    root.show();
    std::map<char, QRect> frames;
    int writes = 0;
    // The binding hands over the whole map, so a report must read it, replace one key and write it
    // back; writes counts those.
    pavane::Binding<std::map<char, QRect>> pos{[&] { return frames; }, [&](std::map<char, QRect> m) {
                                                    frames = std::move(m);
                                                    ++writes;
                                                }};
    pavane::getFrameInfo2<char>(a, 'A', &root, pos);
    pavane::getFrameInfo2<char>(b, 'B', &root, pos);
    EXPECT_EQ(frames['A'], QRect(5, 5, 10, 10));
    EXPECT_EQ(frames['B'], QRect(50, 60, 20, 20));
    b->move(70, 60);
    EXPECT_EQ(frames['B'], QRect(70, 60, 20, 20));
    EXPECT_EQ(frames['A'], QRect(5, 5, 10, 10));  // only B's entry replaced
    const int before = writes;
    b->move(70, 60);  // no change, no report
    EXPECT_EQ(writes, before);
}

TEST(PavaneViewModifierTest, MaskReversePunchesHoles) {
    QImage content(20, 20, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::red);
    EXPECT_EQ(pavane::maskReverse(content, QImage()), content);
    QImage mask(4, 4, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::black);
    // The 4 by 4 mask covers pixels 0 to 3 in the corner, so 1, 1 is cleared and 10, 10 keeps its
    // red.
    const QImage out = pavane::maskReverse(content, mask, Qt::AlignTop | Qt::AlignLeft);
    EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);
    EXPECT_EQ(out.pixelColor(10, 10), QColor(Qt::red));
    // The mask now starts at (20 - 4) / 2 = 8 and covers 8 to 11, which takes in pixel 10.
    EXPECT_EQ(qAlpha(pavane::maskReverse(content, mask).pixel(10, 10)), 0);  // centred
}

TEST(PavaneViewModifierTest, ConditionalTransforms) {
    auto* v = new QWidget;
    auto wrap = [](QWidget* w) { return pavane::centredHoriz(w); };
    EXPECT_EQ(pavane::if_(false, v, wrap), v);
    QWidget* wrapped = pavane::if_(true, v, wrap);
    EXPECT_NE(wrapped, v);
    EXPECT_EQ(v->parentWidget(), wrapped);
    delete wrapped;  // owns v now
}

TEST(PavaneLayoutModifierTest, PaddingShapes) {
    // A side named twice counts once: left and left adds 8 to the width, 40 to 48. With all, both
    // directions gain 16, and a further left adds nothing, giving 56 by 36.
    struct Case {
        std::vector<pavane::Side> sides;
        QSize expected;
    } cases[] = {
        {{}, QSize(40, 20)},
        {{pavane::Side::left, pavane::Side::left}, QSize(48, 20)},
        {{pavane::Side::top, pavane::Side::bottom}, QSize(40, 36)},
        {{pavane::Side::left, pavane::Side::top}, QSize(48, 28)},
        {{pavane::Side::all, pavane::Side::left}, QSize(56, 36)},
    };
    for (const Case& c : cases) {
        QWidget* view = fixed(40, 20);
        QWidget* padded = pavane::paddingAlt(view, c.sides, 8);
        if (c.sides.empty()) {
            EXPECT_EQ(padded, view);  // unchanged
        } else {
            EXPECT_EQ(padded->sizeHint(), c.expected);
        }
        // Deletes the view too, as a child of the padding, or as padded itself when no sides were
        // given.
        delete padded;
    }
}

TEST(PavaneLayoutModifierTest, RelativeSizeOffersAFraction) {
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    std::unique_ptr<QWidget> wrapper(pavane::relativeSize(view, 0.5, 1));
    wrapper->resize(400, 300);
    wrapper->show();
    // Half of 400 is 200, centred with 100 on either side; the height fraction of 1 takes the full
    // 300.
    EXPECT_EQ(view->geometry(), QRect(100, 0, 200, 300));
    view->setMaximumHeight(120);
    // The wrapper has not changed size, so the layout is run by hand. The view, capped at 120, is
    // centred at (300 - 120) / 2 = 90.
    wrapper->layout()->activate();
    wrapper->layout()->setGeometry(wrapper->rect());
    EXPECT_EQ(view->geometry(), QRect(100, 90, 200, 120));
}

TEST(PavaneLayoutModifierTest, SidebarClosesOnAClickBesideIt) {
    QWidget content;
    content.resize(400, 300);
    bool shown = true;
    pavane::SidebarModifier* modifier = pavane::sidebar(&content, {[&] { return shown; }, [&](bool v) { shown = v; }}, [] {
        auto* bar = new QWidget;
        bar->setFixedSize(100, 300);
        return bar;
    });
    content.show();
    ASSERT_NE(modifier->sidebarWidget(), nullptr);
    EXPECT_EQ(modifier->sidebarWidget()->geometry(), QRect(300, 0, 100, 300));
    QTest::mouseClick(modifier->sidebarWidget(), Qt::LeftButton);
    EXPECT_TRUE(shown);
    // The bar is 100 wide at the right edge and starts at 300, so this point lies beside it; the
    // click writes false through the binding and the bar goes.
    QTest::mouseClick(modifier->catcher(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(shown);
    EXPECT_EQ(modifier->sidebarWidget(), nullptr);
    EXPECT_TRUE(modifier->isHidden());
}

TEST(PavaneLayoutModifierTest, TakeAllAvailableSpace) {
    QWidget v;
    // A fixed size pins both minimum and maximum to 10, so fillParent has to lift both before the
    // expanding policy can act.
    v.setFixedSize(10, 10);
    pavane::fillParent(&v);
    EXPECT_EQ(v.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(v.minimumSize(), QSize(0, 0));
    EXPECT_EQ(v.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

}  // namespace
