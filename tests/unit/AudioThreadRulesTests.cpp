// The rules every processor keeps on the host's audio thread, once prepared:
// no heap allocation, no blocking lock, and finite output whatever arrives,
// at every sample rate and block size a host may use.

#include "AllocationCounter.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "controls/ZemblaUI.h"
#include "editor/AP_Editor.h"
#include "effect/AutoFilterProcessor.h"
#include "effect/FFTProcessor.h"
#include "effect/WaveGenProcessor.h"
#include "effect/ZozeruProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
struct ProcessorKind
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioProcessor>()> create;

    /** What a member processor passes on goes to its owner, whose guards
        catch non-finite samples; only the processor the host talks to, and
        generators, must never pass one on. Every processor must recover once
        its input is finite again. */
    bool outputAlwaysFinite;
};

const ProcessorKind processorKinds[] = {
    { "Plugin", []
      { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); },
      true },
    { "WaveGen", []
      { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<WaveGenProcessor>()); },
      true },
    { "FFT", []
      { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<FFTProcessor>()); },
      false },
    { "AutoFilter", []
      { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<AutoFilterProcessor>()); },
      false },
};

enum class Input
{
    sine,
    silence,
    nan,
    positiveInfinity,
    negativeInfinity,
    huge,
    denormal
};

const std::pair<Input, const char*> inputs[] = {
    { Input::sine, "sine" },
    { Input::silence, "silence" },
    { Input::nan, "NaN" },
    { Input::positiveInfinity, "+inf" },
    { Input::negativeInfinity, "-inf" },
    { Input::huge, "1e30" },
    { Input::denormal, "denormal" },
};

float inputSample (Input input, juce::int64 index, double sampleRate)
{
    switch (input)
    {
        case Input::sine:
            return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) index / sampleRate);
        case Input::silence:
            return 0.0f;
        case Input::nan:
            return std::numeric_limits<float>::quiet_NaN();
        case Input::positiveInfinity:
            return std::numeric_limits<float>::infinity();
        case Input::negativeInfinity:
            return -std::numeric_limits<float>::infinity();
        case Input::huge:
            return (index % 2 == 0 ? 1.0e30f : -1.0e30f);
        case Input::denormal:
            return (index % 2 == 0 ? 1.0e-40f : -1.0e-40f);
    }

    return 0.0f;
}

struct RunResult
{
    std::size_t allocations = 0;
    std::size_t locks = 0;
    juce::int64 nonFiniteSamples = 0;
    juce::int64 nonFiniteAfterRecovery = 0;
    int metersOutOfRange = 0;
};

/** The gain stages whose levels the editor shows: the processor's own, and
    the effect's wet stage. */
juce::Array<const AudioNode*> metersOf (juce::AudioProcessor& processor)
{
    juce::Array<const AudioNode*> nodes;

    if (auto* plugin = dynamic_cast<InternalPlugin*> (&processor))
        nodes.add (&plugin->node);

    if (auto* effect = dynamic_cast<ZozeruProcessor*> (&processor))
    {
        nodes.add (&effect->wetNode);
        nodes.add (&effect->autoFilter.node);
    }

    return nodes;
}

/** Levels are 0..1; one that is not finite never recovers. */
int countMetersOutOfRange (juce::AudioProcessor& processor)
{
    int count = 0;

    for (const auto* node : metersOf (processor))
        for (const auto* levels : { &node->inputRms, &node->inputPeak, &node->outputRms, &node->outputPeak })
            for (const auto& level : *levels)
                if (const auto v = level.load(); ! (v >= 0.0f && v <= 1.0f))
                    ++count;

    return count;
}

/** Half a second: a sine (so that the processor has something in flight when
    the tested input arrives), the tested input, then the sine again, on a
    thread of its own as on a host's audio thread. The first blocks are
    warm-up and not counted. */
