#pragma once

#include "ColorShiftingComponent.h"

#include <memory>

class MySharedData;

/** A titled panel with a close button "X" around one content component, which
    it owns. It is shown inside a Screen; pressing its title bar tears it off
    into a free window on the desktop that can be dragged about. Hiding the
    content, or pressing "X", deletes the window and the content.

    A window may name the processor it was opened for: when that processor
    goes, removeDetachedWindows deletes the windows that processor opened,
    since their panels point into it; other windows stay. When the main
    instance goes, torn-off windows that belong to no processor are taken off
    the desktop. Message thread only. */
class SettingsWindow : public ColorShiftingComponent,
                       private juce::ComponentListener,
                       private juce::Button::Listener
{
public:
    /** The height of the title bar, where a press tears the window off. */
    static constexpr int titleBarHeight = 30;

    SettingsWindow (const juce::String& title, juce::Component* contentToOwn, const void* owningProcessor = nullptr);
    ~SettingsWindow() override;

    /** With a processor: deletes every settings window opened for it, torn
        off or still in its Screen (which then goes too). Without one: takes
        every torn-off window that belongs to no processor off the desktop;
        those windows are deleted right after, from the message loop. */
    static void removeDetachedWindows (const void* owningProcessor = nullptr);

    /** The windows that have been torn off and not deleted yet. */
    static const juce::Array<SettingsWindow*>& getDetachedWindows();

    const juce::String& getTitle() const noexcept { return title; }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void buttonClicked (juce::Button*) override;

    static juce::Array<SettingsWindow*>& detachedWindows();
    static juce::Array<SettingsWindow*>& allWindows();

    std::shared_ptr<MySharedData> sharedData;
    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::TextButton closeButton { "X" };
    juce::ComponentDragger dragger;
    const void* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
