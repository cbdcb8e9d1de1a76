/*
 * Frames a panel and moves it from a parent component to a desktop window of its own once its
 * title bar is pressed. The constructor enters each window in one static list and tearing off
 * enters it in a second; the destructor takes it out of both, so the raw pointers in them stay
 * valid. The close button and hiding the content both end in delete this, while
 * removeDetachedWindows walks the lists to close windows from outside.
 */
#include "SettingsWindow.h"

#include "DrawingHelpers.h"
#include "MonitorArea.h"
#include "StyleSheet.h"
#include "shared/MySharedData.h"

juce::Array<SettingsWindow*>& SettingsWindow::detachedWindows()
{
    static juce::Array<SettingsWindow*> windows;
    return windows;
}

juce::Array<SettingsWindow*>& SettingsWindow::allWindows()
{
    static juce::Array<SettingsWindow*> windows;
    return windows;
}

const juce::Array<SettingsWindow*>& SettingsWindow::getDetachedWindows()
{
    return detachedWindows();
}

SettingsWindow::SettingsWindow (const juce::String& windowTitle, juce::Component* contentToOwn, const void* owningProcessor)
    : sharedData (MySharedData::getInstance())
    , title (windowTitle)
    , content (contentToOwn)
    , owner (owningProcessor)
{
    jassert (content != nullptr);

    addAndMakeVisible (content.get());
    content->addComponentListener (this);

    addAndMakeVisible (closeButton);
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener (this);

    // The margins are 10 pixels left, right and below, and 30 above for the title bar: content of
    // 300 by 400 gives a window of 320 by 440. resized applies the same margins in reverse.
    setSize (content->getWidth() + 20, content->getHeight() + 40);
    setOpaque (false);

    allWindows().add (this);
}

SettingsWindow::~SettingsWindow()
{
    allWindows().removeFirstMatchingValue (this);
    detachedWindows().removeFirstMatchingValue (this);

    closeButton.removeListener (this);

    if (auto owned = std::move (content))
    {
        // With the member empty and the listener gone, nothing the content does while it leaves
        // can call back into this half-destroyed window.
        owned->removeComponentListener (this);
        removeChildComponent (owned.get());
    }
}

void SettingsWindow::removeDetachedWindows (const void* owningProcessor)
{
    if (owningProcessor == nullptr)
    {
        // Windows that belong to no processor are only taken off the desktop.
        // Nothing can show them again, and each keeps the shared object alive,
        // so they are deleted once the call that closes them has returned.
        for (auto* window : juce::Array<SettingsWindow*> (detachedWindows()))
        {
            // A closed window stays listed until its posted deletion runs. A second call before
            // then skips it here, so its deletion is posted once.
            if (window->owner != nullptr || ! window->isOnDesktop())
                continue;

            window->removeFromDesktop();
            // The safe pointer turns null if the window is deleted before the message arrives, and
            // deleting null does nothing.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SettingsWindow> (window)]
                                             { delete safe.getComponent(); });
        }

        return;
    }

    // Deleting one window never deletes another, but work from a copy all the same.
    for (auto* window : juce::Array<SettingsWindow*> (allWindows()))
        if (window->owner == owningProcessor && allWindows().contains (window))
            delete window;
}

void SettingsWindow::buttonClicked (juce::Button*)
{
    delete this;
}

void SettingsWindow::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content.get() && ! component.isVisible())
        delete this;
}

void SettingsWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.getPosition().y >= titleBarHeight)
        return;

    if (auto* parent = getParentComponent())
    {
        // Read the position while the parent is still there. Removing this window makes a Screen
        // parent delete itself, so parent must not be used after the next line.
        const auto onScreen = getScreenPosition();
        parent->removeChildComponent (this);
        setTopLeftPosition (onScreen);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        detachedWindows().add (this);
    }

    dragger.startDraggingComponent (this, e);
}

void SettingsWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (isOnDesktop())
        dragger.dragComponent (this, e, nullptr);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    drawBevelledBox (g, getLocalBounds().toFloat(), findColour (StyleSheet::panelColourId));

    g.setColour (findColour (StyleSheet::raisedPanelColourId).withAlpha (0.6f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) titleBarHeight, 4.0f);

    g.setColour (findColour (StyleSheet::complementColourId));
    g.setFont (juce::Font (20.0f));
    g.drawText (title, 0, 0, w, titleBarHeight, juce::Justification::centred, true);
}

void SettingsWindow::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (content != nullptr)
        content->setBounds (10, 30, w - 20, h - 40);

    closeButton.setBounds (w - 25, 5, 20, 20);
}

void SettingsWindow::childBoundsChanged (juce::Component* child)
{
    if (child == nullptr || child != content.get())
        return;

    // A child is placed in its parent's coordinates, a desktop window in screen coordinates. The
    // setBounds below runs resized, which hands the content the size it already has, so the two
    // callbacks settle instead of looping.
    const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : getMonitorArea();
    setBounds (area.withSizeKeepingCentre (content->getWidth() + 20, content->getHeight() + 40));
}
