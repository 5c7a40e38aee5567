/*
 * Drives the error line and the split view as real widgets. An error appended to a pool reaches
 * its view by way of the main queue, so the error tests pump that queue before they look at
 * visibility, tool tip or label text. The split tests call the drag methods directly and hand one
 * defaults object to every split, so that a second split can read the width the first one stored.
 */
#include "Divodizara/flow/ErrorsView.h"
#include "Divodizara/flow/HSplit.h"
#include "Divodizara/flow/Pool.h"

#include "Divodizara/core/Errors.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>

namespace {

using divodizara::ErrorPool;
using divodizara::ErrorsView;
using divodizara::ErrorsViewModel;
using divodizara::FlowUI::HSplit;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

TEST(FlowErrorsView, ShowsTheRecentErrorUntilDismissed) {
    auto pool = ErrorPool::make();
    ErrorsView view(ErrorsViewModel::make(pool));
    EXPECT_TRUE(view.isHidden()) << "no error: nothing shown";

    pool->append(divodizara::WTF("disk full", 0));
    ASSERT_TRUE(runMainUntil([&] { return !view.isHidden(); }));
    EXPECT_EQ(view.toolTip(), "disk full");

    view.errorButton()->click();
    EXPECT_TRUE(view.isPresented());
    EXPECT_TRUE(view.detailText().contains("disk full"));
    view.setPresented(false);

    // Dismissing hides the line and empties the recent error, but the pool's list of errors keeps
    // its entry, hence the size of 1 at the end.
    view.dismissButton()->click();
    drainMainQueue();
    EXPECT_TRUE(view.isHidden());
    EXPECT_FALSE(pool->recentError()->currentValue()) << "dismiss clears the pool's recent error";
    EXPECT_EQ(pool->errors().size(), 1u);
}

TEST(FlowErrorsView, APoolsErrorViewShowsItsErrors) {
    auto pool = divodizara::Vodu::Pool::make(platform::DispatchQueue::main());
    pool->append(divodizara::WTF("first", 0));
    // The caller owns the returned view. The error was appended before the view existed, so this
    // also covers a late subscriber.
    std::unique_ptr<ErrorsView> view(divodizara::Vodu::errorView(*pool));
    EXPECT_FALSE(view->isPresented());
    ASSERT_TRUE(runMainUntil([&] { return !view->isHidden(); })) << "starts from the pool's recent error";
    EXPECT_EQ(view->toolTip(), "first");
    pool->append(divodizara::WTF("second", 0));
    ASSERT_TRUE(runMainUntil([&] { return view->toolTip() == "second"; }));
    std::unique_ptr<ErrorsView> other(divodizara::Vodu::errorView(*pool));
    EXPECT_NE(other->model(), view->model()) << "a view model of its own";
}

TEST(FlowErrorsView, LongDescriptionIsShortenedInTheLine) {
    auto pool = ErrorPool::make();
    // The 150 characters are cut to 100 plus "..." in the label, while the tool tip keeps them
    // all. Looking for 101 in a row proves the cut is not longer.
    pool->append(divodizara::WTF(std::string(150, 'x'), 0));
    ErrorsView view(ErrorsViewModel::make(pool));
    drainMainQueue();
    auto* label = view.errorButton()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QString(100, 'x') + "..."));
    EXPECT_FALSE(label->text().contains(QString(101, 'x')));
    EXPECT_EQ(view.toolTip(), QString(150, 'x'));
}

class FlowHSplitTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/hsplit.json");

    std::unique_ptr<HSplit> make(const std::string& id, int containerWidth = 600) {
        // Capturing and dropping standard output keeps whatever the constructor prints out of the
        // test log.
        testing::internal::CaptureStdout();
        auto split = std::make_unique<HSplit>(id, 200, 100, new QWidget, new QWidget, defaults);
        testing::internal::GetCapturedStdout();
        split->resize(containerWidth, 300);
        return split;
    }
};

TEST_F(FlowHSplitTest, DividerFollowsThePointerWithinBounds) {
    auto split = make("a");
    EXPECT_EQ(split->leftWidth(), 200);
    EXPECT_EQ(split->left()->minimumWidth(), 200);
    EXPECT_EQ(split->divider()->cursor().shape(), Qt::SplitHCursor);

    struct Case {
        double to;
        double width;
    };
    // From x = 200; each move is the total travel since the drag began.
    const Case moves[] = {{205, 200}, {230, 230}, {260, 260}, {240, 240}, {-500, 100}, {5000, 500}};
    // The pointer starts at 200 on a width of 200, so a move to 230 gives 200 + 30 = 230. A travel
    // of 5 changes nothing. The low end stops at the minimum of 100, the high end at 600 - 100 =
    // 500, which leaves the right side its 100.
    split->beginDrag(200);
    for (const auto& m : moves) {
        split->dragTo(m.to);
        EXPECT_EQ(split->leftWidth(), m.width) << "to " << m.to;
    }
    split->endDrag();
    EXPECT_EQ(split->left()->minimumWidth(), 500);
    EXPECT_EQ(defaults->stringForKey("FlowUI.HSplit.a"), "500");

    auto again = make("a");
    EXPECT_EQ(again->leftWidth(), 500) << "the same id opens at the last width";
    auto other = make("b");
    EXPECT_EQ(other->leftWidth(), 200) << "ids keep independent widths";
}

}  // namespace
