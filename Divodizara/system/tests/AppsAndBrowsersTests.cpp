#include "Divodizara/system/MacApp.h"
#include "Divodizara/system/WebBrowser.h"

#include "Divodizara/flow/Pool.h"
#include "GioTestSupport.h"
#include "platform/files/Workspace.h"
#include "platform/testsupport/BadFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using divodizara::MacApp;
using divodizara::WebBrowser;
using platform::URL;
namespace fs = std::filesystem;

namespace {

URL appURL(const std::string& id) { return URL::fileURLWithPath(gio_test::appsDir() + "/" + id + ".desktop", false); }

std::vector<std::string> names(const std::vector<MacApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.displayName());
    return out;
}
std::vector<std::string> names(const std::vector<WebBrowser>& browsers) {
    std::vector<std::string> out;
    for (const auto& browser : browsers) out.push_back(browser.displayName());
    return out;
}

TEST(SysAppsForFile, ListFollowsTheDesktopDefaultsAndFinderLeads) {
    GIO_ISOLATED_TEST_BODY();
    gio_test::fakeApp("editor", "text/plain;", "");
    gio_test::fakeApp("viewer", "text/plain;image/png;", "");
    gio_test::fakeApp("painter", "image/png;", "");
    gio_test::mimeApps("text/plain=viewer.desktop;\n");
    const URL note = URL::fileURLWithPath(platform::test::writeFile("note.txt", "hello\n"), false);

    EXPECT_EQ(platform::Workspace::shared().contentType(note), "text/plain");
    const auto apps = MacApp::list(note, false);
    EXPECT_EQ(names(apps), (std::vector<std::string>{"viewer", "editor"}));
    ASSERT_FALSE(apps.empty());
    EXPECT_EQ(apps[0].appURL(), appURL("viewer"));
    EXPECT_EQ(apps[0].fileURL(), note);

    const auto withFinder = MacApp::list(note, true);
    EXPECT_EQ(names(withFinder), (std::vector<std::string>{"Finder", "viewer", "editor"}));
    EXPECT_EQ(withFinder[0].appURL(), MacApp::finderURL());

    // A file no application opens: nothing, or the file manager alone.
    const URL odd = URL::fileURLWithPath(platform::test::writeFile("x.bin", std::string("\x01\x02\x03\x00\xff", 5)), false);
    EXPECT_TRUE(MacApp::list(odd, false).empty());
    EXPECT_EQ(names(MacApp::list(odd, true)), (std::vector<std::string>{"Finder"}));

    // Same application, different files: same id, different values.
    const URL other = URL::fileURLWithPath(platform::test::writeFile("other.txt", "x\n"), false);
    const auto otherApps = MacApp::list(other, false);
    ASSERT_FALSE(otherApps.empty());
    EXPECT_EQ(otherApps[0].id(), apps[0].id());
    EXPECT_FALSE(otherApps[0] == apps[0]);
    EXPECT_EQ(platform::Workspace::shared().iconName(appURL("viewer")), "viewer-icon");
}

