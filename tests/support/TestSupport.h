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

/** The paths of the files below the folder, relative to it, sorted. */
juce::StringArray filesBelow (const juce::File& folder);

/** The smallest rectangle that holds every pixel of the image for which
    isInk is true; empty when there is none. */
juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& isInk);

/** The pixel of an area that differs most from the background (summed over
    red, green and blue): the densest ink of a text or line. */
juce::Colour mostDistinctPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background);

/** The summed red, green and blue differences of two colours. */
int colourDistance (juce::Colour a, juce::Colour b);

/** A layout of one input and one output bus. */
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out);

/** A synthetic mouse event at a point of the component (its own
    coordinates), from the main mouse source, as its window would make it. */
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers);

/** A synthetic mouse event on the component: the pointer at position, the
    button pressed at downPosition, with the given modifiers (buttons
    included) and click count. */
juce::MouseEvent mouseEventOn (juce::Component& component,
                               juce::Point<float> position,
                               juce::Point<float> downPosition,
                               juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                               int numberOfClicks = 1);

/** A mouse event at a point of the component (its own coordinates),
    delivered through its window as the system would deliver it, so that the
    mouse source's state (buttons held, component under the pointer), focus
    and mouse listeners behave as for a real one. The component must be on
    the desktop. */
void sendMouseThroughPeer (juce::Component& component, juce::Point<int> where, juce::ModifierKeys buttons);

/** A left click at a point of the component (its own coordinates): synthetic
    mouse-down and mouse-up events handed to the component's handlers on the
    message thread, as its window would deliver them. */
void click (juce::Component& component, juce::Point<float> position);
/** A click at the component's centre. */
void click (juce::Component& component);

/** Each character of the text as a key press handed to the component. */
void typeText (juce::Component& component, const juce::String& text);
/** One key press (a key code such as juce::KeyPress::returnKey). */
void pressKey (juce::Component& component, int keyCode);

/** The largest difference of any channel (alpha included) between two images
    over an area that lies inside both. */
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

/** The screen's pixels over the area, read from the root window of the
    test's display as a screenshot tool would, so that what OpenGL drew
    counts as well. Invalid when there is no display. */
juce::Image grabScreen (juce::Rectangle<int> area);

/** What a test run again in a process of its own reported. */
struct SeparateRun
{
    juce::uint32 exitCode = 1;
    juce::String output;

    /** Exited with 0 after passing its one test, without a JUCE assertion
        or leak report. */
    bool passed() const;
};

/** Runs the named test ("Suite.Name") again, alone, in a new process of this
    program with a sandbox and a private display of its own, and with the
    extra environment variables ("NAME=value"), by which the test knows it
    is that run. */
SeparateRun runAloneInFreshProcess (const juce::String& testName, const juce::StringArray& environment);
} // namespace testsupport
