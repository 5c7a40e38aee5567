/*
 * Tests the text-file helpers on real files in a temporary home: whole-text writes and reads, line
 * appends, deletion, and two line readers. Test data is placed as raw bytes with writeFile, and
 * results on disk are read back with readFile, so the code under test does not judge itself. The
 * two readers differ at line ends: FileStream hands out each line with its line feed, FileOld
 * drops it. The table-driven tests use one file name for all their cases, so each case replaces
 * what the last one left.
 */
#include "Divodizara/core/TextFiles.h"

#include "platform/core/FileOps.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace divodizara;
using platform::URL;
using platform::test::readFile;
using platform::test::tempHome;
using platform::test::writeFile;

namespace {
std::string textFilePath(const std::string& name) { return tempHome() + "/" + name; }
URL urlOf(const std::string& name) { return URL::fileURLWithPath(textFilePath(name)); }
}  // namespace

TEST(TextFiles, SetContentEndsEveryTextWithOneLineFeed) {
    struct Case {
        std::string text;
        std::string written;
    };
    // A line feed is added unless the text already ends in one, so "a" and "a\n" leave the same
    // two bytes and the empty text becomes a lone line feed.
    const std::vector<Case> cases = {
        {"a", "a\n"},
        {"a\n", "a\n"},
        {"", "\n"},
        {"a\r\n", "a\r\n\n"},  // "\r\n" is one character, not a line feed
        {"two\nlines", "two\nlines\n"},
    };
    for (const auto& c : cases) {
        // Every case writes to the same path, so old bytes have to go: the third case leaves one
        // byte where the second left two.
        File file(urlOf("set.txt"));
        ASSERT_TRUE(file.setContent(c.text)) << c.text;
        EXPECT_EQ(readFile(textFilePath("set.txt")), c.written) << c.text;
        EXPECT_TRUE(file.setContentR(c.text));
    }
}

TEST(TextFiles, GetContentDropsOneFinalLineFeed) {
    struct Case {
        std::string bytes;
        std::optional<std::string> content;
    };
    // One line feed goes and no more, so "a\n\n" keeps its first. "\n" gives an empty text, which
    // is a different answer from nullopt. The UTF-16 case passes its length of 8 because a bare
    // literal would end at the first zero byte. In the last case C3 opens a two-byte sequence that
    // 28 cannot continue.
    const std::vector<Case> cases = {
        {"a\n\n", "a\n"},
        {"a", "a"},
        {"a\r\n", "a\r\n"},
        {"\n", ""},
        {"\xEF\xBB\xBFutf8 mark\n", "utf8 mark"},
        {std::string("\xFF\xFEh\0i\0\n\0", 8), "hi"},  // UTF-16 little-endian with its mark
        {"\xC3\x28", std::nullopt},                       // not text
    };
    for (const auto& c : cases) {
        writeFile(textFilePath("get.txt"), c.bytes);
        EXPECT_EQ(File(urlOf("get.txt")).getContent(), c.content);
    }
    // A missing file gives the same nullopt as undecodable bytes, so a caller cannot tell the two
    // apart by the result.
    EXPECT_EQ(File(urlOf("missing.txt")).getContent(), std::nullopt);
}

TEST(TextFiles, AppendingLines) {
    File missing(urlOf("missing.txt"));
    missing.append("a");
    EXPECT_FALSE(missing.exists()) << "append creates nothing";

    File created(urlOf("created.txt"));
    // Unlike append, appendR creates the file. The new file holds one line feed before the text
    // goes in, so its first line is empty.
    ASSERT_TRUE(created.appendR("a"));
    EXPECT_EQ(readFile(textFilePath("created.txt")), "\na\n") << "a missing file starts as a single line feed";

    writeFile(textFilePath("lines.txt"), "one\n");
    File lines(urlOf("lines.txt"));
    ASSERT_TRUE(lines.appendR("b"));
    // The text brings its own line feed and gets no second one, while "b" above was given one.
    lines.append("c\n");
    EXPECT_EQ(readFile(textFilePath("lines.txt")), "one\nb\nc\n");

    // Nobody can create folders under /proc, not even root, so this fails whichever user runs the
    // test.
    File inMissingFolder(URL::fileURLWithPath("/proc/no/such/folder/x.txt"));
    EXPECT_TRUE(inMissingFolder.appendR("x").isFailure());
}

TEST(TextFiles, DeleteRemovesWhatIsThere) {
    writeFile(textFilePath("gone.txt"), "x");
    File file(urlOf("gone.txt"));
    EXPECT_TRUE(file.exists());
    file.delete_();
    EXPECT_FALSE(file.exists());
    file.delete_();  // nothing there: nothing happens
}

