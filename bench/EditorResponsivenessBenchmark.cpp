// What open editors cost the host's message thread, which a plug-in shares
// with the host's own interface.
//
// - messageThreadGap: 1 or 4 instances of the effect play at real-time pace
//   (one audio thread runs them block by block, 48 kHz, blocks of 512, every
//   step firing) with their editors on screen, drawn in software or through
//   OpenGL, while a 10 ms juce::Timer runs on the message thread as a host's
//   own interface would. Over 10 s it reports the longest gap between two of
//   the timer's callbacks, how many gaps exceeded 50 ms, and the CPU time of
//   the whole process (audio, message thread, OpenGL, Mesa's threads) as a
//   percentage of one core.
// - editorOpenCloseHeap: opens an editor on screen, waits for its first
//   frame and closes it, 100 times after 10 to warm up, and reports how much
//   the heap (the C library's allocator, all threads) grew per cycle.
//
// Both need an X display (with GLX for the OpenGL cases) and skip without
// one.

#include "TestPlayHead.h"
#include "editor/AP_Editor.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

// After JUCE's headers: Xlib's macros clash with JUCE's names.
#include <X11/Xlib.h>

namespace juce
{
// JUCE's own step of its message loop (defined in juce_events for Linux):
// runs what is due on the message thread, waiting for it when nothing is.
// A benchmark build has no modal loops to pump with.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Several instances of the effect as the plug-in factory makes them, each
    with a transport of its own at 120 bpm and every step firing, run block
    by block on one audio thread at real-time pace, as a host runs the
    plug-ins of its tracks. */
class PlayingInstances
{
public:
    explicit PlayingInstances (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto& instance = *instances.emplace_back (std::make_unique<Instance>());
            auto& effect = instance.effect();
            effect.setPlayHead (&instance.head);
            effect.setRateAndBufferSizeDetails (rate, block);
            effect.prepareToPlay (rate, block);

            while (effect.isBusy())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            for (int s = 0; s < 16; ++s)
                effect.chanceSequence.setStep (s, 1.0f);

            effect.getParam (ZozeruProcessor::lengthIndex)->setValueFromReal (0.25f);
        }

        audio = std::thread ([this]
                             { run(); });
    }

    ~PlayingInstances()
    {
        running.store (false);
        audio.join();

        for (auto& instance : instances)
        {
            instance->effect().releaseResources();
            instance->effect().setPlayHead (nullptr);
        }
    }

    ZozeruProcessor& operator[] (size_t i) { return instances[i]->effect(); }

private:
    struct Instance
    {
        ZozeruProcessor& effect() { return dynamic_cast<ZozeruProcessor&> (*owner); }

        std::unique_ptr<juce::AudioProcessor> owner { createPluginFilter() };
        testsupport::TestPlayHead head { testsupport::transportAt (120.0), rate };
    };

    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::microseconds ((int) (1.0e6 * block / rate));
        auto next = std::chrono::steady_clock::now();
        juce::int64 done = 0;

        while (running.load())
        {
            for (auto& instance : instances)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) (done + i) / rate));

                instance->effect().processBlock (buffer, midi);
                instance->head.samples += block;
            }

            done += block;
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    }

    std::vector<std::unique_ptr<Instance>> instances;
    std::atomic<bool> running { true };
    std::thread audio;
};

/** Runs the message loop, as a host's would, for that long. */
void runMessageLoopFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** A host's interface timer: notes the time between its callbacks. */
class GapTimer final : private juce::Timer
{
public:
    GapTimer() { startTimer (10); }
    ~GapTimer() override { stopTimer(); }

    double longestMs() const { return gaps.empty() ? 0.0 : *std::max_element (gaps.begin(), gaps.end()); }
    long over (double ms) const
    {
        return (long) std::count_if (gaps.begin(), gaps.end(), [ms] (double gap)
                                     { return gap > ms; });
    }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (last > 0.0)
            gaps.push_back (now - last);

