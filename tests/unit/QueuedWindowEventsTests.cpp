#include "TestSupport.h"
#include "editor/QueuedWindowEvents.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
struct PressCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
    int presses = 0;
};
} // namespace

// Any call that waits for the display's answer (here JUCE asking where the
// pointer is, as its tooltip and menu timers do several times a second) reads
// the events that came meanwhile into the X library's queue, where nothing
// wakes the run loop for them. The editor hands them to JUCE itself.
TEST (QueuedWindowEvents, HandsJuceTheClicksAlreadyReadFromTheDisplay)
{
    PressCounter window;
    window.setBounds (100, 100, 200, 100);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return window.isShowing(); },
                                         5000));
    testsupport::pumpMessages (300);

    auto* user = ::XOpenDisplay (nullptr);
    ASSERT_NE (user, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE (::XTestQueryExtension (user, &event, &error, &major, &minor));

    // A click on the window, handled by the server before JUCE asks it
    // anything.
    const auto centre = window.getScreenBounds().getCentre();
    ::XTestFakeMotionEvent (user, -1, centre.x, centre.y, CurrentTime);
    ::XTestFakeButtonEvent (user, 1, True, CurrentTime);
    ::XTestFakeButtonEvent (user, 1, False, CurrentTime);
    ::XSync (user, False);
    ::XCloseDisplay (user);

    // JUCE's question reads the click along with the answer; no message is
    // dispatched in between.
    EXPECT_EQ (juce::Desktop::getMousePosition(), centre);
    EXPECT_EQ (window.presses, 0);

    EXPECT_TRUE (QueuedWindowEvents::dispatchQueued());
    EXPECT_EQ (window.presses, 1);
    EXPECT_FALSE (QueuedWindowEvents::dispatchQueued());
}
