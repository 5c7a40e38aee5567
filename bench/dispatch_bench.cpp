// Dispatch queue costs: the main-queue round trip (a worker posts to the Qt event loop and waits for
// the answer) and serial-queue throughput, each beside a plain reference measured in the same run
// (a bare queued QMetaObject::invokeMethod; one consumer thread on a mutex-protected deque). The
// ratios are printed at the end.

#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace platform;

namespace {

constexpr int kRoundTrips = 1000;
constexpr int kBlocks = 100000;

// A worker posts to the main queue and waits until the block, run by the Qt event loop, answers.
void BM_MainQueueRoundTrip(benchmark::State& state) {
    auto main = DispatchQueue::main();
    for (auto _ : state) {
        QEventLoop loop;
        DispatchQueue::global(QoS::userInitiated)->async([&] {
            DispatchSemaphore answered(0);
            for (int i = 0; i < kRoundTrips; ++i) {
                main->async([&] { answered.signal(); });
                answered.wait();
            }
            main->async([&] { loop.quit(); });
        });
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(BM_MainQueueRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same round trip with Qt's own queued call and a plain std::thread.
void BM_QtInvokeRoundTrip_Reference(benchmark::State& state) {
    auto* app = QCoreApplication::instance();
    for (auto _ : state) {
        QEventLoop loop;
        std::thread worker([&] {
            std::mutex mutex;
            std::condition_variable cv;
            for (int i = 0; i < kRoundTrips; ++i) {
                bool answered = false;
                QMetaObject::invokeMethod(app, [&] {
                    std::lock_guard lock(mutex);
                    answered = true;
                    cv.notify_one();
                }, Qt::QueuedConnection);
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return answered; });
            }
            QMetaObject::invokeMethod(app, [&] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(BM_QtInvokeRoundTrip_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Blocks posted from one thread to a serial queue, until the last one ran.
void BM_SerialQueueThroughput(benchmark::State& state) {
    auto queue = DispatchQueue::make("bench.serial", QoS::userInitiated);
    long counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) queue->async([&counter] { ++counter; });
        queue->sync([] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_SerialQueueThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: one consumer thread draining a mutex-protected deque of std::function.
void BM_MutexDequeThroughput_Reference(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> items;
    bool stop = false;
    long counter = 0;
    std::thread consumer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return stop || !items.empty(); });
            if (items.empty()) return;
            auto item = std::move(items.front());
            items.pop_front();
            lock.unlock();
            item();
            lock.lock();
        }
    });
    for (auto _ : state) {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        for (int i = 0; i < kBlocks; ++i) {
            std::lock_guard lock(mutex);
            items.push_back([&counter] { ++counter; });
            cv.notify_one();
        }
        {
            std::lock_guard lock(mutex);
            items.push_back([&] {
                std::lock_guard l(doneMutex);
                done = true;
                doneCv.notify_one();
            });
            cv.notify_one();
        }
        std::unique_lock lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        cv.notify_one();
    }
    consumer.join();
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_MutexDequeThroughput_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many small blocks fanned out on the global queue and joined with a group.
void BM_GlobalQueueFanOut(benchmark::State& state) {
    std::atomic<long> counter{0};
    for (auto _ : state) {
        auto group = DispatchGroup::make();
        for (int i = 0; i < kBlocks; ++i) group->async(DispatchQueue::global(), [&counter] { ++counter; });
        group->wait();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_GlobalQueueFanOut)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the usual table and remembers each benchmark's rate for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

void printRatio(const RatioReporter& r, const char* name, const char* reference) {
    auto a = r.rates.find(name), b = r.rates.find(reference);
    if (a == r.rates.end() || b == r.rates.end() || b->second == 0) return;
    std::printf("%-28s %12.0f ops/s  = %.2f x %s (%.0f ops/s)\n", name, a->second, a->second / b->second, reference,
                b->second);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the main queue runs on its event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "BM_MainQueueRoundTrip/real_time", "BM_QtInvokeRoundTrip_Reference/real_time");
    printRatio(reporter, "BM_SerialQueueThroughput/real_time", "BM_MutexDequeThroughput_Reference/real_time");
    benchmark::Shutdown();
    return 0;
}
