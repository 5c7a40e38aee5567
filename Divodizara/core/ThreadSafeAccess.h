#pragma once

// Lets a type guard its own properties with one UnfairLock and reach them through key paths.
//
//   class Counter : public ThreadSafeAccessClass<Counter> {
//   public:
//       UnfairLock& lock() const { return lock_; }
//       int count = 0;
//       LazyDic<std::string, int> lengths{{}, [](const std::string& k) { return int(k.size()); }};
//   private:
//       mutable UnfairLock lock_;
//   };
//   counter.map(&Counter::count, [](int n) { return n + 1; });
//   int n = counter.cache(&Counter::lengths, std::string("abc"));
//
// A key path is a pointer to a data member, or any callable that takes the object and returns a
// reference to the property (which may reach into nested members). The conforming type supplies
// `UnfairLock& lock() const`.
//
// Every operation takes the lock only around the property access itself. The blocks of
// read(keyPath, block) and map() and the getters of the caches run with the lock released, so
// they may use the object's operations again; the block of write() runs with the lock held and
// must not touch the same object (the lock is not recursive).
//
// ThreadSafeAccessClass (reference types) and ThreadSafeAccessStruct (value types) offer the same
// operations; in C++ both change the object in place, so they are one template under two names.

#include "Divodizara/core/Dictionaries.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Result.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace divodizara {

namespace tsa_detail {
template <class T>
struct IsLazyDic : std::false_type {};
template <class K, class V, class H, class E>
struct IsLazyDic<LazyDic<K, V, H, E>> : std::true_type {};
template <class T>
struct IsResultLazyDic : std::false_type {};
template <class K, class V, class H, class E>
struct IsResultLazyDic<ResultLazyDic<K, V, H, E>> : std::true_type {};

template <class KeyPath, class Object>
using Property = std::remove_cvref_t<std::invoke_result_t<KeyPath&, Object&>>;
}  // namespace tsa_detail

template <class Derived>
class ThreadSafeAccess {
public:
    // A copy of the property, read under the lock.
    template <class KeyPath>
    auto read(KeyPath&& keyPath) const {
        return withLock([&]() -> tsa_detail::Property<KeyPath, const Derived> {
            return std::invoke(keyPath, self());
        });
    }

    // The property read under the lock, then block(value) with the lock released.
    template <class KeyPath, class Block>
        requires(!std::is_member_pointer_v<std::remove_cvref_t<Block>>) &&
                std::invocable<Block&, const tsa_detail::Property<KeyPath, const Derived>&>
    decltype(auto) read(KeyPath&& keyPath, Block&& block) const {
        auto value = read(std::forward<KeyPath>(keyPath));
        return std::invoke(block, std::as_const(value));
    }

    // The inner value `at` of the property (a member pointer into the property's type), both steps
    // under the lock.
    template <class KeyPath, class Inner>
        requires std::is_member_pointer_v<std::remove_cvref_t<Inner>>
    auto read(KeyPath&& keyPath, Inner&& at) const {
        using Value = std::remove_cvref_t<std::invoke_result_t<Inner&, const tsa_detail::Property<KeyPath, const Derived>&>>;
        return withLock([&]() -> Value { return std::invoke(at, std::invoke(keyPath, self())); });
    }

    // block(property&) with the lock held; its result is returned.
    template <class KeyPath, class Block>
    decltype(auto) write(KeyPath&& keyPath, Block&& block) {
        return withLock([&]() -> decltype(auto) { return std::invoke(block, std::invoke(keyPath, self())); });
    }

    // Copies the property under the lock, calls block(copy) with the lock released, and stores its
    // result under the lock again. The read and the store are two critical sections: a value stored
    // by another thread in between is overwritten (use write() for an atomic change).
    template <class KeyPath, class Block>
    void map(KeyPath&& keyPath, Block&& block) {
        auto old = read(keyPath);
        auto changed = std::invoke(block, std::move(old));
        withLock([&] { std::invoke(keyPath, self()) = std::move(changed); });
    }

    // The cached value of the key in a LazyDic property, or (on a miss) the getter's value, which is
    // then stored. The getter runs with the lock released, so two threads that miss the same key
    // together both call it and the value stored last stays.
    //
    // With a ResultLazyDic property: success with the cached value, or the getter's result; only a
    // success is stored, so after a failure the next call asks the getter again.
    template <class KeyPath, class Key>
    auto cache(KeyPath&& keyPath, const Key& key) {
        using Dic = tsa_detail::Property<KeyPath, Derived>;
        static_assert(tsa_detail::IsLazyDic<Dic>::value || tsa_detail::IsResultLazyDic<Dic>::value,
                      "cache() needs a LazyDic or ResultLazyDic property");
        using Value = typename Dic::Dic::mapped_type;
        Dic copy = read(keyPath);
        if constexpr (tsa_detail::IsLazyDic<Dic>::value) {
            if (auto it = copy.dic.find(key); it != copy.dic.end()) return Value(it->second);
            Value value = copy.getter(key);
            withLock([&] { std::invoke(keyPath, self()).dic.insert_or_assign(key, value); });
            return value;
        } else {
            if (auto it = copy.dic.find(key); it != copy.dic.end()) return platform::Result<Value>(it->second);
            platform::Result<Value> result = copy.getter(key);
            if (result.isSuccess())
                withLock([&] { std::invoke(keyPath, self()).dic.insert_or_assign(key, result.value()); });
            return result;
        }
    }

protected:
    ThreadSafeAccess() = default;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    template <class F>
    decltype(auto) withLock(F&& f) const {
        return self().lock().locked(std::forward<F>(f));
    }
};

template <class Derived>
using ThreadSafeAccessClass = ThreadSafeAccess<Derived>;
template <class Derived>
using ThreadSafeAccessStruct = ThreadSafeAccess<Derived>;

}  // namespace divodizara
