#pragma once

#include "PropertiesBox.h"
#include "SearchLayout.h"
#include "editor/ColorShiftingComponent.h"

class InternalPlugin;

/** The preset browser window's content: the search page, a detail panel for
    the chosen result and a "Load" button. A 100 ms poll keeps the detail
    panel on the search page's chosen item (the same node, not a copy).

    "Load" loads a chosen preset into the processor and closes the window, or
    fetches a chosen audio clip into the local library (opening it when it is
    there already). The window's own layout shows only the search page: the
    detail panel and "Load" are kept up to date and wired but laid out
    hidden, and loading happens through the search page's views.

    The window that shows it owns it and deletes it once it is hidden.
    Message thread only. */
class PresetBrowserLayout : public ColorShiftingComponent,
                            public juce::Button::Listener,
                            private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 100;
    static constexpr int defaultWidth = 450;
    static constexpr int defaultHeight = 700;

    /** The processor must outlive the layout. */
    explicit PresetBrowserLayout (InternalPlugin* plugin);
    ~PresetBrowserLayout() override;

    /** The poll: when the chosen item is another node than the one shown,
        the detail panel shows it and "Load" is enabled. */
    void pollSelection();

    /** "Load" (see the class comment); other buttons do nothing. */
    void buttonClicked (juce::Button* button) override;

    /** The name a preset item loads by: "preset_name", else "presetName",
        else "name" (the first that is not empty). */
    static juce::String presetNameOf (const juce::ValueTree& item);

    SearchLayout& getSearchLayout() noexcept { return searchLayout; }
    PropertiesBox& getPropertiesBox() noexcept { return propertiesBox; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    const juce::ValueTree& getPreset() const noexcept { return preset; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { pollSelection(); }
    void loadClip (const juce::ValueTree& item);

    InternalPlugin* plugin = nullptr;
    juce::ValueTree preset { "preset" };
    juce::TextButton loadButton;
    SearchLayout searchLayout;
    PropertiesBox propertiesBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
