#include "core/CustomPlayHead.h"

#include <gtest/gtest.h>

namespace
{
struct FakeHost final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};
} // namespace

TEST (CustomPlayHead, FreshPlayHeadDefaults)
{
    CustomPlayHead head;
    const auto pos = *head.getPosition();

    EXPECT_EQ (*pos.getBpm(), 120.0);
    EXPECT_EQ (pos.getTimeSignature()->numerator, 4);
    EXPECT_EQ (pos.getTimeSignature()->denominator, 4);
    EXPECT_EQ (*pos.getPpqPosition(), 0.0);
    EXPECT_EQ (*pos.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_TRUE (pos.getIsPlaying());
    EXPECT_EQ (pos.getFrameRate()->getBaseRate(), 30);
    EXPECT_FALSE (pos.getTimeInSamples().hasValue());
    EXPECT_FALSE (pos.getTimeInSeconds().hasValue());
    EXPECT_FALSE (pos.getLoopPoints().hasValue());
    EXPECT_FALSE (pos.getBarCount().hasValue());
}

TEST (CustomPlayHead, AdvanceMovesPositionWithTheSamples)
{
    CustomPlayHead head;
    head.advance (441, 44100.0f);

    EXPECT_NEAR (head.getPpqPositionOrZero(), 0.02, 1.0e-6);
    EXPECT_EQ (*head.position.getTimeInSamples(), 441);
    EXPECT_NEAR (*head.position.getTimeInSeconds(), 0.01, 1.0e-6);

    head.advance (441, 44100.0f);
    EXPECT_NEAR (head.getPpqPositionOrZero(), 0.04, 1.0e-6);
    EXPECT_NEAR (head.lastPpq, 0.02, 1.0e-6);
}

TEST (CustomPlayHead, AdvanceWithoutSampleRateKeepsTimeAndPosition)
{
    CustomPlayHead head;
    head.advance (100, 44100.0f);
    const auto seconds = *head.position.getTimeInSeconds();
    const auto ppq = head.getPpqPositionOrZero();

    head.advance (100, 0.0f);
    EXPECT_EQ (*head.position.getTimeInSeconds(), seconds);
    EXPECT_TRUE (std::isfinite (head.getPpqPositionOrZero()));
    EXPECT_EQ (head.getPpqPositionOrZero(), ppq);
    EXPECT_EQ (*head.position.getTimeInSamples(), 200);
}

TEST (CustomPlayHead, SyncKeepsHeldValuesTheHostDoesNotGive)
{
    CustomPlayHead head;
    FakeHost host;

    host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    host.info.setBpm (90.0);
    host.info.setPpqPosition (10.5);
    host.info.setPpqPositionOfLastBarStart (7.0);
    host.info.setIsPlaying (true);
    host.info.setTimeInSamples (1000);
    head.syncToHost (&host);

    EXPECT_EQ (head.getTimeSigNumeratorOrDefault(), 7);
    EXPECT_EQ (head.getBpmOrDefault(), 90.0);
    EXPECT_EQ (head.getPpqPositionOrZero(), 10.5);
    EXPECT_EQ (*head.position.getPpqPositionOfLastBarStart(), 7.0);
    EXPECT_EQ (*head.position.getTimeInSamples(), 1000);

    // A host that stops giving signature, tempo, position and times.
    FakeHost sparse;
    sparse.info.setIsPlaying (false);
    head.syncToHost (&sparse);

    EXPECT_EQ (head.getTimeSigNumeratorOrDefault(), 7);
    EXPECT_EQ (head.getBpmOrDefault(), 90.0);
    EXPECT_EQ (head.getPpqPositionOrZero(), 10.5);
    EXPECT_EQ (*head.position.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_FALSE (head.position.getIsPlaying());
    EXPECT_FALSE (head.position.getTimeInSamples().hasValue());
    EXPECT_FALSE (head.position.getFrameRate().hasValue());

    // No host, or a host without a position: nothing changes.
    head.syncToHost (nullptr);
    sparse.hasPosition = false;
    head.syncToHost (&sparse);
    EXPECT_EQ (head.getPpqPositionOrZero(), 10.5);
}

TEST (CustomPlayHead, FreeHelpersSupplyDefaults)
{
    juce::AudioPlayHead::PositionInfo empty;
    EXPECT_EQ (getBpmOrDefault (empty), 120.0);
    EXPECT_EQ (getPpqPositionOrZero (empty), 0.0);
    EXPECT_EQ (getTimeSigNumeratorOrDefault (empty), 4);
}
