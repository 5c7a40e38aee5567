/*
 * Checks URL as a value that is built from a file path or parsed from text, changed through path
 * operations, and written back as text. A file URL carries a directory flag that shows as the
 * trailing "/" of absoluteString() but not in path(), and it takes part in equality, hashing and
 * ordering. Percent-encoding is applied on the way to text and undone by path(), so most tests
 * check both forms. Some tests create files and symlinks below a temporary home, because the
 * directory flag and symlink resolution depend on what is on disk.
 */
#include "platform/core/URL.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

using platform::URL;

namespace {

std::string cwd() {
    // With a null buffer and size 0, getcwd() allocates the result itself (a glibc extension), so
    // it is released with free() once copied.
    char* c = ::getcwd(nullptr, 0);
    std::string s(c);
    std::free(c);
    return s;
}

// Passing the flag keeps these made-up paths independent of the disk. The "file" helper can still
// yield a directory: a path that ends in "/", or the root, overrides its false.
URL dir(const char* path) { return URL::fileURLWithPath(path, true); }
URL file(const char* path) { return URL::fileURLWithPath(path, false); }

}  // namespace

TEST(URLTests, FileURLPathRulesTable) {
    // The path is the decoded text without a trailing "/", the absolute form is encoded and ends
    // in "/" for a directory, and the extension comes without its dot.
    struct Case {
        const char* input;
        bool isDirectory;
        const char* path;
        const char* absolute;
        const char* last;
        const char* ext;
    };
    // An extension needs a name before its dot and text after it, so ".hidden" and "name." have
    // none, and "archive.tar.gz" has just "gz". Blank, "#", "?" and "%" are encoded since they
    // would change how the URL reads, while ";=&@:+$," stay. The Ü literals are split in two
    // because a hex escape would otherwise swallow the "be" of "ber" as more hex digits.
    const Case cases[] = {
        {"/a/b.txt", false, "/a/b.txt", "file:///a/b.txt", "b.txt", "txt"},
        {"/a/b", true, "/a/b", "file:///a/b/", "b", ""},
        {"/a/b/", false, "/a/b", "file:///a/b/", "b", ""},  // a trailing "/" makes a directory
        {"/", false, "/", "file:///", "/", ""},             // the root is always a directory
        {"/a//b///", false, "/a/b", "file:///a/b/", "b", ""},
        {"/x/.hidden", false, "/x/.hidden", "file:///x/.hidden", ".hidden", ""},
        {"/x/name.", false, "/x/name.", "file:///x/name.", "name.", ""},
        {"/x/.hidden.txt", false, "/x/.hidden.txt", "file:///x/.hidden.txt", ".hidden.txt", "txt"},
        {"/x/archive.tar.gz", false, "/x/archive.tar.gz", "file:///x/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/x/My.Bundle", true, "/x/My.Bundle", "file:///x/My.Bundle/", "My.Bundle", "Bundle"},
        {"/x/a b#?%.txt", false, "/x/a b#?%.txt", "file:///x/a%20b%23%3F%25.txt", "a b#?%.txt", "txt"},
        {"/x/\xC3\x9C" "ber;=&@:+$,", false, "/x/\xC3\x9C" "ber;=&@:+$,", "file:///x/%C3%9Cber;=&@:+$,", "\xC3\x9C" "ber;=&@:+$,", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        URL url = URL::fileURLWithPath(c.input, c.isDirectory);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.filePath(), c.path);  // the same text, read in place
        EXPECT_EQ(url.absoluteString(), c.absolute);
        EXPECT_EQ(url.lastPathComponent(), c.last);
        EXPECT_EQ(url.pathExtension(), c.ext);
    }
}

TEST(URLTests, RelativePathsResolveAgainstTheCurrentDirectory) {
    EXPECT_EQ(file("rel/x.txt").path(), cwd() + "/rel/x.txt");
    // An empty path stands for the current directory itself, so it counts as a directory.
    URL empty = URL::fileURLWithPath("");
    EXPECT_EQ(empty.path(), cwd());
    EXPECT_TRUE(empty.hasDirectoryPath());
}

TEST(URLTests, DirectoryFlagIsReadFromDiskWhenNotGiven) {
    const std::string home = platform::test::tempHome();
    ::mkdir((home + "/folder").c_str(), 0700);
    platform::test::writeFile(home + "/plain", "x");
    EXPECT_TRUE(URL::fileURLWithPath(home + "/folder").hasDirectoryPath());
    EXPECT_FALSE(URL::fileURLWithPath(home + "/plain").hasDirectoryPath());
    // A path that does not exist counts as a file unless its text ends in "/".
    EXPECT_FALSE(URL::fileURLWithPath(home + "/missing").hasDirectoryPath());

    URL base = URL::fileURLWithPath(home, true);
    // Appending without a flag looks at the disk for the joined path too, but a trailing "/"
    // decides alone, even for a missing entry.
    EXPECT_TRUE(base.appendingPathComponent("folder").hasDirectoryPath());
    EXPECT_FALSE(base.appendingPathComponent("plain").hasDirectoryPath());
    EXPECT_TRUE(base.appendingPathComponent("missing/").hasDirectoryPath());
}

