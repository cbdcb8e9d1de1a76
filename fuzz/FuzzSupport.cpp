#include "FuzzSupport.h"

#include "TestBuffers.h"
#include "TestPlayHead.h"
#include "core/InternalPlugin.h"
#include "shared/MySharedData.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

    /** Ends the run at the first JUCE assertion. A debug build of JUCE reports
        each one as a line on std::cerr ("JUCE Assertion failure in
        <file>:<line>") and carries on, so input that the program hands JUCE
        unchecked would otherwise pass; aborting on the asserting thread makes
        libFuzzer print where the assertion was called from and keep the
        input. Everything else written to std::cerr goes through unchanged. */
    class AssertionTrap final : public std::streambuf
    {
    public:
        explicit AssertionTrap (std::streambuf* target)
            : original (target)
        {
        }

        std::streambuf* const original;

    private:
        int overflow (int c) override
        {
            if (c == traits_type::eof())
                return traits_type::not_eof (c);

            const char character = (char) c;
            return xsputn (&character, 1) == 1 ? c : traits_type::eof();
        }

        std::streamsize xsputn (const char* text, std::streamsize count) override
        {
            const std::lock_guard<std::mutex> hold (lock);
            const auto written = original->sputn (text, count);

            for (std::streamsize i = 0; i < count; ++i)
            {
                if (text[i] != '\n')
                {
                    line.push_back (text[i]);
                    continue;
                }

                if (line.find ("JUCE Assertion failure") != std::string::npos)
                {
                    original->pubsync();
                    std::fprintf (stderr, "fuzz check failed: a JUCE assertion fired\n");
                    std::abort();
                }

                line.clear();
            }

            return written;
        }

        int sync() override
        {
            return original->pubsync();
        }

        std::mutex lock;
        std::string line;
    };

    AssertionTrap* assertionTrap = nullptr;

    // What the run keeps until it ends, on the heap: libFuzzer ends the
    // process with exit(), and these must go before JUCE does, not in
    // whatever order static destruction picks.
    juce::ScopedJuceInitialiser_GUI* initialiser = nullptr;
    std::vector<std::function<void()>>* releases = nullptr;
    std::shared_ptr<MySharedData>* sharedForTheRun = nullptr;
    testsupport::TestPlayHead* playHead = nullptr;

    /** Releases what the run kept, on the message thread (the thread that
        ran the inputs calls exit), then shuts JUCE down: a JUCE object still
        alive after this is a leak, and the leak detector names it. */
    void endRun()
    {
        if (initialiser == nullptr)
            return;

        for (auto it = releases->rbegin(); it != releases->rend(); ++it)
            (*it)();

        delete releases;
        releases = nullptr;
        delete sharedForTheRun;
        sharedForTheRun = nullptr;

        // What the releases handed to the message thread is done before the
        // message manager goes.
        pumpMessagesUntil ([]
                           { return false; },
                           50);

        delete playHead;
        playHead = nullptr;
        delete std::exchange (initialiser, nullptr);

        // JUCE's leak detector reports (and asserts) later, as the statics
        // go; LeakSanitizer judges leaks.
        std::cerr.rdbuf (assertionTrap->original);
        delete std::exchange (assertionTrap, nullptr);
    }

    /** Runs endRun at exit, ahead of the static objects that exist by now.
        JUCE's leak detector counts each class in a static made when the class
        is first used, and statics go in the reverse order of their making,
        after the exit handlers registered later than them: so the handler is
        registered again whenever the run keeps something, and the last one
        registered, which runs first, does the work. */
    void endRunAtExit()
    {
        std::atexit (endRun);
    }

    /** Inputs go on making such statics (an object that a kept processor
        makes for the first time brings its class's counter), so the handler
        is registered again as inputs are processed, at most once a second. */
    void keepEndOfRunFirst()
    {
        static double lastRegistered = 0.0;
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now - lastRegistered < 1000.0)
            return;

        lastRegistered = now;
        endRunAtExit();
    }

    /** Keeps one shared data object for the whole run (so its crash handler is
        installed once) and puts the saved handlers back. */
    void keepFuzzerSignalHandling()
    {
        if (sharedForTheRun == nullptr)
        {
            sharedForTheRun = new std::shared_ptr<MySharedData> (MySharedData::getInstance());
            endRunAtExit();
        }

        for (size_t i = 0; i < std::size (crashSignals); ++i)
            sigaction (crashSignals[i], &savedActions[i], nullptr);
    }
} // namespace

void initialiseJuce()
{
    saveSignalHandlers();

    if (initialiser != nullptr)
        return;

    assertionTrap = new AssertionTrap (std::cerr.rdbuf());
    std::cerr.rdbuf (assertionTrap);
    initialiser = new juce::ScopedJuceInitialiser_GUI();
    releases = new std::vector<std::function<void()>>();
    endRunAtExit();
}

void releaseAtEnd (std::function<void()> release)
{
    check (releases != nullptr, "JUCE is initialised before the run keeps anything");
    releases->push_back (std::move (release));
    endRunAtExit();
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
    // Shared by every processor; it goes when the run ends, after them.
    if (playHead == nullptr)
        playHead = new testsupport::TestPlayHead (testsupport::transportAt (120.0));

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
    auto buffer = testsupport::sineBlock (2, blockSize, 750.0, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (buffer.getSample (c, i)), "the output stays finite");

    keepEndOfRunFirst();
}

void check (bool condition, const char* what)
{
    if (condition)
        return;

    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace fuzzsupport
