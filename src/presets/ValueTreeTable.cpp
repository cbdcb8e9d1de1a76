/*
 * Shows the children of a ValueTree as table rows, sorts them in place, and turns clicks, drags
 * and scrolling into selections, file drags and web searches. Tree changes arrive through the
 * listener callbacks and meet in refreshFromTreeChange, which takes the message-manager lock, adds
 * columns if there are none, and has the table fetch its cells again. Clicks go through
 * selectItem, which puts a copy of the row in focusedItem; since that tree is listened to as well,
 * selecting also triggers a refresh. Column ids count up from 1, and cells are made with the shown
 * name of their column.
 */
#include "ValueTreeTable.h"

#include "BrowserTrees.h"
#include "CellComponent.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr int columnFlags = juce::TableHeaderComponent::defaultFlags;
/** The widest a column may be dragged, unless its own width is more. */
constexpr int maximumColumnWidth = 250;

int ceilingWidthOf (const juce::String& text)
{
    // Rounded up, so that a fraction of a pixel cannot cut off the last letter.
    return (int) std::ceil (juce::Font().getStringWidthFloat (text));
}

/** A column is shown by its property name up to the first underscore. */
juce::String shownColumnName (const juce::String& propertyName)
{
    return propertyName.upToFirstOccurrenceOf ("_", false, false);
}

bool isOneOf (const juce::String& name, std::initializer_list<const char*> names)
{
    for (const auto* candidate : names)
        if (name.equalsIgnoreCase (candidate))
            return true;

    return false;
}

/** The width a column would like for a name, before the table's own fixed
    widths of its first three columns. */
int preferredWidthOf (const juce::String& name)
{
    const auto w = ceilingWidthOf (name);
    // The least width, half as much again as the text. It overtakes the plain margin of 8 once the
    // text is wider than 16 pixels.
    const auto b = (int) ((double) w * 1.5);

    int d = w + 8;

    if (name.equalsIgnoreCase ("name"))
        d = 85;
    else if (name.equalsIgnoreCase ("title"))
        d = 100;
    else if (name.equalsIgnoreCase ("group"))
        d = 40;
    else if (name.equalsIgnoreCase ("price"))
        d = 50;
    else if (isOneOf (name, { "artist", "producer" }))
        d = 200;
    else if (name.equalsIgnoreCase ("user"))
        d = 100;

    // The 200 limit applies to the wished width only, never to the least width. A 40 pixel name
    // wishes for 48 but needs 60, giving 70; "artist" wishes for 200, giving 210; a 200 pixel name
    // needs 300, giving 310.
    return (d < b ? b : juce::jmin (d, 200)) + 10;
}
} // namespace

ValueTreeTable::ValueTreeTable (const juce::ValueTree& tree)
    : results (tree)
    , sharedData (MySharedData::getInstance())
{
    setRepaintsOnMouseActivity (true);
    table.setName ({});
    // Selected at the press, so that the selected row which mouseDrag reads is already set when a
    // drag begins.
    table.setRowSelectedOnMouseDown (true);
    table.setModel (this);

    auto& header = table.getHeader();

    // An empty tree leaves the table without columns; refreshFromTreeChange then makes them from
    // the first row added. Ids are the property index plus one, because the header reserves 0 for
    // "no column".
    if (const auto first = results.getChild (0); first.isValid())
        for (int i = 0; i < first.getNumProperties(); ++i)
            header.addColumn (first.getPropertyName (i).toString(), i + 1, 150, 150, 300, columnFlags);

    table.setHeaderHeight (headerHeight);
    table.setOutlineThickness (2);
    table.setColour (juce::ListBox::outlineColourId,
                     findColour (StyleSheet::panelColourId).interpolatedWith (findColour (StyleSheet::raisedPanelColourId), 0.5f));
    table.setOpaque (false);
    addAndMakeVisible (table);

    comparator.setSortKey ("title", true);
    header.setSortColumnId (1, true);
    table.setMultipleSelectionEnabled (false);
    table.updateContent();

    // Presses and drags on the rows and cells reach the table too.
    addMouseListener (this, true);
    // Both trees report to the same callbacks, so valueTreeChildAdded has to tell a new row from a
    // copy put into the selection.
    focusedItem.addListener (this);
    results.addListener (this);
}

ValueTreeTable::~ValueTreeTable()
{
    focusedItem.removeListener (this);
    results.removeListener (this);
    removeMouseListener (this);
    // The table is a member and outlives this body, so it must let go of its model before the
    // model is gone.
    table.setModel (nullptr);
}

