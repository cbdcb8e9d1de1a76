/*
 * Creates one processor, completes its setup in order, and returns ownership.
 */
#include "effect/ZozeruProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new ZozeruProcessor();
    processor->markMainAndLoad();
    processor->finishConstruction();
    return processor;
}
