#include "Divodizara/flow/XRSet.h"
#include "Divodizara/flow/XRTree.h"

#include "Divodizara/core/Errors.h"

#include <gtest/gtest.h>

#include <memory>

using divodizara::XR::Set;
using divodizara::XR::Tree;

namespace {
struct XRSBase {
    virtual ~XRSBase() = default;
    int tag = 0;
};
struct XRSDerived : XRSBase {};
}  // namespace

TEST(XRSetLookup, ByStaticTypeAndByName) {
    auto derived = std::make_shared<XRSDerived>();
    derived->tag = 7;
    const Set empty;
    const Set set = empty.with(42).with(std::string("text")).with<std::shared_ptr<XRSBase>>(derived).with("n", 2.5);

    EXPECT_EQ(set.get<int>(), 42);
    EXPECT_EQ(set.get<std::string>(), "text");
    EXPECT_EQ(set.get<std::shared_ptr<XRSBase>>().get(), derived.get());  // shared, not cloned
    EXPECT_EQ(set.get<double>("n"), 2.5);
    // stored as the base type: the derived type has a key of its own
    EXPECT_EQ(set.get<std::optional<std::shared_ptr<XRSDerived>>>(), std::nullopt);
    // the optional form of a stored type is another type with nothing stored
    EXPECT_EQ(set.get<std::optional<int>>(), std::nullopt);
    EXPECT_EQ(set.get<std::optional<int>>("missing"), std::nullopt);
    // a name never meets a type, even a name that spells a type
    EXPECT_EQ(set.get<std::optional<int>>("int"), std::nullopt);
    // `with` leaves the receiver as it was
    EXPECT_EQ(empty.get<std::optional<int>>(), std::nullopt);
    EXPECT_EQ(Set(5).with(6).get<int>(), 6);
}

TEST(XRSetLookup, NameUsedTwiceReplacesAcrossTypes) {
    const Set set = Set().with("k", 1).with("k", std::string("one"));
    EXPECT_EQ(set.get<std::string>("k"), "one");
    // The dying statement runs in a new process of this executable, never a bare fork of this one,
    // whose other threads may hold a lock the child would then wait on for ever.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)set.get<int>("k"), "XR::Set: asked for the name \"k\"");
    EXPECT_DEATH((void)set.get<int>(), "nothing is stored there");
}

TEST(XRSetLookup, WithResult) {
    auto ok = Set().with(platform::Result<int>(3));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value().get<int>(), 3);
    auto named = Set().with("x", platform::Result<int>(4));
    ASSERT_TRUE(named.isSuccess());
    EXPECT_EQ(named.value().get<int>("x"), 4);
    auto failed = Set().with("x", divodizara::wtf<int>("no value"));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().localizedDescription(), "no value");
}

TEST(XRTreeUpdate, GrowsOnlyByNewNames) {
    Tree tree;
    auto first = tree.update("root", {});
    EXPECT_EQ(first.inserted, std::vector<std::string>{"root"});
    EXPECT_TRUE(first.removed.empty());
    EXPECT_TRUE(tree.childrenOf().empty());

    // a child listed twice is added once; a child equal to the parent is skipped
    auto second = tree.update("root", {"a", "b", "a", "root"});
    EXPECT_EQ(std::set<std::string>(second.inserted.begin(), second.inserted.end()), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(second.inserted.size(), 2u);
    EXPECT_EQ(tree.childrenOf().at("root"), (std::set<std::string>{"a", "b"}));

    // a child already elsewhere stays where it is; a former parent gets no parent
    tree.update("a", {"a1", "a2"});
    auto moved = tree.update("b", {"a1", "b1", "root"});
    EXPECT_EQ(moved.inserted, std::vector<std::string>{"b1"});
    EXPECT_EQ(tree.parentOf().at("a1"), "a");
    EXPECT_EQ(tree.childrenOf().at("b"), std::set<std::string>{"b1"});
    EXPECT_FALSE(tree.parentOf().contains("root"));

    // a new parent is listed with its new children; omitted children stay
    auto more = tree.update("root", {"c"});
    EXPECT_EQ(more.inserted, std::vector<std::string>{"c"});
    EXPECT_EQ(tree.childrenOf().at("root"), (std::set<std::string>{"a", "b", "c"}));
    auto fresh = tree.update("other", {"o1"});
    EXPECT_EQ(std::set<std::string>(fresh.inserted.begin(), fresh.inserted.end()), (std::set<std::string>{"other", "o1"}));
    EXPECT_FALSE(tree.parentOf().contains("other"));

    EXPECT_EQ(tree.allChildren("root"), (std::set<std::string>{"a", "b", "c", "a1", "a2", "b1"}));
    EXPECT_EQ(tree.allChildren("a"), (std::set<std::string>{"a1", "a2"}));
    EXPECT_TRUE(tree.allChildren("a1").empty());
    EXPECT_TRUE(tree.allChildren("nowhere").empty());
}

TEST(XRTreeUpdate, AdditionKeepsOrderAndDuplicates) {
    const Tree::Update a({"x", "y"}, {"r"});
    const Tree::Update b({"y", "z"}, {});
    const auto sum = a + b;
    EXPECT_EQ(sum.inserted, (std::vector<std::string>{"x", "y", "y", "z"}));
    EXPECT_EQ(sum.removed, std::vector<std::string>{"r"});
}
