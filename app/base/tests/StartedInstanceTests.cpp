// The one instance of a service the engine's start-up makes: read before the start-up made it, or
// made twice, the process stops naming the type; a maker runs once, at the first read, and the
// start-up's wiring of the instance runs after it and may read the instance back.

#include "app/base/StartedInstance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case has a type of its own: an instance, once made, lives as long as the process.
template <int N>
struct Probe {
    explicit Probe(std::string given = {}) : name(std::move(given)) {}
    std::string name;
    int wired = 0;
};

using lumbra::StartedInstance;

TEST(StartedInstanceDeathTest, AReadBeforeTheStartUpOrASecondMakeStopsTheProcessNamingTheType) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(StartedInstance<Probe<1>>::instance("Probe1"),
                 "Probe1::shared\\(\\) was used before the engine's start-up made it");

    EXPECT_DEATH(
        {
            StartedInstance<Probe<2>>::make("Probe2");
            StartedInstance<Probe<2>>::make("Probe2");
        },
        "Probe2 was made twice");
    EXPECT_DEATH(
        {
            StartedInstance<Probe<3>>::setMaker("Probe3", [] { return new Probe<3>; });
            StartedInstance<Probe<3>>::make("Probe3");
        },
        "Probe3 was made twice");
}

TEST(StartedInstance, MadeIsReturnedAndAMakerRunsOnceAtTheFirstReadThenItsWiring) {
    auto& made = StartedInstance<Probe<4>>::make("Probe4", "given");
    EXPECT_EQ(&StartedInstance<Probe<4>>::instance("Probe4"), &made);
    EXPECT_EQ(made.name, "given");

    int makes = 0;
    StartedInstance<Probe<5>>::setMaker(
        "Probe5",
        [&makes] {
            ++makes;
            return new Probe<5>("lazy");
        },
        [](Probe<5>& probe) {
            // The wiring may read the instance back: it is published before the wiring runs.
            ++StartedInstance<Probe<5>>::instance("Probe5").wired;
            EXPECT_EQ(&probe, &StartedInstance<Probe<5>>::instance("Probe5"));
        });
    EXPECT_FALSE(StartedInstance<Probe<5>>::exists()) << "a maker not yet called makes nothing";
    auto& first = StartedInstance<Probe<5>>::instance("Probe5");
    auto& second = StartedInstance<Probe<5>>::instance("Probe5");
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(StartedInstance<Probe<5>>::exists());
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(first.wired, 1);
    EXPECT_EQ(first.name, "lazy");
}

}  // namespace
