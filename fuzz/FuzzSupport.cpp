#include "FuzzSupport.h"

#include "TestBuffers.h"
#include "TestPlayHead.h"
#include "core/InternalPlugin.h"
#include "shared/LibraryManager.h"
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

    /** JUCE's debug assertions write their line ("JUCE Assertion failure in
        <file>:<line>") to std::cerr and carry on. Everything written there
        passes through this buffer on its way out; at such a line that is not
        tolerated the process aborts, on the asserting thread, so libFuzzer
        reports the input with the assertion's stack. JUCE's leak detector
        asserts too, at exit, where it belongs to no input (its counters can
        go before the run's objects do); LeakSanitizer reports real leaks. */
    class AssertionCatcher final : public std::streambuf
    {
    public:
        explicit AssertionCatcher (std::streambuf* originalBuffer)
            : original (originalBuffer)
        {
        }

        /** Sites ("juce_X.cpp:123") or their beginnings. */
        std::vector<std::string> tolerated { "juce_LeakedObjectDetector.h:" };

    private:
        int overflow (int c) override
        {
            if (c == traits_type::eof())
                return 0;

            const std::lock_guard<std::mutex> guard (lock);
            put ((char) c);
            return c;
        }

        std::streamsize xsputn (const char* text, std::streamsize size) override
        {
            const std::lock_guard<std::mutex> guard (lock);

            for (std::streamsize i = 0; i < size; ++i)
                put (text[i]);

            return size;
        }

        int sync() override
        {
            return original->pubsync();
        }

        void put (char c)
        {
            original->sputc (c);

            if (c != '\n')
            {
                line += c;
                return;
            }

            const auto at = line.find ("JUCE Assertion failure in ");
            auto isTolerated = at == std::string::npos;

            for (const auto& site : tolerated)
                isTolerated = isTolerated || line.compare (at + 26, site.size(), site) == 0;

            line.clear();

            if (! isTolerated)
            {
                original->pubsync();
                std::fprintf (stderr, "fuzz check failed: JUCE asserted on what the program handed it\n");
                std::abort();
            }
        }

        std::streambuf* original;
        std::string line;
        std::mutex lock;
    };

    AssertionCatcher* assertionCatcher = nullptr;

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

    // Never deleted: std::cerr writes through it until the process ends.
    assertionCatcher = new AssertionCatcher (std::cerr.rdbuf());
    std::cerr.rdbuf (assertionCatcher);

    initialiser = new juce::ScopedJuceInitialiser_GUI();
    releases = new std::vector<std::function<void()>>();
    endRunAtExit();
}

void tolerateJuceAssertionAt (const char* fileAndLine)
{
    check (assertionCatcher != nullptr, "JUCE is initialised before assertions are tolerated");
    assertionCatcher->tolerated.push_back (fileAndLine);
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

    // A preset or state may send a request to the store (a saved preset goes
    // up to it): those end within the input too, so that the leak check after
    // each input never meets one that a worker holds.
    auto& library = MySharedData::getInstance()->getLibraryManager()->api;
    check (pumpMessagesUntil ([&]
                              { return processor.apiAdaptor.isIdle() && library.isIdle(); },
                              20000),
           "the web workers finish their requests");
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
