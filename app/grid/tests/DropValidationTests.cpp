/*
 * Checks validateDropSources against real files, links and permissions in a temporary directory.
 * The fixture builds a new tree for each test and removes it afterwards, so no test sees another's
 * changes. One test runs a table of source lists and targets, comparing the surviving sources or
 * the refusal; the other covers a large list and a folder without write permission.
 */
#include "app/grid/DropValidation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace lumbra;
using platform::URL;
namespace fs = std::filesystem;

namespace {

class DropValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/tmp/grid-drop-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        root = pattern;
        fs::create_directories(root / "A/sub/deep");
        fs::create_directories(root / "Projects");
        fs::create_directories(root / "Projects2");
        fs::create_directories(root / "B");
        std::ofstream(root / "A/x.pdf") << "x";
        std::ofstream(root / "B/y.txt") << "y";
        // The byte 0xEF opens a three-byte UTF-8 sequence, but the "v" after it is no continuation
        // byte, so the name is invalid as UTF-8.
        std::ofstream(root / std::string("B/na\xefve.txt")) << "n";  // not UTF-8
        fs::create_directory_symlink(root / "A/sub", root / "sublink");
        // The first link is made while its target does not exist yet, which symlinks allow; with
        // the second, each points to the other and resolving either one fails.
        fs::create_symlink(root / "loop2", root / "loop1");
        fs::create_symlink(root / "loop1", root / "loop2");
    }
    void TearDown() override { fs::remove_all(root); }
    URL at(const std::string& rel) const { return URL::fileURLWithPath((root / rel).string()); }

    fs::path root;
};

// An expected nullopt means the whole drop is refused, while a list holds the sources that remain.
// Moving A/x.pdf and B/y.txt into A keeps only B/y.txt, but copying A/x.pdf into A keeps it.
// Projects2 begins with the text of Projects without lying inside it, so a plain string prefix
// test would fail that case.
TEST_F(DropValidationTest, RefusesWhatWouldLoopOrRenameAndKeepsTheRest) {
    struct Case {
        const char* what;
        std::vector<URL> sources;
        URL target;
        bool copy;
        std::optional<std::vector<URL>> expected;
    } cases[] = {
        {"a file into a folder", {at("B/y.txt")}, at("A"), false, std::vector<URL>{at("B/y.txt")}},
        {"a non-UTF-8 name", {at("B/na\xefve.txt")}, at("A"), true, std::vector<URL>{at("B/na\xefve.txt")}},
        {"onto itself", {at("A")}, at("A"), false, std::nullopt},
        {"into its own subtree", {at("A")}, at("A/sub/deep"), true, std::nullopt},
        {"into its subtree through a link", {at("A")}, at("sublink"), false, std::nullopt},
        {"a sibling sharing the prefix", {at("Projects")}, at("Projects2"), false, std::vector<URL>{at("Projects")}},
        // Moving a file onto the folder it is in would only rename it: left out.
        {"move onto its own folder", {at("A/x.pdf")}, at("A"), false, std::nullopt},
        {"move: only the others", {at("A/x.pdf"), at("B/y.txt")}, at("A"), false, std::vector<URL>{at("B/y.txt")}},
        {"copy onto its own folder makes a copy", {at("A/x.pdf")}, at("A"), true, std::vector<URL>{at("A/x.pdf")}},
        {"a source gone before the drop", {at("B/gone.txt")}, at("A"), false, std::nullopt},
        {"a link loop", {at("loop1")}, at("A"), false, std::nullopt},
        {"a target that is a file", {at("B/y.txt")}, at("A/x.pdf"), false, std::nullopt},
        {"another scheme", {*URL::fromString("https://example.com/a.txt")}, at("A"), false, std::nullopt},
        {"a remote host", {*URL::fromString("file://server/share/a.txt")}, at("A"), false, std::nullopt},
        {"nothing dragged", {}, at("A"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto check = validateDropSources(c.sources, c.target, c.copy);
        EXPECT_EQ(check.sources, c.expected) << c.what;
    }
}

TEST_F(DropValidationTest, ReadOnlyTargetsAndTenThousandFiles) {
    std::vector<URL> many;
    // The same file repeated: the expected size of 10000 also shows that duplicates are kept.
    for (int i = 0; i < 10000; ++i) many.push_back(at("B/y.txt"));
    const auto check = validateDropSources(many, at("A"), false);
    // An assertion rather than an expectation, since the next line dereferences the optional
    // sources.
    ASSERT_TRUE(check);
    EXPECT_EQ(check.sources->size(), 10000u);

    if (::geteuid() != 0) {  // root writes everywhere
        // Read and execute still let the folder be listed and entered; only creating entries in it
        // is denied, so the refusal comes from the missing write permission.
        fs::permissions(root / "Projects", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(validateDropSources({at("B/y.txt")}, at("Projects"), true));
        fs::permissions(root / "Projects", fs::perms::owner_all);
    }
}

}  // namespace
