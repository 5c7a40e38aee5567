#pragma once

// Icons for tests: a small icon theme in the test's home, the files that stand where an icon should
// be and are no picture to read (a FIFO, /dev/zero, a 200 MB file...), and a watchdog that turns a
// reader blocked on a FIFO into a test failure instead of a suite that never ends.

#include "platform/testsupport/TempHome.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::test {

inline QImage filledImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline QRgb middlePixel(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

// A small icon theme ("lumbra-test") in the test's own data folder, searched before the system's
// themes, with folders of 128 pixels for applications and types, laid out as themes are. The
// process's theme settings come back at the end.
struct TestIconTheme {
    QStringList searchPaths = QIcon::themeSearchPaths();
    QString themeName = QIcon::themeName();
    std::string root = tempHome() + "/.local/share/icons";

    TestIconTheme() {
        writeFile(root + "/lumbra-test/index.theme",
                                  "[Icon Theme]\nName=Lumbra Test\nDirectories=128x128/apps,128x128/mimetypes\n\n"
                                  "[128x128/apps]\nSize=128\nType=Fixed\n\n"
                                  "[128x128/mimetypes]\nSize=128\nType=Fixed\n");
        for (const char* folder : {"128x128/apps", "128x128/mimetypes"})
            std::filesystem::create_directories(root + "/lumbra-test/" + folder);
        QIcon::setThemeSearchPaths(QStringList{QString::fromStdString(root)} + searchPaths);
        QIcon::setThemeName(QStringLiteral("lumbra-test"));
    }
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    }
    // The path of the theme's icon `name` (a PNG) in `folder` ("128x128/apps").
    std::string file(const std::string& folder, const std::string& name) const {
        return root + "/lumbra-test/" + folder + "/" + name + ".png";
    }
    std::string addPicture(const std::string& folder, const std::string& name, QColor color) const {
        const std::string path = file(folder, name);
        EXPECT_TRUE(filledImage(128, 128, color).save(QString::fromStdString(path))) << path;
        return path;
    }
};

// What stands where an icon file should be and is no picture to read.
enum class BadFile { fifo, devZero, huge, folder, danglingLink };

inline const char* nameOf(BadFile kind) {
    switch (kind) {
    case BadFile::fifo: return "a FIFO";
    case BadFile::devZero: return "a link to /dev/zero";
    case BadFile::huge: return "a 200 MB file";
    case BadFile::folder: return "a folder";
    case BadFile::danglingLink: return "a dangling link";
    }
    return "?";
}

// Puts the bad file at the path (its folder made). The 200 MB file is sparse: it costs no disk.
inline void makeBadFile(const std::string& path, BadFile kind) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
    case BadFile::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
    case BadFile::devZero: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path; break;
    case BadFile::huge: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        EXPECT_EQ(::ftruncate(fd, off_t(200) << 20), 0);
        ::close(fd);
        break;
    }
    case BadFile::folder: std::filesystem::create_directories(path); break;
    case BadFile::danglingLink: ASSERT_EQ(::symlink((path + ".gone").c_str(), path.c_str()), 0) << path; break;
    }
}

// Every kind of bad file, in the order the tests name them.
inline constexpr BadFile allBadFiles[] = {BadFile::fifo, BadFile::devZero, BadFile::huge, BadFile::folder,
                                          BadFile::danglingLink};

// A bad file of each kind twice: named by its path (`folder`/bad-<n>.png) and standing as the
// theme's application icon of the name `namePrefix`<n>. The FIFOs among them are added to `fifos`.
struct BadIcon {
    BadFile kind;
    std::string tag;        // <n>
    std::string path;       // the file named by its path
    std::string themeName;  // the theme's icon name whose file is bad
};
inline std::vector<BadIcon> makeBadIcons(const std::string& folder, const TestIconTheme& theme,
                                         const std::string& namePrefix, std::vector<std::string>& fifos) {
    std::vector<BadIcon> out;
    for (BadFile kind : allBadFiles) {
        const std::string tag = std::to_string(static_cast<int>(kind));
        BadIcon bad{kind, tag, folder + "/bad-" + tag + ".png", namePrefix + tag};
        makeBadFile(bad.path, kind);
        makeBadFile(theme.file("128x128/apps", bad.themeName), kind);
        if (kind == BadFile::fifo) fifos.insert(fifos.end(), {bad.path, theme.file("128x128/apps", bad.themeName)});
        out.push_back(std::move(bad));
    }
    return out;
}

// Watches a step that must not block on the FIFOs it is given. A thread of the process that waits
// in the kernel for a FIFO's writer (its wait channel, /proc/self/task/<tid>/wchan, is
// "wait_for_partner": a blocking open of a FIFO nobody writes) is blocked, not slow: the watchdog
// notes that the step hung and, until it is stopped, keeps opening each FIFO's writer end (without
// blocking) and closing it, so the reader gets its end of file and goes on, and the test fails on
// `hung()` rather than hanging the suite. Only on a kernel that names no thread's wait does the
// patience decide instead.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::vector<std::string> fifos, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : fifos_(std::move(fifos)), thread_([this, patience] { watch(patience); }) {}
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch; whether the step hung stays readable.
    void stop() {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool hung() const { return hung_; }

private:
    static std::string waitOf(const std::filesystem::path& task) {
        const int fd = ::open((task / "wchan").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        char name[64] = {};
        const ssize_t n = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        return std::string(name, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // Whether the kernel names where a thread waits: a thread of the probe's own, asleep on a
    // condition, is seen waiting somewhere named.
    static bool kernelNamesWaits() {
        static const bool names = [] {
            std::mutex lock;
            std::condition_variable wake;
            bool done = false;
            std::atomic<pid_t> tid{0};
            std::thread sleeper([&] {
                tid = ::gettid();
                std::unique_lock guard(lock);
                wake.wait(guard, [&] { return done; });
            });
            bool named = false;
            for (int i = 0; i < 200 && !named; ++i) {
                if (tid != 0) {
                    const std::string wait = waitOf("/proc/self/task/" + std::to_string(tid.load()));
                    named = !wait.empty() && wait != "0";
                }
                if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            {
                std::lock_guard guard(lock);
                done = true;
            }
            wake.notify_all();
            sleeper.join();
            return named;
        }();
        return names;
    }
    // Some thread of the process, the watchdog's own aside, waits for a FIFO's writer.
    static bool aThreadWaitsOnAFifo() {
        const std::string own = std::to_string(::gettid());
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
            if (task.path().filename() != own && waitOf(task.path()) == "wait_for_partner") return true;
        return false;
    }

    void watch(std::chrono::milliseconds patience) {
        const bool named = kernelNamesWaits();
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::unique_lock guard(lock_);
        while (!stopped_) {
            if (named ? aThreadWaitsOnAFifo() : std::chrono::steady_clock::now() >= deadline) break;
            wake_.wait_for(guard, std::chrono::milliseconds(10), [this] { return stopped_; });
        }
        if (stopped_) return;
        hung_ = true;
        while (!stopped_) {
            for (const auto& fifo : fifos_)
                if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
            wake_.wait_for(guard, std::chrono::milliseconds(20), [this] { return stopped_; });
        }
    }

    std::vector<std::string> fifos_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::atomic<bool> hung_{false};
    std::thread thread_;
};

}  // namespace platform::test
