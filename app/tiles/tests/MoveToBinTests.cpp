// Moving to the trash: the confirmation and its "don't ask again", partial failures (what went is
// announced, the rest named), the one access prompt for an unreadable folder, and permission errors
// under other errors.

#include "app/tiles/MoveToBin.h"

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using lumbra::LBSignal;
using platform::URL;

struct BinHarness {
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/bin-defaults.json");
    lumbra::Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    lumbra::DiagLog log;
    int confirms = 0, asks = 0, trashCalls = 0, completions = 0;
    std::pair<bool, bool> answer{true, false};
    bool grant = true;
    std::vector<std::vector<std::string>> deleted;
    std::vector<LBSignal::ErrorPush> errors;
    std::function<platform::Trash::BatchResult(const std::vector<std::string>&)> trash =
        [](const std::vector<std::string>& paths) { return platform::Trash::trashItems(paths); };

    lumbra::MoveToBinServices services() {
        lumbra::MoveToBinServices s;
        s.config = &config;
        s.log = &log;
        s.confirm = [this](const std::vector<URL>&) {
            ++confirms;
            return answer;
        };
        s.trash = [this](const std::vector<std::string>& paths) {
            ++trashCalls;
            return trash(paths);
        };
        s.askAccess = [this](const URL&) {
            ++asks;
            return grant;
        };
        s.sendDeleted = [this](const LBSignal::Recents::Deleted& d) { deleted.emplace_back(d.paths.begin(), d.paths.end()); };
        s.sendError = [this](const LBSignal::ErrorPush& e) { errors.push_back(e); };
        return s;
    }
    // Runs one call to its end (an outcome: completion, error or announcement).
    void run(const std::vector<URL>& urls) {
        const auto outcomes = [this] { return completions + errors.size() + deleted.size(); };
        const auto before = outcomes();
        lumbra::moveToBin(urls, [this] { ++completions; }, services());
        ASSERT_TRUE(platform::test::runMainUntil([&] { return outcomes() != before; }));
        platform::test::drainMainQueue();
    }
};

URL homeFile(const std::string& name) { return URL::fileURLWithPath(platform::test::writeFile(name, "x"), false); }

}  // namespace

TEST(MoveToBin, ConfirmationAndDontAskAgain) {
    BinHarness h;
    const URL a = homeFile("a.txt");
    h.answer = {false, true};  // Cancel with the box ticked changes nothing
    lumbra::moveToBin({a}, nullptr, h.services());
    platform::test::drainMainQueue();
    EXPECT_EQ(h.trashCalls, 0);
    EXPECT_FALSE(h.config.skipDeleteConfirm.value());

    h.answer = {true, true};
    h.run({a});
    EXPECT_TRUE(h.config.skipDeleteConfirm.value());
    EXPECT_EQ(h.deleted, (std::vector<std::vector<std::string>>{{a.path()}})) << "the paths as given";
    EXPECT_EQ(h.completions, 1);
    ASSERT_EQ(h.log.entries().size(), 1u);
    EXPECT_NE(h.log.entries()[0].find("[delete] 1 item(s)"), std::string::npos) << h.log.entries()[0];

    const URL b = homeFile("b.txt");
    h.run({b});
    EXPECT_EQ(h.confirms, 2) << "no dialog once the box was ticked";
    EXPECT_EQ(h.completions, 2);
}

TEST(MoveToBin, SomeItemsFailTheOthersAreAnnouncedAndTheRestNamed) {
    BinHarness h;
    const URL a = homeFile("a.txt"), c = homeFile("c.txt");
    const URL missing = URL::fileURLWithPath(platform::test::tempHome() + "/missing.txt", false);
    h.run({a, missing, c});
    ASSERT_EQ(h.deleted.size(), 1u);
    EXPECT_EQ(h.deleted[0], (std::vector<std::string>{a.path(), c.path()}));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].err->localizedDescription().find("missing.txt"), std::string::npos)
        << h.errors[0].err->localizedDescription();
    EXPECT_EQ(h.completions, 0) << "the completion is for a whole success only";
    EXPECT_EQ(h.asks, 0);
}

TEST(MoveToBin, OneAccessPromptForAnUnreadableFolderThenTheBanner) {
    BinHarness h;
    const URL locked = URL::fileURLWithPath("/nonexistent-unreadable/dir/a.txt", false);
    h.trash = [](const std::vector<std::string>& paths) {
        platform::Trash::BatchResult r;
        for (const auto& p : paths) r.failed.emplace_back(p, platform::Error::posix(EACCES, "trash"));
        return r;
    };
    h.run({locked});
    EXPECT_EQ(h.asks, 1);
    EXPECT_EQ(h.trashCalls, 2) << "one retry after the grant";
    ASSERT_EQ(h.errors.size(), 1u) << "the second refusal ends in the banner";

    // A readable folder that refuses writing: nothing to grant, straight to the banner.
    BinHarness readable;
    readable.trash = h.trash;
    readable.run({homeFile("r.txt")});
    EXPECT_EQ(readable.asks, 0);
    EXPECT_EQ(readable.errors.size(), 1u);
}

TEST(MoveToBin, PermissionErrorsAreFoundUnderOtherErrors) {
    using platform::Error;
    struct Case {
        Error error;
        bool permission;
    };
    const Case cases[] = {
        {Error::posix(EACCES), true},
        {Error::posix(EPERM), true},
        {Error(std::string(platform::ErrorDomain::cocoa), 513), true},
        {Error(std::string(platform::ErrorDomain::cocoa), 257), true},
        {Error::posix(ENOENT), false},
        {Error("Other", 1).withUnderlying(Error::posix(EACCES)), true},
        {Error("Other", 1).withUnderlying(Error::posix(ENOSPC)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(lumbra::isPermissionError(c.error), c.permission) << c.error.localizedDescription();
}
