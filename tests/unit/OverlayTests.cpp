/*
 * Checks the modal layers of the editor: a Screen that covers the display, a SettingsWindow
 * centred in it and a panel inside that window. Closing any layer by a click, the X button or
 * hiding the panel has to take the others with it, while a press in the title bar frees the window
 * from its Screen and puts it on the desktop. Such detached windows are kept in a shared list, so
 * each test must leave that list empty for the next one.
 */
#include "editor/Screen.h"
#include "editor/SettingsWindow.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
{
    return testsupport::mouseEventAt (component, position, juce::ModifierKeys::leftButtonModifier);
}

// The fixed size is what the expected window sizes and positions below are worked out from.
struct Panel : juce::Component
{
    Panel() { setSize (200, 100); }
};

/** A panel inside a settings window inside a screen, as the editor opens them. */
struct Overlay
{
    // The owner is passed on to the window as a bare address, and null stands for a window without
    // an owner.
    explicit Overlay (const void* owner = nullptr)
    {
        ensureStyleSheetIsDefault();
        panel = new Panel();
        window = new SettingsWindow ("Parameter", panel, owner);
        screen = new Screen (window);
    }

    // The screen goes first and takes a window still inside it along, which sets that pointer to
    // null, and deleting null does nothing. A torn-off window has outlived its screen, so it needs
    // the second delete.
    ~Overlay()
    {
        delete screen.getComponent();
        delete window.getComponent();
    }

    // These become null when their component is deleted, whoever deletes it, which is how the
    // tests see that a layer has closed.
    juce::Component::SafePointer<juce::Component> panel;
    juce::Component::SafePointer<SettingsWindow> window;
    juce::Component::SafePointer<Screen> screen;
};
} // namespace

TEST (Screen, CoversTheMainDisplayAndCentresItsContent)
{
    auto* content = new juce::Component();
    juce::Component::SafePointer<Screen> screen (new Screen (content));

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (screen->getScreenBounds(), area);
    EXPECT_TRUE (screen->isOnDesktop());
    EXPECT_TRUE (screen->isAlwaysOnTop());
    EXPECT_EQ (content->getBounds().getWidth(), 300); // a content without width gets 300 x 450
    EXPECT_EQ (content->getBounds().getHeight(), 450);
    EXPECT_EQ (content->getBounds().getCentre(), screen->getLocalBounds().getCentre());
    EXPECT_TRUE (content->isVisible());

    // The backdrop is black at alpha 178.
    const auto image = screen->createComponentSnapshot ({ 0, 0, 4, 4 }, true, 1.0f);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 178);

    delete screen.getComponent();
}

TEST (Screen, AClickOnTheBackdropClosesItWithItsContent)
{
    Overlay o;
    // The point (5, 5) is well outside the centred window. All three layers are gone when the call
    // returns, without running the message loop, so nothing may touch them afterwards.
    o.screen->mouseDown (pressAt (*o.screen, { 5.0f, 5.0f }));

    EXPECT_EQ (o.screen, nullptr);
    EXPECT_EQ (o.window, nullptr);
    EXPECT_EQ (o.panel, nullptr);
}

TEST (Screen, HidingTheContentOrDeletingItClosesTheScreen)
{
    {
        auto* content = new Panel();
        juce::Component::SafePointer<Screen> screen (new Screen (content));
        content->setVisible (false);
        EXPECT_EQ (screen, nullptr);
    }
    {
        auto* content = new Panel();
        juce::Component::SafePointer<Screen> screen (new Screen (content));
        // The content is already being destroyed here, so the screen must go without deleting it a
        // second time.
        delete content;
        EXPECT_EQ (screen, nullptr);
    }
}

//==============================================================================
TEST (SettingsWindow, FramesItsContentWithATitleBarAndACloseButton)
{
    Overlay o;

    // The frame adds 10 pixels left, right and below and 30 above: 200 + 20 = 220 and 100 + 40 =
    // 140. The close button sits 5 pixels from the right edge: 220 - 20 - 5 = 195.
    EXPECT_EQ (o.window->getWidth(), 220);
    EXPECT_EQ (o.window->getHeight(), 140);
    EXPECT_EQ (o.panel->getBounds(), juce::Rectangle<int> (10, 30, 200, 100));
    EXPECT_EQ (o.window->getCloseButton().getBounds(), juce::Rectangle<int> (195, 5, 20, 20));
    EXPECT_EQ (o.window->getCloseButton().getButtonText(), "X");
    EXPECT_EQ (o.window->getBounds().getCentre(), o.screen->getLocalBounds().getCentre());

    // A content that changes size takes the window with it, centred again.
    o.panel->setSize (300, 200);
    EXPECT_EQ (o.window->getWidth(), 320);
    EXPECT_EQ (o.window->getHeight(), 240);
    EXPECT_EQ (o.window->getBounds().getCentre(), o.screen->getLocalBounds().getCentre());
}

