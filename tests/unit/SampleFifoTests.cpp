/*
 * Checks a ring of floats between one writing and one reading side. write and read move what fits
 * or is ready and return that count, while readLatest and readNewest keep only the newest samples
 * and leave the ring empty. The samples count upwards, so a value tells its place in the stream
 * and a loss, repeat or wrong wrap shows at once. The last two tests use real threads, one for
 * order without loss and one for resizing during reads.
 */
#include "effect/SampleFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
// Gives first, first + 1 and so on. A float holds whole numbers exactly up to 2^24, so exact
// comparison is right for the values used here.
std::vector<float> counting (int n, float first = 0.0f)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), first);
    return v;
}
} // namespace

TEST (SampleFifo, FreshRingHoldsCapacityMinusOne)
{
    SampleFifo fifo;
    EXPECT_EQ (fifo.getCapacity(), 512);

    const auto data = counting (511);
    EXPECT_EQ (fifo.write (data.data(), 511), 511);
    // One slot stays unused: a further step would bring the write index round to 0, equal to the
    // read index, which stands for an empty ring.
    EXPECT_EQ (fifo.getWriteIndex(), 511);

    const float one = 7.0f;
    // A full ring refuses the sample and returns 0; it does not overwrite the oldest.
    EXPECT_EQ (fifo.write (&one, 1), 0);
    EXPECT_EQ (fifo.getWriteIndex(), 511);
    EXPECT_EQ (fifo.getNumReady(), 511);
}

TEST (SampleFifo, WriteCopiesOnlyWhatFits)
{
    SampleFifo fifo (16);
    const auto filler = counting (11);
    ASSERT_EQ (fifo.write (filler.data(), 11), 11);
    // 16 slots less the unused one less 11 samples leaves 4.
    ASSERT_EQ (fifo.getFreeSpace(), 4);

    const auto ten = counting (10, 100.0f);
    // The first four of the ten are taken, 100 to 103, and the index goes from 11 to 15. The
    // caller has to offer the rest again.
    EXPECT_EQ (fifo.write (ten.data(), 10), 4);
    EXPECT_EQ (fifo.getWriteIndex(), 15);

    std::vector<float> out (15);
    ASSERT_EQ (fifo.read (out.data(), 15), 15);
    EXPECT_EQ (out[10], 10.0f);
    EXPECT_EQ (out[11], 100.0f);
    EXPECT_EQ (out[14], 103.0f);
}

TEST (SampleFifo, ReadCopiesOnlyWhatIsReadyAndWraps)
{
    SampleFifo fifo (40);
    const auto skip = counting (30);
    std::vector<float> out (100, -1.0f);
    // Writing and reading 30 moves both indices to 30, so the next block has to cross the end of
    // the ring.
    fifo.write (skip.data(), 30);
    fifo.read (out.data(), 30);

    // The next 30 samples wrap at the capacity of 40.
    const auto data = counting (30, 1000.0f);
    ASSERT_EQ (fifo.write (data.data(), 30), 30);
    // 30 + 30 - 40 = 20.
    EXPECT_EQ (fifo.getWriteIndex(), 20);

    // The -1 marks untouched places: out[30] keeping it shows that read stops at the samples it
    // had.
    std::fill (out.begin(), out.end(), -1.0f);
    EXPECT_EQ (fifo.read (out.data(), 100), 30);

    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (out[(size_t) i], 1000.0f + (float) i);

    EXPECT_EQ (out[30], -1.0f);
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (SampleFifo, ReadLatestKeepsTheNewestAndUsesTheDestinationAsARing)
{
    SampleFifo fifo (512);
    const auto data = counting (250);
    ASSERT_EQ (fifo.write (data.data(), 250), 250);

    juce::Array<float> destination;
    destination.insertMultiple (0, -1.0f, 100);

    // The return value is what was stored, at most the destination's size. The older 150 samples
    // are dropped, not left for later. With i = 70 the place is (30 + 70) % 100 = 0, which holds
    // 220.
    EXPECT_EQ (fifo.readLatest (destination, 30), 100);
    EXPECT_EQ (fifo.getNumReady(), 0);

    // The newest 100 (150..249) start at index 30 and wrap at 100.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (destination[(30 + i) % 100], 150.0f + (float) i) << i;

    EXPECT_EQ (fifo.readLatest (destination, -1), 0);
}

TEST (SampleFifo, ReadLatestWithANegativeStartLeavesTheRingAlone)
{
    SampleFifo fifo (64);
    const auto data = counting (10);
    fifo.write (data.data(), 10);

    juce::Array<float> destination;
    destination.resize (20);
    // A refused start must not consume anything either, so the 10 samples are still ready
    // afterwards.
    EXPECT_EQ (fifo.readLatest (destination, -3), 0);
    EXPECT_EQ (fifo.getNumReady(), 10);
}

TEST (SampleFifo, ReadNewestRepeatsTheLastSamplesUntilNewOnesArrive)
{
    SampleFifo fifo (64);
    const auto data = counting (50);
    fifo.write (data.data(), 50);

    std::vector<float> out (8);
    // The newest 8 of 0 to 49 are 42 to 49, oldest first.
    ASSERT_EQ (fifo.readNewest (out.data(), 8), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[(size_t) i], 42.0f + (float) i);

    // The 42 samples that were passed over are gone as well.
    EXPECT_EQ (fifo.getNumReady(), 0);

    std::vector<float> again (8, -1.0f);
    // Nothing is ready now, so the reader gets the previous window again; the -1 filling proves
    // that the buffer is really written.
    fifo.readNewest (again.data(), 8);
    EXPECT_EQ (again, out);

    const float fresh = 99.0f;
    // One new sample moves the window on by one: 43 to 49, then 99.
    fifo.write (&fresh, 1);
    fifo.readNewest (again.data(), 8);
    EXPECT_EQ (again[7], 99.0f);
    EXPECT_EQ (again[6], 49.0f);
}

TEST (SampleFifo, ReadNewestNeverGrowsTheRing)
{
    // A reader that asks for more than the ring holds gets the ring's whole
    // content at the end, zeros before it, and the ring keeps its size.
    SampleFifo fifo (8);
    // Counting starts at 1 so that no sample can be mistaken for the zeros put in front.
    const auto data = counting (7, 1.0f);
    fifo.write (data.data(), 7);

    std::vector<float> out (12, -1.0f);
    // The count returned includes the padding: 12 places, of which 12 - 7 = 5 are zeros.
    EXPECT_EQ (fifo.readNewest (out.data(), 12), 12);
    EXPECT_EQ (fifo.getCapacity(), 8);

    const std::vector<float> expected { 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7 };
    EXPECT_EQ (out, expected);
}

TEST (SampleFifo, SetSizeEmptiesTheRing)
{
    SampleFifo fifo (32);
    const auto data = counting (20);
    fifo.write (data.data(), 20);

    fifo.setSize (100);
    EXPECT_EQ (fifo.getCapacity(), 100);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getReadIndex(), 0);
    EXPECT_EQ (fifo.getWriteIndex(), 0);

    std::vector<float> out (4, -1.0f);
    // The 20 samples from before the resize are not repeated; with nothing written since, the
    // window is silence.
    fifo.readNewest (out.data(), 4);
    EXPECT_EQ (out, std::vector<float> (4, 0.0f));
}

