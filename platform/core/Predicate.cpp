/*
 * Evaluates immutable trees of yes/no tests against an object held in std::any. Each factory and
 * constructor builds one node holding one of three terms: a callback, a compiled pattern or a list
 * of subpredicates. evaluate() dispatches on the term and calls itself for the children of a
 * compound, so control runs depth first and stops as soon as the result is settled. Nodes are
 * const and held by shared pointers, so copying a predicate or nesting it in another shares its
 * subtree.
 */
#include "platform/core/Predicate.h"

#include "platform/core/RegularExpression.h"
#include "platform/core/UTF16.h"

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

namespace {
struct BlockTerm {
    Predicate::Block block;
};
struct MatchesTerm {
    std::optional<RegularExpression> expression;  // nothing when the pattern does not compile
};
struct CompoundTerm {
    CompoundPredicate::LogicalType type;
    std::vector<Predicate> subpredicates;
};

// The pointer form of any_cast yields null on a type mismatch instead of throwing, so the types
// are tried in turn. The match is exact: a char* that is not const counts as no text. The view
// borrows from the object and must not outlive it.
std::optional<std::string_view> textOf(const std::any& object) {
    if (const auto* s = std::any_cast<std::string>(&object)) return std::string_view(*s);
    if (const auto* v = std::any_cast<std::string_view>(&object)) return *v;
    if (const auto* c = std::any_cast<const char*>(&object)) return *c ? std::optional<std::string_view>(*c) : std::nullopt;
    return std::nullopt;
}
}  // namespace

struct Predicate::Node {
    std::variant<BlockTerm, MatchesTerm, CompoundTerm> term;
};

Predicate Predicate::withBlock(Block block) {
    return Predicate(std::make_shared<const Node>(Node{BlockTerm{std::move(block)}}));
}

Predicate Predicate::selfMatches(std::string pattern) {
    return Predicate(std::make_shared<const Node>(Node{MatchesTerm{RegularExpression::make(pattern).maybeValue()}}));
}

bool Predicate::isCompound() const { return std::holds_alternative<CompoundTerm>(node_->term); }

bool Predicate::evaluate(const std::any& object) const {
    return std::visit(
        [&](const auto& term) -> bool {
            using T = std::decay_t<decltype(term)>;
            if constexpr (std::is_same_v<T, BlockTerm>) {
                // Calling an empty std::function would throw, so a missing block evaluates to
                // false.
                return term.block && term.block(object);
            } else if constexpr (std::is_same_v<T, MatchesTerm>) {
                auto text = textOf(object);
                // Under NOT this false turns into true: the negation of an invalid pattern accepts
                // every object.
                if (!text || !term.expression) return false;
                const std::u16string utf16 = toUTF16(*text);
                // The range counts UTF-16 units, not bytes: "é" is two bytes of UTF-8 but gives
                // {0, 1}.
                return term.expression->matchesEntirely(utf16, {0, static_cast<std::ptrdiff_t>(utf16.size())});
            } else {
                const auto& subs = term.subpredicates;
                switch (term.type) {
                case CompoundPredicate::LogicalType::and_:
                    for (const auto& p : subs)
                        if (!p.evaluate(object)) return false;
                    return true;
                case CompoundPredicate::LogicalType::or_:
                    for (const auto& p : subs)
                        if (p.evaluate(object)) return true;
                    return false;
                case CompoundPredicate::LogicalType::not_:
                    // One false child is enough for true, so {true, false} gives true, while
                    // {true, true} and an empty list give false.
                    for (const auto& p : subs)
                        if (!p.evaluate(object)) return true;
                    return false;
                }
                return false;
            }
        },
        node_->term);
}

CompoundPredicate::CompoundPredicate(LogicalType type, std::vector<Predicate> subpredicates)
    : Predicate(std::make_shared<const Node>(Node{CompoundTerm{type, std::move(subpredicates)}})) {}

CompoundPredicate CompoundPredicate::notPredicate(Predicate subpredicate) {
    return CompoundPredicate(LogicalType::not_, {std::move(subpredicate)});
}
CompoundPredicate CompoundPredicate::andPredicate(std::vector<Predicate> subpredicates) {
    return CompoundPredicate(LogicalType::and_, std::move(subpredicates));
}
CompoundPredicate CompoundPredicate::orPredicate(std::vector<Predicate> subpredicates) {
    return CompoundPredicate(LogicalType::or_, std::move(subpredicates));
}

// std::get throws on another kind of term; the constructor puts in a CompoundTerm, which is what
// makes this call valid.
CompoundPredicate::LogicalType CompoundPredicate::compoundPredicateType() const {
    return std::get<CompoundTerm>(node_->term).type;
}
// The reference points into the shared node, so it holds only while some predicate keeps that node
// alive.
const std::vector<Predicate>& CompoundPredicate::subpredicates() const {
    return std::get<CompoundTerm>(node_->term).subpredicates;
}

}  // namespace platform
