/*
 * Dims the work area behind one content component and ends its own life from callbacks: a click, a
 * visibility change, or the content leaving. Each of these paths ends in delete this, so no member
 * may be touched afterwards. The destructor deletes whatever content is still held; letGoOfContent
 * empties the pointer first so that the content is left alone.
 */
#include "Screen.h"

#include "MonitorArea.h"

Screen::Screen (juce::Component* contentToShow)
    : content (contentToShow)
{
    jassert (content != nullptr);

    content->setVisible (true);
    addChildComponent (content.get());
    // Listening starts after setVisible above, because componentVisibilityChanged would delete
    // this half-built object.
    content->addComponentListener (this);
    content->toFront (true);
    content->setAlwaysOnTop (true);
    content->setRepaintsOnMouseActivity (true);

    if (content->getWidth() == 0)
        content->setSize (300, 450);

    setVisible (true);
    setOpaque (false);
    setAlwaysOnTop (true);
    toFront (false);
    setInterceptsMouseClicks (true, true);

    setBounds (getMonitorArea());
    addToDesktop (juce::ComponentPeer::windowIsTemporary);

    content->setCentrePosition (getLocalBounds().getCentre());
    repaint();
}

Screen::~Screen()
{
    // Emptying the member first makes childrenChanged do nothing when the dying content leaves its
    // parent, instead of deleting this twice.
    if (auto owned = std::move (content))
        owned->removeComponentListener (this);
}

void Screen::letGoOfContent()
{
    if (content != nullptr)
        content->removeComponentListener (this);

    [[maybe_unused]] auto* released = content.release();
}

void Screen::mouseDown (const juce::MouseEvent&)
{
    delete this;
}

void Screen::childrenChanged()
{
    if (content != nullptr && content->getParentComponent() != this)
    {
        letGoOfContent();
        delete this;
    }
}

void Screen::componentVisibilityChanged (juce::Component&)
{
    delete this;
}

void Screen::componentBeingDeleted (juce::Component&)
{
    letGoOfContent();
    delete this;
}

void Screen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 178));
}

void Screen::resized()
{
    if (content != nullptr)
        content->setCentrePosition (getLocalBounds().getCentre());

    repaint();
}
