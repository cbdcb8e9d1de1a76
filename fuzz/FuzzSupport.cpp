#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
void initialiseJuce()
{
    // Never destroyed: the fuzzer ends the process with exit(), and objects
    // that the targets keep for the whole run must not outlive JUCE.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

juce::File sandbox()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("ZEMBLA_FUZZ_SANDBOX", "/tmp/zembla-fuzz"));
}

void check (bool condition, const char* what)
{
    if (condition)
        return;

    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace fuzzsupport
