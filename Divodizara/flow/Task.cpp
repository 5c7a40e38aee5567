/*
 * Starts a child program and keeps its pipe ends, the bytes read from them and its exit status,
 * which the waiting and querying methods share under one mutex. Waiting drains the pipes before it
 * reaps, since a child blocked on a full pipe would not exit. The status is cached once collected,
 * because a process can be reaped only once. outputAsString waits first, then passes bytes and
 * status to commandResult, which makes the text or the failure.
 */
#include "Divodizara/flow/Task.h"

#include "Divodizara/core/Errors.h"

#include <unistd.h>

#include <thread>

namespace divodizara {

platform::Result<std::shared_ptr<Task>> Task::launch(const process::SpawnRequest& request) {
    auto spawned = process::spawn(request);
    if (spawned.isFailure()) return spawned.error();
    std::shared_ptr<Task> task(new Task());
    task->launchPath_ = request.executable;
    task->pid_ = spawned.value().pid;
    task->outputFd_ = spawned.value().standardOutput;
    task->errorFd_ = spawned.value().standardError;
    task->pipedOutput_ = request.pipeStandardOutput;
    task->pipedError_ = request.pipeStandardError;
    return task;
}

Task::~Task() {
    if (outputFd_ >= 0) ::close(outputFd_);
    if (errorFd_ >= 0) ::close(errorFd_);
    // A held status means the pid was already reaped and the system may have reused it, so it is
    // not waited for again. The thread copies the pid because it can outlive the task.
    if (!status_ && !process::tryReap(pid_)) {
        // Freeing the task does not stop the program; someone still has to collect its end.
        std::thread([pid = pid_] { process::reap(pid); }).detach();
    }
}

bool Task::isRunning() {
    std::lock_guard lock(mutex_);
    if (!status_) status_ = process::tryReap(pid_);
    return !status_.has_value();
}

void Task::waitUntilExit() {
    std::lock_guard lock(mutex_);
    if (outputFd_ >= 0 || errorFd_ >= 0) {
        process::drain(outputFd_, errorFd_, [this](process::OutputStream stream, std::string_view bytes) {
            (stream == process::OutputStream::standardOutput ? output_ : error_).append(bytes);
        });
        // With both at -1, a second wait skips the drain and the destructor closes nothing.
        outputFd_ = errorFd_ = -1;
    }
    if (!status_) status_ = process::reap(pid_);
}

std::optional<process::ExitStatus> Task::exitStatus() {
    std::lock_guard lock(mutex_);
    if (!status_) status_ = process::tryReap(pid_);
    return status_;
}

std::string Task::collectedOutput(process::OutputStream stream) {
    std::lock_guard lock(mutex_);
    return stream == process::OutputStream::standardOutput ? output_ : error_;
}

platform::Result<std::string> outputAsString(Task& task) {
    task.waitUntilExit();
    return process::commandResult(task.launchPath(), task.collectedOutput(process::OutputStream::standardOutput),
                                  task.collectedOutput(process::OutputStream::standardError), *task.exitStatus(),
                                  true);
}

namespace process {

platform::Result<std::string> commandResult(const std::string& launchPath, std::string_view output,
                                            std::string_view error, const ExitStatus& status, bool trim) {
    std::string out = decodeUTF8(output);
    std::string err = decodeUTF8(error);
    if (trim) {
        out = trimmingWhitespace(out);
        err = trimmingWhitespace(err);
    }
    // Error text wins over the status: a program that writes "warn" and exits with 0 still fails
    // with "warn". Error output of a single space is empty after trimming, but a failure when trim
    // is false.
    if (!err.empty()) return WTF(std::move(err), 0).withUserInfo("ExitStatus", status.description());
    if (!status.succeeded())
        return WTF(launchPath + " ended with " + status.description(), 0).withUserInfo("ExitStatus", status.description());
    return out;
}

}  // namespace process

}  // namespace divodizara
