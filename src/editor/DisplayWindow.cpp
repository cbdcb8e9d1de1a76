/*
 * Shows a text box that fades and frees itself, driven by one 50 ms timer. On the desktop the
 * first tick gives the box its native window and starts the fade, while showInside adds it to a
 * parent and starts the fade at once. Later ticks count age, which paint turns into darker,
 * hue-shifted colours, and delete the box once its animation has ended.
 */
#include "DisplayWindow.h"

#include "MonitorArea.h"
#include "StyleSheet.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

void showNotification (const juce::String& text)
{
    DisplayWindow::show (text);
}

//==============================================================================
void DisplayWindow::show (const juce::String& textToShow)
{
    // Windows left at shutdown are deleted in the reverse order of their
    // making, so the desktop they sit on must exist before the first one.
    juce::Desktop::getInstance();
    ensureStyleSheetIsDefault();

    // The box must be on the heap, since timerCallback, or DeletedAtShutdown at exit, deletes it.
    new DisplayWindow (textToShow);
}

// The returned pointer dangles once the fade is over, so a caller that keeps it needs a
// juce::Component::SafePointer.
DisplayWindow* DisplayWindow::showInside (juce::Component& parent, const juce::String& textToShow, int fadeMs)
{
    ensureStyleSheetIsDefault();

    auto* window = new DisplayWindow (textToShow);
    // Timer callbacks run on the message thread, so none can come between the constructor and this
    // line; a tick that found the flag still false would move the box to the desktop.
    window->shownInside = true;
    window->setAlwaysOnTop (false);
    parent.addAndMakeVisible (window);
    // The constructor placed the box in monitor coordinates; as a child it needs the parent's.
    window->setBounds (parent.getLocalBounds().withSizeKeepingCentre (getSizeFor (textToShow).getWidth(),
                                                                      getSizeFor (textToShow).getHeight()));
    window->startFading (fadeMs, 0.0);
    return window;
}

DisplayWindow::DisplayWindow (const juce::String& textToShow)
    : text (textToShow)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    // With an animator of its own, the destructor's cancelAllAnimations touches no other
    // component.
    animator = std::make_unique<juce::ComponentAnimator>();

    setAlwaysOnTop (true);
    toFront (false);

    setBounds (getMonitorArea().withSizeKeepingCentre (getSizeFor (text).getWidth(), getSizeFor (text).getHeight()));
    setVisible (true);
    startTimer (50);
}

DisplayWindow::~DisplayWindow()
{
    stopTimer();
    animator->cancelAllAnimations (false);
}

void DisplayWindow::startFading (int fadeMs, double startSpeed)
{
    // A box 230 by 60 at x = 100 shrinks to 115 by 30 at x = 157, a quarter in from each side.
    const auto b = getBounds();
    const auto half = juce::Rectangle<int> (b.getX() + (b.getWidth() / 2) / 2,
                                            b.getY() + (b.getHeight() / 2) / 2,
                                            b.getWidth() / 2,
                                            b.getHeight() / 2);
    animator->animateComponent (this, half, 0.0f, fadeMs, false, startSpeed, 1.0);
}

juce::Rectangle<int> DisplayWindow::getSizeFor (const juce::String& text)
{
    return { 0, 0, 15 * text.length() + 80, 60 };
}

void DisplayWindow::timerCallback()
{
    // A box shown inside a component fades from the start, and goes with
    // the component.
    if (shownInside && getParentComponent() == nullptr)
    {
        // A parent that is destroyed only detaches its children, so the box has to free itself
        // here.
        delete this;
        return;
    }

    if (! shownInside && ! isOnDesktop())
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        startFading (2000, 0.1);
        return;
    }

    age += 1.0f;

    // This stays the last statement, because no member may be touched after the delete.
    if (! animator->isAnimating (this))
        delete this;
}

void DisplayWindow::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The age counts ticks, not seconds: at age 3, a is 0.8 and b is 0.16.
    const auto a = (float) (1.0 - (double) age / 15.0);
    const auto b = (float) ((double) a * 0.2);

    const auto base = findColour (StyleSheet::raisedPanelColourId).withRotatedHue (b);
    juce::ColourGradient gradient (base.withMultipliedBrightness ((float) ((double) a * 0.8)),
                                   (float) (w / 3),
                                   (float) (h / 3),
                                   base.withMultipliedBrightness ((float) ((double) a * 0.5)),
                                   (float) w,
                                   (float) h,
                                   true);
    g.setGradientFill (gradient);
    g.fillAll();

    const auto accent = findColour (StyleSheet::accentColourId).withRotatedHue (b);
    gradient.clearColours();
    gradient.addColour (0.0, accent);
    gradient.addColour (1.0, accent.withMultipliedBrightness (1.6f));
    g.setGradientFill (gradient);
    g.drawRect (0, 0, w, h, 1);

    g.setColour (findColour (StyleSheet::textColourId).withRotatedHue (b));
    g.setFont (juce::Font ((float) h * 0.5f, juce::Font::bold));
    g.drawFittedText (text, 0, 0, w, h, juce::Justification::centred, 1, 0.1f);
}
