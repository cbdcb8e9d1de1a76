#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace testsupport
{
/** Delivers pending messages on the message thread (the test's own thread)
    for the given time. */
void pumpMessages (int milliseconds);

/** Pumps messages until the condition holds or the time runs out; returns the
    condition's last answer. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** The private folder this test process runs in (its XDG folders live below). */
juce::File sandboxFolder();

/** A layout of one input and one output bus. */
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out);
} // namespace testsupport