RunResult run (juce::AudioProcessor& processor, Input input, double sampleRate, int blockSize)
{
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0), sampleRate };
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    const auto totalSamples = (juce::int64) (sampleRate * 0.5);
    const auto warmUpBlocks = 4;
    RunResult result;

    std::thread audioThread ([&]
                             {
        for (int block = 0; (juce::int64) block * blockSize < totalSamples + warmUpBlocks * blockSize; ++block)
        {
            const auto start = (juce::int64) block * blockSize;
            const auto recovering = start >= totalSamples * 3 / 4;
            const auto blockInput = start < totalSamples / 4 || recovering ? Input::sine : input;

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, inputSample (blockInput, playHead.samples + i, sampleRate));

            midi.clear();

            if (block % 16 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 0);

            {
                const ScopedAllocationCounter counter;
                processor.processBlock (buffer, midi);

                if (block >= warmUpBlocks)
                {
                    result.allocations += counter.getCount();
                    result.locks += counter.getLockCount();
                }
            }

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                    {
                        ++result.nonFiniteSamples;

                        // A tenth of a second to settle after the input is finite again.
                        if (recovering && start >= totalSamples * 3 / 4 + (juce::int64) (sampleRate * 0.1))
                            ++result.nonFiniteAfterRecovery;
                    }

            playHead.samples += blockSize;
        } });

    audioThread.join();

    // After the recovery every meter reads a level again.
    result.metersOutOfRange = countMetersOutOfRange (processor);
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return result;
}

class AudioThreadRules : public ::testing::TestWithParam<std::tuple<int, double>>
{
};
} // namespace

TEST_P (AudioThreadRules, NoAllocationNoLockFiniteOutput)
{
    const auto& kind = processorKinds[std::get<0> (GetParam())];
    const auto sampleRate = std::get<1> (GetParam());
    auto processor = kind.create();

    for (const auto blockSize : { 1, 7, 64, 4096 })
    {
        for (const auto& [input, inputName] : inputs)
        {
            const auto result = run (*processor, input, sampleRate, blockSize);
            const auto where = juce::String (kind.name) + " at " + juce::String (sampleRate) + " Hz, blocks of "
                               + juce::String (blockSize) + ", " + inputName;

            EXPECT_EQ (result.allocations, 0u) << where;
            EXPECT_EQ (result.locks, 0u) << where;
            EXPECT_EQ (result.nonFiniteAfterRecovery, 0) << where;
            EXPECT_EQ (result.metersOutOfRange, 0) << where;

            if (kind.outputAlwaysFinite)
            {
                EXPECT_EQ (result.nonFiniteSamples, 0) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProcessor,
                          AudioThreadRules,
                          ::testing::Combine (::testing::Range (0, (int) std::size (processorKinds)),
                                              ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0)),
                          [] (const auto& test)
                          {
                              return std::string (processorKinds[std::get<0> (test.param)].name) + "_"
                                     + std::to_string ((int) std::get<1> (test.param));
                          });

TEST (AudioThreadRules, TempoDropTo30BpmIn12_8MakesTheLargerRingOffTheAudioThread)
{
    // 30 bpm in 12/8 is a bar of 24 s (the numerator counts quarter notes),
    // far beyond the ring prepared for 120 bpm. The audio thread keeps its
    // rules while the larger ring is made elsewhere, the repeats stay silent
    // until it arrives, and then the effect records and repeats again.
    for (const auto blockSize : { 64, 4096 })
    {
        ZozeruProcessor effect;
        testsupport::TestPlayHead playHead { testsupport::transportAt (120.0), 48000.0 };

        // The filter off, so that the wet buffer shows the repeats
        // themselves rather than the filter's decaying tail.
        effect.autoFilter.enabledParam->setValueFromReal (0.0);

        effect.setPlayHead (&playHead);
        effect.setRateAndBufferSizeDetails (48000.0, blockSize);
        effect.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! effect.isBusy(); }));

        for (int s = 0; s < 16; ++s)
            effect.chanceSequence.setStep (s, 1.0f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        RunResult result;
        auto silentWhileWaiting = true;
        const auto bar = 1152000;

        std::thread audioThread ([&]
                                 {
            for (int block = 0; block < 20000 && effect.engine.getRingLength() != bar; ++block)
            {
                if (block == 8)
                {
                    playHead.position->setBpm (30.0);
                    playHead.position->setTimeSignature (juce::AudioPlayHead::TimeSignature { 12, 8 });
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, inputSample (Input::sine, playHead.samples + i, 48000.0));

                midi.clear();

                {
                    const ScopedAllocationCounter counter;
                    effect.processBlock (buffer, midi);

                    if (block >= 4)
                    {
                        result.allocations += counter.getCount();
                        result.locks += counter.getLockCount();
                    }
                }

                if (effect.engine.isWaitingForRing() && effect.engine.getWetBuffer().getMagnitude (0, 0, blockSize) != 0.0f)
                    silentWhileWaiting = false;

                playHead.samples += blockSize;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            } });

        audioThread.join();

        EXPECT_EQ (result.allocations, 0u) << "blocks of " << blockSize;
        EXPECT_EQ (result.locks, 0u) << "blocks of " << blockSize;
        EXPECT_TRUE (silentWhileWaiting) << "blocks of " << blockSize;
        EXPECT_EQ (effect.engine.getRingLength(), bar) << "blocks of " << blockSize;
        EXPECT_FALSE (effect.engine.isWaitingForRing());

        effect.releaseResources();
        effect.setPlayHead (nullptr);
    }
}