// GIO opens the entries its type cache and the person's defaults name with a plain open and reads
// them whole: a FIFO, a link to /dev/zero or a file of hundreds of megabytes under an entry's name,
// even one those lists name, holds nothing. The applications of a file are listed without waiting
// (from the entries read here while such a file stands there), and opening with one of them fails
// at once.
TEST(SysAppsForFile, EntriesThatAreNoRegularFilesHoldNothing) {
    GIO_ISOLATED_TEST_BODY();
    using platform::test::BadFile;
    gio_test::fakeApp("editor", "text/plain;", "");
    gio_test::fakeApp("viewer", "text/plain;", "");
    std::vector<std::string> fifos, bad;
    for (BadFile kind : {BadFile::fifo, BadFile::devZero, BadFile::huge}) {
        bad.push_back(gio_test::appsDir() + "/bad-" + std::to_string(static_cast<int>(kind)) + ".desktop");
        platform::test::makeBadFile(bad.back(), kind);
        if (kind == BadFile::fifo) fifos.push_back(bad.back());
    }
    platform::test::writeFile(gio_test::appsDir() + "/mimeinfo.cache",
                              "[MIME Cache]\ntext/plain=bad-0.desktop;bad-1.desktop;bad-2.desktop;editor.desktop;viewer.desktop;\n");
    gio_test::mimeApps("text/plain=bad-0.desktop;viewer.desktop;\n");
    const URL note = URL::fileURLWithPath(platform::test::writeFile("note.txt", "hello\n"), false);

    platform::test::FifoWatchdog watchdog(fifos);
    auto apps = std::make_shared<std::vector<URL>>();
    auto opened = std::make_shared<std::vector<bool>>();
    ASSERT_TRUE(platform::test::endsWithin([apps, opened, note, bad] {
        *apps = platform::Workspace::shared().urlsForApplications(note);
        for (const std::string& entry : bad)
            opened->push_back(platform::Workspace::shared().open({note}, URL::fileURLWithPath(entry, false)).isSuccess());
    })) << "GIO read a device without end";
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << watchdog.blockedOn();
    EXPECT_EQ(*apps, (std::vector<URL>{appURL("viewer"), appURL("editor")})) << "the default first";
    EXPECT_EQ(*opened, std::vector<bool>(bad.size(), false));

    // Once they are gone, GIO answers again.
    for (const std::string& entry : bad) fs::remove(entry);
    gio_test::fakeApp("viewer", "text/plain;", "");  // the type cache without them
    EXPECT_EQ(platform::Workspace::shared().urlsForApplications(note), (std::vector<URL>{appURL("viewer"), appURL("editor")}));
}

