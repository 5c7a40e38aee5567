#pragma once

// Starting an external program and reading what it writes, shared by the command runners.
//
// A program is started with posix_spawn from an argv vector (never through a shell), in its own
// working directory, with the host's environment and standard input. Its standard output and
// standard error go to pipes (or stay the host's, when asked). Every descriptor of the host is
// closed in the child: the pipes are made close-on-exec and the child closes everything above 2
// before the program starts, so no file of the host leaks into the program.
//
// Both pipes are read together with poll() until both reach end of file, so a program that fills
// one pipe while nobody reads the other cannot block its reader, and only then is the child
// reaped. Bytes are handed on as read; Utf8ChunkDecoder turns a stream of reads into text without
// losing a character whose bytes were split between two reads.

#include "divodizara_export.h"
#include "platform/core/Result.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara::process {

enum class OutputStream { standardOutput, standardError };

struct SpawnRequest {
    std::string executable;              // path of the program
    std::string workingDirectory;        // must be an existing folder
    std::vector<std::string> arguments;  // after argv[0], which is the executable's path
    bool pipeStandardOutput = true;      // false: the program writes to the host's standard output
    bool pipeStandardError = true;
};

struct Spawned {
    pid_t pid = -1;
    int standardOutput = -1;  // reading ends of the pipes (close-on-exec), -1 when not piped
    int standardError = -1;
};

// How a program ended, as NSTask tells it: its exit code, or the signal that ended it.
struct ExitStatus {
    enum class Reason { exit, uncaughtSignal };
    Reason reason = Reason::exit;
    int status = 0;  // exit code, or the signal number
    bool succeeded() const { return reason == Reason::exit && status == 0; }
    // "exit status N" or "signal N".
    DIVODIZARA_EXPORT std::string description() const;
};

// Starts the program. Fails (never crashes) when the folder is missing, the program is missing or
// not executable, or the system refuses: WTF("cannot launch <path>: <reason>", 0) with the POSIX
// error as the underlying error.
DIVODIZARA_EXPORT platform::Result<Spawned> spawn(const SpawnRequest& request);

// Reads the given descriptors (-1 ones are skipped) until every one of them reached end of file,
// calling onChunk for each non-empty read in the order the reads happened, and onEnd (when given)
// as each stream reaches its end; closes each descriptor at its end.
DIVODIZARA_EXPORT void drain(int standardOutput, int standardError,
                             const std::function<void(OutputStream, std::string_view)>& onChunk,
                             const std::function<void(OutputStream)>& onEnd = {});

// Waits for the child and returns how it ended.
DIVODIZARA_EXPORT ExitStatus reap(pid_t pid);
// How the child ended, when it already has: reaps it without waiting. Nothing while it runs.
DIVODIZARA_EXPORT std::optional<ExitStatus> tryReap(pid_t pid);

// Decodes UTF-8 read in pieces. A sequence cut off at the end of a piece is kept until the next
// piece completes it; invalid bytes become U+FFFD.
class DIVODIZARA_EXPORT Utf8ChunkDecoder {
public:
    // The text of every complete character so far not returned.
    std::string feed(std::string_view bytes);
    // What is left at the end of the stream (an unfinished sequence becomes U+FFFD).
    std::string finish();

private:
    std::string pending_;
};

// The whole text decoded at once, invalid bytes as U+FFFD.
DIVODIZARA_EXPORT std::string decodeUTF8(std::string_view bytes);

// The text without Foundation's whitespace set (Unicode space separators and tab; line breaks
// stay) at both ends.
DIVODIZARA_EXPORT std::string trimmingWhitespace(std::string_view text);

}  // namespace divodizara::process
