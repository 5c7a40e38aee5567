#include "platform/files/FirstSeenRecord.h"

#include "platform/core/FileOps.h"
#include "platform/core/Logger.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string recordFile(const std::vector<std::pair<std::string, double>>& entries) {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& [path, date] : entries) all[path] = date;
    return nlohmann::json{{"version", 1}, {"entries", all}}.dump();
}

// Makes the record load again from the (same) store path, as a restart would.
void reloadRecord() {
    const std::string state = test::tempHome() + "/.local/state";
    ::setenv("XDG_STATE_HOME", (test::tempHome() + "/elsewhere").c_str(), 1);
    FirstSeenRecord::shared().snapshot();
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
}

TEST(FirstSeenRecordReliability, AFileThatCannotBeReadIsNeverWrittenOver) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    const std::string path = FirstSeenRecord::storePath();
    const std::string original = recordFile({{"/d/one", now - 30}, {"/d/two", now - 20}, {"/d/three", now - 10}});
    for (int err : {EACCES, EIO}) {
        SCOPED_TRACE(err);
        test::writeFile(path, original);
        FileOps::detail::failReadsForTesting(path, err);
        ScopedLogCapture logs;
        reloadRecord();
        auto& record = FirstSeenRecord::shared();
        EXPECT_EQ(record.lookup("/d/one"), std::nullopt);  // runs in memory meanwhile
        record.record({{"/d/new", Date(now)}});
        record.flush();
        record.record({{"/d/newer", Date(now)}});
        record.flush();
        EXPECT_EQ(test::readFile(path), original);
        EXPECT_EQ(record.lookup("/d/new"), Date(now));
        const auto messages = logs.messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.find("cannot read") != std::string::npos; }), 1)
            << "logged once, not at every save";

        // Once it reads again, the next save holds both.
        FileOps::detail::failReadsForTesting(path, 0);
        record.flush();
        auto saved = nlohmann::json::parse(test::readFile(path))["entries"];
        for (const char* key : {"/d/one", "/d/two", "/d/three", "/d/new", "/d/newer"}) EXPECT_TRUE(saved.contains(key)) << key;
        EXPECT_EQ(record.lookup("/d/two"), Date(now - 20));
    }
}

TEST(FirstSeenRecordReliability, PathsThatAreNotUTF8KeepTheirDates) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    const std::vector<std::string> paths = {"/home/u/caf\xe9.txt", "/home/u/\xed\xa0\x80.txt", "/home/u/caf\xc3\xa9.txt"};
    auto& record = FirstSeenRecord::shared();
    for (size_t i = 0; i < paths.size(); ++i) record.record({{paths[i], Date(now - double(i))}});
    record.flush();
    reloadRecord();
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(record.lookup(paths[i]), Date(now - double(i))) << i;
    // The Latin-1 name is not read back as its U+FFFD look-alike.
    EXPECT_EQ(record.lookup("/home/u/caf\xef\xbf\xbd.txt"), std::nullopt);
}

TEST(FirstSeenRecordReliability, ADeeplyNestedFileIsSetAside) {
    const std::string path = FirstSeenRecord::storePath();
    test::writeFile(path, "{\"entries\": " + std::string(20000, '[') + std::string(20000, ']') + "}");
    reloadRecord();
    EXPECT_TRUE(FirstSeenRecord::shared().snapshot()->empty());
    EXPECT_FALSE(fs::exists(path));
    size_t asides = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        asides += e.path().filename().string().starts_with("first-seen-v1.json.corrupt-");
    EXPECT_EQ(asides, 1u);
}

}  // namespace
}  // namespace platform