TEST(SysAppsForFile, OpeningPassesTheFileAsOneArgumentWithoutAShell) {
    GIO_ISOLATED_TEST_BODY();
    const std::string fifo = gio_test::home() + "/argv.fifo";
    gio_test::fakeApp("paths", "text/plain;", fifo, "%f");
    // Characters a shell would act on stay part of the one argument.
    const std::string path = platform::test::writeFile("odd name; $(touch pwned) 'q' `x`.txt", "text\n");
    const auto apps = MacApp::list(URL::fileURLWithPath(path, false), false);
    ASSERT_EQ(apps.size(), 1u);

    auto future = apps[0].open();  // starts at once
    EXPECT_EQ(gio_test::readFifo(fifo), path + "\n");
    auto result = future->wait();
    EXPECT_TRUE(result.isSuccess());
    EXPECT_FALSE(fs::exists(gio_test::home() + "/pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(SysAppsForFile, AnApplicationThatCannotStartFailsIntoThePool) {
    GIO_ISOLATED_TEST_BODY();
    gio_test::fakeApp("gone", "text/plain;", "");
    const URL note = URL::fileURLWithPath(platform::test::writeFile("n.txt", "x\n"), false);
    const auto apps = MacApp::list(note, false);
    ASSERT_EQ(apps.size(), 1u);
    fs::remove(gio_test::home() + "/bin/gone");

    auto pool = divodizara::Vodu::PoolID("MacApp").pool();
    const auto before = pool->errorPool()->errors().size();
    auto result = apps[0].open()->wait();
    ASSERT_TRUE(result.isFailure());
    // The pool's failure handler runs on the pool's (concurrent) queue after the result is
    // stored: make round trips through that queue until it has run.
    for (int i = 0; i < 1000 && pool->errorPool()->errors().size() == before; ++i)
        (void)divodizara::Vodu::Future<void>::make(pool->queue(), divodizara::Vodu::Future<void>::Block(
                                                                      [](const auto& self) { self->complete({}); }))
            ->wait();
    const auto errors = pool->errorPool()->errors();
    ASSERT_EQ(errors.size(), before + 1);
    EXPECT_EQ(*errors.back(), result.error());
}

TEST(SysAppsForFile, FinderRevealFallsBackToTheFolderWithoutAFileManagerOnTheBus) {
    GIO_ISOLATED_TEST_BODY();
    const std::string fifo = gio_test::home() + "/fm.fifo";
    gio_test::fakeApp("files", "inode/directory;", fifo, "%U");
    gio_test::mimeApps("inode/directory=files.desktop;\n");
    fs::create_directories(gio_test::home() + "/a dir");
    const URL file = URL::fileURLWithPath(platform::test::writeFile("a dir/f.txt", "x"), false);
    const auto apps = MacApp::list(file, true);
    ASSERT_FALSE(apps.empty());
    auto future = apps[0].open();
    // GIO hands local folders to the program as paths.
    EXPECT_EQ(gio_test::readFifo(fifo), gio_test::home() + "/a dir\n");
    EXPECT_TRUE(future->wait().isSuccess());
}

// Applications go by the names their entries give in the desktop's language, whatever their files
// are called; an entry that gives none, or is no entry, by its file name.
TEST(SysAppsForFile, NamedByTheirEntriesInTheDesktopsLanguage) {
    GIO_ISOLATED_TEST_BODY();
    ::setenv("LANGUAGE", "de_AT:de", 1);
    struct Case {
        const char* file;
        std::string text;
        const char* name;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nExec=true\n";
    const Case cases[] = {
        {"org.example.Notes.desktop", head + "Name=Field Notes\n", "Field Notes"},
        {"translated.desktop", head + "Name=Field Notes\nName[de]=Feldnotizen\nName[fr]=Carnet\n", "Feldnotizen"},
        {"regional.desktop", head + "Name=Field Notes\nName[de]=Feldnotizen\nName[de_AT]=Feldheft\n", "Feldheft"},
        {"only-localized.desktop", head + "Name[de]=Feldnotizen\n", "Feldnotizen"},
        {"only-foreign.desktop", head + "Name[fr]=Carnet\n", "only-foreign"},
        {"no-name.desktop", head, "no-name"},
        {"blank-name.desktop", head + "Name=  \n", "blank-name"},
        {"padded.desktop", head + "Name=  Field Notes \n", "Field Notes"},
        {"program-missing.desktop", "[Desktop Entry]\nType=Application\nName=Ghost\nTryExec=/nowhere/ghost\n", "Ghost"},
        {"key-before-group.desktop", "Name=Outside\n" + head + "Name=Inside\n", "key-before-group"},
        {"other-group.desktop", "[Desktop Action x]\nName=Action\n", "other-group"},
        {"not-utf8.desktop", head + "Name=Caf\xe9\n", "not-utf8"},
        {"binary.desktop", std::string("\x7f" "ELF\x02\x01\x00\x00", 8), "binary"},
    };
    for (const Case& c : cases) {
        const std::string path = platform::test::writeFile(gio_test::appsDir() + "/" + c.file, c.text);
        EXPECT_EQ(platform::Workspace::shared().displayName(URL::fileURLWithPath(path, false)), c.name) << c.file;
    }
    // Nothing that is no regular file is read (a FIFO would block); nothing there is no entry.
    const std::string fifo = gio_test::appsDir() + "/pipe.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(platform::Workspace::shared().displayName(URL::fileURLWithPath(fifo, false)), "pipe");
    EXPECT_EQ(platform::Workspace::shared().displayName(URL::fileURLWithPath(gio_test::appsDir() + "/gone.desktop", false)),
              "gone");

    // The applications of a file and the browsers are named so too (and filtered by that name).
    const auto translate = [](const std::string& id, const std::string& name) {
        const std::string entry = gio_test::appsDir() + "/" + id + ".desktop";
        platform::test::writeFile(entry, platform::test::readFile(entry) + "Name[de]=" + name + "\n");
    };
    gio_test::fakeApp("org.example.Viewer", "text/plain;", "");
    translate("org.example.Viewer", "Betrachter");
    gio_test::fakeApp("org.example.Surfer", "x-scheme-handler/https;", "");
    gio_test::fakeApp("com.example.folx", "x-scheme-handler/https;", "");
    translate("com.example.folx", "Folx");
    const URL note = URL::fileURLWithPath(platform::test::writeFile("note.txt", "hello\n"), false);
    EXPECT_EQ(names(MacApp::list(note, true)), (std::vector<std::string>{"Finder", "Betrachter"}));
    auto browsers = names(WebBrowser::list());
    std::sort(browsers.begin(), browsers.end());
    EXPECT_EQ(browsers, (std::vector<std::string>{"Folx", "org.example.Surfer"}));
    EXPECT_EQ(names(WebBrowser::filteredList()), (std::vector<std::string>{"org.example.Surfer"}));
}

// An entry's icon is its own Icon= as written, read as its name is: in the desktop's language,
// whether or not its program is there, and from any desktop entry. A theme name written with an
// image's extension names the theme icon; anything that is no entry has none.
TEST(SysAppsForFile, IconsAreTheEntriesOwn) {
    GIO_ISOLATED_TEST_BODY();
    ::setenv("LANGUAGE", "de", 1);
    struct Case {
        const char* file;
        std::string text;
        const char* icon;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nName=Notes\nExec=true\n";
    const Case cases[] = {
        {"themed.desktop", head + "Icon=accessories-notes\n", "accessories-notes"},
        {"absolute.desktop", head + "Icon=/opt/notes/icon.svg\n", "/opt/notes/icon.svg"},
        {"extension.desktop", head + "Icon=notes.png\n", "notes"},
        {"absolute-extension.desktop", head + "Icon=/opt/notes/notes.png\n", "/opt/notes/notes.png"},
        {"other-extension.desktop", head + "Icon=notes.v2\n", "notes.v2"},
        {"translated.desktop", head + "Icon=notes\nIcon[de]=notizen\n", "notizen"},
        {"padded.desktop", head + "Icon=  notes \n", "notes"},
        {"none.desktop", head, ""},
        {"program-missing.desktop", "[Desktop Entry]\nType=Application\nName=Ghost\nTryExec=/nowhere/ghost\nIcon=ghost\n",
         "ghost"},
        {"link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\nIcon=web-browser\n",
         "web-browser"},
        {"other-group.desktop", "[Desktop Action x]\nIcon=action\n", ""},
        {"binary.desktop", std::string("\x7f" "ELF\x02\x01\x00\x00", 8), ""},
    };
    for (const Case& c : cases) {
        const std::string path = platform::test::writeFile(gio_test::appsDir() + "/" + c.file, c.text);
        EXPECT_EQ(platform::Workspace::shared().iconName(URL::fileURLWithPath(path, false)), c.icon) << c.file;
    }
    const std::string fifo = gio_test::appsDir() + "/pipe.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(platform::Workspace::shared().iconName(URL::fileURLWithPath(fifo, false)), "");
    EXPECT_EQ(platform::Workspace::shared().iconName(*URL::fromString("https://example.org/app.desktop")), "");
}

TEST(SysWebBrowsers, NoBrowserGivesEmptyListsAndTheFallback) {
    GIO_ISOLATED_TEST_BODY();
    EXPECT_TRUE(WebBrowser::list().empty());
    EXPECT_TRUE(WebBrowser::filteredList().empty());
    const WebBrowser fallback = WebBrowser::main();
    EXPECT_EQ(fallback.appURL().path(), "/Applications/Safari.app");
    EXPECT_EQ(fallback.displayName(), "Safari");
    EXPECT_EQ(fallback.pool(), divodizara::Vodu::PoolID("WebBrowser").pool());
}

TEST(SysWebBrowsers, DefaultFirstAndNamedApplicationsFilteredOut) {
    GIO_ISOLATED_TEST_BODY();
    gio_test::fakeApp("surfer", "x-scheme-handler/http;x-scheme-handler/https;", "");
    gio_test::fakeApp("Folx", "x-scheme-handler/https;", "");
    gio_test::fakeApp("walker", "x-scheme-handler/https;", "");
    gio_test::mimeApps("x-scheme-handler/https=walker.desktop;\n");

    const auto all = names(WebBrowser::list());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "walker");
    EXPECT_NE(std::find(all.begin(), all.end(), "Folx"), all.end());
    auto filtered = all;
    std::erase(filtered, "Folx");
    EXPECT_EQ(names(WebBrowser::filteredList()), filtered);
    EXPECT_EQ(WebBrowser::main().displayName(), "walker");
}

TEST(SysWebBrowsers, OpeningWaitsForAHandlerAndPassesTheAddress) {
    GIO_ISOLATED_TEST_BODY();
    const std::string fifo = gio_test::home() + "/web.fifo";
    gio_test::fakeApp("walker", "x-scheme-handler/https;", fifo, "%u");
    const WebBrowser browser = WebBrowser::main();
    ASSERT_EQ(browser.displayName(), "walker");

    auto future = browser.open(std::string("https://example.org/a b?q=1&r=$(id)"));
    EXPECT_FALSE(future->maybeResult().has_value());
    EXPECT_TRUE(browser.pool()->keeps(future->id()));  // kept, not started
    future->onFailure(nullptr, [](const platform::Error&) {});  // the first handler starts it
    EXPECT_EQ(gio_test::readFifo(fifo), "https://example.org/a%20b?q=1&r=$(id)\n");
    EXPECT_TRUE(future->wait().isSuccess());
}

TEST(SysWebBrowsers, TextThatIsNoAddressFailsAtOnce) {
    // No GIO involved: the text is refused before anything is looked up.
    const WebBrowser browser = WebBrowser::main();
    auto future = browser.open(std::string());
    auto result = future->maybeResult();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->isFailure());
    EXPECT_EQ(result->error().localizedDescription(), "can't convert to URL: ");
    EXPECT_FALSE(browser.pool()->keeps(future->id()));
}

}  // namespace

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>

#include <csignal>

namespace {

// A file manager on a private session bus: records the items it is asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QStringList shown;
    std::function<void()> onCall;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems" || message.arguments().size() != 2) return false;
        shown = message.arguments().at(0).toStringList();
        connection.send(message.createReply());
        if (onCall) onCall();
        return true;
    }
};

