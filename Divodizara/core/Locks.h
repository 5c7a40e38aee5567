#pragma once

// Mutual exclusion and values kept behind a lock.
//
// UnfairLock is a plain non-recursive mutex; MutexRecursiveLock may be taken again by the thread
// that holds it. LockedVar<T> keeps one value together with its own UnfairLock and reaches it only
// through locked operations; Locked<T> is the same idea with a lock of a chosen kind; SafeDictionary
// creates a missing entry on first read, inside one critical section.
//
// None of the lock-holding types can be copied or moved: a copy that shared the lock but held its
// own copy of the value would look protected while guarding nothing. Owners keep them in place (as
// a field of an object that is itself shared by reference).
//
// Blocks handed to the locked operations run while the lock is held: keep them short and never
// touch the same LockedVar or SafeDictionary from inside them (the lock is not recursive).

#include "divodizara_export.h"

#include <concepts>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace divodizara {

// What both lock classes offer: run a block with the lock held. The lock is released however the
// block ends, a thrown exception included; a block that returns a failed Result has its result
// returned like any other.
class DIVODIZARA_EXPORT LockingProtocol {
public:
    virtual ~LockingProtocol();
    virtual void lock() = 0;
    virtual void unlock() = 0;

    template <class F>
    decltype(auto) locked(F&& block) {
        std::lock_guard guard(*this);
        return std::invoke(std::forward<F>(block));
    }
};

class DIVODIZARA_EXPORT UnfairLock final : public LockingProtocol {
public:
    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    // Non-virtual, so the common case costs no indirect call.
    template <class F>
    decltype(auto) locked(F&& block) {
        std::lock_guard guard(mutex_);
        return std::invoke(std::forward<F>(block));
    }

private:
    std::mutex mutex_;
};

class DIVODIZARA_EXPORT MutexRecursiveLock final : public LockingProtocol {
public:
    MutexRecursiveLock() = default;
    MutexRecursiveLock(const MutexRecursiveLock&) = delete;
    MutexRecursiveLock& operator=(const MutexRecursiveLock&) = delete;

    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

    template <class F>
    decltype(auto) locked(F&& block) {
        std::lock_guard guard(mutex_);
        return std::invoke(std::forward<F>(block));
    }

private:
    std::recursive_mutex mutex_;
};

enum class LockType { unfair, recursive };

DIVODIZARA_EXPORT std::unique_ptr<LockingProtocol> makeLock(LockType type);

namespace lock_detail {
template <class T>
concept Dictionary = requires { typename T::key_type; typename T::mapped_type; } &&
                     requires(T& t, const typename T::key_type& k) { t.find(k); t.erase(k); };
template <class T>
concept Set = requires { typename T::key_type; } && !Dictionary<T> &&
              std::same_as<typename T::key_type, typename T::value_type>;
template <class T>
concept Array = !Dictionary<T> && !Set<T> && requires(T& t, std::size_t i) {
    typename T::value_type;
    t.size();
    t[i];
};
}  // namespace lock_detail

template <class T>
class LockedVar;

// What `lockedVar[key]` gives for a dictionary or an array: reading converts to an optional (nothing
// for a missing key or a position outside the array); assigning writes under the lock, and
// assigning nothing removes the key (dictionaries) or changes nothing (arrays). A compound change
// such as `v[k] = *v[k].get() + 1` is two critical sections; use access() when it must be one.
template <class T, class Key, class Element>
class LockedSubscript {
public:
    LockedSubscript(LockedVar<T>& owner, Key key) : owner_(owner), key_(std::move(key)) {}
    LockedSubscript(const LockedSubscript&) = delete;
    LockedSubscript& operator=(const LockedSubscript&) = delete;

    std::optional<Element> get() const { return owner_.subscriptGet(key_); }
    operator std::optional<Element>() const { return get(); }
    LockedSubscript& operator=(std::optional<Element> value) {
        owner_.subscriptSet(key_, std::move(value));
        return *this;
    }
    friend bool operator==(const LockedSubscript& s, const std::optional<Element>& value) { return s.get() == value; }

private:
    LockedVar<T>& owner_;
    Key key_;
};

