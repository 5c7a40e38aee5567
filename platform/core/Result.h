/*
 * Carries either a value or an Error out of a fallible call and lets callers chain further steps
 * on it. The general template keeps both cases in one variant, index 0 for the value and index 1
 * for the error; the void specialization keeps just an optional error. Callers test the state
 * first and then read the matching side, since reading the wrong side aborts the process. map,
 * flatMap and mapError do that test themselves and hand the untouched side on to the result they
 * return. Overloads for expiring results move the contents out instead of copying them.
 */
#pragma once

#include "platform_core_export.h"
#include "platform/core/Error.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// Declared ahead so that IsResult can name Result<U> before the class is defined.
template <class T>
class Result;

namespace detail {
// Reading the value of a failed result (or the error of a successful one) is a programming error:
// it prints the error and aborts instead of throwing.
[[noreturn]] PLATFORM_CORE_EXPORT void resultMisuse(const char* what, const Error* error);

// Tells whether a type is some Result. The converting constructor uses it to step aside, and
// flatMap to reject functions that return anything else.
template <class R>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<Result<U>> : std::true_type {};
}  // namespace detail

// The outcome of a fallible operation: a success value or an Error. Constructs implicitly from
// either, so `return value;` and `return Error(...);` both work. No exceptions are involved.
template <class T>
class [[nodiscard]] Result {
    // With T equal to Error, the value and error constructors would take the same argument, and
    // success could not be told from failure.
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "Result<Error> would be ambiguous");
    // A std::variant cannot hold a reference as an alternative.
    static_assert(!std::is_reference_v<T>, "Result holds values");

public:
    using ValueType = T;

    // The alternative is picked by index, not by type, so the variant never chooses a side through
    // its own conversion rules.
    Result(const T& value) : storage_(std::in_place_index<0>, value) {}
    Result(T&& value) : storage_(std::in_place_index<0>, std::move(value)) {}
    // Lets a Result<std::string> be built straight from a string literal. T, Error and every
    // Result are excluded because a forwarding reference would otherwise beat the constructors
    // meant for them, for instance the copy constructor when the source is a non-const Result.
    template <class U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Error> && !detail::IsResult<std::remove_cvref_t<U>>::value)
    Result(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}

    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(Error error) { return Result(std::move(error)); }

    bool isSuccess() const { return storage_.index() == 0; }
    bool isFailure() const { return storage_.index() == 1; }
    explicit operator bool() const { return isSuccess(); }

    // Preconditions: value() only on success, error() only on failure.
    T& value() & {
        if (!isSuccess()) detail::resultMisuse("value() of a failed Result", &std::get<1>(storage_));
        return std::get<0>(storage_);
    }
    const T& value() const& {
        if (!isSuccess()) detail::resultMisuse("value() of a failed Result", &std::get<1>(storage_));
        return std::get<0>(storage_);
    }
    // Returns a reference into this Result, so take the value into an object of its own before the
    // Result is destroyed.
    T&& value() && {
        if (!isSuccess()) detail::resultMisuse("value() of a failed Result", &std::get<1>(storage_));
        return std::get<0>(std::move(storage_));
    }
    const Error& error() const {
        if (!isFailure()) detail::resultMisuse("error() of a successful Result", nullptr);
        return std::get<1>(storage_);
    }

    template <class U>
    T valueOr(U&& fallback) const& {
        // The fallback is converted to T only on failure, though the caller has evaluated its
        // argument either way.
        return isSuccess() ? std::get<0>(storage_) : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T valueOr(U&& fallback) && {
        return isSuccess() ? std::get<0>(std::move(storage_)) : static_cast<T>(std::forward<U>(fallback));
    }

    // The value or nothing; the error or nothing.
    std::optional<T> maybeValue() const& { return isSuccess() ? std::optional<T>(std::get<0>(storage_)) : std::nullopt; }
    // Moves the value out but leaves the index alone, so this Result still reports success
    // afterwards.
    std::optional<T> maybeValue() && {
        return isSuccess() ? std::optional<T>(std::get<0>(std::move(storage_))) : std::nullopt;
    }
    std::optional<Error> maybeError() const { return isFailure() ? std::optional<Error>(std::get<1>(storage_)) : std::nullopt; }

    // f(value) -> U gives Result<U> (Result<void> for a void f); a failure passes through.
    template <class F>
    auto map(F&& f) const& {
        return mapImpl(*this, std::forward<F>(f));
    }
    template <class F>
    auto map(F&& f) && {
        return mapImpl(std::move(*this), std::forward<F>(f));
    }

    // f(value) -> Result<U>; a failure passes through without calling f.
    template <class F>
    auto flatMap(F&& f) const& {
        using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
        static_assert(detail::IsResult<R>::value, "flatMap needs a function returning a Result");
        // Builds the failure through R's Error constructor, which exists for Result<void> too, so
        // a chain may end in either form.
        if (isFailure()) return R(std::get<1>(storage_));
        return std::forward<F>(f)(std::get<0>(storage_));
    }
    template <class F>
    auto flatMap(F&& f) && {
        using R = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
        static_assert(detail::IsResult<R>::value, "flatMap needs a function returning a Result");
        if (isFailure()) return R(std::get<1>(std::move(storage_)));
        return std::forward<F>(f)(std::get<0>(std::move(storage_)));
    }

    // f(error) -> Error; a success passes through.
    template <class F>
    Result mapError(F&& f) const& {
        if (isSuccess()) return *this;
        return Result(Error(std::forward<F>(f)(std::get<1>(storage_))));
    }

private:
    // Defined after Result<void>, because its body names that type and needs the specialization to
    // be complete.
    template <class Self, class F>
    static auto mapImpl(Self&& self, F&& f);

    std::variant<T, Error> storage_;
};