// dbus-daemon on a private session bus; its address, or empty when it cannot run here.
std::string startBus(pid_t& pid) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return {};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string config = "--session", print = "--print-address=1", nofork = "--nofork";
    std::string exe = "/usr/bin/dbus-daemon";
    char* argv[] = {exe.data(), config.data(), nofork.data(), print.data(), nullptr};
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string address;
    char c;
    while (rc == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(fds[0]);
    return rc == 0 ? address : std::string();
}

TEST(SysAppsForFile, FinderRevealAsksTheFileManagerOnTheSessionBus) {
    GIO_ISOLATED_TEST_BODY();
    pid_t busPid = 0;
    const std::string address = startBus(busPid);
    if (address.empty()) GTEST_SKIP() << "dbus-daemon is not installed; the reveal over D-Bus cannot be tried";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    {
        QDBusConnection fm = QDBusConnection::connectToBus(QString::fromStdString(address), "fake-file-manager");
        ASSERT_TRUE(fm.isConnected());
        FakeFileManager manager;
        ASSERT_TRUE(fm.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
        ASSERT_TRUE(fm.registerService("org.freedesktop.FileManager1"));

        const URL file = URL::fileURLWithPath(platform::test::writeFile("shown dir/f 1.txt", "x"), false);
        QEventLoop loop;
        auto future = MacApp::list(file, true).front().open();
        // The reveal runs on the pool's queue and blocks there for the reply, which this thread
        // sends from its event loop; the loop ends when the future completes.
        std::optional<platform::Result<void>> result;
        future->onComplete(platform::DispatchQueue::main(), [&](const platform::Result<void>& r) {
            result = r;
            loop.quit();
        });
        QTimer guard;  // ends the loop should the reveal never come back
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(30000);
        if (!result) loop.exec();
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isSuccess());
        EXPECT_EQ(manager.shown, QStringList{QString::fromStdString(file.absoluteString())});
        fm.unregisterObject("/org/freedesktop/FileManager1");
    }
    QDBusConnection::disconnectFromBus("fake-file-manager");
    ::kill(busPid, SIGTERM);
    ::waitpid(busPid, nullptr, 0);
}

}  // namespace
