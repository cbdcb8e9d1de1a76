/*
 * Keeps a list of rows in step with the children of a group node and stacks them above the paging
 * button. setItems fits the rows to a whole group and addItem slips in a single one; both end in
 * resized, which places everything and sets the column's height. The selection is held as a node,
 * and setSelectedItem passes it on to the rows.
 */
#include "SearchCols_PresetColumn.h"

#include "SearchCols_PresetItem.h"

SearchCols::PresetColumn::PresetColumn()
{
    moreButton.setColour (juce::TextButton::buttonColourId, juce::Colours::green);
}

SearchCols::PresetColumn::~PresetColumn()
{
    removeAllChildren();
}

void SearchCols::PresetColumn::clearRows()
{
    removeAllChildren();
    items.clear();
    selectedItem = {};
}

void SearchCols::PresetColumn::setItems (const juce::ValueTree& newGroup)
{
    if (! newGroup.isValid() || newGroup.getNumChildren() == 0)
    {
        removeAllChildren();
        items.clear();
    }

    group = newGroup;

    // Row i shows child i. The index never passes the row count, so it meets an existing row or
    // the end of the list. With three rows and five children, 0 to 2 are reused and 3 and 4 are
    // added.
    for (int i = 0; i < group.getNumChildren(); ++i)
    {
        const auto child = group.getChild (i);

        if (i == items.size())
        {
            addAndMakeVisible (items.add (std::make_unique<PresetItem> (child)));
        }
        else if (items[i]->getItem() != child)
        {
            items[i]->setItem (child);
            items[i]->repaint();
        }
    }

    while (items.size() > group.getNumChildren())
    {
        removeChildComponent (items.getLast());
        items.removeLast();
    }

    resized();
    repaint();
}

void SearchCols::PresetColumn::addItem (const juce::ValueTree& child)
{
    const auto parent = child.getParent();

    if (! parent.isValid())
        return;

    auto row = std::make_unique<PresetItem> (child);
    addAndMakeVisible (row.get());

    // With five rows, index 2 goes in before the old row 2, and index 5 is appended.
    const auto index = parent.indexOf (child);

    if (index >= 0 && index < items.size())
        items.insert (index, row.release());
    else
        items.add (row.release());

    resized();
    repaint();
}

void SearchCols::PresetColumn::setSelectedItem (const juce::ValueTree& node)
{
    selectedItem = node;

    for (auto* row : items)
        row->setSelected (node.isValid() && row->getItem() == node);

    repaint();
}

int SearchCols::PresetColumn::indexOfRow (const juce::Component* component) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getUnchecked (i) == component)
            return i;

    return -1;
}

void SearchCols::PresetColumn::resized()
{
    const auto w = getWidth();

    // Three rows start at 0, 24 and 48; the button then spans 80 to 100 and the column is 116
    // high.
    for (int k = 0; k < items.size(); ++k)
        items.getUnchecked (k)->setBounds (0, rowPitch * k, w, rowHeight);

    // Added without touching its visibility: the owner decides when it shows.
    if (moreButton.getParentComponent() != this)
        addChildComponent (moreButton);

    moreButton.toFront (false);
    moreButton.setBounds (0, rowPitch * items.size() + moreButtonGap, w, rowHeight);

    // The column's height follows its content; the viewport scrolls it.
    setSize (w, moreButton.getBottom() + bottomMargin);
}
