// The editor side of the engine's calls into the look.

#include "EngineLook.h"

#include "editor/StyleSheet.h"

juce::Colour getDefaultLookColour (LookColour which, juce::Colour fallback)
{
    // The default look lives on the desktop, which the message thread owns.
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    const auto id = [which]
    {
        switch (which)
        {
            case LookColour::solo:
                return (int) StyleSheet::soloColourId;
            case LookColour::mute:
                return (int) StyleSheet::muteColourId;
            case LookColour::mapped:
                break;
        }

        return (int) StyleSheet::greenColourId;
    }();

    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    return look.isColourSpecified (id) ? look.findColour (id) : fallback;
}

juce::Path getDefaultLookIcon (int index)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    if (auto* look = StyleSheet::getDefault())
        return look->getIcon (index).getPath();

    return {};
}
