// One refresh per burst of requests, on the next turn; flushing serves the request at once; a
// refresh never outlives its owner or itself.

#include "Pavane/foundation/CoalescedRefresh.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PavaneCoalescedRefreshTest, ABurstOfRequestsRefreshesOnceOnTheNextTurn) {
    QObject owner;
    int refreshes = 0;
    pavane::CoalescedRefresh refresh(&owner, [&] { ++refreshes; });

    for (int i = 0; i < 7; ++i) refresh.request();  // seven properties of one change
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(refresh.pending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(refresh.pending());

    // A request after the refresh is a new burst.
    refresh.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);

    // Flushed at once: the queued call finds nothing left to do.
    refresh.request();
    refresh.flush();
    EXPECT_EQ(refreshes, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 3);
    refresh.flush();  // nothing pending
    EXPECT_EQ(refreshes, 3);
}

TEST(PavaneCoalescedRefreshTest, NothingRunsOnceTheOwnerOrTheRefreshIsGone) {
    int refreshes = 0;
    {
        auto owner = std::make_unique<QObject>();
        pavane::CoalescedRefresh refresh(owner.get(), [&] { ++refreshes; });
        refresh.request();
        owner.reset();
        QCoreApplication::processEvents();
        refresh.request();  // no owner: nothing is queued
        QCoreApplication::processEvents();
    }
    QObject owner;
    {
        pavane::CoalescedRefresh refresh(&owner, [&] { ++refreshes; });
        refresh.request();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

}  // namespace