//==============================================================================
void ValueTreeTable::setColumns (const juce::StringArray& names)
{
    auto& header = table.getHeader();
    // The ids start from 1 again below, and the header does not allow two columns with one id.
    header.removeAllColumns();

    // The first three columns take fixed widths, which their minimum must
    // allow (the header keeps a column within its limits).
    constexpr int fixedWidths[] = { 120, 65, 70 };

    for (int i = 0; i < names.size(); ++i)
    {
        const auto width = preferredWidthOf (names[i]);
        const auto fixed = i < (int) std::size (fixedWidths) ? fixedWidths[i] : width;
        // With a preferred width of 95 the first column opens at 120 and can shrink to 95; with
        // 110 the second opens at 65, which is also its minimum. Later columns cannot go below
        // their preferred width. The maximum grows with a preferred width over 250, so it never
        // falls below the minimum.
        header.addColumn (shownColumnName (names[i]), i + 1, fixed, juce::jmin (width, fixed), juce::jmax (maximumColumnWidth, width), columnFlags);
    }

    // Fitting waits until the header has a width, and keeps out of the way while the user is
    // dragging in it.
    if (header.isStretchToFitActive() && header.getWidth() > 0 && ! header.isMouseButtonDown())
        header.resizeAllColumnsToFit (getWidth());
}

void ValueTreeTable::addColumnsFromItem (const juce::ValueTree& item)
{
    // The header must be empty here, since the ids used below start from 1. An id follows the
    // property's index, not its place on screen: with three properties the columns run 3, 2, 1.
    auto& header = table.getHeader();

    for (int i = item.getNumProperties(); --i >= 0;)
    {
        const auto name = item.getPropertyName (i).toString();
        auto count = (int) ((double) ceilingWidthOf (name) * 1.5);
        // These properties count as 100 pixels wide whatever their value, so one long title in the
        // first row does not set the column's width.
        auto off = isOneOf (name, { "name", "title", "artist", "producer", "user" }) ? 100 : ceilingWidthOf (item[item.getPropertyName (i)].toString());
        off += 8;

        // The value can widen the column up to 200, but a value narrower than the name's share is
        // ignored. With a name share of 60, a value of 30 leaves 60, one of 120 gives 128, and one
        // of 300 gives 200.
        if (off >= count)
            count = juce::jmin (off, 200);

        header.addColumn (shownColumnName (name), i + 1, count, count, juce::jmax (maximumColumnWidth, count), columnFlags);
    }
}

juce::String ValueTreeTable::getColumnName (int columnId) const
{
    auto& header = table.getHeader();

    // Passing false counts hidden columns too, so they still give their name.
    if (header.getIndexOfColumnId (columnId, false) < 0)
        return {};

    return header.getColumnName (columnId);
}

//==============================================================================
juce::ValueTree ValueTreeTable::getFocusedItem() const
{
    if (focusedItem.getNumChildren() > 0)
        return focusedItem.getChild (0);

    return focusedItem;
}

void ValueTreeTable::selectItem (const juce::ValueTree& item, bool notify)
{
    // Emptied first, so that at most one item is held. An invalid item stops at this: nothing is
    // added, no row matches, and the row selected in the table stays as it was.
    focusedItem.removeAllChildren (nullptr);

    if (item.isValid())
        focusedItem.appendChild (item.createCopy(), nullptr);

    // The row is the item itself: an equal copy elsewhere is another item.
    for (int row = 0; row < results.getNumChildren(); ++row)
    {
        if (results.getChild (row) == item)
        {
            table.selectRow (row);
            break;
        }
    }

    // The message is delivered later from the message loop, so listeners find focusedItem already
    // filled.
    if (notify)
        sendChangeMessage();

    table.updateContent();
    table.repaint();
}

bool ValueTreeTable::purchaseClip (int clipId)
{
    const auto bought = adaptor.purchaseClip (clipId);

    // Both go whatever the purchase gave: the marketplace hears of every
    // attempt, and the clip's record tells what the user now owns.
    adaptor.reportGrovemartPurchase (clipId);
    adaptor.getAudioInfoById (clipId, false, false);

    return bought;
}

//==============================================================================
bool ValueTreeTable::isScrolledToEnd()
{
    auto* viewport = table.getViewport();

    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return false;

    // The distance the view can travel: a list 1000 high in a view of 400 gives 600, and the end
    // is reached at position 600. A list that fits its view gives zero or less and is turned away
    // before the division.
    const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();

    if (range <= 0)
        return false;

    return (double) viewport->getViewPositionY() / (double) range >= 1.0;
}