TEST(URLTests, PathOperationsTable) {
    struct Case {
        const char* name;
        URL actual;
        URL expected;
    };
    // The parent of a path ending in "." or ".." is not found by cutting off the last component:
    // that would turn "/a/.." into "/a" and "/a/b/." into "/a/b", where "/" and "/a" are expected.
    // Standardizing drops a ".." that would climb above the root, and a trailing "." or ".."
    // leaves a directory even if the URL was made as a file. The root has no name, so it takes no
    // extension and is its own parent.
    const Case cases[] = {
        {"parent of file", file("/a/b.txt").deletingLastPathComponent(), dir("/a")},
        {"parent of directory", dir("/a/b").deletingLastPathComponent(), dir("/a")},
        {"parent of top level", file("/a").deletingLastPathComponent(), dir("/")},
        {"parent of root stays root", dir("/").deletingLastPathComponent(), dir("/")},
        {"parent of ..", dir("/a/..").deletingLastPathComponent().standardized(), dir("/")},
        {"parent of .", dir("/a/b/.").deletingLastPathComponent().standardized(), dir("/a")},
        {"append file", dir("/a").appendingPathComponent("b.txt", false), file("/a/b.txt")},
        {"append to root", dir("/").appendingPathComponent("x", false), file("/x")},
        {"append two", dir("/a").appendingPathComponent("b/c", true), dir("/a/b/c")},
        {"append leading slash", dir("/a").appendingPathComponent("/b", false), file("/a/b")},
        {"append trailing slash", dir("/a").appendingPathComponent("b/", false), dir("/a/b")},
        {"append empty", dir("/a").appendingPathComponent("", false), dir("/a")},
        {"delete extension", file("/a/b.tar.gz").deletingPathExtension(), file("/a/b.tar")},
        {"delete extension keeps dir", dir("/a/App.bundle").deletingPathExtension(), dir("/a/App")},
        {"delete missing extension", file("/a/.hidden").deletingPathExtension(), file("/a/.hidden")},
        {"append extension", file("/a/b").appendingPathExtension("txt"), file("/a/b.txt")},
        {"append extension to dir", dir("/a/b").appendingPathExtension("app"), dir("/a/b.app")},
        {"append empty extension", file("/a/b").appendingPathExtension(""), file("/a/b")},
        {"append extension to root", dir("/").appendingPathExtension("x"), dir("/")},
        {"standardize", file("/a/./b/../c").standardized(), file("/a/c")},
        {"standardize trailing ..", file("/a/b/..").standardized(), dir("/a")},
        {"standardize above root", file("/../../x").standardized(), file("/x")},
        {"standardize trailing .", file("/a/b/.").standardized(), dir("/a/b")},
        {"standardizedFileURL", file("/a/./b").standardizedFileURL(), file("/a/b")},
    };
    for (const auto& c : cases) {
        // Equality includes the directory flag, so each row also checks whether the result is a
        // file or a directory; the absolute strings in the message show that difference, which the
        // paths would hide.
        EXPECT_EQ(c.actual, c.expected) << c.name << ": " << c.actual.absoluteString() << " vs " << c.expected.absoluteString();
    }
    // The root counts as a component of its own, "/", and the directory flag adds none at the end.
    EXPECT_EQ(dir("/a/b").pathComponents(), (std::vector<std::string>{"/", "a", "b"}));
    EXPECT_EQ(dir("/").pathComponents(), (std::vector<std::string>{"/"}));
}

TEST(URLTests, TrailingSlashIsPartOfEqualityAndHash) {
    URL asDir = dir("/a/b");
    URL asFile = file("/a/b");
    EXPECT_NE(asDir, asFile);
    EXPECT_EQ(asDir.path(), asFile.path());
    EXPECT_EQ(URL::fromString("file:///a/b/").value(), asDir);
    EXPECT_EQ(URL::fromString("file:///a/b").value(), asFile);
    EXPECT_NE(file("/A/b"), asFile);  // paths are bytes: no case folding

    // Four insertions leave two entries: equal URLs must hash alike, and the flag must keep "/a/b"
    // and "/a/b/" apart.
    std::unordered_set<URL> set{asDir, asFile, dir("/a/b"), file("/a/b")};
    EXPECT_EQ(set.size(), 2u);

    // Ordering goes by path first and agrees with ==.
    std::vector<URL> urls{file("/b"), dir("/a/c"), file("/a"), dir("/a")};
    // For the same path the file sorts before the directory, so "/a" comes ahead of "/a/".
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<URL>{file("/a"), dir("/a"), dir("/a/c"), file("/b")}));
}

