/*
 * Every run goes through start, which builds a fresh spawn request and launches it, so runs share
 * nothing but the constant command and folder. The public methods differ in what follows: handing
 * back the task, or waiting and turning its output into text.
 */
#include "Divodizara/flow/XRShell.h"

namespace divodizara::XR {

platform::Result<std::shared_ptr<Task>> Shell::start(const std::optional<std::vector<std::string>>& args) const {
    process::SpawnRequest request;
    request.executable = cmd;
    request.workingDirectory = workDir.path();
    if (args) request.arguments = *args;
    return Task::launch(request);
}

platform::Result<std::shared_ptr<Task>> Shell::run(const std::optional<std::vector<std::string>>& args,
                                                   bool waitUntilExit) const {
    auto task = start(args);
    // A failed launch holds no task, so success is checked before the wait.
    if (task.isSuccess() && waitUntilExit) task.value()->waitUntilExit();
    return task;
}

platform::Result<std::string> Shell::run2(const std::optional<std::vector<std::string>>& args) const {
    auto task = start(args);
    if (task.isFailure()) return task.error();
    return outputAsString(*task.value());
}

platform::Result<std::string> Shell::run3(const std::optional<std::vector<std::string>>& args) const {
    auto task = start(args);
    if (task.isFailure()) return task.error();
    Task& t = *task.value();
    t.waitUntilExit();
    // The finished wait guarantees a status to dereference. Passing false keeps "ok\n" and outer
    // spaces exactly as written.
    return process::commandResult(cmd, t.collectedOutput(process::OutputStream::standardOutput),
                                  t.collectedOutput(process::OutputStream::standardError), *t.exitStatus(), false);
}

}  // namespace divodizara::XR
