#pragma once

// XR::Shell: runs an external program and waits for it, for callers that want a command's text
// synchronously.
//
// The program is started with an argv vector (never through a shell) in `workDir`, inheriting the
// host's environment and standard input; its standard output and standard error go to two new
// pipes per run. A program that cannot be started (no executable at `cmd`, no folder at
// `workDir`) gives a failure, never a crash.
//
// The output is read from both pipes together until both end, so a program that fills one pipe
// never stalls its reader; it is collected as bytes and decoded as UTF-8 once, so a character
// split between two reads is kept. Text on standard error makes the result a failure (warnings
// count), and so does a non-zero exit status or a signal: see outputAsString in Task.h.

#include "divodizara_export.h"
#include "Divodizara/flow/Task.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace divodizara::XR {

struct DIVODIZARA_EXPORT Shell {
    Shell(std::string cmd, platform::URL workDir) : cmd(std::move(cmd)), workDir(std::move(workDir)) {}

    const std::string cmd;
    const platform::URL workDir;

    // Starts the program and returns its task; with waitUntilExit, after the program has exited
    // (its output is then kept by the task, read by outputAsString).
    platform::Result<std::shared_ptr<Task>> run(const std::optional<std::vector<std::string>>& args,
                                                bool waitUntilExit) const;
    // Runs the program to its end; the texts of both streams are trimmed of spaces and tabs at
    // both ends (line breaks stay).
    platform::Result<std::string> run2(const std::optional<std::vector<std::string>>& args) const;
    // The same without trimming: the output text as the program wrote it, and the whole error text
    // as the failure's description.
    platform::Result<std::string> run3(const std::optional<std::vector<std::string>>& args) const;

private:
    platform::Result<std::shared_ptr<Task>> start(const std::optional<std::vector<std::string>>& args) const;
};

}  // namespace divodizara::XR