TEST (SampleFifo, ConcurrentWriterAndReaderKeepOrderWithoutLoss)
{
    // The writer retries what did not fit, so every sample must arrive once,
    // in order.
    constexpr int total = 200000;
    // 257, 13 and 29 share no factor, so writes and reads meet the end of the ring at ever
    // different offsets.
    SampleFifo fifo (257);
    std::atomic<bool> failed { false };

    std::thread writer ([&]
                        {
                            float chunk[13];
                            int next = 0;

                            while (next < total)
                            {
                                const auto n = std::min (13, total - next);

                                for (int i = 0; i < n; ++i)
                                    chunk[i] = (float) (next + i);

                                // Advances only by what was accepted, so the next chunk begins
                                // with the first refused sample. On a full ring this adds 0 and
                                // the loop tries again.
                                next += fifo.write (chunk, n);
                            } });

    std::vector<float> out (29);
    int expected = 0;

    while (expected < total && ! failed)
    {
        const auto got = fifo.read (out.data(), 29);

        for (int i = 0; i < got; ++i)
        {
            // Compares against the running count, so a lost or doubled sample shows up as a
            // mismatch.
            if (out[(size_t) i] != (float) expected)
                failed = true;

            ++expected;
        }
    }

    writer.join();
    EXPECT_FALSE (failed);
    EXPECT_EQ (expected, total);
}

TEST (SampleFifo, ReaderSurvivesARingReplacedWhileItReads)
{
    // Size changes made while a reader runs replace the ring whole; the reader
    // keeps working on valid memory and never sees more than was written.
    SampleFifo fifo (64);
    std::atomic<bool> stop { false };

    std::thread reader ([&]
                        {
                            std::vector<float> out (300);
                            juce::Array<float> ring;
                            ring.resize (50);

                            while (! stop)
                            {
                                // 300 is more than the ring can hold at all but the largest of the
                                // sizes set below, so padding is exercised too.
                                fifo.readNewest (out.data(), 300);
                                fifo.read (out.data(), 300);
                                fifo.readLatest (ring, 7);
                            } });

    const auto data = counting (40);

    for (int round = 0; round < 2000; ++round)
    {
        // Sizes run from 32 to 332 in steps of 50. At 32 only 31 of the 40 samples fit, so short
        // writes are covered as well.
        fifo.setSize (32 + (round % 7) * 50);
        fifo.write (data.data(), 40);
    }

    // The flag has to be set before the join, which would otherwise wait for ever on the reader's
    // loop.
    stop = true;
    reader.join();
    // Each resize empties the ring, so at most the last write remains, less whatever the reader
    // took.
    EXPECT_LE (fifo.getNumReady(), 40);
}