TEST(TextFiles, FileStreamKeepsLineFeedsAndReadsOneLineAhead) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The 13 bytes are 6 for "before", the zero, 5 for "after" and the line feed. Reading stops at
    // the zero, so that line comes back without a line feed. The byte FF does not end the stream:
    // it is replaced by the three bytes of U+FFFD.
    const std::vector<Case> cases = {
        {"first\nsecond", {"first\n", "second"}},
        {"first\nsecond\n", {"first\n", "second\n"}},
        {"crlf\r\n\n", {"crlf\r\n", "\n"}},
        {"", {}},
        {std::string("before\0after\n", 13), {"before"}},  // up to the first zero byte
        {"bad \xFF byte\n", {"bad \xEF\xBF\xBD byte\n"}},
    };
    for (const auto& c : cases) {
        writeFile(textFilePath("stream.txt"), c.bytes);
        auto stream = FileStream::make(urlOf("stream.txt"));
        ASSERT_TRUE(stream);
        std::vector<std::string> read;
        while (auto line = stream->readLn()) read.push_back(*line);
        EXPECT_EQ(read, c.lines);
        EXPECT_FALSE(stream->readLn()) << "stays at the end";
    }
    EXPECT_FALSE(FileStream::make(urlOf("missing.txt")));
}

TEST(TextFiles, FileOldReaderDropsTheDelimiterAndReturnsTheRestAtTheEnd) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // 10000 bytes span three chunks of 4096, so the pieces must be joined before a delimiter turns
    // up.
    const std::string longLine(10000, 'x');
    // A final line feed does not produce an extra empty line, but two in a row do. In the last
    // case 4095 letters and their line feed fill the first chunk exactly, and the next line's
    // delimiter is the first byte of the third chunk.
    const std::vector<Case> cases = {
        {"a\r\nb\n\nc", {"a\r", "b", "", "c"}},
        {"a\nb\n", {"a", "b"}},
        {"", {}},
        {longLine + "\nshort", {longLine, "short"}},  // longer than one 4096-byte chunk
        {std::string(4095, 'y') + "\n" + std::string(4096, 'z') + "\n", {std::string(4095, 'y'), std::string(4096, 'z')}},
    };
    for (const auto& c : cases) {
        writeFile(textFilePath("old.txt"), c.bytes);
        FileOld reader(urlOf("old.txt"));
        ASSERT_TRUE(reader.inited());
        EXPECT_EQ(reader.size(), static_cast<std::int64_t>(c.bytes.size()));
        std::vector<std::string> read;
        while (auto line = reader.readln()) read.push_back(*line);
        EXPECT_EQ(read, c.lines);
        EXPECT_FALSE(reader.readln());
        // With a size of zero progress stays at 0 even at the end, so the empty case is checked
        // separately below.
        if (!c.bytes.empty()) {
            EXPECT_FLOAT_EQ(reader.progress(), 1.0f);
        }
    }

    writeFile(textFilePath("empty.txt"), "");
    EXPECT_EQ(FileOld(urlOf("empty.txt")).progress(), 0.0f) << "no bytes: no division";

    FileOld missing(urlOf("missing.txt"));
    EXPECT_TRUE(missing.notInited());
    EXPECT_FALSE(missing.readln());
    EXPECT_EQ(missing.size(), 0);
    EXPECT_EQ(missing.progress(), 0.0f);
}

TEST(TextFiles, FileOldWriterStartsEmptyAndCountsBytes) {
    writeFile(textFilePath("out.txt"), "old contents");
    {
        // The argument type picks the mode: a string opens the path for writing and empties it at
        // once, while a URL, as in the reader test, opens it for reading.
        FileOld writer(textFilePath("out.txt"));
        ASSERT_TRUE(writer.inited());
        EXPECT_EQ(readFile(textFilePath("out.txt")), "") << "an existing file starts empty";
        EXPECT_EQ(writer.write("\xC3\xA9"), 2) << "one character of two UTF-8 bytes";
        EXPECT_EQ(writer.write("x"), 1);
        writer.flush();
    }
    EXPECT_EQ(readFile(textFilePath("out.txt")), "\xC3\xA9x");

    FileOld nowhere(std::string("/proc/no/such/folder/out.txt"));
    EXPECT_TRUE(nowhere.notInited());
    EXPECT_EQ(nowhere.write("abc"), 3) << "the count is the text's, also without a handle";
}
