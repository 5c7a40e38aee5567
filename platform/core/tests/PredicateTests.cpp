/*
 * Checks predicates as yes/no questions asked of a std::any: a text pattern has to cover the whole
 * text, and and/or/not compounds combine the answers of the predicates inside them.
 */
#include "platform/core/Predicate.h"

#include <gtest/gtest.h>

#include <any>
#include <string>

using platform::CompoundPredicate;
using platform::Predicate;

TEST(Predicate, SelfMatchesNeedsTheWholeText) {
    const auto digits = Predicate::selfMatches("[0-9]+");
    EXPECT_TRUE(digits.evaluate(std::string("123")));
    // A std::any keeps the exact type put into it, so std::string, std::string_view and a string
    // literal are separate cases that must give the same answer.
    EXPECT_TRUE(digits.evaluate(std::string_view("42")));
    EXPECT_TRUE(digits.evaluate("7"));
    EXPECT_FALSE(digits.evaluate(std::string("123a")));
    EXPECT_FALSE(digits.evaluate(std::string("a123")));
    EXPECT_FALSE(digits.evaluate(123)) << "not a text";
    EXPECT_FALSE(Predicate::selfMatches("(").evaluate(std::string("("))) << "an invalid pattern matches nothing";
}

TEST(Predicate, CompoundsFollowFoundationsRules) {
    const auto yes = Predicate::withBlock([](const std::any&) { return true; });
    const auto no = Predicate::withBlock([](const std::any&) { return false; });
    // The {} given to evaluate() is an empty value, which these blocks ignore; an empty "and" is
    // true, an empty "or" false.
    EXPECT_TRUE(CompoundPredicate::andPredicate({}).evaluate({}));
    EXPECT_FALSE(CompoundPredicate::orPredicate({}).evaluate({}));
    EXPECT_FALSE(CompoundPredicate::andPredicate({yes, no}).evaluate({}));
    EXPECT_TRUE(CompoundPredicate::orPredicate({no, yes}).evaluate({}));
    EXPECT_TRUE(CompoundPredicate::notPredicate(no).evaluate({}));
    EXPECT_FALSE(CompoundPredicate::notPredicate(yes).evaluate({}));
    const auto nested = CompoundPredicate::notPredicate(CompoundPredicate::orPredicate({no, no}));
    EXPECT_TRUE(nested.isCompound());
    EXPECT_TRUE(nested.evaluate({}));
    EXPECT_FALSE(yes.isCompound());
}
