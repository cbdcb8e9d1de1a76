/*
 * Picks the area to lay windows out in by falling back from the component's display to the primary
 * one and then to a fixed size, never returning an empty area.
 */
#include "MonitorArea.h"

juce::Rectangle<int> getMonitorArea (const juce::Component* component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = component != nullptr ? displays.getDisplayForRect (component->getScreenBounds())
                                               : displays.getPrimaryDisplay();

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display != nullptr && display->userArea.getWidth() > 0 && display->userArea.getHeight() > 0)
        return display->userArea;

    return { 0, 0, 1280, 720 };
}
