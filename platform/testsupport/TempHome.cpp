#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace platform::test {

namespace {
std::string g_home;

void setEnv(const char* name, const fs::path& value) {
    fs::create_directories(value);
    ::setenv(name, value.c_str(), 1);
}

// Creates the per-test tree before each test and removes it afterwards.
class TempHomeListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::string templ = (fs::temp_directory_path() / "lumbra-test-XXXXXX").string();
        char* made = ::mkdtemp(templ.data());
        if (!made) std::abort();
        g_home = made;
        fs::path home(g_home);
        setEnv("HOME", home);
        setEnv("XDG_CONFIG_HOME", home / ".config");
        setEnv("XDG_DATA_HOME", home / ".local/share");
        setEnv("XDG_CACHE_HOME", home / ".cache");
        setEnv("XDG_STATE_HOME", home / ".local/state");
        setEnv("XDG_RUNTIME_DIR", home / "run");
        fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        if (!g_home.empty()) fs::remove_all(g_home, ec);
    }
};
}  // namespace

void installTempHomeListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener());
}

std::string tempHome() { return g_home; }

std::string writeFile(const std::string& pathOrRelative, const std::string& contents) {
    fs::path p(pathOrRelative);
    if (p.is_relative()) p = fs::path(g_home) / p;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << contents;
    return p.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform::test