void ValueTreeTable::loadNextPage()
{
    auto& client = sharedData->getLibraryManager()->api;

    // Wheel and drag events come in quick succession; without this check, several could each
    // advance the page before the first answer arrived.
    if (client.isThreadRunning())
        return;

    // With 3 pages, page 2 moves on to 3, and at 3 no search is sent. The scroll back below
    // happens in both cases.
    if (client.currentQuery.page < client.currentQuery.pageCount)
    {
        ++client.currentQuery.page;
        client.search (API_SearchQuery (client.currentQuery));
    }

    if (auto* viewport = table.getViewport(); viewport != nullptr && viewport->getViewedComponent() != nullptr)
    {
        const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
        // For a range of 600 the view returns to 570, so isScrolledToEnd is false until the user
        // scrolls down again.
        const auto y = juce::jmax (0, juce::roundToInt (pagedScrollShare * (double) range));
        viewport->setViewPosition (viewport->getViewPositionX(), y);
    }
}

void ValueTreeTable::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    // A wheel the list could not use comes up from its viewport as well;
    // the one from the listened child is enough.
    if (e.eventComponent == this)
        return;

    if (isScrolledToEnd())
        loadNextPage();
}

juce::String ValueTreeTable::getSelectedSource() const
{
    const auto row = table.getSelectedRow (0);
    return row >= 0 ? BrowserTrees::firstSourceOf (results.getChild (row)) : juce::String();
}

juce::File ValueTreeTable::draggableFileOf (const juce::String& source)
{
    // The absolute path test comes before the File is built, because juce::File expects a full
    // path.
    if (source.isEmpty() || juce::URL::isProbablyAWebsiteURL (source) || ! juce::File::isAbsolutePath (source))
        return {};

    // Paths come from web answers as well: only the user's own files leave.
    const juce::File file (source);

    // A folder fails the first test. A link is refused even inside the data folder, since its
    // target may lie elsewhere.
    if (! file.existsAsFile() || file.isSymbolicLink() || ! file.isAChildOf (userDataFolder))
        return {};

    return file;
}

void ValueTreeTable::mouseDrag (const juce::MouseEvent& e)
{
    if (isScrolledToEnd())
    {
        loadNextPage();
        return;
    }

    // An internal drag may already be running for a row with a web address, which
    // getDragSourceDescription starts; a system drag must not begin on top of it.
    if (isDragAndDropActive() || e.getDistanceFromDragStart() < dragThreshold)
        return;

    // The event may come from a nested cell with its own coordinates, so the press is converted to
    // the table's. The press decides, not the current position: a drag begun on a scroll bar or
    // the header stays one wherever the pointer goes.
    const auto press = e.getEventRelativeTo (&table).getMouseDownPosition();
    auto* viewport = table.getViewport();
    const auto thickness = viewport != nullptr ? viewport->getScrollBarThickness() : 0;
    const auto horizontalBars = viewport != nullptr && viewport->isHorizontalScrollBarShown();
    const auto verticalBars = viewport != nullptr && viewport->isVerticalScrollBarShown();

    // The band of a scroll bar is left out only while that bar shows. In a table 300 high with
    // bars 18 thick, a press at 290 is refused with a horizontal bar and accepted without one.
    const auto aboveBottomBand = press.y < table.getHeight() - thickness || ! horizontalBars;
    const auto leftOfRightBand = press.x < table.getWidth() - thickness || ! verticalBars;
    const auto belowHeader = press.y > table.getHeaderHeight();

    if (! (aboveBottomBand && leftOfRightBand && belowHeader))
        return;

    if (const auto file = draggableFileOf (getSelectedSource()); file != juce::File())
        startExternalFileDrag ({ file.getFullPathName() });
}

void ValueTreeTable::startExternalFileDrag (const juce::StringArray& files)
{
    // The false means that the receiving program may copy the files but not move them.
    performExternalDragDropOfFiles (files, false, nullptr, nullptr);
}

juce::var ValueTreeTable::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    if (selectedRows.isEmpty())
        return {};

    const auto source = BrowserTrees::firstSourceOf (results.getChild (selectedRows[0]));
    // A void description keeps the table from starting an internal drag, which leaves rows that
    // name files to mouseDrag.
    return juce::URL::isProbablyAWebsiteURL (source) ? juce::var (source) : juce::var();
}

void ValueTreeTable::itemDragEnter (const SourceDetails&)
{
    repaint();
}

