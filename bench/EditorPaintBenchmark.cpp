// The effect's editor as a host gets it (AP_Editor around ZemblaUI at
// 900 x 380) painted whole into an image by JUCE's software renderer, while
// another thread runs the effect's audio path in real time with the stutter
// playing, so that the capture view, the grid, the meters, the chart and the
// LFO graph all have moving data to draw. Prints milliseconds per full
// repaint. Needs no display: nothing is put on the desktop.

#include "BenchRunner.h"
#include "TestPlayHead.h"
#include "controls/ZemblaUI.h"
#include "editor/AP_Editor.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** 120 bpm in 4/4, playing, its position following the rendered samples. */
using BenchPlayHead = testsupport::TestPlayHead;

/** The effect as the plug-in factory makes it (the instance that drives
    the shared transport), every step firing, a sine going in, processed on a
    thread of its own at about real time for as long as it lives. */
class PlayingEffect
{
public:
    PlayingEffect()
        : owner (createPluginFilter())
        , effect (dynamic_cast<ZozeruProcessor&> (*owner))
    {
        effect.setPlayHead (&head);
        effect.setRateAndBufferSizeDetails (sampleRate, blockSize);
        effect.prepareToPlay (sampleRate, blockSize);

        while (effect.isBusy())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        for (int s = 0; s < 16; ++s)
            effect.chanceSequence.setStep (s, 1.0f);

        effect.getParam (ZozeruProcessor::lengthIndex)->setValueFromReal (0.25f);
        effect.getParam (ZozeruProcessor::reverseChanceIndex)->setValueFromReal (50.0f);

        audio = std::thread ([this]
                             { run(); });
    }

    ~PlayingEffect()
    {
        running.store (false);
        audio.join();
        effect.releaseResources();
        effect.setPlayHead (nullptr);
    }

    std::unique_ptr<juce::AudioProcessor> owner;
    ZozeruProcessor& effect;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) (head.samples + i) / sampleRate));

            effect.processBlock (buffer, midi);
            head.samples += blockSize;
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    }

    BenchPlayHead head { testsupport::transportAt (120.0), sampleRate };
    std::atomic<bool> running { true };
    std::thread audio;
};

void editorFullRepaint (benchmark::State& state)
{
    PlayingEffect playing;

    // What InternalPlugin::createEditor hands the host, without the usage
    // ping to the web service.
    AP_Editor editor (playing.effect.createUI(), &playing.effect);
    auto* panel = dynamic_cast<ZemblaUI*> (&editor.getLayout().getContent());

    if (panel == nullptr || panel->getWidth() != 900 || panel->getHeight() != 380)
    {
        state.SkipWithError ("the editor does not hold the effect's panel at 900 x 380");
        return;
    }

    // Let the stutter start and the ring fill. The views read the
    // processor as they paint; their timers are not needed for that.
    std::this_thread::sleep_for (std::chrono::seconds (1));

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    auto paintMs = 0.0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        paintMs += juce::Time::getMillisecondCounterHiRes() - start;
        benchmark::ClobberMemory();
    }

    state.counters["ms_per_repaint"] = paintMs / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
    state.counters["current_step"] = playing.effect.chanceSequence.getCurrentStep();
}
} // namespace

BENCHMARK (editorFullRepaint)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

int main (int argc, char** argv)
{
    // No display, even when the machine has one: without a DISPLAY JUCE
    // tries ":0.0", and the run would depend on a server it does not need.
    // No server listens on this number.
    ::setenv ("DISPLAY", ":65000", 1);

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ensureStyleSheetIsDefault();
    const auto shared = MySharedData::getInstance();

    runBenchmarks (argc, argv);
    return 0;
}