// Success without a value: an empty error_ means success, so there is no separate state to keep in
// step with it. Functions passed to map and flatMap are called without arguments.
template <>
class [[nodiscard]] Result<void> {
public:
    using ValueType = void;

    Result() = default;  // success
    Result(Error error) : error_(std::move(error)) {}

    static Result success() { return Result(); }
    static Result failure(Error error) { return Result(std::move(error)); }

    bool isSuccess() const { return !error_.has_value(); }
    bool isFailure() const { return error_.has_value(); }
    explicit operator bool() const { return isSuccess(); }

    // Yields nothing, but still aborts on failure just as the general template does.
    void value() const {
        if (error_) detail::resultMisuse("value() of a failed Result", &*error_);
    }
    const Error& error() const {
        if (!error_) detail::resultMisuse("error() of a successful Result", nullptr);
        return *error_;
    }
    std::optional<Error> maybeError() const { return error_; }

    // f() -> U gives Result<U>.
    template <class F>
    auto map(F&& f) const {
        using U = std::invoke_result_t<F>;
        // A void call produces nothing to pass to a constructor, so it has to run as a statement
        // of its own before success is returned.
        if constexpr (std::is_void_v<U>) {
            if (error_) return Result<void>(*error_);
            std::forward<F>(f)();
            return Result<void>();
        } else {
            if (error_) return Result<U>(*error_);
            return Result<U>(std::forward<F>(f)());
        }
    }
    // f() -> Result<U>.
    template <class F>
    auto flatMap(F&& f) const {
        using R = std::remove_cvref_t<std::invoke_result_t<F>>;
        static_assert(detail::IsResult<R>::value, "flatMap needs a function returning a Result");
        if (error_) return R(*error_);
        return std::forward<F>(f)();
    }
    template <class F>
    Result mapError(F&& f) const {
        // Success returns a copy without calling f.
        if (!error_) return *this;
        return Result(Error(std::forward<F>(f)(*error_)));
    }

private:
    std::optional<Error> error_;
};

// Shared body of both map overloads: Self carries const& or &&, so forwarding it copies from a
// kept Result and moves from an expiring one. References are stripped from f's return type, so an
// f returning const std::string& gives Result<std::string> with its own copy.
template <class T>
template <class Self, class F>
auto Result<T>::mapImpl(Self&& self, F&& f) {
    using Arg = decltype(std::get<0>(std::forward<Self>(self).storage_));
    using U = std::remove_cvref_t<std::invoke_result_t<F, Arg>>;
    if constexpr (std::is_void_v<U>) {
        // The failure branch returns before the value is touched, so forwarding self again below
        // never reads something already moved out.
        if (self.isFailure()) return Result<void>(std::get<1>(std::forward<Self>(self).storage_));
        std::forward<F>(f)(std::get<0>(std::forward<Self>(self).storage_));
        return Result<void>();
    } else {
        if (self.isFailure()) return Result<U>(std::get<1>(std::forward<Self>(self).storage_));
        return Result<U>(std::forward<F>(f)(std::get<0>(std::forward<Self>(self).storage_)));
    }
}

}  // namespace platform
