// The effect's editor as a host gets it (AP_Editor around ZemblaUI at
// 900 x 380), while another thread runs the effect's audio path in real time
// with the stutter playing, so that the capture view, the grid, the meters,
// the chart and the LFO graph all have moving data to draw.
//
// - editorFullRepaint paints the whole editor into an image with JUCE's
//   software renderer, again and again, and prints milliseconds per full
//   repaint. Nothing is put on the desktop.
// - editorOnScreen shows the editor in a real window for ten seconds, with
//   software drawing and with OpenGL, and prints the CPU time the plug-in's
//   threads took as a percentage of one core: the message thread (where the
//   views paint in software), JUCE's "OpenGL Renderer" thread and Mesa's
//   llvmpipe threads when OpenGL draws, the other threads apart from the
//   audio thread, the audio thread itself, and the X server when the
//   benchmark started its own.
//
// The window needs an X display: the benchmark uses DISPLAY when it is set
// and otherwise starts an Xvfb of its own (which offers GLX through Mesa's
// software renderer).

#include "BenchRunner.h"
#include "PrivateDisplay.h"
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
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace juce
{
// JUCE's own step of its message loop (defined in juce_events for Linux):
// runs what is due on the message thread, waiting for it when nothing is.
// The benchmark's build has no modal loops, and a dispatch loop stopped
// once cannot be run again.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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
        audioThreadId.store (0);
        running.store (false);
        audio.join();
        effect.releaseResources();
        effect.setPlayHead (nullptr);
    }

    std::unique_ptr<juce::AudioProcessor> owner;
    ZozeruProcessor& effect;

    /** The audio thread's kernel id, so that its time is told apart. */
    std::atomic<long> audioThreadId { 0 };

private:
    void run()
    {
        audioThreadId.store ((long) ::syscall (SYS_gettid));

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

//==============================================================================
pid_t ownDisplayServer = -1;

/** CPU seconds (user and system) of a process's or a thread's stat file,
    and the name it gives; an empty name when it cannot be read. */
std::pair<std::string, double> readCpuTime (const std::filesystem::path& statFile)
{
    std::ifstream stream (statFile);
    std::string line;
    std::getline (stream, line);

    const auto open = line.find ('(');
    const auto close = line.rfind (')');

    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
        return {};

    // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt,
    // cminflt, majflt, cmajflt, then utime and stime in clock ticks.
    std::istringstream rest (line.substr (close + 2));
    std::string skipped;

    for (int field = 3; field <= 13; ++field)
        rest >> skipped;

    unsigned long long user = 0, system = 0;
    rest >> user >> system;

    if (! rest)
        return {};

    return { line.substr (open + 1, close - open - 1), (double) (user + system) / (double) ::sysconf (_SC_CLK_TCK) };
}

/** CPU seconds of every thread of this process, by kernel thread id. */
std::map<long, std::pair<std::string, double>> readThreadTimes()
{
    std::map<long, std::pair<std::string, double>> times;
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        auto reading = readCpuTime (entry.path() / "stat");

        if (! reading.first.empty())
            times[std::stol (entry.path().filename().string())] = std::move (reading);
    }

    return times;
}

/** Runs the message loop, as a host's would, for that long. */
void runMessageLoopFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

