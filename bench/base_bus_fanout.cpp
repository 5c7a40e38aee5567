// The bus's fan-out: one signal of 50,000 paths sent through the signals service to 10 subscribers
// of its type, each receiving on the main queue, until the last one has it. The reference, measured
// in the same run, is a plain loop that hands the same shared list to 10 callbacks over the main
// queue (the least any delivery to 10 main-thread receivers does). The ratio is printed at the end.

#include "app/base/LBBus.h"
#include "app/base/LBSignal.h"

#include "platform/basalt/Basalt.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using lumbra::LBBus;
using lumbra::LBSignal;

namespace {

constexpr int kPaths = 50000;
constexpr int kSubscribers = 10;

std::vector<std::string> makePaths() {
    std::vector<std::string> paths;
    paths.reserve(kPaths);
    for (int i = 0; i < kPaths; ++i) paths.push_back("/home/user/Documents/project/src/file-" + std::to_string(i) + ".txt");
    return paths;
}

const std::shared_ptr<const std::vector<std::string>>& sharedPaths() {
    static const auto* paths = new std::shared_ptr<const std::vector<std::string>>(
        std::make_shared<const std::vector<std::string>>(makePaths()));
    return *paths;
}

// Each receiver looks at the list as a real one would start to: its size and its last path.
struct Receiver : LBBus::Owner {
    std::size_t seen = 0;
    void take(const std::vector<std::string>& paths) { seen += paths.size() + paths.back().size(); }
};

void BM_BusFanOut(benchmark::State& state) {
    basalt::Basalt::signals().setHook(&LBBus::send);
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (int i = 0; i < kSubscribers; ++i) {
        receivers.push_back(std::make_unique<Receiver>());
        lumbra::sinkOnMain(LBBus::typed<LBSignal::Recents::Deleted>(), *receivers.back(),
                           [](Receiver& self, const LBSignal::Recents::Deleted& d) { self.take(d.paths); });
    }
    const LBSignal::Recents::Deleted signal{lumbra::SharedList<std::string>(sharedPaths())};
    for (auto _ : state) {
        basalt::Basalt::signals().send(signal);
        platform::test::drainMainQueue();
    }
    benchmark::DoNotOptimize(receivers.front()->seen);
    basalt::Basalt::signals().setHook(nullptr);
}
BENCHMARK(BM_BusFanOut)->Unit(benchmark::kMicrosecond);

void BM_CallbackLoop_Reference(benchmark::State& state) {
    std::vector<std::unique_ptr<Receiver>> receivers;
    std::vector<std::function<void(const std::vector<std::string>&)>> callbacks;
    for (int i = 0; i < kSubscribers; ++i) {
        receivers.push_back(std::make_unique<Receiver>());
        Receiver* r = receivers.back().get();
        callbacks.push_back([r](const std::vector<std::string>& paths) { r->take(paths); });
    }
    auto main = platform::DispatchQueue::main();
    for (auto _ : state) {
        const auto& list = sharedPaths();
        for (const auto& callback : callbacks) main->async([&callback, list] { callback(*list); });
        platform::test::drainMainQueue();
    }
    benchmark::DoNotOptimize(receivers.front()->seen);
}
BENCHMARK(BM_CallbackLoop_Reference)->Unit(benchmark::kMicrosecond);

// Prints the usual table and remembers each benchmark's time per send for the ratio (microseconds).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> micros;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) micros[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the main queue runs on its event loop
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto bus = reporter.micros.find("BM_BusFanOut");
    auto reference = reporter.micros.find("BM_CallbackLoop_Reference");
    if (bus != reporter.micros.end() && reference != reporter.micros.end())
        std::printf("\nbus fan-out of %d paths to %d subscribers: %.1f us = %.2f x a callback loop over the main queue (%.1f us)\n",
                    kPaths, kSubscribers, bus->second, bus->second / reference->second, reference->second);
    return 0;
}
