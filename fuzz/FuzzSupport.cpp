#include "FuzzSupport.h"

#include "core/InternalPlugin.h"
#include "shared/MySharedData.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace juce
{
// The framework's own step of its message loop (its modal loops, which the
// program is built without, run it the same way).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace fuzzsupport
{
namespace
{
    constexpr int blockSize = 256;

    // The handlers in place before the crash log's handler (which the shared
    // data installs) replaced them: the sanitizers' own. The crash log's handler
    // hands a crash on to them, but it would also write a crash log into the
    // sandbox first; with the sanitizers' handlers back, a failing input is
    // reported and saved exactly as without the plug-in.
    constexpr int crashSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
    struct sigaction savedActions[std::size (crashSignals)];
    bool actionsSaved = false;

    void saveSignalHandlers()
    {
        if (actionsSaved)
            return;

        for (size_t i = 0; i < std::size (crashSignals); ++i)
            sigaction (crashSignals[i], nullptr, &savedActions[i]);

        actionsSaved = true;
    }

    /** Keeps one shared data object for the whole run (so its crash handler is
        installed once) and puts the saved handlers back. */
    void keepFuzzerSignalHandling()
    {
        static auto* shared = new std::shared_ptr<MySharedData> (MySharedData::getInstance());
        juce::ignoreUnused (shared);

        for (size_t i = 0; i < std::size (crashSignals); ++i)
            sigaction (crashSignals[i], &savedActions[i], nullptr);
    }

    struct FixedPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            return info;
        }
    };
} // namespace

void initialiseJuce()
{
    saveSignalHandlers();

    // Never destroyed: the fuzzer ends the process with exit(), and objects
    // that the targets keep for the whole run must not outlive JUCE.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

juce::File sandbox()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("ZEMBLA_FUZZ_SANDBOX", "/tmp/zembla-fuzz"));
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

juce::File seedFolderToWrite()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("ZEMBLA_FUZZ_WRITE_SEEDS", {});
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void settle (InternalPlugin& processor)
{
    check (pumpMessagesUntil ([&]
                              { return ! processor.isStateWorkPending(); },
                              20000),
           "the processor finishes its state jobs");
}

InternalPlugin* makeHostProcessor()
{
    // Shared by every processor and never destroyed (see initialiseJuce).
    static auto* playHead = new FixedPlayHead();

    auto* processor = dynamic_cast<InternalPlugin*> (createPluginFilter());
    check (processor != nullptr, "the factory makes a processor on the base");
    keepFuzzerSignalHandling();
    processor->setPlayHead (playHead);
    processor->prepareToPlay (48000.0, blockSize);
    settle (*processor);
    return processor;
}

void checkProcessing (InternalPlugin& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.1f));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (buffer.getSample (c, i)), "the output stays finite");
}

void check (bool condition, const char* what)
{
    if (condition)
        return;

    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace fuzzsupport
