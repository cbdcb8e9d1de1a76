#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;

/** One row of the preset selector's menu: the preset's name on a dark
    background, its colour drawn towards green for a store preset the user
    owns (or one that is free), grey for a priced one the user does not own.
    With the debug flag on, the preset's "product_version" follows the name.

    Holds the preset's node of the processor's "presets" tree itself (not a
    copy) for as long as the menu holds the row. Message thread only. */
class PresetMenuItem : public juce::PopupMenu::CustomComponent,
                       public juce::ValueTree::Listener
{
public:
    static constexpr int idealWidth = 170;
    static constexpr int idealHeight = 20;

    explicit PresetMenuItem (juce::ValueTree presetNode);
    ~PresetMenuItem() override;

    /** The text the row shows: the node's "name", and " : " with its
        "product_version" when the debug flag is on. */
    juce::String getRowText() const;

    /** The row's ink colour before the background is derived from it. */
    juce::Colour getRowColour();

    const juce::ValueTree& getNode() const noexcept { return node; }

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidthOut, int& idealHeightOut) override;

private:
    juce::ValueTree node;
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuItem)
};
