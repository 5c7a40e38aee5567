#pragma once

// Folding and mapping a list through a fallible block, in two manners: stopping at the first
// failure (reduce, flatMap), or visiting every element and collecting the failures per element
// (reduceCatch, flatMapCatch). Also two bridges from result-returning work to futures: wait()
// and AsyncFunc / asyncFunc().
//
// The list operations run on the caller's thread and call the block on it, in element order.
// The async bridges run their work on the shared concurrent pool (platform::Executor::primary()),
// never on the caller's thread.
//
// The operator | lives in this namespace; outside it bring it in with `using divodizara::operator|;`:
//
//   list | [](const T& e) { return item; }                   // a map
//   list | [](const T& e) { return std::vector<U>{...}; }    // a flat map (lists joined in order)
//   list | [](const T& e) -> platform::Result<U> { ... }     // flatMap(list, block)

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/futures/Executor.h"
#include "platform/futures/Future.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace divodizara {

namespace reduce_detail {
template <class R>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<platform::Result<U>> : std::true_type {};
template <class R>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <class F, class T>
using BlockResult = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>;
}  // namespace reduce_detail

// What an error-collecting fold gives: the error of each element whose step failed (one entry per
// distinct element, the last error kept), and the value accumulated from the steps that succeeded.
template <class Element, class Value>
struct ResultCatch {
    std::unordered_map<Element, platform::Error> errors;
    Value results;
};

// A growing list held by reference, so a fold appends to one list in place instead of copying it
// at every step.
template <class Item>
class ArrayWrapper {
public:
    explicit ArrayWrapper(std::size_t reserve) { array.reserve(reserve); }

    ArrayWrapper& append(Item item) {
        array.push_back(std::move(item));
        return *this;
    }

    std::vector<Item> array;
};

// block(accumulated, element) for each element in order; the first failure is returned at once,
// without visiting the rest. An empty list gives the initial value without calling the block.
template <class T, class Value, class F>
    requires reduce_detail::IsResult<std::remove_cvref_t<std::invoke_result_t<F&, Value, const T&>>>::value
platform::Result<Value> reduce(const std::vector<T>& array, Value initial, F&& block) {
    Value accumulated = std::move(initial);
    for (const auto& element : array) {
        platform::Result<Value> step = std::invoke(block, std::move(accumulated), element);
        if (step.isFailure()) return step;
        accumulated = std::move(step).value();
    }
    return accumulated;
}

// Every element is visited: a success becomes the accumulated value; a failure is stored under
// the element (replacing the error of an earlier equal element) and leaves the value unchanged.
template <class T, class Value, class F>
    requires reduce_detail::IsResult<std::remove_cvref_t<std::invoke_result_t<F&, const Value&, const T&>>>::value
ResultCatch<T, Value> reduceCatch(const std::vector<T>& array, Value initial, F&& block) {
    ResultCatch<T, Value> out{{}, std::move(initial)};
    for (const auto& element : array) {
        platform::Result<Value> step = std::invoke(block, std::as_const(out.results), element);
        if (step.isFailure())
            out.errors.insert_or_assign(element, step.error());
        else
            out.results = std::move(step).value();
    }
    return out;
}

// block(element) for each element; success with the values in order, or the first failure (the
// values gathered so far are dropped).
template <class T, class F>
    requires reduce_detail::IsResult<reduce_detail::BlockResult<F, T>>::value
auto flatMap(const std::vector<T>& array, F&& block) {
    using Item = typename reduce_detail::BlockResult<F, T>::ValueType;
    using Wrapper = std::shared_ptr<ArrayWrapper<Item>>;
    auto folded = reduce(array, std::make_shared<ArrayWrapper<Item>>(array.size()),
                         [&](Wrapper wrapper, const T& element) -> platform::Result<Wrapper> {
                             platform::Result<Item> item = std::invoke(block, element);
                             if (item.isFailure()) return item.error();
                             wrapper->append(std::move(item).value());
                             return wrapper;
                         });
    if (folded.isFailure()) return platform::Result<std::vector<Item>>(folded.error());
    return platform::Result<std::vector<Item>>(std::move(folded.value()->array));
}

// block(element) for each element; the successes in element order and the failures per element.
template <class T, class F>
    requires reduce_detail::IsResult<reduce_detail::BlockResult<F, T>>::value
auto flatMapCatch(const std::vector<T>& array, F&& block) {
    using Item = typename reduce_detail::BlockResult<F, T>::ValueType;
    using Wrapper = std::shared_ptr<ArrayWrapper<Item>>;
    auto folded = reduceCatch(array, std::make_shared<ArrayWrapper<Item>>(array.size()),
                              [&](const Wrapper& wrapper, const T& element) -> platform::Result<Wrapper> {
                                  platform::Result<Item> item = std::invoke(block, element);
                                  if (item.isFailure()) return item.error();
                                  wrapper->append(std::move(item).value());
                                  return wrapper;
                              });
    return ResultCatch<T, std::vector<Item>>{std::move(folded.errors), std::move(folded.results->array)};
}

// list | block: see the top of this file.
template <class T, class F>
    requires std::invocable<F&, const T&> && (!std::is_void_v<reduce_detail::BlockResult<F, T>>)
auto operator|(const std::vector<T>& array, F&& block) {
    using R = reduce_detail::BlockResult<F, T>;
    if constexpr (reduce_detail::IsResult<R>::value) {
        return flatMap(array, std::forward<F>(block));
    } else if constexpr (reduce_detail::IsVector<R>::value) {
        std::vector<typename R::value_type> out;
        for (const auto& element : array) {
            R items = std::invoke(block, element);
            out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
        return out;
    } else {
        std::vector<R> out;
        out.reserve(array.size());
        for (const auto& element : array) out.push_back(std::invoke(block, element));
        return out;
    }
}

// ---------------------------------------------------------------------------------------------
// Async bridges.

// A future that completes with the result itself, delivered from the shared concurrent pool.
template <class T>
    requires(!std::is_void_v<T>)
platform::Future<T> wait(platform::Result<T> result) {
    platform::Promise<T> promise;
    platform::Executor::primary().execute([promise, result = std::move(result)]() mutable { promise.complete(std::move(result)); });
    return promise.future();
}

// Starts the block at once on the shared concurrent pool; `task` completes with the block's result.
// Holds nothing but its task: dropping the AsyncFunc does not stop the work.
template <class T>
class AsyncFunc {
public:
    using Block = std::function<platform::Result<T>()>;

    explicit AsyncFunc(Block block) : task(start(std::move(block))) {}

    const platform::Future<T> task;

private:
    static platform::Future<T> start(Block block) {
        platform::Promise<T> promise;
        platform::Executor::primary().execute([promise, block = std::move(block)] {
            divodizara::wait(block()).onComplete(platform::Executor::immediate(),
                                     [promise](const platform::Result<T>& result) { promise.complete(result); });
        });
        return promise.future();
    }
};

// The block's result, computed on the shared concurrent pool through a new AsyncFunc.
template <class F>
    requires reduce_detail::IsResult<std::remove_cvref_t<std::invoke_result_t<F&>>>::value
auto asyncFunc(F&& block) {
    using T = typename std::remove_cvref_t<std::invoke_result_t<F&>>::ValueType;
    return AsyncFunc<T>(std::forward<F>(block)).task;
}

}  // namespace divodizara
