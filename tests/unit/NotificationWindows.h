#pragma once

// The notification windows on the desktop, as a user would see them.

#include "TestSupport.h"
#include "editor/DisplayWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace notificationwindows
{
/** The texts of the notification windows now on the desktop. */
inline juce::StringArray shownTexts()
{
    juce::StringArray texts;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            texts.add (window->getText());

    return texts;
}

/** The texts shown once a notification has had a moment to appear, joined by
    "|"; empty text when nothing shows. */
inline juce::String shownSoon()
{
    testsupport::pumpUntil ([]
                            { return ! shownTexts().isEmpty(); },
                            300);
    return shownTexts().joinIntoString ("|");
}

/** Whether a notification with this text shows within a moment, whatever
    else shows beside it. */
inline bool showsSoon (const juce::String& text)
{
    return testsupport::pumpUntil ([&]
                                   { return shownTexts().contains (text); },
                                   1000);
}

/** Takes every notification window off the desktop at once, so that a check
    sees only what comes after it. */
inline void closeAll()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            delete window;
}
} // namespace notificationwindows
