#include "app/sources/SpotlightFixerService.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

using namespace lumbra;

namespace {

struct FixerFixture {
    std::string home = test::homePath("");
    std::string downloads = test::makeDir(test::homePath("Downloads"));
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(test::homePath("fixer.json"));
    std::unique_ptr<Config> config = std::make_unique<Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    std::unique_ptr<SpotlightFixerService> service;

    FixerFixture() {
        config->watchListJSON.setValue(*Config::encodeURLs({platform::URL::fileURLWithPath(downloads, true)}));
        service = make();
    }
    std::unique_ptr<SpotlightFixerService> make() {
        SpotlightFixerService::Services s;
        s.config = config.get();
        s.home = [this] { return platform::PlatformPaths::home(); };
        s.isInsideBundle = [](const std::string& p) { return p.find(".app/") != std::string::npos; };
        return std::make_unique<SpotlightFixerService>(std::move(s));
    }
    std::vector<std::string> stored() { return config->spotlightUrlFixerCache(); }
};

}  // namespace

TEST(SourcesFixer, ScopeTrailingSlashAndRenamePrefix) {
    FixerFixture f;
    const auto home = platform::PlatformPaths::home();
    f.service->remember({f.downloads + "/a.pdf", home + "/Desktop/b.pdf", "/media/ann/USB/c.pdf", f.downloads + "/dir/",
                         f.downloads});
    EXPECT_EQ(f.service->rememberedForTesting(),
              (std::set<std::string>{f.downloads + "/a.pdf", "/media/ann/USB/c.pdf", f.downloads + "/dir", f.downloads}));

    f.service->remember({"/a/b", "/a/b/x", "/a/bc"});
    {
        auto hold = f.service->lock();
        EXPECT_TRUE(f.service->renamePrefix("/a/b", "/a/c"));
        EXPECT_FALSE(f.service->renamePrefix("/nothing", "/else"));
    }
    auto now = f.service->rememberedForTesting();
    EXPECT_TRUE(now.count("/a/c") && now.count("/a/c/x") && now.count("/a/bc"));
    EXPECT_FALSE(now.count("/a/b") || now.count("/a/b/x"));
}

TEST(SourcesFixer, FixedItemsTestExistencePackagesAndScopeWithoutForgetting) {
    FixerFixture f;
    const auto kept = test::makeFile(f.downloads + "/kept.pdf");
    const auto inPackage = test::makeFile(f.downloads + "/Tool.app/inner.txt");
    f.service->remember({kept, inPackage, f.downloads + "/deleted.pdf"});
    std::vector<std::string> items;
    for (const auto& u : f.service->fixedItems()) items.push_back(u.path());
    EXPECT_EQ(items, (std::vector<std::string>{kept}));
    EXPECT_EQ(f.service->rememberedForTesting().size(), 3u);  // nothing is forgotten
}

TEST(SourcesFixer, WritesSixtySecondsAfterTheLatestChange) {
    platform::ScopedManualClock clock;
    FixerFixture f;
    f.service->remember({f.downloads + "/one.pdf"});
    platform::test::drainMainQueue();
    clock->advanceSeconds(30);
    f.service->remember({f.downloads + "/two.pdf"});
    platform::test::drainMainQueue();
    clock->advanceSeconds(59);
    platform::test::drainMainQueue();
    EXPECT_TRUE(f.stored().empty());
    clock->advanceSeconds(1);
    platform::test::drainMainQueue();
    EXPECT_EQ(f.stored().size(), 2u);

    // Nothing pending: stop writes nothing. A new service reads the stored set back.
    f.config->spotlightUrlFixerCacheJSON.setValue("[\"/x\"]");
    f.service->stop();
    EXPECT_EQ(f.stored(), (std::vector<std::string>{"/x"}));
}

TEST(SourcesFixer, PathsThatAreNotUTF8AreLeftOutOfTheWrite) {
    FixerFixture f;
    f.service->remember({"/media/ann/USB/ok.pdf", std::string("/media/ann/USB/bad\xff.pdf")});
    f.service->stop();
    EXPECT_EQ(f.stored(), (std::vector<std::string>{"/media/ann/USB/ok.pdf"}));
    EXPECT_EQ(f.make()->rememberedForTesting().size(), 1u);
}
