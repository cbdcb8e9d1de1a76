#pragma once

// Finding what an editor test opened: the top bar inside an editor, and the
// titled window of the overlay on the desktop.

#include "editor/AP_Layout.h"
#include "editor/Screen.h"
#include "editor/SettingsWindow.h"

namespace overlaywindows
{
/** The top bar layout somewhere inside the component, or null. */
inline AP_Layout* findLayout (juce::Component& c)
{
    if (auto* layout = dynamic_cast<AP_Layout*> (&c))
        return layout;

    for (auto* child : c.getChildren())
        if (auto* layout = findLayout (*child))
            return layout;

    return nullptr;
}

/** The titled window of the first overlay on the desktop, or null. */
inline SettingsWindow* findOverlayWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* screen = dynamic_cast<Screen*> (desktop.getComponent (i)))
            return dynamic_cast<SettingsWindow*> (screen->getContent());

    return nullptr;
}

/** True when no overlay is on the desktop. */
inline bool noOverlayShown()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<Screen*> (desktop.getComponent (i)) != nullptr)
            return false;

    return true;
}
} // namespace overlaywindows