TEST (AudioThreadRules, TheOpenEditorsTimersNeverMakeTheAudioThreadWait)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The editor on the desktop loads the GL driver, whose process-wide caches
    // LeakSanitizer reports at exit from a module it cannot name; the rule is
    // checked in the ordinary build.
    static volatile bool leakChecked = true; // read at run time, so the rest stays compiled
    if (leakChecked)
        GTEST_SKIP() << "the GL driver's caches cannot be told from a leak under LeakSanitizer";
#endif
#endif
    // The editor as the host gets it, on the desktop so that its views'
    // timers read the processor while the stutter plays on another thread.
    auto effect = std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    auto& zembla = dynamic_cast<ZozeruProcessor&> (*effect);
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0), 48000.0 };
    const auto blockSize = 256;

    zembla.setPlayHead (&playHead);
    zembla.setRateAndBufferSizeDetails (48000.0, blockSize);
    zembla.prepareToPlay (48000.0, blockSize);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! zembla.isBusy(); }));

    for (int s = 0; s < 16; ++s)
        zembla.chanceSequence.setStep (s, 1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (zembla.createEditor());
    auto* window = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (window, nullptr);
    ASSERT_NE (dynamic_cast<ZemblaUI*> (&window->getLayout().getContent()), nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    RunResult result;

    std::thread audioThread ([&]
                             {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, inputSample (Input::sine, playHead.samples + i, 48000.0));

            {
                const ScopedAllocationCounter counter;
                zembla.processBlock (buffer, midi);

                if (blocks.load() >= 4)
                {
                    result.allocations += counter.getCount();
                    result.locks += counter.getLockCount();
                }
            }

            playHead.samples += blockSize;
            blocks.fetch_add (1);

            // About real time, so that the views see the stutter move.
            std::this_thread::sleep_for (std::chrono::microseconds (2000));
        } });

    // Long enough for every view's timer to fire several times while
    // repeats play.
    testsupport::pumpMessages (1500);
    running.store (false);
    audioThread.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GE (zembla.chanceSequence.getCurrentStep(), 0);
    EXPECT_EQ (result.allocations, 0u);
    EXPECT_EQ (result.locks, 0u);

    editor.reset();
    zembla.releaseResources();
    zembla.setPlayHead (nullptr);
}
