#pragma once

// Foundation's NSPredicate and NSCompoundPredicate, as far as this system uses them: predicates
// made from a block or from "SELF MATCHES <pattern>", combined with NOT, AND and OR.
//
// A predicate is an immutable value that shares its tree; copies are cheap and may be evaluated on
// any thread (as long as block predicates are). Objects are passed as std::any, as Foundation
// passes any object.

#include "platform_core_export.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class PLATFORM_CORE_EXPORT Predicate {
public:
    using Block = std::function<bool(const std::any& object)>;

    // NSPredicate(block:).
    static Predicate withBlock(Block block);
    // NSPredicate(format: "SELF MATCHES %@", pattern): the object is a text (std::string,
    // std::string_view or const char*, UTF-8) and the whole of it matches the ICU pattern. Any
    // other object, and an invalid pattern, evaluate to false.
    static Predicate selfMatches(std::string pattern);

    bool evaluate(const std::any& object) const;

    // Whether this is a compound predicate (see CompoundPredicate).
    bool isCompound() const;

    struct Node;

protected:
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

class PLATFORM_CORE_EXPORT CompoundPredicate : public Predicate {
public:
    // NSCompoundPredicate.LogicalType, with its raw values.
    enum class LogicalType { not_ = 0, and_ = 1, or_ = 2 };

    // AND of no subpredicates is true, OR of none is false. NOT negates its one subpredicate (with
    // several, the AND of them).
    CompoundPredicate(LogicalType type, std::vector<Predicate> subpredicates);
    static CompoundPredicate notPredicate(Predicate subpredicate);
    static CompoundPredicate andPredicate(std::vector<Predicate> subpredicates);
    static CompoundPredicate orPredicate(std::vector<Predicate> subpredicates);

    LogicalType compoundPredicateType() const;
    const std::vector<Predicate>& subpredicates() const;
};

}  // namespace platform
