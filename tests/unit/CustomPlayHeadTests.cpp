/*
 * Exercises a play head that holds a position of its own, moves it on by the samples played and
 * takes over what a host reports. The tests alternate advance and syncToHost, because what a sync
 * leaves behind depends on both the host's values and the ones already held. Hosts are simulated
 * by objects whose position fields can be left out one by one. The last test runs syncs on a
 * second thread while the main thread reads.
 */
#include "TestPlayHead.h"
#include "core/CustomPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (CustomPlayHead, FreshPlayHeadDefaults)
{
    CustomPlayHead head;
    // Tempo, signature and position have defaults from the start, while the times stay absent
    // until an advance or a host supplies them.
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
    // 441 samples at 44100 Hz are 0.01 s, and at the default 120 beats per minute, two quarter
    // notes a second, that is 0.02 quarter notes.
    head.advance (441, 44100.0f);

    EXPECT_NEAR (head.getPpqPositionOrZero(), 0.02, 1.0e-6);
    EXPECT_EQ (*head.getPositionInfo().getTimeInSamples(), 441);
    EXPECT_NEAR (*head.getPositionInfo().getTimeInSeconds(), 0.01, 1.0e-6);

    head.advance (441, 44100.0f);
    EXPECT_NEAR (head.getPpqPositionOrZero(), 0.04, 1.0e-6);

    // The position before the last step stands in for a host without one.
    testsupport::TestPlayHead sparse;
    // The host gives no position, so the head falls back from 0.04 to the 0.02 it held before the
    // second advance.
    head.syncToHost (&sparse);
    EXPECT_NEAR (head.getPpqPositionOrZero(), 0.02, 1.0e-6);
}

TEST (CustomPlayHead, AdvanceWithoutSampleRateKeepsTimeAndPosition)
{
    CustomPlayHead head;
    head.advance (100, 44100.0f);
    const auto seconds = *head.getPositionInfo().getTimeInSeconds();
    const auto ppq = head.getPpqPositionOrZero();

    // A rate of 0 would make the duration infinite, so time and position stay put, while the
    // sample count still grows from 100 to 200.
    head.advance (100, 0.0f);
    EXPECT_EQ (*head.getPositionInfo().getTimeInSeconds(), seconds);
    EXPECT_TRUE (std::isfinite (head.getPpqPositionOrZero()));
    EXPECT_EQ (head.getPpqPositionOrZero(), ppq);
    EXPECT_EQ (*head.getPositionInfo().getTimeInSamples(), 200);
}

TEST (CustomPlayHead, SyncKeepsHeldValuesTheHostDoesNotGive)
{
    CustomPlayHead head;
    testsupport::TestPlayHead host;

    host.position->setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    host.position->setBpm (90.0);
    host.position->setPpqPosition (10.5);
    host.position->setPpqPositionOfLastBarStart (7.0);
    host.position->setIsPlaying (true);
    host.position->setTimeInSamples (1000);
    head.syncToHost (&host);

    EXPECT_EQ (head.getTimeSigNumeratorOrDefault(), 7);
    EXPECT_EQ (head.getBpmOrDefault(), 90.0);
    EXPECT_EQ (head.getPpqPositionOrZero(), 10.5);
    EXPECT_EQ (*head.getPositionInfo().getPpqPositionOfLastBarStart(), 7.0);
    EXPECT_EQ (*head.getPositionInfo().getTimeInSamples(), 1000);

    // A host that stops giving signature, tempo, position and times.
    testsupport::TestPlayHead sparse;
    // Signature, tempo and position survive the gaps in this host's data. The last bar start falls
    // back to 0, and the sample time and frame rate become absent instead of keeping stale values.
    // With no advance in between, the position stays at 10.5.
    sparse.position->setIsPlaying (false);
    head.syncToHost (&sparse);

    EXPECT_EQ (head.getTimeSigNumeratorOrDefault(), 7);
    EXPECT_EQ (head.getBpmOrDefault(), 90.0);
    EXPECT_EQ (head.getPpqPositionOrZero(), 10.5);
    EXPECT_EQ (*head.getPositionInfo().getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_FALSE (head.getPositionInfo().getIsPlaying());
    EXPECT_FALSE (head.getPositionInfo().getTimeInSamples().hasValue());
    EXPECT_FALSE (head.getPositionInfo().getFrameRate().hasValue());

    // No host, or a host without a position: nothing changes.
    head.syncToHost (nullptr);
    sparse.position = juce::nullopt;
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

TEST (CustomPlayHead, ReadersGetWholePositionsWhileTheAudioThreadWrites)
{
    CustomPlayHead head;
    testsupport::TestPlayHead host;
    std::atomic<bool> done { false };

    // Every position the host gives is consistent: tempo k, ppq 2k, k/8 time
    // (numerator 2..20), playing for even k.
    std::thread audio ([&]
                       {
        // k runs from 1 to 1000 and starts over until the reader is finished. Only this thread
        // touches the host object; the head is the one object both threads share.
        for (int k = 1; ! done.load(); k = k % 1000 + 1)
        {
            host.position->setBpm ((double) k);
            host.position->setPpqPosition (2.0 * k);
            host.position->setTimeSignature (juce::AudioPlayHead::TimeSignature { 2 + k % 19, 8 });
            host.position->setIsPlaying (k % 2 == 0);
            head.syncToHost (&host);
        } });

    int mismatches = 0;

    for (int i = 0; i < 20000; ++i)
    {
        // Takes one copy and checks its fields against each other. A tempo of 45 must come with
        // position 90, a numerator of 2 + 45 % 19 = 9 and a stopped transport; a copy mixing two
        // writes would break one of these.
        const auto pos = head.getPositionInfo();
        const auto k = (int) *pos.getBpm();

        // The writer also passes through 120, and those positions are skipped too, since the tempo
        // alone cannot tell them from the initial one.
        if (k == 120)
            continue; // the initial position

        if (*pos.getPpqPosition() != 2.0 * k || pos.getTimeSignature()->numerator != 2 + k % 19
            || pos.getTimeSignature()->denominator != 8 || pos.getIsPlaying() != (k % 2 == 0))
            ++mismatches;
    }

    // The flag has to be set before joining, because the writer's loop ends only when it sees it.
    done = true;
    audio.join();
    EXPECT_EQ (mismatches, 0);
}
