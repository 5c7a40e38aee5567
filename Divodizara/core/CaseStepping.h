#pragma once

// Stepping through the cases of an enumeration in declaration order, with or without wrapping
// around: for settings that a button cycles through.
//
// C++ enumerations cannot list their cases, so an enumeration opts in by specialising AllCases
// with its cases in declaration order:
//
//     enum class Mode { list, grid, columns };
//     template <> struct divodizara::AllCases<Mode> {
//         static constexpr std::array value{Mode::list, Mode::grid, Mode::columns};
//     };
//
// Cases are told apart by their raw (underlying) values, which are distinct for distinct cases;
// the list must contain every value the enumeration is used with.

#include "Divodizara/core/Collections.h"

#include <optional>
#include <vector>

namespace divodizara {

template <class E>
struct AllCases;

template <class E>
concept CaseIterable = requires {
    { AllCases<E>::value.size() };
    { *AllCases<E>::value.begin() } -> std::convertible_to<E>;
};

namespace detail {
template <CaseIterable E>
std::vector<E> allCasesOf() {
    return std::vector<E>(AllCases<E>::value.begin(), AllCases<E>::value.end());
}
}  // namespace detail

// The case after `value`; the first case after the last one.
template <CaseIterable E>
E nextCircular(E value) {
    return circleIterationNext(detail::allCasesOf<E>(), value).value_or(value);
}

// The case before `value`; the last case before the first one.
template <CaseIterable E>
E prevCircular(E value) {
    return circleIterationPrev(detail::allCasesOf<E>(), value).value_or(value);
}

// The case after `value`; nothing for the last case.
template <CaseIterable E>
std::optional<E> next(E value) {
    const auto cases = detail::allCasesOf<E>();
    if (cases.empty() || cases.back() == value) return std::nullopt;
    return nextCircular(value);
}

// The case before `value`; nothing for the first case.
template <CaseIterable E>
std::optional<E> prev(E value) {
    const auto cases = detail::allCasesOf<E>();
    if (cases.empty() || cases.front() == value) return std::nullopt;
    return prevCircular(value);
}

}  // namespace divodizara
