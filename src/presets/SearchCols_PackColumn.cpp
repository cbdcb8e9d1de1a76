/*
 * Keeps one tile per distinct pack name and stacks the tiles into a column that sizes itself.
 * updatePacks adds tiles for new names, picks a first selection when there is none, and lays out.
 * setSelectedPack marks the tile, and that mark then drives both the layout and
 * exploreSelectedPack. clearTiles drops tiles and selection together, so the next updatePacks
 * selects afresh.
 */
#include "SearchCols_PackColumn.h"

#include "BrowserTrees.h"
#include "SearchCols_PackItem.h"

SearchCols::PackColumn::PackColumn() = default;

SearchCols::PackColumn::~PackColumn()
{
    removeAllChildren();
}

void SearchCols::PackColumn::clearTiles()
{
    removeAllChildren();
    items.clear();
    selectedPack = {};
}

void SearchCols::PackColumn::updatePacks (const juce::ValueTree& packs)
{
    {
        const juce::ScopedLock lock (browserLock);

        for (const auto& child : packs)
        {
            const auto name = child["name"].toString();
            const auto known = std::any_of (items.begin(), items.end(), [&name] (const PackItem* tile)
                                            { return tile->getPack()["name"].toString() == name; });

            if (! known)
                addAndMakeVisible (items.add (std::make_unique<PackItem> (child)));
        }
    }

    if (! selectedPack.isValid() && ! items.isEmpty())
        setSelectedPack (items.getFirst()->getPack());

    resized();
    repaint();
}

void SearchCols::PackColumn::setSelectedPack (const juce::ValueTree& pack)
{
    selectedPack = pack;

    // Two invalid trees compare equal, hence the validity test. The flags must be set before
    // resized reads them.
    for (auto* tile : items)
        tile->setSelected (pack.isValid() && tile->getPack() == pack);

    resized();
    repaint();
}

void SearchCols::PackColumn::exploreSelectedPack()
{
    for (auto* tile : items)
    {
        if (tile->isSelected())
        {
            tile->explore();
            return;
        }
    }
}

int SearchCols::PackColumn::indexOfTile (const juce::Component* component) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getUnchecked (i) == component)
            return i;

    return -1;
}

void SearchCols::PackColumn::resized()
{
    const auto w = getWidth();
    float y = 0.0f;

    // At width 225 with the first of two tiles selected, the tops are 0 and 227 and the height is
    // 341 + 16 = 357.
    for (auto* tile : items)
    {
        const auto h = tile->isSelected() ? w : w / 2;
        tile->setBounds (0, (int) y, w, h);
        y += (float) (h + tileGap);
    }

    // The column's height follows its tiles; the viewport scrolls it.
    setBounds (getX(), getY(), w, (int) (y + (float) bottomMargin));
}
