#pragma once

#include "SearchCols_PresetColumn.h"

#include <memory>

class MySharedData;

/** One row of the preset column: a preset or an audio clip of the results.

    It shows the item's title (or name), a play mark at its left when the
    item can be previewed, and a mark at its right edge: a cloud when the
    file is missing but can be downloaded, else for audio clips a tick
    (owned), a dollar (the pointer is over the buy area) or the buy padlock.
    The background says whether the file is on disk: the panel colour when
    it is, translucent black when it can be downloaded, translucent red when
    there is nothing to fetch. It brightens under the pointer and fades back
    in 50 steps of 10 ms after the pointer leaves.

    A row can be dragged (after 10 pixels) onto targets in the program's
    windows; the drag carries the item's "path", else "download_link", else
    "preview_link". Presses are handled by the owning view. Message thread. */
class SearchCols::PresetColumn::PresetItem : public ColorShiftingComponent,
                                             public juce::DragAndDropContainer,
                                             private juce::Timer
{
public:
    static constexpr int dragThreshold = 10;
    static constexpr int fadeSteps = 50;
    static constexpr int fadeIntervalMs = 10;
    /** The strip at the right end where a click downloads or buys. */
    static constexpr int actionAreaWidth = 20;
    /** Fade counter value meaning no fade runs. */
    static constexpr int noFade = 100;

    explicit PresetItem (const juce::ValueTree& itemToShow);
    ~PresetItem() override;

    const juce::ValueTree& getItem() const noexcept { return item; }
    void setItem (const juce::ValueTree& newItem) { item = newItem; }

    bool isSelected() const noexcept { return selected; }
    void setSelected (bool shouldBeSelected);

    int getFadeStep() const noexcept { return fadeStep; }

    /** The text the row shows and its drag carries: "title", else "name". */
    juce::String getRowText() const;

    /** The item's file on disk, worked out afresh: the download of its
        remote file, else (without a remote file) its "path", "source" or
        "originalFile", or its preset file in the user's preset folder. A
        default file when none exists. */
    juce::File findLocalFile() const;

    /** What a drag of the row carries (may be empty text). */
    juce::var getDragDescription() const;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    void timerCallback() override;

    juce::ValueTree item;
    int fadeStep = noFade;
    std::shared_ptr<MySharedData> sharedData;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
};
