// The whole effect's audio path (stutter playing, filter on, its LFO moving)
// at 48 kHz stereo and several block sizes, timed interleaved with a
// reference kernel (a ring write, an interpolated ring read and a biquad per
// stereo sample) in the thread's CPU time, so that the ratio of the two holds
// on a loaded machine; and the bare processor base. Prints nanoseconds per sample, the real-time
// factor, the effect's cost as a multiple of the kernel's, the allocations
// made inside processBlock, and the time of the first block after
// prepareToPlay beside the median block of the bar that follows and the
// median block after a pause as long as the one before the first; before the
// runs the heap one instance holds after prepareToPlay, and the machine's
// load average before and after.

#include "BenchRunner.h"
#include "HeapCounter.h"
#include "TestPlayHead.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** 120 bpm in 4/4, playing, its position following the rendered samples. */
using BenchPlayHead = testsupport::TestPlayHead;

/** The processor base with nothing of its own: it passes the audio through
    its guards, dry/wet stage and gain stage. */
class BareProcessor final : public InternalPlugin
{
public:
    BareProcessor()
    {
        addParam (std::make_unique<MidiParam> (enabledParam.get()));
        addParam (std::make_unique<MidiParam> (mixParam.get()));
        finishConstruction();
    }

    void prepare (double rate, int samplesPerBlock) override { setPlayConfigDetails (2, 2, rate, samplesPerBlock); }
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }
};

/** The yardstick: per stereo sample one write into a ring one bar long, one
    linearly interpolated read from it at a fractional speed, and one
    double-precision direct-form-I biquad (a band-pass) on each channel; the
    least any stutter with a filter has to do. */
class ReferenceKernel
{
public:
    ReferenceKernel()
    {
        for (auto& channel : ring)
            channel.assign ((size_t) ringLength, 0.0f);

        // Cookbook band-pass (0 dB peak) at 1 kHz, one octave, 48 kHz.
        const auto w0 = 2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        const auto alpha = std::sin (w0) * std::sinh (std::log (2.0) / 2.0 * w0 / std::sin (w0));
        const auto a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b1 = 0.0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w0) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto n = buffer.getNumSamples();

        for (int i = 0; i < n; ++i)
        {
            for (size_t c = 0; c < 2; ++c)
                ring[c][(size_t) writeIndex] = buffer.getReadPointer ((int) c)[i];

            writeIndex = writeIndex + 1 < ringLength ? writeIndex + 1 : 0;

            const auto k = (int) readPosition;
            const auto f = readPosition - (double) k;
            const auto next = k + 1 < ringLength ? k + 1 : 0;

            for (size_t c = 0; c < 2; ++c)
            {
                const auto a = (double) ring[c][(size_t) k];
                const auto x = a + f * ((double) ring[c][(size_t) next] - a);
                auto& h = history[c];
                const auto y = b0 * x + b1 * h[0] + b2 * h[1] - a1 * h[2] - a2 * h[3];
                h = { x, h[0], y, h[2] };
                buffer.getWritePointer ((int) c)[i] = (float) y;
            }

            readPosition += speed;

            if (readPosition >= (double) ringLength)
                readPosition -= (double) ringLength;
        }
    }

private:
    static constexpr int ringLength = 96000;
    static constexpr double speed = 1.4983070768766815; // a fifth up

    std::array<std::vector<float>, 2> ring;
    int writeIndex = 0;
    double readPosition = 0.0;
    // All five coefficients are applied, as for any cookbook design.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    // x[n-1], x[n-2], y[n-1], y[n-2] of each channel.
    std::array<std::array<double, 4>, 2> history {};
};

void setReal (MidiParam& param, double value)
{
    param.setValueFromReal (value);
}

/** Every step fires; slices of a sixteenth, four passes, half of them
    reversed and half pitched a fifth up with a glide; the filter's LFO
    sweeps the cut-off fully. */
void playStutter (ZozeruProcessor& effect)
{
    for (int i = 0; i < effect.chanceSequence.getNumSteps(); ++i)
        effect.chanceSequence.setStep (i, 1.0f);

    setReal (*effect.getParam (ZozeruProcessor::lengthIndex), 1.0 / 16.0);
    setReal (*effect.getParam (ZozeruProcessor::repeatsIndex), 4.0);
    setReal (*effect.getParam (ZozeruProcessor::decayIndex), 2.0);
    setReal (*effect.getParam (ZozeruProcessor::reverseChanceIndex), 50.0);
    setReal (*effect.getParam (ZozeruProcessor::pitchChanceIndex), 50.0);
    setReal (*effect.getParam (ZozeruProcessor::pitchShiftIndex), 7.0);
    setReal (*effect.getParam (ZozeruProcessor::pitchRampIndex), 50.0);
    setReal (*effect.autoFilter.getParam (AutoFilterProcessor::lfoAmpIndex), 100.0);
    setReal (*effect.autoFilter.getParam (AutoFilterProcessor::lfoFreqIndex), 4.0);
}

