#include "Divodizara/flow/Shell.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/core/ExecutionContext.h"
#include "Divodizara/core/Logger.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/Dispatch.h"

namespace divodizara::Vodu {

namespace {

#ifndef NDEBUG
const platform::Logger& shellLogger() {
    static const auto* logger = new platform::Logger(BasicLogger::subsystem(), "Vodu.Shell");
    return *logger;
}

// The last 50 characters (code points) of the text.
std::string lastCharacters(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    std::size_t seen = 0;
    while (start > 0 && seen < count) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return text.substr(start);
}

#endif

}  // namespace

Shell::Shell(Passkey, std::string cmd, platform::URL workDir)
    : cmd_(std::move(cmd)),
      workDir_(std::move(workDir)),
      tail_(Signal<Tail>::make(platform::DispatchQueue::global(platform::QoS::userInteractive), Tail{})),
      accumulator_(Signal<Tail>::make(platform::DispatchQueue::global(platform::QoS::userInteractive), Tail{})),
      stdEOF_(Future<void>::promise(platform::DispatchQueue::global(platform::QoS::default_))),
      errEOF_(Future<void>::promise(platform::DispatchQueue::global(platform::QoS::default_))),
      exitStatus_(Future<process::ExitStatus>::promise(platform::DispatchQueue::global(platform::QoS::default_))) {}

Shell::~Shell() = default;

std::shared_ptr<Shell> Shell::make(std::string cmd, platform::URL workDir) {
    auto shell = std::make_shared<Shell>(Passkey{}, std::move(cmd), std::move(workDir));
    shell->wire();
    return shell;
}

void Shell::wire() {
    const auto self = shared_from_this();
    const auto& main = platform::DispatchQueue::main();
    // At most one value per window reaches `tail`: the first after a quiet window at once, the
    // latest of a burst when its window ends. The throttle receives the accumulator's current value
    // when attached, so the empty list passes first and opens the first window.
    throttled_ = accumulator_->throttle(throttleInterval, AfterThrottling::sendLast);
    throttled_->onUpdate(self, main, [](Shell& shell, const Tail& value) {
        shell.setTail(value);
        shell.objectWillChange.send();
    });
    stdEOF_->onSuccess(self, main, [](Shell& shell) { shell.objectWillChange.send(); });
    errEOF_->onSuccess(self, main, [](Shell& shell) { shell.objectWillChange.send(); });
}

Shell::Tail Shell::tail() const { return tail_->currentValue().value_or(Tail{}); }

void Shell::setTail(Tail tail) { tail_->update(std::move(tail)); }

Shell::Tail Shell::keepLastTwo(Tail accumulator, ShellOutput chunk) {
    accumulator.push_back(std::move(chunk));
    if (accumulator.size() > 2) accumulator.erase(accumulator.begin(), accumulator.end() - 2);
    return accumulator;
}

void Shell::fold(ShellOutput chunk) {
    accumulator_->update(keepLastTwo(accumulator_->currentValue().value_or(Tail{}), std::move(chunk)));
}

platform::Result<void> Shell::run(const std::vector<std::string>& args) {
    if (started_.exchange(true)) return WTF("the program of this shell was started already", 0);

    process::SpawnRequest request;
    request.executable = cmd_;
    request.workingDirectory = workDir_.path();
    request.arguments = args;
    auto spawned = process::spawn(request);
    if (spawned.isFailure()) {
        stdEOF_->complete(spawned.error());
        errEOF_->complete(spawned.error());
        exitStatus_->complete(spawned.error());
        return spawned.error();
    }

    // One reader for both streams: chunks are folded one at a time, in the order they were read.
    // The reader holds the shell weakly and the futures strongly, so the child is reaped and the
    // futures complete even when the shell is gone.
    std::weak_ptr<Shell> weak = weak_from_this();
    platform::DispatchQueue::global(platform::QoS::utility)
        ->async([weak, child = spawned.value(), stdEOF = stdEOF_, errEOF = errEOF_, exitStatus = exitStatus_] {
            process::Utf8ChunkDecoder outDecoder;
            process::Utf8ChunkDecoder errDecoder;
            auto deliver = [&weak](ShellOutput chunk) {
                if (chunk.text.empty()) return;
                auto shell = weak.lock();
                if (!shell) return;
#ifndef NDEBUG
                // Debug builds only, and to the log, never to the host's standard output.
                if (chunk.kind == ShellOutput::Kind::std_) {
                    shellLogger().debug("%{public}s %s", {dbgName(), lastCharacters(chunk.text, 50)});
                }
#endif
                shell->fold(std::move(chunk));
            };
            process::drain(
                child.standardOutput, child.standardError,
                [&](process::OutputStream stream, std::string_view bytes) {
                    if (stream == process::OutputStream::standardOutput)
                        deliver(ShellOutput::out(outDecoder.feed(bytes)));
                    else
                        deliver(ShellOutput::error(errDecoder.feed(bytes)));
                },
                [&](process::OutputStream stream) {
                    // What an unfinished character left is the stream's last chunk.
                    if (stream == process::OutputStream::standardOutput) {
                        deliver(ShellOutput::out(outDecoder.finish()));
                        stdEOF->complete({});
                    } else {
                        deliver(ShellOutput::error(errDecoder.finish()));
                        errEOF->complete({});
                    }
                });
            exitStatus->complete(process::reap(child.pid));
        });
    return {};
}

}  // namespace divodizara::Vodu