TEST(URLTests, PercentEncodingRoundTrips) {
    // "/tmp/%41" is a name with a real percent sign: it has to be written as "%2541", or reading
    // it back would give "/tmp/A". The last path is not valid UTF-8, yet its bytes must survive,
    // since a file name can hold them.
    const char* paths[] = {"/tmp/a b", "/tmp/x#y", "/tmp/what?.txt", "/tmp/100%", "/tmp/%41", "/tmp/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                           "/tmp/\xF0\x9F\x98\x80 emoji", "/tmp/not-utf8-\xFF\xFE"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        for (bool isDir : {false, true}) {
            URL url = URL::fileURLWithPath(p, isDir);
            const std::string text = url.absoluteString();
            // The text has to be plain ASCII without a blank, "#" or "?", as the latter two would
            // start a fragment or a query when parsed again.
            EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '#' && c != '?';
            })) << text;
            auto back = URL::fromString(text);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, url);
            // The path is the same for both flags; only the comparison above notices a lost
            // trailing "/".
            EXPECT_EQ(back->path(), p);
        }
    }

    const std::string texts[] = {"a b&c=d+e", "line1\nline2", "100% #1?", "\xC3\xA9t\xC3\xA9"};
    for (const auto& t : texts) {
        // The query item set also encodes "&", "=" and "+": the first two separate items and
        // names, and form decoders read "+" as a blank.
        auto encoded = platform::addingPercentEncoding(t, platform::URLAllowedCharacters::queryItem());
        EXPECT_EQ(encoded.find_first_of(" &=+#\n"), std::string::npos) << encoded;
        EXPECT_EQ(platform::removingPercentEncoding(encoded), t);
    }
    // The path set leaves "/" alone, so a whole path can be encoded at once without losing its
    // separators.
    EXPECT_EQ(platform::addingPercentEncoding("a b/\xC3\xA9", platform::URLAllowedCharacters::path()), "a%20b/%C3%A9");
    // A "%" must be followed by two hex digits; otherwise decoding gives nothing instead of a
    // partial text.
    EXPECT_EQ(platform::removingPercentEncoding("%zz"), std::nullopt);
    EXPECT_EQ(platform::removingPercentEncoding("%4"), std::nullopt);
    EXPECT_EQ(platform::removingPercentEncoding("%FF"), std::nullopt);  // not UTF-8
}

TEST(URLTests, ParsingNonFileURLs) {
    auto url = URL::fromString("https://user:pw@example.com:8080/a/b.html?q=1&r=%20#frag");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->path(), "/a/b.html");
    EXPECT_EQ(url->filePath(), "");  // only a file URL keeps its path as text
    // The query is handed out still encoded, unlike the path: decoding it here would make an
    // encoded "&" look like a separator.
    EXPECT_EQ(url->query(), "q=1&r=%20");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "b.html");
    EXPECT_EQ(url->pathExtension(), "html");
    EXPECT_EQ(url->absoluteString(), "https://user:pw@example.com:8080/a/b.html?q=1&r=%20#frag");

    auto mail = URL::fromString("mailto:someone@example.com");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme(), "mailto");
    // Without "//" after the scheme there is no host, and the "@" belongs to the path instead of
    // marking a user.
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_EQ(mail->path(), "someone@example.com");

    auto relative = URL::fromString("docs/readme.md");
    ASSERT_TRUE(relative);
    // A relative reference is accepted; its missing scheme reads as an empty text, while a missing
    // host is std::nullopt.
    EXPECT_EQ(relative->scheme(), "");
    EXPECT_EQ(relative->path(), "docs/readme.md");

    // Characters a URL may not hold are encoded rather than refused.
    EXPECT_EQ(URL::fromString("http://x.com/a b/\xC3\xA9?q=a b#f#g")->absoluteString(), "http://x.com/a%20b/%C3%A9?q=a%20b#f%23g");
    // This "%" starts no valid escape and is encoded itself, whereas the "%20" in the first URL
    // above was kept and not encoded twice.
    EXPECT_EQ(URL::fromString("http://x.com/50%")->absoluteString(), "http://x.com/50%25");

    EXPECT_FALSE(URL::fromString(""));
    // A port that is not a number makes the whole text invalid, in contrast to the characters
    // repaired above.
    EXPECT_FALSE(URL::fromString("http://host:abc/"));

    auto local = URL::fromString("file://localhost/etc/hosts");
    ASSERT_TRUE(local);
    // "localhost" in a file URL means this machine, so it is dropped and the URL equals one made
    // from the path.
    EXPECT_EQ(*local, file("/etc/hosts"));
    auto spaced = URL::fromString("file:///tmp/a%20b/");
    EXPECT_EQ(*spaced, dir("/tmp/a b"));

    // Path operations on a web URL keep the rest of it.
    auto web = URL::fromString("https://x.com/a/b?q#f").value();
    EXPECT_EQ(web.appendingPathComponent("c d", false).absoluteString(), "https://x.com/a/b/c%20d?q#f");
    // The parent is a directory, so its "/" stays in front of the query.
    EXPECT_EQ(web.deletingLastPathComponent().absoluteString(), "https://x.com/a/?q#f");
    // The URL has no path at all, so the separating "/" has to be added.
    EXPECT_EQ(URL::fromString("https://x.com").value().appendingPathComponent("p", false).absoluteString(), "https://x.com/p");
}

