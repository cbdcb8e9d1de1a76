// The whole effect's audio path (stutter playing, filter on, its LFO moving)
// against the bare processor base, at 48 kHz stereo and several block sizes.
// Prints nanoseconds per sample, the real-time factor and the allocations
// made inside processBlock, and before the runs the heap one instance holds
// after prepareToPlay.

#include "HeapCounter.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;

/** 120 bpm in 4/4, playing, its position following the rendered samples. */
struct BenchPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 samples = 0;
};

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

template <typename Processor>
void runBlocks (benchmark::State& state, Processor& processor)
{
    const auto n = (int) state.range (0);
    BenchPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, n);
    waitUntilIdle (processor);

    const auto& input = source();
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    int offset = 0;

    auto renderBlock = [&]
    {
        if (offset + n > input.getNumSamples())
            offset = 0;

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, offset, n);

        processor.processBlock (buffer, midi);
        head.samples += n;
        offset += n;
    };

    // One bar first, so that the ring has its length and stutters play.
    for (int done = 0; done < 96000; done += n)
        renderBlock();

    // Timed here, around the blocks alone; the allocations are those made
    // inside processBlock (the loop's own bookkeeping is not counted).
    std::size_t allocations = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto before = heap::allocationsOfThisThread();
        const auto start = std::chrono::steady_clock::now();
        renderBlock();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        allocations += heap::allocationsOfThisThread() - before;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * n;
    state.counters["ns_per_sample"] = seconds * 1.0e9 / samples;
    state.counters["realtime_factor"] = samples / sampleRate / seconds;
    state.counters["allocations"] = (double) allocations;

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

void effectProcessBlock (benchmark::State& state)
{
    ZozeruProcessor effect;
    playStutter (effect);
    runBlocks (state, effect);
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
        BenchPlayHead head;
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

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
