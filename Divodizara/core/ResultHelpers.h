#pragma once

// Chaining vocabulary on platform::Result, bridges from optionals and throwing code into results,
// and a few small generic helpers beside them. Every handler returns the result unchanged, so calls
// nest: onFailure(onSuccess(save(), show), log). Failures made here are WTF errors with code 0.
//
// The pipe operators live in this namespace; outside it bring them in with
//     using divodizara::operator|;

#include "divodizara_export.h"
#include "Divodizara/core/Errors.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <concepts>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace divodizara {

namespace detail {
template <class R>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<platform::Result<U>> : std::true_type {};

// A block that takes the success value (nothing for a void result).
template <class F, class T>
concept ValueBlock = (std::is_void_v<T> && std::invocable<F>) || (!std::is_void_v<T> && std::invocable<F, const T&>);

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };

// The type's name without namespaces or enclosing classes ("int", "string", "AccessBookmark").
DIVODIZARA_EXPORT std::string unqualifiedTypeName(const std::type_info& type);
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Handlers. Each returns the result unchanged.

// Calls block(value) on success; nothing on failure.
template <class T, class F>
platform::Result<T> onSuccess(platform::Result<T> result, F&& block) {
    if (result.isSuccess()) {
        if constexpr (std::is_void_v<T>)
            std::invoke(std::forward<F>(block));
        else
            std::invoke(std::forward<F>(block), std::as_const(result.value()));
    }
    return result;
}

// Calls block(error) on failure; nothing on success.
template <class T, class F>
platform::Result<T> onFailure(platform::Result<T> result, F&& block) {
    if (result.isFailure()) std::invoke(std::forward<F>(block), result.error());
    return result;
}

// Prints one line to standard output: "content: " and the value, or "ERROR: " and the error's
// localised description. A value that cannot be printed shows its type name in angle brackets.
template <class T>
platform::Result<T> dump(platform::Result<T> result) {
    if (result.isFailure()) {
        std::cout << "ERROR: " << result.error().localizedDescription() << std::endl;
    } else if constexpr (std::is_void_v<T>) {
        std::cout << "content: ()" << std::endl;
    } else if constexpr (detail::Streamable<T>) {
        std::cout << "content: " << result.value() << std::endl;
    } else {
        std::cout << "content: <" << detail::unqualifiedTypeName(typeid(T)) << ">" << std::endl;
    }
    return result;
}

// On success writes the value into object.*member.
template <class T, class Object, class Member>
platform::Result<T> assignRSuccess(platform::Result<T> result, Member Object::*member, Object& object) {
    if (result.isSuccess()) object.*member = result.value();
    return result;
}