        last = now;
    }

    std::vector<double> gaps;
    double last = 0.0;
};

/** The editor as a host gets it, in a window of its own. */
std::unique_ptr<AP_Editor> showEditor (ZozeruProcessor& effect, juce::Point<int> where)
{
    auto editor = std::make_unique<AP_Editor> (effect.createUI(), &effect);
    editor->setTopLeftPosition (where);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

void closeEditor (std::unique_ptr<AP_Editor>& editor)
{
    editor->removeFromDesktop();
    editor.reset();
}

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** Whether there is a display to show editors on. Errors of the server (a
    bare Xvfb lacks atoms a desktop's window manager makes) are ignored as a
    host does, instead of ending the process. */
bool hasDisplay()
{
    ::XSetErrorHandler (ignoreXError);
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The process's CPU time, user and system, in seconds. */
double processCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1.0e6;
}

void messageThreadGap (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    const auto count = (int) state.range (0);
    const auto openGL = state.range (1) != 0;

    // Every instance the factory makes is a main instance, whose editor takes
    // the OpenGL choice from the shared settings.
    MySharedData::getInstance()->getProductSettings().setProperty ("useGL", openGL, nullptr);

    PlayingInstances playing (count);
    std::vector<std::unique_ptr<AP_Editor>> editors;

    for (int i = 0; i < count; ++i)
        editors.push_back (showEditor (playing[(size_t) i], { 20 + 60 * i, 20 + 120 * i }));

    // The windows come up, the rings fill and the stutters start.
    runMessageLoopFor (2000.0);

    auto drawnThroughOpenGL = 0;

    for (auto& editor : editors)
        drawnThroughOpenGL += editor->isDrawnThroughOpenGL() ? 1 : 0;

    const auto cpuBefore = processCpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    GapTimer timer;

    for (auto _ : state)
        runMessageLoopFor (10000.0);

    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    state.counters["longest_gap_ms"] = timer.longestMs();
    state.counters["gaps_over_50ms"] = (double) timer.over (50.0);
    state.counters["process_cpu_pct"] = 100.0 * (processCpuSeconds() - cpuBefore) / wallSeconds;
    state.counters["editors_on_opengl"] = drawnThroughOpenGL;

    for (auto& editor : editors)
        closeEditor (editor);

    runMessageLoopFor (200.0);

    if (openGL && drawnThroughOpenGL != count)
        state.SkipWithError ("OpenGL did not run in every editor on this display");
}

void editorOpenCloseHeap (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    const auto openGL = state.range (0) != 0;
    MySharedData::getInstance()->getProductSettings().setProperty ("useGL", openGL, nullptr);
    PlayingInstances playing (1);

    const auto cycle = [&]
    {
        auto editor = showEditor (playing[0], { 40, 40 });
        const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;

        // Until its first frame is on the screen (or a software window has
        // had its time to paint).
        while (juce::Time::getMillisecondCounterHiRes() < end && openGL && ! editor->isDrawnThroughOpenGL())
            runMessageLoopFor (10.0);

        runMessageLoopFor (100.0);
        closeEditor (editor);
        runMessageLoopFor (50.0);
    };

    for (int i = 0; i < 10; ++i)
        cycle();

    ::malloc_trim (0);
    const auto before = ::mallinfo2().uordblks;
    constexpr int cycles = 100;

    for (auto _ : state)
        for (int i = 0; i < cycles; ++i)
            cycle();

    ::malloc_trim (0);
    const auto after = ::mallinfo2().uordblks;
    state.counters["heap_growth_bytes_per_cycle"] = ((double) after - (double) before) / cycles;
}
} // namespace

BENCHMARK (messageThreadGap)->ArgNames ({ "editors", "opengl" })->ArgsProduct ({ { 1, 4 }, { 0, 1 } })->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (editorOpenCloseHeap)->ArgName ("opengl")->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
