#pragma once

#include <juce_core/juce_core.h>

/** Shows a short message in a transient window that shrinks and fades away by
    itself: the program's one channel for status and error texts.

    Callable from any thread, the host's audio thread included, and it never
    waits: on the message thread the window appears at once; from any other
    thread the text is handed to the message thread with an asynchronous
    call. A juce::Thread that has been asked to exit posts nothing. The window
    belongs to the editor, which defines this; the engine only names it. */
void postNotification (const juce::String& text);