template <class T>
class LockedVar {
public:
    using Value = T;

    LockedVar() requires std::default_initializable<T> = default;
    explicit LockedVar(T value) : variable_(std::move(value)) {}
    LockedVar(const LockedVar&) = delete;
    LockedVar& operator=(const LockedVar&) = delete;

    UnfairLock& locker() const { return locker_; }

    // A copy of the value.
    T read() const {
        return locker_.locked([&]() -> T { return variable_; });
    }
    // block(const T&) runs under the lock; its result is returned (as a value, so nothing inside
    // the protected value escapes the critical section). A pointer to a data member stands for a
    // key path: read(&Point::x).
    template <class F>
        requires std::invocable<F, const T&>
    auto read(F&& block) const -> std::decay_t<std::invoke_result_t<F, const T&>> {
        return locker_.locked([&]() -> std::decay_t<std::invoke_result_t<F, const T&>> {
            return std::invoke(std::forward<F>(block), std::as_const(variable_));
        });
    }
    // block(T&) changes the value in place under the lock; its result is returned as a value.
    template <class F>
        requires std::invocable<F, T&>
    auto access(F&& block) -> std::decay_t<std::invoke_result_t<F, T&>> {
        return locker_.locked([&]() -> std::decay_t<std::invoke_result_t<F, T&>> {
            return std::invoke(std::forward<F>(block), variable_);
        });
    }
    // The value without the lock: only where no other thread can write it at the same time.
    T& wrapped() { return variable_; }
    const T& wrapped() const { return variable_; }

    // `*v` is read().
    T operator*() const { return read(); }
    // `v *= value` replaces the value.
    LockedVar& operator*=(T value) {
        locker_.locked([&] { variable_ = std::move(value); });
        return *this;
    }

    // ----- dictionaries

    template <class U = T>
        requires lock_detail::Dictionary<U>
    LockedSubscript<T, typename U::key_type, typename U::mapped_type> operator[](typename U::key_type key) {
        return {*this, std::move(key)};
    }
    template <class U = T>
        requires lock_detail::Dictionary<U>
    std::optional<typename U::mapped_type> operator[](const typename U::key_type& key) const {
        return subscriptGet(key);
    }
    // The stored value, or the factory's value for a missing key, stored and returned. The factory
    // runs under the lock, so it is called at most once per key.
    template <class F, class U = T>
        requires lock_detail::Dictionary<U> && std::invocable<F, const typename U::key_type&>
    typename U::mapped_type item(const typename U::key_type& key, F&& factory) {
        return locker_.locked([&]() -> typename U::mapped_type {
            auto it = variable_.find(key);
            if (it == variable_.end()) it = variable_.emplace(key, std::invoke(std::forward<F>(factory), key)).first;
            return it->second;
        });
    }
    template <class F, class U = T>
        requires lock_detail::Dictionary<U> && std::invocable<F, const typename U::key_type&>
    typename U::mapped_type factory(const typename U::key_type& key, F&& block) {
        return item(key, std::forward<F>(block));
    }
    template <class U = T>
        requires lock_detail::Dictionary<U>
    bool contains(const typename U::key_type& key) const {
        return locker_.locked([&] { return variable_.find(key) != variable_.end(); });
    }

    // ----- arrays

    template <class U = T>
        requires lock_detail::Array<U>
    LockedSubscript<T, std::ptrdiff_t, typename U::value_type> operator[](std::ptrdiff_t index) {
        return {*this, index};
    }
    template <class U = T>
        requires lock_detail::Array<U>
    std::optional<typename U::value_type> operator[](std::ptrdiff_t index) const {
        return subscriptGet(index);
    }

    // ----- sets

