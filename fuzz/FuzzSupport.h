#pragma once

#include <juce_core/juce_core.h>

namespace fuzzsupport
{
/** Keeps the JUCE message manager alive for the whole fuzzing run; processors
    and value trees post messages. Call from LLVMFuzzerInitialize. */
void initialiseJuce();

/** The private folder below which a fuzz target may write (the process's data
    folders are pointed into it by the run script). */
juce::File sandbox();

/** Aborts (so libFuzzer reports the input) when the condition does not hold. */
void check (bool condition, const char* what);
} // namespace fuzzsupport
