#pragma once

// Stands in for the desktop's opener while a test runs.

#include "shared/SystemOpener.h"

/** Records what the program would hand to the desktop's opener (each call's
    arguments joined by "|") and answers that it started, or not. */
struct RecordingLauncher
{
    explicit RecordingLauncher (bool starts = true)
    {
        SystemOpener::setLauncher ([this, starts] (const juce::StringArray& arguments)
                                   {
            calls.add (arguments.joinIntoString ("|"));
            return starts; });
    }

    ~RecordingLauncher() { SystemOpener::setLauncher ({}); }

    juce::StringArray calls;
};