    template <class U = T>
        requires lock_detail::Set<U>
    bool contains(const typename U::key_type& member) const {
        return locker_.locked([&] { return variable_.find(member) != variable_.end(); });
    }
    // Whether the member was added, and the member the set holds afterwards (the earlier equal
    // member when there was one).
    template <class U = T>
        requires lock_detail::Set<U>
    std::pair<bool, typename U::key_type> insert(typename U::key_type member) {
        return locker_.locked([&]() -> std::pair<bool, typename U::key_type> {
            auto [it, inserted] = variable_.insert(std::move(member));
            return {inserted, *it};
        });
    }
    // The removed member, or nothing when it was not there.
    template <class U = T>
        requires lock_detail::Set<U>
    std::optional<typename U::key_type> remove(const typename U::key_type& member) {
        return locker_.locked([&]() -> std::optional<typename U::key_type> {
            auto it = variable_.find(member);
            if (it == variable_.end()) return std::nullopt;
            auto node = variable_.extract(it);
            return std::move(node.value());
        });
    }

private:
    template <class, class, class>
    friend class LockedSubscript;

    template <class K>
    auto subscriptGet(const K& key) const {
        if constexpr (lock_detail::Dictionary<T>) {
            return locker_.locked([&]() -> std::optional<typename T::mapped_type> {
                auto it = variable_.find(key);
                if (it == variable_.end()) return std::nullopt;
                return it->second;
            });
        } else {
            return locker_.locked([&]() -> std::optional<typename T::value_type> {
                if (key < 0 || static_cast<std::size_t>(key) >= std::size(variable_)) return std::nullopt;
                return variable_[static_cast<std::size_t>(key)];
            });
        }
    }
    template <class K, class E>
    void subscriptSet(const K& key, std::optional<E> value) {
        locker_.locked([&] {
            if constexpr (lock_detail::Dictionary<T>) {
                if (value)
                    variable_.insert_or_assign(key, std::move(*value));
                else
                    variable_.erase(key);
            } else {
                if (!value || key < 0 || static_cast<std::size_t>(key) >= std::size(variable_)) return;
                variable_[static_cast<std::size_t>(key)] = std::move(*value);
            }
        });
    }

    mutable UnfairLock locker_;
    T variable_{};
};

// `plain *= lockedVar` assigns a copy of the locked value to a plain variable.
template <class T>
T& operator*=(T& target, const LockedVar<T>& source) {
    target = source.read();
    return target;
}

// A value behind a lock of the chosen kind.
template <class T>
class Locked {
public:
    explicit Locked(T wrappedValue, LockType type = LockType::unfair)
        : lock_(makeLock(type)), value_(std::move(wrappedValue)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // A copy taken under the lock.
    T wrappedValue() const {
        return lock_->locked([&]() -> T { return value_; });
    }
    // Replaces the value under the lock. A read-modify-write through wrappedValue() and
    // setWrappedValue() is two critical sections.
    void setWrappedValue(T value) {
        lock_->locked([&] { value_ = std::move(value); });
    }
    // The stored value itself, without the lock.
    T& projectedValue() { return value_; }
    const T& projectedValue() const { return value_; }
    LockingProtocol& lock() const { return *lock_; }

private:
    std::unique_ptr<LockingProtocol> lock_;
    T value_;
};

// A lock-protected dictionary that makes the value of a missing key with its factory, under the
// same lock as the lookup, so each key's value is made once.
template <class Key, class Value, class Map = std::unordered_map<Key, Value>>
class SafeDictionary {
public:
    explicit SafeDictionary(std::function<Value(const Key&)> factory) : factory_(std::move(factory)) {}
    SafeDictionary(const SafeDictionary&) = delete;
    SafeDictionary& operator=(const SafeDictionary&) = delete;

    // The subscript: the stored value, or the factory's value for a missing key, stored first.
    // (No operator[]: `d[k] = v` on a returned copy would compile and store nothing.)
    Value get(const Key& key) { return dic_.item(key, factory_); }
    void set(const Key& key, Value value) { dic_[key] = std::move(value); }

    LockedVar<Map>& dic() { return dic_; }

private:
    LockedVar<Map> dic_;
    const std::function<Value(const Key&)> factory_;
};

}  // namespace divodizara
