#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// libFuzzer's entry points, which every target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

class InternalPlugin;

namespace fuzzsupport
{
/** Keeps the JUCE message manager alive for the whole fuzzing run; processors
    and value trees post messages. Call from LLVMFuzzerInitialize. When the
    run ends (libFuzzer calls exit), what the target kept is released and JUCE
    is shut down, so that JUCE's leak detector reports only real leaks.
    Until then a JUCE assertion, on any thread, aborts the run as a failing
    input. */
void initialiseJuce();

/** Has release called when the run ends, on the message thread, before JUCE
    shuts down; releases run in the reverse order of these calls. */
void releaseAtEnd (std::function<void()> release);

/** Keeps the object for the whole run and deletes it when the run ends. */
template <typename Object>
Object* keepForTheRun (Object* object)
{
    releaseAtEnd ([object]
                  { delete object; });
    return object;
}

/** The private folder below which a fuzz target may write (the process's data
    folders are pointed into it by the run script). */
juce::File sandbox();

/** Delivers the message thread's pending messages (the fuzz target's own
    thread is the message thread) until the condition holds or the time runs
    out; returns the condition's last answer. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

/** The folder named by ZEMBLA_FUZZ_WRITE_SEEDS, or an invalid file. A target
    that makes its own seed inputs writes them there and the process ends. */
juce::File seedFolderToWrite();

/** The processor the plug-in's factory gives a host, prepared (48 kHz,
    blocks of 256) with a play head that stays in place for its whole life,
    once it has loaded its settings. Delete it on the message thread (or
    keep it with keepForTheRun). */
InternalPlugin* makeHostProcessor();

/** Pumps messages until the processor has finished every state job; aborts
    when it never does. */
void settle (InternalPlugin& processor);

/** Processes one block of a sine and aborts unless the output is finite. */
void checkProcessing (InternalPlugin& processor);

/** Aborts (so libFuzzer reports the input) when the condition does not hold. */
void check (bool condition, const char* what);
} // namespace fuzzsupport
