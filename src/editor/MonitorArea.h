#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The user area (the work area without task bars) of the display that holds
    the component's screen bounds, or of the primary display for no component.
    When the system reports no display, or one without area, a standard
    1280 x 720 area at the origin stands in, so callers may divide by its size
    and centre things on it. */
juce::Rectangle<int> getMonitorArea (const juce::Component* component = nullptr);