void ValueTreeTable::itemDropped (const SourceDetails& details)
{
    // Accepted so that it goes no further; the table takes nothing in.
    juce::ignoreUnused (details.description.toString());
}

//==============================================================================
void ValueTreeTable::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff008000));
}

void ValueTreeTable::resized()
{
    table.setBounds (getLocalBounds());
    repaint();
}

int ValueTreeTable::getNumRows()
{
    return results.getNumChildren();
}

void ValueTreeTable::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    const auto base = table.findColour (StyleSheet::panelColourId);

    if (rowIsSelected)
        g.fillAll (base.interpolatedWith (table.findColour (StyleSheet::complementColourId), 0.5f));
    else if (rowNumber % 2 != 0)
        g.fillAll (base);
    else
        g.fillAll (base.contrasting (0.1f));
}

juce::Component* ValueTreeTable::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    const auto columnName = getColumnName (columnId);
    const auto item = results.getChild (rowNumber);

    // The table hands over ownership of the existing component: it must be returned or deleted.
    // Reuse needs the same column name, and the item is set afresh because the table recycles
    // cells for other rows as it scrolls.
    if (auto* cell = dynamic_cast<CellComponent*> (existing); cell != nullptr && cell->getColumnName() == columnName)
    {
        cell->setItem (item);
        return cell;
    }

    // A cell made for a column that has since been replaced under the same
    // id would show the old property.
    delete existing;
    return new CellComponent (*this, item, columnName);
}

void ValueTreeTable::cellClicked (int, int, const juce::MouseEvent&)
{
    // With no row selected the index is -1, which gives an invalid item, so selectItem empties
    // focusedItem.
    selectItem (results.getChild (table.getSelectedRow (0)), false);
}

void ValueTreeTable::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    selectItem (results.getChild (table.getSelectedRow (0)), true);
}

void ValueTreeTable::sortOrderChanged (int newSortColumnId, bool)
{
    if (newSortColumnId == 0)
        return;

    // The direction is kept here and the header's own flag is ignored. It turns only when the same
    // column comes twice in a row; another column takes over the current direction.
    if (newSortColumnId == lastSortColumnId)
        sortAscending = ! sortAscending;

    lastSortColumnId = newSortColumnId;

    comparator.setSortKey (CellComponent::propertyKeyOf (getColumnName (newSortColumnId).toLowerCase()), sortAscending);
    // This reorders the shared tree itself, so other holders of it see the new order. Rows with
    // equal keys may change places, and the sort cannot be undone.
    results.sort (comparator, nullptr, false);

    if (results.getNumChildren() >= 2)
    {
        table.updateContent();
        table.repaint();
    }
}

int ValueTreeTable::getColumnAutoSizeWidth (int columnId)
{
    const auto name = getColumnName (columnId);

    if (name.contains ("artist"))
        return 100;

    if (name.contains ("title"))
        return 130;

    // The floor for a column with empty or very short texts, which ends up 28 wide with the
    // margin; a widest text of 92 gives 100.
    auto widest = 20;

    for (int row = results.getNumChildren(); --row >= 0;)
        widest = juce::jmax (widest, ceilingWidthOf (CellComponent::cellTextFor (results.getChild (row), name)));

    return widest + 8;
}

//==============================================================================
void ValueTreeTable::refreshFromTreeChange (const juce::ValueTree* addedRow)
{
    // The local search may change the rows on its own thread.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    // The lock is refused when the calling thread is told to stop while waiting. Giving up avoids
    // a deadlock with a message thread that is waiting for that thread to end.
    if (! lock.lockWasGained())
        return;

    // An invalid tree needs no test of its own: it has no properties and so adds no columns.
    // Hidden columns count as present, so hiding them all does not bring in a second set.
    if (addedRow != nullptr && table.getHeader().getNumColumns (false) == 0)
        addColumnsFromItem (*addedRow);

    table.updateContent();
    table.repaint();

    if (addedRow != nullptr)
        resized();
}

void ValueTreeTable::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    refreshFromTreeChange (nullptr);
}

void ValueTreeTable::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Only a row brings columns; the copy put into the selection does not.
    const juce::ValueTree none;
    // Changes deeper in the tree are reported here too: a child added inside a row has that row as
    // its parent and so does not count as a row.
    refreshFromTreeChange (parent == results ? &child : &none);
}

void ValueTreeTable::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    refreshFromTreeChange (nullptr);
}

void ValueTreeTable::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    refreshFromTreeChange (nullptr);
}
