/*
 * Starts a program with redirected output, passes on what it writes, collects its exit status and
 * turns its bytes into trimmed text. A caller takes the Spawned from spawn, gives both descriptors
 * to drain, which closes them, and then collects the pid with reap or tryReap. The functions share
 * no state, so the caller carries the pid and descriptors from one step to the next.
 * Utf8ChunkDecoder is the one stateful part: it holds the bytes of a split character between calls
 * to feed, and finish must follow the last piece.
 */
#include "Divodizara/flow/ChildProcess.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/Data.h"
#include "platform/core/UTF16.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace divodizara::process {

namespace {

// The error number is a parameter rather than read from errno, because posix_spawn returns its
// error and the pipe failures save theirs before cleaning up.
platform::Error launchError(const std::string& executable, int errnum, std::string_view what) {
    auto underlying = platform::Error::posix(errnum);
    auto error = WTF("cannot launch " + executable + ": " + std::string(what) + " (" + std::strerror(errnum) + ")", 0);
    return error.withUnderlying(underlying);
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Exit code 3 gives reason exit with status 3, while a child killed by SIGKILL gives
// uncaughtSignal with status 9.
ExitStatus fromWaitStatus(int status) {
    ExitStatus result;
    if (WIFSIGNALED(status)) {
        result.reason = ExitStatus::Reason::uncaughtSignal;
        result.status = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

// RAII for the spawn attribute objects.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct Attributes {
    posix_spawnattr_t attr;
    Attributes() { posix_spawnattr_init(&attr); }
    ~Attributes() { posix_spawnattr_destroy(&attr); }
};

}  // namespace

std::string ExitStatus::description() const {
    return (reason == Reason::exit ? "exit status " : "signal ") + std::to_string(status);
}

platform::Result<Spawned> spawn(const SpawnRequest& request) {
    // The folder is checked first so that its absence is reported as such; posix_spawn would only
    // say ENOENT, which reads as a missing program.
    struct stat st {};
    if (::stat(request.workingDirectory.c_str(), &st) != 0) {
        return launchError(request.executable, errno, "no folder at " + request.workingDirectory);
    }
    if (!S_ISDIR(st.st_mode)) return launchError(request.executable, ENOTDIR, request.workingDirectory + " is not a folder");

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Captures the arrays by reference, so it sees their values at the time of the call. Entries
    // still at -1 are skipped, which lets one cleanup serve every failure path.
    auto closeAll = [&] {
        for (int fd : {out[0], out[1], err[0], err[1]}) closeQuietly(fd);
    };
    if (request.pipeStandardOutput && ::pipe2(out, O_CLOEXEC) != 0) {
        // Saved before closeAll, since close may overwrite errno.
        const int e = errno;
        closeAll();
        return launchError(request.executable, e, "no pipe");
    }
    if (request.pipeStandardError && ::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        closeAll();
        return launchError(request.executable, e, "no pipe");
    }

    FileActions fa;
    // dup2 clears close-on-exec on the copy, so only these two reach the program.
    if (out[1] >= 0) posix_spawn_file_actions_adddup2(&fa.actions, out[1], STDOUT_FILENO);
    if (err[1] >= 0) posix_spawn_file_actions_adddup2(&fa.actions, err[1], STDERR_FILENO);
    // The actions run in the child in the order they were added, before the program is loaded. A
    // relative executable path is therefore looked up from the new working directory, and the
    // closing of descriptors above 2 has to come after the dup2 calls that still need the pipe
    // ends.
    posix_spawn_file_actions_addchdir_np(&fa.actions, request.workingDirectory.c_str());
    // Descriptors the host opened without close-on-exec (by other libraries) stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);

    Attributes at;
    // A blocked or ignored signal stays so across exec. The empty mask unblocks everything for the
    // program, and SIGPIPE returns to its default action even if the host ignores it. Both
    // settings take effect only through the flags set below.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&at.attr, &none);
    posix_spawnattr_setsigdefault(&at.attr, &defaults);
    posix_spawnattr_setflags(&at.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // Two extra slots hold argv[0] and the closing null, so three arguments make five entries. The
    // pointers borrow from the request, which outlives the call.
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(const_cast<char*>(request.executable.c_str()));
    for (const auto& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, request.executable.c_str(), &fa.actions, &at.attr, argv.data(), environ);
    // The host must give up its writing ends: while one stays open, the reading end never reports
    // end of file and drain would wait forever. The reset to -1 keeps closeAll from closing the
    // same numbers twice.
    closeQuietly(out[1]);
    closeQuietly(err[1]);
    out[1] = err[1] = -1;
    if (rc != 0) {
        closeAll();
        return launchError(request.executable, rc, "the program cannot be started");
    }
    // The reading ends now belong to the caller.
    Spawned spawned;
    spawned.pid = pid;
    spawned.standardOutput = out[0];
    spawned.standardError = err[0];
    return spawned;
}

void drain(int standardOutput, int standardError,
           const std::function<void(OutputStream, std::string_view)>& onChunk,
           const std::function<void(OutputStream)>& onEnd) {
    struct Source {
        int fd;
        OutputStream stream;
    };
    std::vector<Source> open;
    if (standardOutput >= 0) open.push_back({standardOutput, OutputStream::standardOutput});
    if (standardError >= 0) open.push_back({standardError, OutputStream::standardError});
    char buffer[65536];
    while (!open.empty()) {
        // Two entries suffice because at most one source per stream is added.
        pollfd fds[2];
        for (std::size_t i = 0; i < open.size(); ++i) fds[i] = {open[i].fd, POLLIN, 0};
        const int n = ::poll(fds, open.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // cannot happen with valid descriptors; give up rather than spin
        }
        std::vector<Source> still;
        for (std::size_t i = 0; i < open.size(); ++i) {
            bool ended = false;
            // A hang-up also leads to a read, since data may remain in the pipe after the writer
            // has gone. The stream ends only when read returns nothing.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                ssize_t got;
                do {
                    got = ::read(open[i].fd, buffer, sizeof buffer);
                } while (got < 0 && errno == EINTR);
                if (got > 0) {
                    // The view points into the shared buffer, which the next read overwrites, so
                    // onChunk must copy what it wants to keep.
                    onChunk(open[i].stream, std::string_view(buffer, static_cast<std::size_t>(got)));
                } else {
                    ended = true;  // end of file, or an error that no further read can mend
                }
            }
            if (ended) {
                ::close(open[i].fd);
                if (onEnd) onEnd(open[i].stream);
            } else
                still.push_back(open[i]);
        }
        open.swap(still);
    }
    // Anything left here comes from a failed poll; these streams still get closed and announced,
    // so onEnd runs once for each stream.
    for (const auto& s : open) {
        ::close(s.fd);
        if (onEnd) onEnd(s.stream);
    }
}

ExitStatus reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // Exit codes lie between 0 and 255, so -1 marks a child that could not be waited for, and
        // succeeded() is false for it.
        if (errno != EINTR) return {ExitStatus::Reason::exit, -1};
    }
    return fromWaitStatus(status);
}

