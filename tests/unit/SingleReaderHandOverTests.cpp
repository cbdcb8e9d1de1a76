#include "effect/SingleReaderHandOver.h"

#include <gtest/gtest.h>

namespace
{
struct Counted
{
    explicit Counted (int& liveCount)
        : live (liveCount)
    {
        ++live;
    }
    ~Counted() { --live; }

    int& live;
};
} // namespace

TEST (SingleReaderHandOver, AReplacedObjectIsFreedAtOnceUnlessTheReaderHoldsIt)
{
    int live = 0;
    SingleReaderHandOver<Counted> handOver (std::make_unique<Counted> (live));
    EXPECT_EQ (live, 1);

    // Nobody reads: the first object goes with the publish that replaces it.
    handOver.publish (std::make_unique<Counted> (live));
    EXPECT_EQ (live, 1);

    {
        const auto reader = handOver.read();
        auto* held = reader.get();

        // The object the reader holds outlives two publishes.
        handOver.publish (std::make_unique<Counted> (live));
        handOver.publish (std::make_unique<Counted> (live));
        EXPECT_EQ (live, 2);
        EXPECT_EQ (&held->live, &live);
    }

    // Released, it goes with the next publish.
    handOver.publish (std::make_unique<Counted> (live));
    EXPECT_EQ (live, 1);
}
