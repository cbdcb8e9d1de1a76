#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Shows a short message in a transient window that shrinks and fades away by
    itself: the program's one channel for status and error texts.

    Callable from any thread, the host's audio thread included, and it never
    allocates, locks or waits: on the message thread the window appears at
    once; from any other thread the text (up to notificationSlotBytes - 1 bytes
    of UTF-8, cut at a whole character) is copied into one of a few fixed
    slots, which the message thread empties through the message-thread hub.
    When every slot is taken the text is dropped: a notification is transient.
    The hand-over is free of allocation and locks while a holder of
    holdNotifications lives (every processor holds one, so the audio thread
    always finds it); with none, another thread's text goes with an
    asynchronous call. (The first call on a thread lets JUCE record the thread
    once, a small allocation, so that it can tell a thread asked to exit.) A juce::Thread that has been asked to exit posts
    nothing. The caller's juce::String is its own affair: on the audio thread,
    pass one made beforehand. */
void postNotification (const juce::String& text);

/** Keeps the hand-over of texts from other threads ready while the result is
    held. Any thread but the audio thread. */
std::shared_ptr<void> holdNotifications();

/** Shows the window now. Message thread. The window belongs to the editor,
    which defines this; the engine only names it. */
void showNotification (const juce::String& text);

inline constexpr int notificationSlotBytes = 256;
