#pragma once

// Vodu::Shell starts one external program in the background and publishes its most recent output
// for views: `tail` holds at most the last two chunks of output, of either stream, and changes at
// most once per three-second window after its first change; objectWillChange fires on the main
// queue after each change of `tail` and once at each stream's end.
//
// The program is started with an argv vector (never through a shell) in `workDir`, inheriting the
// host's environment and standard input; no other descriptor of the host reaches it. Both streams
// are read together by one background reader until both end, so chunks are folded one at a time
// in the order they were read, and a full pipe on one stream never stalls the other. Each
// stream is decoded incrementally, so a character split between two reads is kept. The program's
// output never goes to the host's standard output; a debug line per chunk goes to the log.
//
// A program that cannot be started (missing program or folder) gives a failed run() and fails
// both end-of-stream futures and exitStatus; a second run() is refused. After both streams end
// the child is reaped and exitStatus completes with how it ended.
//
// Every closure the shell installs holds it weakly; freeing the shell does not stop the program
// (its output is then read and dropped, and the child is still reaped). Shells are owned by
// shared_ptr; make them with make().

#include "divodizara_export.h"
#include "Divodizara/flow/ChildProcess.h"
#include "Divodizara/flow/Future.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"
#include "platform/reactive/ObservableObject.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace divodizara::Vodu {

// One chunk of output, tagged with the stream it came from.
struct DIVODIZARA_EXPORT ShellOutput {
    enum class Kind { std_, err };  // standard output, standard error

    Kind kind = Kind::std_;
    std::string text;

    static ShellOutput out(std::string text) { return {Kind::std_, std::move(text)}; }
    static ShellOutput error(std::string text) { return {Kind::err, std::move(text)}; }

    friend bool operator==(const ShellOutput&, const ShellOutput&) = default;
};

class DIVODIZARA_EXPORT Shell final : public platform::ObservableObject, public std::enable_shared_from_this<Shell> {
    struct Passkey {};

public:
    using Tail = std::vector<ShellOutput>;

    Shell(Passkey, std::string cmd, platform::URL workDir);
    ~Shell() override;

    // Builds the shell and wires its pipeline; starts nothing.
    static std::shared_ptr<Shell> make(std::string cmd, platform::URL workDir);

    const std::string& cmd() const { return cmd_; }
    const platform::URL& workDir() const { return workDir_; }

    // The latest output (empty while the signal holds nothing); assigning updates the signal.
    Tail tail() const;
    void setTail(Tail tail);
    // The signal of `tail` (its handlers run on the queues they name).
    const std::shared_ptr<Signal<Tail>>& tailSignal() const { return tail_; }

    const std::shared_ptr<Future<void>>& stdEOF() const { return stdEOF_; }
    const std::shared_ptr<Future<void>>& errEOF() const { return errEOF_; }
    // How the program ended, once both streams have ended.
    const std::shared_ptr<Future<process::ExitStatus>>& exitStatus() const { return exitStatus_; }

    // Starts the program with the arguments. Fails when it cannot be started or already ran.
    platform::Result<void> run(const std::vector<std::string>& args);

    // The fold of the output: the accumulator followed by the chunk, keeping the last two entries.
    static Tail keepLastTwo(Tail accumulator, ShellOutput chunk);

    // The length of a throttle window, in seconds.
    static constexpr double throttleInterval = 3.0;

private:
    void wire();
    void fold(ShellOutput chunk);

    const std::string cmd_;
    const platform::URL workDir_;
    const std::shared_ptr<Signal<Tail>> tail_;
    // The folded output; folded by the one reader, one chunk at a time.
    const std::shared_ptr<Signal<Tail>> accumulator_;
    const std::shared_ptr<Future<void>> stdEOF_;
    const std::shared_ptr<Future<void>> errEOF_;
    const std::shared_ptr<Future<process::ExitStatus>> exitStatus_;
    std::atomic<bool> started_{false};
    // The accumulator limited to one value per window; its handler sets `tail` on the main queue.
    std::shared_ptr<Signal<Tail>> throttled_;
};

}  // namespace divodizara::Vodu

template <>
struct std::hash<divodizara::Vodu::ShellOutput> {
    std::size_t operator()(const divodizara::Vodu::ShellOutput& o) const noexcept {
        const std::size_t index = o.kind == divodizara::Vodu::ShellOutput::Kind::std_ ? 0 : 1;
        return index * 0x9E3779B97F4A7C15ull ^ std::hash<std::string>()(o.text);
    }
};