void editorOnScreen (benchmark::State& state, bool openGL)
{
    if (juce::String (std::getenv ("DISPLAY")).isEmpty())
    {
        state.SkipWithError ("no X display (Xvfb could not be started)");
        return;
    }

    PlayingEffect playing;

    // The main instance's editor takes the OpenGL choice from the settings.
    MySharedData::getInstance()->getProductSettings().setProperty ("useGL", openGL, nullptr);

    auto editor = std::make_unique<AP_Editor> (playing.effect.createUI(), &playing.effect);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The window comes up, the ring fills and the stutter starts.
    runMessageLoopFor (1500.0);

    constexpr double measuredMs = 10000.0;
    const auto ownPid = (long) ::getpid();
    const auto serverStat = std::filesystem::path ("/proc") / std::to_string (ownDisplayServer) / "stat";
    const auto serverBefore = ownDisplayServer > 0 ? readCpuTime (serverStat).second : 0.0;
    const auto before = readThreadTimes();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (auto _ : state)
        runMessageLoopFor (measuredMs);

    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto after = readThreadTimes();
    const auto serverAfter = ownDisplayServer > 0 ? readCpuTime (serverStat).second : 0.0;
    const auto glLive = editor->getOpenGLContext().isAttached();

    std::map<std::string, double> seconds { { "message_thread", 0.0 }, { "gl_renderer", 0.0 }, { "llvmpipe", 0.0 }, { "other_threads", 0.0 }, { "audio_thread", 0.0 } };

    for (const auto& [id, reading] : after)
    {
        const auto earlier = before.find (id);
        const auto used = reading.second - (earlier != before.end() ? earlier->second.second : 0.0);
        const auto& name = reading.first;

        if (id == ownPid)
            seconds["message_thread"] += used;
        else if (id == playing.audioThreadId.load())
            seconds["audio_thread"] += used;
        else if (name == "OpenGL Renderer")
            seconds["gl_renderer"] += used;
        else if (name.rfind ("llvmpipe", 0) == 0)
            seconds["llvmpipe"] += used;
        else
            seconds["other_threads"] += used;
    }

    auto editorTotal = 0.0;

    for (const auto& [name, used] : seconds)
    {
        state.counters[name + "_pct"] = 100.0 * used / wallSeconds;

        if (name != "audio_thread")
            editorTotal += used;
    }

    state.counters["editor_total_pct"] = 100.0 * editorTotal / wallSeconds;

    if (ownDisplayServer > 0)
        state.counters["x_server_pct"] = 100.0 * (serverAfter - serverBefore) / wallSeconds;

    state.counters["opengl_live"] = glLive ? 1.0 : 0.0;

    if (openGL && ! glLive)
        state.SkipWithError ("OpenGL did not come to life on this display");

    editor->removeFromDesktop();
    editor.reset();
    runMessageLoopFor (200.0);
}

void editorOnScreenSoftware (benchmark::State& state)
{
    editorOnScreen (state, false);
}

void editorOnScreenOpenGL (benchmark::State& state)
{
    editorOnScreen (state, true);
}
} // namespace

BENCHMARK (editorFullRepaint)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);
BENCHMARK (editorOnScreenSoftware)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (editorOnScreenOpenGL)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);

int main (int argc, char** argv)
{
    // The program's data folders are fixed when it loads, and the editor
    // stores its settings (the OpenGL choice among them) there: the
    // benchmark runs itself again with a home folder of its own, and with an
    // Xvfb of its own when there is no display.
    if (const auto* server = std::getenv ("ZEMBLA_BENCH_X_SERVER"))
    {
        ownDisplayServer = (pid_t) std::atol (server);
        privatedisplay::keepWindowManagerAtoms();

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        ensureStyleSheetIsDefault();
        const auto shared = MySharedData::getInstance();

        runBenchmarks (argc, argv);
        return 0;
    }

    char pattern[] = "/tmp/zembla-paint-bench-XXXXXX";
    const char* folder = ::mkdtemp (pattern);

    if (folder == nullptr)
        return 2;

    const std::string root (folder);
    ::setenv ("HOME", root.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);

    if (juce::String (std::getenv ("DISPLAY")).isEmpty())
        ownDisplayServer = privatedisplay::start ("1280x1024x24", false);

    ::setenv ("ZEMBLA_BENCH_X_SERVER", std::to_string (ownDisplayServer).c_str(), 1);

    const auto child = ::fork();

    if (child == 0)
    {
        ::execv ("/proc/self/exe", argv);
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (child, &status, 0);

    privatedisplay::stop (ownDisplayServer);
    std::error_code error;
    std::filesystem::remove_all (root, error);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}