TEST (SettingsWindow, ClosingWithXDeletesWindowPanelAndScreen)
{
    Overlay o;
    o.window->getCloseButton().triggerClick();

    // triggerClick() only posts the click, so the message loop has to run before anything closes.
    EXPECT_TRUE (testsupport::pumpUntil ([&o]
                                         { return o.window == nullptr; },
                                         30000));
    EXPECT_EQ (o.panel, nullptr);
    EXPECT_EQ (o.screen, nullptr);
}

TEST (SettingsWindow, APanelThatHidesItselfClosesTheOverlay)
{
    Overlay o;
    // Hiding the panel deletes the panel, its window and the screen before setVisible() returns.
    o.panel->setVisible (false);

    EXPECT_EQ (o.panel, nullptr);
    EXPECT_EQ (o.window, nullptr);
    EXPECT_EQ (o.screen, nullptr);
}

TEST (SettingsWindow, APressInTheTitleBarTearsItOff)
{
    Overlay o;

    // Just below the title bar nothing happens.
    o.window->mouseDown (pressAt (*o.window, { 50.0f, 30.0f }));
    EXPECT_NE (o.screen, nullptr);
    EXPECT_FALSE (o.window->isOnDesktop());

    // A window inside its screen does not move when dragged.
    const auto before = o.window->getBounds();
    o.window->mouseDrag (pressAt (*o.window, { 80.0f, 40.0f }));
    EXPECT_EQ (o.window->getBounds(), before);

    // Taken while the window is still in its screen, to show that tearing it off does not make it
    // jump.
    const auto onScreen = o.window->getScreenBounds();
    // Row 29 is the last one of the title bar; the press at row 30 above was already on the
    // panel's first row.
    o.window->mouseDown (pressAt (*o.window, { 50.0f, 29.0f }));

    EXPECT_EQ (o.screen, nullptr);
    ASSERT_NE (o.window, nullptr);
    EXPECT_NE (o.panel, nullptr);
    EXPECT_TRUE (o.window->isOnDesktop());
    EXPECT_EQ (o.window->getScreenBounds(), onScreen);
    EXPECT_TRUE (SettingsWindow::getDetachedWindows().contains (o.window.getComponent()));

    // No screen holds the window any more, so the test deletes it, and that alone must take it out
    // of the shared list.
    delete o.window.getComponent();
    EXPECT_TRUE (SettingsWindow::getDetachedWindows().isEmpty());
}

TEST (SettingsWindow, AProcessorTakesItsOwnWindowsWithIt)
{
    // Only the addresses of these two matter: they tell the owners apart, and no processor is
    // needed.
    int processorA = 0, processorB = 0;
    Overlay tornOff (&processorA), stillInScreen (&processorA), other (&processorB), ownerless;

    tornOff.window->mouseDown (pressAt (*tornOff.window, { 50.0f, 10.0f }));
    other.window->mouseDown (pressAt (*other.window, { 50.0f, 10.0f }));
    // The list counts torn-off windows only; the two still inside their screens are not in it.
    ASSERT_EQ (SettingsWindow::getDetachedWindows().size(), 2);

    // Goes by owner, not by place: the torn-off window and the one still in its screen both close
    // during this call, and the latter takes its screen along.
    SettingsWindow::removeDetachedWindows (&processorA);

    EXPECT_EQ (tornOff.window, nullptr);
    EXPECT_EQ (tornOff.panel, nullptr);
    EXPECT_EQ (stillInScreen.window, nullptr);
    EXPECT_EQ (stillInScreen.screen, nullptr);

    EXPECT_NE (other.window, nullptr);
    EXPECT_TRUE (other.window->isOnDesktop());
    EXPECT_NE (ownerless.window, nullptr);
    EXPECT_NE (ownerless.screen, nullptr);
    // The one left belongs to the other owner; its Overlay deletes it at the end of the test.
    EXPECT_EQ (SettingsWindow::getDetachedWindows().size(), 1);
}

TEST (SettingsWindow, TornOffWindowsWithoutAnOwnerAreTakenOffTheDesktop)
{
    int processor = 0;
    Overlay ownerless, stillInScreen, owned (&processor);

    ownerless.window->mouseDown (pressAt (*ownerless.window, { 50.0f, 10.0f }));
    owned.window->mouseDown (pressAt (*owned.window, { 50.0f, 10.0f }));
    ASSERT_TRUE (ownerless.window->isOnDesktop());

    // Without an argument this concerns just the torn-off windows that have no owner.
    SettingsWindow::removeDetachedWindows();

    // Off the desktop at once; a window of a processor stays, as does one
    // still inside its Screen.
    ASSERT_NE (ownerless.window, nullptr);
    // The window is hidden from the user now but deleted later, so the pointer above is still
    // valid at this point.
    EXPECT_FALSE (ownerless.window->isOnDesktop());
    EXPECT_TRUE (owned.window->isOnDesktop());
    EXPECT_NE (stillInScreen.screen, nullptr);

    // Nothing can show it again, so it goes (with its hold on the shared
    // object) from the message loop.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ownerless.window == nullptr; }));
    EXPECT_EQ (ownerless.panel, nullptr);
    // What remains in the list is the window with an owner, which only a call with that owner or a
    // delete takes away.
    EXPECT_EQ (SettingsWindow::getDetachedWindows().size(), 1);
}
