#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI initialiser;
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
