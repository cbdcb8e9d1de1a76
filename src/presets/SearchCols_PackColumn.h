#pragma once

#include "SearchCols.h"

/** The left column of the result columns: one tile per pack of the results
    (matched by "name": two pack nodes of one name give one tile, the first
    seen), top to bottom in the order the packs were first seen. The
    selected tile is a square as wide as the column, every other one half as
    high, 2 pixels apart; the column sets its own height from them, so the
    viewport around it scrolls over all tiles. Message thread. */
class SearchCols::PackColumn : public ColorShiftingComponent
{
public:
    class PackItem;

    static constexpr int tileGap = 2;
    static constexpr int bottomMargin = 16;

    PackColumn();
    ~PackColumn() override;

    /** Adds tiles for packs not yet shown (under browserLock, which the
        local search holds while it fills the tree) and selects the first
        tile when none is selected. */
    void updatePacks (const juce::ValueTree& packs);

    /** Selects the tile of that very node (none for an invalid tree). */
    void setSelectedPack (const juce::ValueTree& pack);

    /** Asks for the first page of the selected tile's contents; nothing
        when no tile is selected. */
    void exploreSelectedPack();

    /** Takes the tiles out and deletes them; nothing is selected. For a new
        search. */
    void clearTiles();

    const juce::ValueTree& getSelectedPack() const noexcept { return selectedPack; }
    int getNumTiles() const noexcept { return items.size(); }
    PackItem* getTile (int index) const noexcept { return items[index]; }
    /** The index of the tile, or -1 when the component is not one of them. */
    int indexOfTile (const juce::Component* component) const;

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    juce::ValueTree selectedPack;
    juce::OwnedArray<PackItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackColumn)
};
