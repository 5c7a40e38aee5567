// Fan-out cost of a PassthroughSubject<int>: one send delivered to 1, 10 and 100 sinks, plainly and
// through a map + filter chain, against a reference loop calling the same number of std::function
// handlers (the least any fan-out can cost). Items are deliveries.

#include "platform/reactive/Reactive.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

using platform::AnyCancellable;
using platform::PassthroughSubject;

void BM_ReferenceFunctionLoop(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    long sum = 0;
    std::vector<std::function<void(int)>> handlers(n, [&sum](int v) { sum += v; });
    int value = 0;
    for (auto _ : state) {
        ++value;
        for (auto& h : handlers) h(value);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PassthroughFanOut(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    PassthroughSubject<int> subject;
    long sum = 0;
    std::vector<AnyCancellable> subscriptions;
    for (int i = 0; i < n; ++i) subscriptions.push_back(subject.sink([&sum](int v) { sum += v; }));
    int value = 0;
    for (auto _ : state) subject.send(++value);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PassthroughFanOutThroughMapFilter(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    PassthroughSubject<int> subject;
    long sum = 0;
    std::vector<AnyCancellable> subscriptions;
    for (int i = 0; i < n; ++i)
        subscriptions.push_back(subject.map([](int v) { return v * 2; })
                                    .filter([](int v) { return v >= 0; })
                                    .sink([&sum](int v) { sum += v; }));
    int value = 0;
    for (auto _ : state) subject.send(++value);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ReferenceFunctionLoop)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_PassthroughFanOut)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_PassthroughFanOutThroughMapFilter)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
