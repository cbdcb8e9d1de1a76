#pragma once

#include "ColorShiftingComponent.h"

/** A short-lived message box: shown centred on the main display, it darkens,
    shrinks to its middle and fades out over two seconds, then deletes itself.
    Nothing owns one: show() makes it, and postNotification calls show(). */
class DisplayWindow : public ColorShiftingComponent,
                      private juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    /** Shows a new window with the text. Message thread only. */
    static void show (const juce::String& textToShow);

    /** Shows the text the same way inside a component instead of on the
        desktop: centred in it, shrinking to its middle and fading out over
        the given time, then deleting itself. The box is a child of the
        component while it lives and never takes mouse clicks; the component
        may go first. Returns the box. Message thread only. */
    static DisplayWindow* showInside (juce::Component& parent, const juce::String& textToShow, int fadeMs);

    ~DisplayWindow() override;

    const juce::String& getText() const noexcept { return text; }

    /** The size of the box for a text: 15 pixels per character plus 80, by 60. */
    static juce::Rectangle<int> getSizeFor (const juce::String& text);

    void paint (juce::Graphics& g) override;

private:
    explicit DisplayWindow (const juce::String& textToShow);

    void startFading (int fadeMs, double startSpeed);

    void timerCallback() override;

    float age = 0.0f;
    bool shownInside = false;
    juce::String text;
    std::unique_ptr<juce::ComponentAnimator> animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