void waitUntilIdle (InternalPlugin& processor)
{
    for (int i = 0; i < 500 && processor.isBusy(); ++i)
        juce::Thread::sleep (10);
}

/** Two bars of a saw chord, the input every run reads from. */
const juce::AudioBuffer<float>& source()
{
    static const auto buffer = []
    {
        juce::AudioBuffer<float> b (2, 192000);

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto v = 0.2 * (std::fmod (t * 110.0, 1.0) + std::fmod (t * 164.8, 1.0) - 1.0);
            b.setSample (0, i, (float) v);
            b.setSample (1, i, (float) (0.8 * v));
        }

        return b;
    }();

    return buffer;
}

/** Renders the input block after block into `buffer`, which is what a
    host's callback does. */
struct BlockFeeder
{
    explicit BlockFeeder (int blockSize)
        : n (blockSize)
        , buffer (2, blockSize)
    {
    }

    void next()
    {
        const auto& input = source();

        if (offset + n > input.getNumSamples())
            offset = 0;

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, offset, n);

        offset += n;
    }

    const int n;
    juce::AudioBuffer<float> buffer;
    int offset = 0;
};

double threadSeconds();

/** The pause before the first block and before each paused block. */
constexpr int pauseMs = 10;

/** The time of the first block after prepareToPlay, the median block of the
    bar that follows it, and the median of blocks that each come after a
    pause, in microseconds of the thread's CPU time. */
struct FirstBlock
{
    double firstMicroseconds = 0.0;
    double medianMicroseconds = 0.0;
    double pausedMicroseconds = 0.0;

    void report (benchmark::State& state) const
    {
        state.counters["first_block_us"] = firstMicroseconds;
        state.counters["median_block_us"] = medianMicroseconds;
        state.counters["paused_block_us"] = pausedMicroseconds;
    }
};

double medianOf (std::vector<double> values)
{
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

template <typename Processor>
FirstBlock prepareAndWarmUp (Processor& processor, BenchPlayHead& head, BlockFeeder& feeder)
{
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, feeder.n);
    waitUntilIdle (processor);

    // However long the settings load took, the first block comes after a
    // pause as long as the one before each paused block below.
    juce::Thread::sleep (pauseMs);

    // One bar first, so that the ring has its length and stutters play; each
    // of its blocks is timed.
    juce::MidiBuffer midi;
    std::vector<double> times;
    times.reserve ((size_t) (96000 / feeder.n + 1));

    for (int done = 0; done < 96000; done += feeder.n)
    {
        feeder.next();
        const auto start = threadSeconds();
        processor.processBlock (feeder.buffer, midi);
        times.push_back (threadSeconds() - start);
        head.samples += feeder.n;
    }

    // While this thread sleeps other work has the core and evicts its code
    // and data from the caches, as it does between a host's callbacks:
    // blocks in the middle of the stream, each after a pause as long as the
    // first block's, show what the pause alone costs.
    std::vector<double> paused;

    for (int b = 0; b < 8; ++b)
    {
        juce::Thread::sleep (pauseMs);
        feeder.next();
        const auto start = threadSeconds();
        processor.processBlock (feeder.buffer, midi);
        paused.push_back (threadSeconds() - start);
        head.samples += feeder.n;
    }

    FirstBlock result;
    result.firstMicroseconds = times.front() * 1.0e6;
    result.medianMicroseconds = medianOf (times) * 1.0e6;
    result.pausedMicroseconds = medianOf (paused) * 1.0e6;
    return result;
}

/** The processor alone, timed in the thread's CPU time around runs of
    blocks (about 4096 samples each). */