TEST(URLTests, ComponentsBuildMailLinksThatReadBack) {
    platform::URLComponents components;
    components.scheme = "mailto";
    components.path = "support@example.com";
    // No host is set, so no "//" is written after the scheme.
    EXPECT_EQ(components.url()->absoluteString(), "mailto:support@example.com");

    // Names and values are given as plain text and url() encodes them: in the body "=" becomes
    // %3D, "+" %2B, the line break %0A and "%" %25.
    components.queryItems = std::vector<platform::URLQueryItem>{{"subject", "Hi & bye"}, {"body", "a=1+2\n100% #done?"}};
    auto url = components.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "mailto:support@example.com?subject=Hi%20%26%20bye&body=a%3D1%2B2%0A100%25%20%23done?");
    // A reader splitting on "&" and "=" gets the texts back.
    const std::string query = url->query().value();
    const auto amp = query.find('&');
    // 8 is the length of "subject=", and the 6 below skips "&body=". The "&" is at 22, so the
    // value is the 14 characters "Hi%20%26%20bye"; its own "&" is encoded and cannot be the one
    // found.
    EXPECT_EQ(platform::removingPercentEncoding(query.substr(8, amp - 8)), "Hi & bye");
    EXPECT_EQ(platform::removingPercentEncoding(query.substr(amp + 6)), "a=1+2\n100% #done?");

    platform::URLComponents web;
    web.scheme = "https";
    web.host = "example.com";
    web.path = "no-leading-slash";
    // With a host the path must start with "/": joined as they are, the two would read as the host
    // "example.comno-leading-slash".
    EXPECT_FALSE(web.url());
    web.path = "/a b";
    web.port = 8443;
    EXPECT_EQ(web.url()->absoluteString(), "https://example.com:8443/a%20b");
}

TEST(URLTests, ResolvingSymlinksInPath) {
    const std::string home = platform::test::tempHome();
    ::mkdir((home + "/real").c_str(), 0700);
    ::mkdir((home + "/real/sub").c_str(), 0700);
    platform::test::writeFile(home + "/real/sub/f.txt", "x");
    // Three kinds of link: "abs" has an absolute target, "rel" one that counts from the directory
    // holding the link, and "loop" points to itself.
    ASSERT_EQ(::symlink((home + "/real").c_str(), (home + "/abs").c_str()), 0);
    ASSERT_EQ(::symlink("real/sub", (home + "/rel").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (home + "/loop").c_str()), 0);

    // The temp home itself may sit below a symlink (/tmp on some systems); compare with its real path.
    char* realHome = ::realpath(home.c_str(), nullptr);
    // realpath() allocated this buffer because it was given a null one, so the text is copied
    // before the buffer is freed.
    const std::string real(realHome);
    std::free(realHome);

    EXPECT_EQ(URL::fileURLWithPath(home + "/abs/sub/f.txt", false).resolvingSymlinksInPath().path(), real + "/real/sub/f.txt");
    EXPECT_EQ(URL::fileURLWithPath(home + "/rel/f.txt", false).resolvingSymlinksInPath().path(), real + "/real/sub/f.txt");
    // The link has to be followed before ".." is applied: "rel" leads to real/sub, ".." to real,
    // and "sub" back to real/sub. Removing "rel/.." as text first would give "sub" directly below
    // the home, which does not exist.
    EXPECT_EQ(URL::fileURLWithPath(home + "/rel/../sub", true).resolvingSymlinksInPath(),
              URL::fileURLWithPath(real + "/real/sub", true));
    // Missing components stay as they are; the directory flag is kept.
    EXPECT_EQ(URL::fileURLWithPath(home + "/abs/missing/x/", true).resolvingSymlinksInPath(),
              URL::fileURLWithPath(real + "/real/missing/x", true));
    // A loop ends instead of hanging.
    EXPECT_FALSE(URL::fileURLWithPath(home + "/loop", false).resolvingSymlinksInPath().path().empty());
}
