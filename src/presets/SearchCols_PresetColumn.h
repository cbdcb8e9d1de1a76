#pragma once

#include "SearchCols.h"
#include "editor/ColorShiftingComponent.h"

/** The right column of the result columns: one row per child of a group
    node (a pack's "presets" or "clips"), 20 pixels high with a 4 pixel gap,
    then the paging button "more". The column sets its own height from its
    content, so the viewport around it scrolls over all rows and the button.

    The owning view decides what "more" does and when it shows; the column
    only places it (the first layout adds it hidden). Clicks on the rows are
    handled by the owning view too. Message thread. */
class SearchCols::PresetColumn : public ColorShiftingComponent
{
public:
    class PresetItem;

    static constexpr int rowHeight = 20;
    static constexpr int rowPitch = 24;
    static constexpr int moreButtonGap = 8;
    static constexpr int bottomMargin = 16;

    PresetColumn();
    ~PresetColumn() override;

    /** Shows the group's children, reusing the rows there are: a row that
        already shows its child stays as it is, another is given its new
        child. An invalid or empty group empties the column (the "more"
        button is taken out too, until the next layout). */
    void setItems (const juce::ValueTree& newGroup);

    /** Inserts a row for a child just added to its group, at the child's
        index; nothing for a child without a parent. */
    void addItem (const juce::ValueTree& child);

    /** Selects the row that shows the node (none for an invalid tree). */
    void setSelectedItem (const juce::ValueTree& node);

    /** Takes every child out (the "more" button too) and deletes the rows;
        the selection is cleared. For a new search. */
    void clearRows();

    const juce::ValueTree& getGroup() const noexcept { return group; }
    const juce::ValueTree& getSelectedItem() const noexcept { return selectedItem; }
    juce::TextButton& getMoreButton() noexcept { return moreButton; }

    int getNumRows() const noexcept { return items.size(); }
    PresetItem* getRow (int index) const noexcept { return items[index]; }
    /** The index of the row, or -1 when the component is not one of them. */
    int indexOfRow (const juce::Component* component) const;

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    juce::ValueTree group;
    juce::ValueTree selectedItem;
    juce::TextButton moreButton { "more" };
    juce::OwnedArray<PresetItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetColumn)
};
