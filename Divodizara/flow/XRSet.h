#pragma once

// XR::Set: a small value container that carries objects of different types side by side and finds
// each again by its type or by a name, built up by copying (`with`) rather than by mutation.
//
// An object stored under its type is keyed by the identity of the static type it was stored as
// (the template argument, not the dynamic type). An object stored under a name is keyed by the
// name alone, whatever its type. The keys are the type identity and the name themselves, never a
// hash of them, so two different names or types can never reach each other's entry; and a name
// never meets a type.
//
// Values are copies (a shared_ptr is shared, not cloned). Asking for a type or name under which
// nothing is stored, or under which another type is stored, is a programming error that stops the
// process with a message, except that asking with std::optional<U> where nothing is stored gives
// the absent value.

#include "divodizara_export.h"
#include "platform/core/Result.h"

#include <any>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>

namespace divodizara::XR {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
template <class T>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<platform::Result<U>> : std::true_type {};

[[noreturn]] DIVODIZARA_EXPORT void setMisuse(const std::string& key, const char* asked, const std::type_info* stored);
}  // namespace detail

class DIVODIZARA_EXPORT Set {
public:
    using Key = std::variant<std::type_index, std::string>;

    Set() = default;
    template <class T>
    explicit Set(T object) {
        objects_.insert_or_assign(Key(std::type_index(typeid(T))), std::any(std::move(object)));
    }

    // A copy with the object stored under its type, replacing what that type held.
    template <class T>
        requires(!detail::IsResult<T>::value)
    Set with(T object) const {
        Set copy = *this;
        copy.objects_.insert_or_assign(Key(std::type_index(typeid(T))), std::any(std::move(object)));
        return copy;
    }
    // A copy with the object stored under the name, replacing what the name held (of any type).
    template <class T>
        requires(!detail::IsResult<T>::value)
    Set with(std::string name, T object) const {
        Set copy = *this;
        copy.objects_.insert_or_assign(Key(std::move(name)), std::any(std::move(object)));
        return copy;
    }
    // On success the set with the object; a failure passes through.
    template <class R>
        requires detail::IsResult<R>::value
    platform::Result<Set> with(const R& result) const {
        if (result.isFailure()) return result.error();
        return with<typename R::ValueType>(result.value());
    }
    template <class R>
        requires detail::IsResult<R>::value
    platform::Result<Set> with(std::string name, const R& result) const {
        if (result.isFailure()) return result.error();
        return with<typename R::ValueType>(std::move(name), result.value());
    }

    // The object stored under the type T.
    template <class T>
    T get() const {
        return lookup<T>(Key(std::type_index(typeid(T))));
    }
    // The object stored under the name, as a T.
    template <class T>
    T get(const std::string& name) const {
        return lookup<T>(Key(name));
    }

private:
    template <class T>
    T lookup(const Key& key) const {
        auto it = objects_.find(key);
        if (it == objects_.end()) {
            if constexpr (detail::IsOptional<T>::value) return T{};
            detail::setMisuse(describe(key), typeid(T).name(), nullptr);
        }
        if (const T* value = std::any_cast<T>(&it->second)) return *value;
        detail::setMisuse(describe(key), typeid(T).name(), &it->second.type());
    }
    static std::string describe(const Key& key);

    std::map<Key, std::any> objects_;
};

}  // namespace divodizara::XR