template <typename Processor>
void runBlocks (benchmark::State& state, Processor& processor)
{
    BenchPlayHead head { testsupport::transportAt (120.0), sampleRate };
    BlockFeeder feeder ((int) state.range (0));
    const auto firstBlock = prepareAndWarmUp (processor, head, feeder);
    juce::MidiBuffer midi;
    const auto blocksPerTurn = juce::jmax (1, 4096 / feeder.n);

    // The allocations are those made inside processBlock (the loop's own
    // bookkeeping is not counted).
    std::size_t allocations = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto before = heap::allocationsOfThisThread();
        const auto start = threadSeconds();

        for (int b = 0; b < blocksPerTurn; ++b)
        {
            feeder.next();
            processor.processBlock (feeder.buffer, midi);
            head.samples += feeder.n;
        }

        seconds += threadSeconds() - start;
        allocations += heap::allocationsOfThisThread() - before;
        benchmark::DoNotOptimize (feeder.buffer.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * blocksPerTurn * feeder.n;
    state.counters["ns_per_sample"] = seconds * 1.0e9 / samples;
    state.counters["realtime_factor"] = samples / sampleRate / seconds;
    state.counters["allocations"] = (double) allocations;
    firstBlock.report (state);

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

/** The CPU time this thread has used, in seconds: on a machine shared with
    other work the thread's waits for a core do not count. */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The effect and the reference kernel in turns: each iteration renders
    about 4096 samples through the effect (in blocks of the size asked for)
    and then as many through the kernel, each timed on its own in the
    thread's CPU time, so that both see the same machine (caches shared with
    whatever else runs) and the ratio of their times holds. */
void runAgainstKernel (benchmark::State& state, ZozeruProcessor& effect)
{
    BenchPlayHead head { testsupport::transportAt (120.0), sampleRate };
    BlockFeeder feeder ((int) state.range (0));
    BlockFeeder kernelFeeder (feeder.n);
    const auto firstBlock = prepareAndWarmUp (effect, head, feeder);

    ReferenceKernel kernel;
    juce::MidiBuffer midi;
    const auto blocksPerTurn = juce::jmax (1, 4096 / feeder.n);

    std::size_t allocations = 0;
    double effectSeconds = 0.0, kernelSeconds = 0.0;

    for (auto _ : state)
    {
        const auto before = heap::allocationsOfThisThread();
        auto start = threadSeconds();

        for (int b = 0; b < blocksPerTurn; ++b)
        {
            feeder.next();
            effect.processBlock (feeder.buffer, midi);
            head.samples += feeder.n;
        }

        auto end = threadSeconds();
        effectSeconds += end - start;
        allocations += heap::allocationsOfThisThread() - before;
        benchmark::DoNotOptimize (feeder.buffer.getReadPointer (0));

        start = threadSeconds();

        for (int b = 0; b < blocksPerTurn; ++b)
        {
            kernelFeeder.next();
            kernel.process (kernelFeeder.buffer);
        }

        end = threadSeconds();
        kernelSeconds += end - start;
        benchmark::DoNotOptimize (kernelFeeder.buffer.getReadPointer (0));
    }

    // The block copies of the feeders are in both times alike.
    const auto samples = (double) state.iterations() * blocksPerTurn * feeder.n;
    state.counters["ns_per_sample"] = effectSeconds * 1.0e9 / samples;
    state.counters["kernel_ns_per_sample"] = kernelSeconds * 1.0e9 / samples;
    state.counters["x_kernel"] = effectSeconds / kernelSeconds;
    state.counters["realtime_factor"] = samples / sampleRate / effectSeconds;
    state.counters["allocations"] = (double) allocations;
    firstBlock.report (state);

    effect.releaseResources();
    effect.setPlayHead (nullptr);
}

void effectProcessBlock (benchmark::State& state)
{
    ZozeruProcessor effect;
    playStutter (effect);
    runAgainstKernel (state, effect);
}

void bareProcessBlock (benchmark::State& state)
{
    BareProcessor bare;
    runBlocks (state, bare);
}

BENCHMARK (effectProcessBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (2048)->UseRealTime();
BENCHMARK (bareProcessBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (2048)->UseRealTime();

template <typename Processor>
std::size_t heapOfOneInstance()
{
    const auto before = heap::liveBytes();
    std::size_t held = 0;

    {
        Processor processor;
        BenchPlayHead head { testsupport::transportAt (120.0), sampleRate };
        processor.setPlayHead (&head);
        processor.prepareToPlay (sampleRate, 512);
        waitUntilIdle (processor);
        held = heap::liveBytes() - before;
        processor.setPlayHead (nullptr);
    }

    return held;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The process-wide parts (shared object, look, static tables) exist
    // before the first instance is measured, as they do for every instance
    // after the first.
    const auto shared = MySharedData::getInstance();
    heapOfOneInstance<ZozeruProcessor>();

    std::printf ("heap held by one instance after prepareToPlay (48 kHz, 512): effect %zu bytes, bare processor %zu bytes\n",
                 heapOfOneInstance<ZozeruProcessor>(),
                 heapOfOneInstance<BareProcessor>());

    runBenchmarks (argc, argv);
    return 0;
}