// With WNOHANG, waitpid returns 0 while the child runs. Once a status is returned the pid is
// released, so it must not be waited for again.
std::optional<ExitStatus> tryReap(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    if (r < 0) return ExitStatus{ExitStatus::Reason::exit, -1};
    return fromWaitStatus(status);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Length of a sequence announced by its first byte; 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// How many bytes at the end form the start of a sequence that the next piece may complete.
std::size_t unfinishedTail(std::string_view bytes) {
    const std::size_t n = bytes.size();
    // Three bytes back is enough, as the longest sequence has four. For a tail of E2 82, the
    // second step back finds E2, which announces 3 bytes with 2 present, so 2 is returned; with AC
    // added, all 3 are present and the result is 0.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
        const int len = sequenceLength(c);
        return (len > 1 && static_cast<std::size_t>(len) > back) ? back : 0;
    }
    return 0;
}

}  // namespace

std::string Utf8ChunkDecoder::feed(std::string_view bytes) {
    // Joining the kept bytes with the new ones first lets a split character be judged whole.
    // Afterwards at most three bytes stay pending, and a piece that only begins a character
    // returns an empty string.
    pending_.append(bytes);
    const std::size_t keep = unfinishedTail(pending_);
    std::string complete = pending_.substr(0, pending_.size() - keep);
    pending_.erase(0, pending_.size() - keep);
    return decodeUTF8(complete);
}

std::string Utf8ChunkDecoder::finish() {
    std::string rest = decodeUTF8(pending_);
    pending_.clear();
    return rest;
}

std::string decodeUTF8(std::string_view bytes) {
    if (platform::isValidUTF8(bytes)) return std::string(bytes);
    return platform::toUTF8(platform::toUTF16(bytes));
}

namespace {

bool isFoundationWhitespace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point starting at i and its length (text is valid UTF-8 after decoding).
std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int len = sequenceLength(c);
    // The length is at least 1 even for a stray or cut-off byte, so the trimming loop always
    // advances.
    if (len <= 1 || i + static_cast<std::size_t>(len) > s.size()) return {c, 1};
    // The mask keeps the payload bits of the first byte. For E3 80 80 it is 0x0F, leaving 3, and
    // two shifts by six bits give U+3000.
    char32_t cp = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, static_cast<std::size_t>(len)};
}

}  // namespace

std::string trimmingWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [cp, len] = codePointAt(text, begin);
        if (!isFoundationWhitespace(cp)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to the first byte of the last character, so C2 A0 is
        // removed as one no-break space. Text made only of whitespace has begin at its end already
        // and skips this loop.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto [cp, len] = codePointAt(text, start);
        if (!isFoundationWhitespace(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace divodizara::process
