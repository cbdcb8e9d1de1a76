#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A dark, translucent backdrop over the main display's work area holding one
    content component in its middle. It owns the content. It deletes itself,
    and the content with it, when the backdrop is clicked or the content is
    shown or hidden; when the content is deleted or taken out (a torn-off
    settings window), it lets go of it and deletes only itself. */
class Screen : public juce::Component,
               private juce::ComponentListener,
               public juce::DeletedAtShutdown
{
public:
    /** Takes ownership of the content and shows itself at once. Message thread. */
    explicit Screen (juce::Component* contentToShow);
    ~Screen() override;

    juce::Component* getContent() const noexcept { return content.get(); }

    void mouseDown (const juce::MouseEvent&) override;
    void childrenChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    /** Stops listening to the content and forgets it without deleting it. */
    void letGoOfContent();

    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};