// On failure writes the error into object.*member; a success leaves the member as it was.
template <class T, class Object>
platform::Result<T> assignRError(platform::Result<T> result, std::optional<platform::Error> Object::*member,
                                 Object& object) {
    if (result.isFailure()) object.*member = result.error();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Reading.

template <class T>
std::optional<T> maybeSuccess(const platform::Result<T>& result) {
    return result.maybeValue();
}
template <class T>
std::optional<platform::Error> maybeFailure(const platform::Result<T>& result) {
    return result.maybeError();
}
// Success without a value where the result succeeded; the same failure otherwise.
template <class T>
platform::Result<void> asVoid(const platform::Result<T>& result) {
    if (result.isFailure()) return result.error();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Transforming. A failure passes through unchanged and no block is called (except ifError).

namespace detail {
template <class T, class F>
decltype(auto) invokeWithValue(const platform::Result<T>& result, F&& f) {
    if constexpr (std::is_void_v<T>)
        return std::invoke(std::forward<F>(f));
    else
        return std::invoke(std::forward<F>(f), result.value());
}
template <class T, class F>
struct BlockResult {
    using type = std::invoke_result_t<F, const T&>;
};
template <class F>
struct BlockResult<void, F> {
    using type = std::invoke_result_t<F>;
};
template <class T, class F>
using BlockResultT = std::remove_cvref_t<typename BlockResult<T, F>::type>;
}  // namespace detail

// result | block: a flat map when the block gives a result, a map when it gives a value.
template <class T, class F>
    requires detail::ValueBlock<F, T>
auto operator|(const platform::Result<T>& result, F&& block) {
    using R = detail::BlockResultT<T, F>;
    if constexpr (detail::IsResult<R>::value) {
        if (result.isFailure()) return R(result.error());
        return R(detail::invokeWithValue(result, std::forward<F>(block)));
    } else if constexpr (std::is_void_v<R>) {
        if (result.isFailure()) return platform::Result<void>(result.error());
        detail::invokeWithValue(result, std::forward<F>(block));
        return platform::Result<void>();
    } else {
        if (result.isFailure()) return platform::Result<R>(result.error());
        return platform::Result<R>(detail::invokeWithValue(result, std::forward<F>(block)));
    }
}

// Success with block(value), or failure with what the block throws: a thrown platform::Error as
// it is, any other exception as WTF(its text).
template <class T, class F>
auto flatMapTry(const platform::Result<T>& result, F&& block) {
    using R = detail::BlockResultT<T, F>;
    using Out = platform::Result<R>;
    if (result.isFailure()) return Out(result.error());
    try {
        if constexpr (std::is_void_v<R>) {
            detail::invokeWithValue(result, std::forward<F>(block));
            return Out();
        } else {
            return Out(detail::invokeWithValue(result, std::forward<F>(block)));
        }
    } catch (const platform::Error& error) {
        return Out(error);
    } catch (const std::exception& error) {
        return Out(WTF(error.what(), 0));
    } catch (...) {
        return Out(WTF("unknown exception", 0));
    }
}

namespace detail {
template <class T, class C>
bool holds(const platform::Result<T>& result, C&& condition) {
    if constexpr (std::is_same_v<std::remove_cvref_t<C>, bool>)
        return condition;
    else
        return static_cast<bool>(std::invoke(std::forward<C>(condition), result.value()));
}
}  // namespace detail

// then(v) when the predicate holds for the success value v, else else(v); both give a result.
template <class T, class P, class Then, class Else>
    requires std::invocable<P, const T&>
auto flatMap(const platform::Result<T>& result, P&& predicate, Then&& thenBlock, Else&& elseBlock) {
    using R = detail::BlockResultT<T, Then>;
    static_assert(detail::IsResult<R>::value, "flatMap(if:then:else:) needs blocks that give results");
    if (result.isFailure()) return R(result.error());
    if (std::invoke(std::forward<P>(predicate), result.value())) return R(std::invoke(std::forward<Then>(thenBlock), result.value()));
    return R(std::invoke(std::forward<Else>(elseBlock), result.value()));
}

// `if` with a flag or a predicate on v: then(v) (a result of the same type) when it holds, else
// the result unchanged.
template <class T, class C, class Then>
    requires(std::is_same_v<std::remove_cvref_t<C>, bool> || std::invocable<C, const T&>)
platform::Result<T> if_(const platform::Result<T>& result, C&& condition, Then&& thenBlock) {
    if (result.isFailure()) return result;
    if (detail::holds(result, std::forward<C>(condition))) return std::invoke(std::forward<Then>(thenBlock), result.value());
    return result;
}

// `if` with a flag, a predicate on v, or a pointer to a flag member (bool T::*): then(v) when it
// is true, else else(v); both give a result of any one success type.
template <class T, class C, class Then, class Else>
    requires(std::is_same_v<std::remove_cvref_t<C>, bool> || std::invocable<C, const T&>)
auto if_(const platform::Result<T>& result, C&& condition, Then&& thenBlock, Else&& elseBlock) {
    using R = detail::BlockResultT<T, Then>;
    static_assert(detail::IsResult<R>::value, "if(_:then:else:) needs blocks that give results");
    if (result.isFailure()) return R(result.error());
    if (detail::holds(result, std::forward<C>(condition))) return R(std::invoke(std::forward<Then>(thenBlock), result.value()));
    return R(std::invoke(std::forward<Else>(elseBlock), result.value()));
}

// A success passes unchanged; a failure whose code equals `code` is replaced by the block's result
// (the block may take the error); any other failure passes through.
template <class T, class F>
platform::Result<T> ifError(const platform::Result<T>& result, int code, F&& block) {
    if (result.isSuccess() || result.error().code() != code) return result;
    if constexpr (std::invocable<F, const platform::Error&>)
        return std::invoke(std::forward<F>(block), result.error());
    else
        return std::invoke(std::forward<F>(block));
}

// ---------------------------------------------------------------------------------------------
// Making results.

template <class T>
platform::Result<std::decay_t<T>> result(T&& value) {
    return platform::Result<std::decay_t<T>>(std::forward<T>(value));
}

// Success with the tuple of the values when all succeed; otherwise the first failure in argument
// order.
template <class A, class B>
platform::Result<std::tuple<A, B>> combine(const platform::Result<A>& a, const platform::Result<B>& b) {
    if (a.isFailure()) return a.error();
    if (b.isFailure()) return b.error();
    return std::tuple<A, B>(a.value(), b.value());
}
template <class A, class B, class C>
platform::Result<std::tuple<A, B, C>> combine(const platform::Result<A>& a, const platform::Result<B>& b,
                                              const platform::Result<C>& c) {
    auto ab = combine(a, b);
    if (ab.isFailure()) return ab.error();
    if (c.isFailure()) return c.error();
    return std::tuple_cat(ab.value(), std::tuple<C>(c.value()));
}
template <class A, class B, class C, class D>
platform::Result<std::tuple<A, B, C, D>> combine(const platform::Result<A>& a, const platform::Result<B>& b,
                                                 const platform::Result<C>& c, const platform::Result<D>& d) {
    auto abc = combine(a, b, c);
    if (abc.isFailure()) return abc.error();
    if (d.isFailure()) return d.error();
    return std::tuple_cat(abc.value(), std::tuple<D>(d.value()));
}

// A source of results: nextResult() gives success with the next item, success without a value at
// the end, or a failure.
template <class I>
concept ResultIterator = requires(I& iterator) {
    typename I::Success;
    { iterator.nextResult() } -> std::same_as<platform::Result<std::optional<typename I::Success>>>;
};

// Every value in order, or the first failure at once (nextResult is not called again).
template <ResultIterator I>
platform::Result<std::vector<typename I::Success>> all(I& iterator) {
    std::vector<typename I::Success> values;
    for (;;) {
        auto next = iterator.nextResult();
        if (next.isFailure()) return next.error();
        if (!next.value()) return values;
        values.push_back(std::move(*next.value()));
    }
}

// The text of a zero-terminated C string when its bytes are valid UTF-8, else
// WTF("can't validate cString"). A null pointer fails the same way.
DIVODIZARA_EXPORT platform::Result<std::string> validatingUTF8(const char* cString);

// ---------------------------------------------------------------------------------------------
// From optionals.

namespace detail {
DIVODIZARA_EXPORT platform::Error nilOptionalError(std::string_view context, const std::type_info& type);
}

// Success with the wrapped value, or WTF("nil for optional value of type <T>").
template <class T>
platform::Result<T> asNonOptional(const std::optional<T>& optional) {
    if (optional) return *optional;
    return detail::nilOptionalError({}, typeid(T));
}
// The same with the failure text "[context] nil for optional value of type <T>".
template <class T>
platform::Result<T> asNonOptional(const std::optional<T>& optional, std::string_view context) {
    if (optional) return *optional;
    return detail::nilOptionalError(context, typeid(T));
}

// block(value) — a result, or a value made into a success — or the failure of asNonOptional.
template <class T, class F>
    requires std::invocable<F, const T&>
auto asResult(const std::optional<T>& optional, F&& block) {
    using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    if constexpr (detail::IsResult<R>::value) {
        if (!optional) return R(detail::nilOptionalError({}, typeid(T)));
        return R(std::invoke(std::forward<F>(block), *optional));
    } else {
        if (!optional) return platform::Result<R>(detail::nilOptionalError({}, typeid(T)));
        return platform::Result<R>(std::invoke(std::forward<F>(block), *optional));
    }
}

// ---------------------------------------------------------------------------------------------
// Small generic helpers.

// For each member pointer in order, destination.*member = source.*member.
template <class T, class... Members>
void copy(T& destination, const T& source, Members T::*... members) {
    ((destination.*members = source.*members), ...);
}

// Elements grouped by key, each group in sequence order.
template <class Sequence, class KeyOf>
auto group(const Sequence& sequence, KeyOf&& keyOf) {
    using Element = std::remove_cvref_t<decltype(*std::begin(sequence))>;
    using Key = std::remove_cvref_t<std::invoke_result_t<KeyOf, const Element&>>;
    std::unordered_map<Key, std::vector<Element>> groups;
    for (const auto& element : sequence) groups[std::invoke(keyOf, element)].push_back(element);
    return groups;
}

// As group(sequence, keyOf), each group turned into the list of element.*value.
template <class Sequence, class KeyOf, class Element, class Value>
auto group(const Sequence& sequence, KeyOf&& keyOf, Value Element::*value) {
    using Key = std::remove_cvref_t<std::invoke_result_t<KeyOf, const Element&>>;
    std::unordered_map<Key, std::vector<Value>> groups;
    for (const auto& [key, elements] : group(sequence, std::forward<KeyOf>(keyOf))) {
        auto& values = groups[key];
        values.reserve(elements.size());
        for (const auto& element : elements) values.push_back(element.*value);
    }
    return groups;
}

// A debugging print that is switched off: does nothing, and calls nothing it is given.
template <class... Args>
void printDbg(Args&&...) {}

}  // namespace divodizara
