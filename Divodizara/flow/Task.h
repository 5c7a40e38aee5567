#pragma once

// A started external program, as a process object: its id, whether it still runs, how it ended,
// and its piped output.
//
// The output of a piped stream is read whenever the task waits, so a program that writes more
// than a pipe holds never blocks a waiting caller: the bytes are kept until outputAsString (or a
// caller of collectedOutput) takes them. Every member may be called from any thread.

#include "divodizara_export.h"
#include "Divodizara/flow/ChildProcess.h"
#include "platform/core/Result.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace divodizara {

class DIVODIZARA_EXPORT Task {
public:
    // Starts the program; a missing program or folder is a failure (see process::spawn).
    static platform::Result<std::shared_ptr<Task>> launch(const process::SpawnRequest& request);

    // Closes the pipes; a child that still runs is reaped when it ends, so no zombie stays.
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    const std::string& launchPath() const { return launchPath_; }
    pid_t processIdentifier() const { return pid_; }
    bool standardOutputIsPipe() const { return pipedOutput_; }
    bool standardErrorIsPipe() const { return pipedError_; }

    bool isRunning();
    // Reads both piped streams to their end, then waits until the program has exited.
    void waitUntilExit();
    // How the program ended; nothing while it runs.
    std::optional<process::ExitStatus> exitStatus();

    // The bytes the stream has given so far (all of them once waitUntilExit returned).
    std::string collectedOutput(process::OutputStream stream);

private:
    Task() = default;

    std::mutex mutex_;
    std::string launchPath_;
    pid_t pid_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    bool pipedOutput_ = false;
    bool pipedError_ = false;
    std::string output_;
    std::string error_;
    std::optional<process::ExitStatus> status_;
};

// The collected output of a launched task: reads both piped streams (a stream that is not a pipe
// is not read) to their end and waits for the program. The bytes of each stream are decoded as
// UTF-8 once and trimmed of spaces and tabs at both ends once. Any text on standard error makes a
// failure (WTF with that text, code 0); so does a program that ended with a non-zero exit status
// or a signal (WTF("<path> ended with exit status N", 0)). Failures carry the ending under the
// user-info key "ExitStatus". Otherwise a success with the output text (possibly empty).
DIVODIZARA_EXPORT platform::Result<std::string> outputAsString(Task& task);

namespace process {
// The result of a finished command from its collected bytes; `trim` as outputAsString does.
DIVODIZARA_EXPORT platform::Result<std::string> commandResult(const std::string& launchPath, std::string_view output,
                                                              std::string_view error, const ExitStatus& status,
                                                              bool trim);
}  // namespace process

}  // namespace divodizara
