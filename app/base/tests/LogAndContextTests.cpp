/*
 * Checks the log's subsystem and categories, two fixed settings, and the contexts that decide
 * where a bound handler runs. The log tests read back captured entries. The context tests push
 * values through a channel or an executor and compare the thread that ran the handler. Delivery to
 * the main queue is asynchronous here, so those tests drain or run it before they look at a
 * result.
 */
#include "app/base/LabFeatures.h"
#include "app/base/Log.h"
#include "app/base/RelayContext.h"
#include "app/base/Urls.h"

#include "platform/core/Bundle.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/Channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using lumbra::Log;

TEST(LogTests, SubsystemIsTheBundleIdentifierElseTheFixedName) {
    // No info dictionary at all, so there is no identifier to read and the fixed name is the
    // answer.
    platform::Bundle anonymous(std::nullopt, {});
    EXPECT_EQ(Log::subsystemFor(anonymous), "com.qendro.Lumbra");
    platform::Bundle named(platform::Bundle::InfoDictionary{{"CFBundleIdentifier", std::string("org.example.x")}}, {});
    EXPECT_EQ(Log::subsystemFor(named), "org.example.x");
    EXPECT_EQ(Log::subsystem(), Log::subsystemFor(platform::Bundle::main()));
}

TEST(LogTests, FiveCategoriesWithDynamicTextPublic) {
    // The capture has to exist before the first log call, since the entries are read back from it.
    // The five calls below give exactly five entries in call order, which the index checks and the
    // category list both rely on.
    platform::ScopedLogCapture capture;
    Log::lifecycle().notice("reopen: %s, shown=%{bool}d", std::string("dockReopen"), true);
    Log::recents().notice("secret %s", platform::LogArg::priv("hidden"));
    Log::ui().info("ui");
    Log::perf().info("perf %ld", 12L);
    Log::whatsnew().info("whatsnew");

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].message, "reopen: dockReopen, shown=true");
    EXPECT_EQ(entries[1].message, "secret <private>") << "explicitly private text stays private";
    std::vector<std::string> categories;
    for (const auto& e : entries) {
        categories.push_back(e.category);
        EXPECT_EQ(e.subsystem, Log::subsystem());
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"lifecycle", "recents", "ui", "perf", "whatsnew"}));
}

TEST(LogTests, FixedSwitchesAndFlagFile) {
    EXPECT_FALSE(lumbra::LabFeatures::shared().isVitrual);
    EXPECT_EQ(lumbra::Urls::FeatureFlags::url().lastPathComponent(), ".OruLumbraFlags");
}

// A view model in the manner of the application's: bound handlers run on the main queue and end
// with the object.
class Model : public lumbra::RelayContext::Main {
public:
    explicit Model(platform::Channel<int> input) {
        // The handler reaches the model through the self it is handed and captures nothing, so the
        // binding itself holds no pointer that could outlive the model.
        input.onUpdate(*this, [](Model& self, int value) {
            self.seen.push_back(value);
            self.onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
    std::vector<int> seen;
    bool onMain = false;
};

TEST(RelayContextTests, MainContextsDeliverOnTheMainQueueUntilFreed) {
    platform::Producer<int> producer;
    auto model = std::make_unique<Model>(producer.channel());
    producer.update(1);
    // The update has only queued the delivery; the value arrives when the main queue is drained.
    EXPECT_TRUE(model->seen.empty());
    platform::test::drainMainQueue();
    EXPECT_EQ(model->seen, (std::vector<int>{1}));
    EXPECT_TRUE(model->onMain);

    bool released = false;
    model->notifyDeinit([&] { released = true; });
    producer.update(2);  // queued, then the model goes away
    // Destroying the model runs the deinit callback before reset returns, while the delivery of 2
    // is still waiting in the queue.
    model.reset();
    EXPECT_TRUE(released);
    platform::test::drainMainQueue();  // the queued delivery must not touch the freed model
}

TEST(RelayContextTests, GlobalContextsRunOffTheMainThread) {
    struct Worker : lumbra::RelayContext::Global {};
    auto worker = std::make_shared<Worker>();
    // -1 means the block has not run yet, which keeps that state apart from 0, the expected answer
    // for a run off the main queue. It is atomic because another thread writes it while this one
    // polls.
    std::atomic<int> onMain{-1};
    worker->executor().execute([&] {
        onMain = platform::DispatchQueue::main()->isCurrent() ? 1 : 0;
    });
    ASSERT_TRUE(platform::test::runMainUntil([&] { return onMain.load() != -1; }));
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_EQ(worker->executor().dispatchQueue(), platform::DispatchQueue::global(platform::QoS::userInteractive));
}

}  // namespace
