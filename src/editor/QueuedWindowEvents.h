#pragma once

#include <juce_events/juce_events.h>

/** Hands JUCE the window events that already wait in the X client library's
    own queue.

    JUCE reads the display's events when its connection has data waiting,
    and in a plug-in that wake-up comes from the host's run loop watching the
    connection. But every call that waits for the display's answer (where the
    pointer is, which window has the focus: JUCE's tooltip and menu timers
    ask several times a second) also reads whatever events came meanwhile
    into the library's queue. The connection then has nothing more waiting,
    so nothing wakes the run loop for them: a click, a key or a menu pick
    waits until the next mouse move, repaint or key, seconds later on an idle
    or loaded machine.

    While an editor is open (they share one instance), this looks at the
    library's queue on the message thread several times per frame (a look reads no data and costs nothing
    when the queue is empty) and lets JUCE dispatch what it finds. Elsewhere
    than on X11 it does nothing.

    Message thread only. */
class QueuedWindowEvents final : private juce::Timer
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** Dispatches the events the library holds; true if there were any. */
    static bool dispatchQueued();

private:
    void timerCallback() override;
};
