// The results table: columns from names and from the first row, sorting by a
// header, the selection and its change message, paging at the end of the
// list, and what a row's drag carries.

#include "LibraryClientFixture.h"
#include "TestSupport.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "presets/CellComponent.h"
#include "presets/ValueTreeTable.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
using standin::Reply;

// Builds one "object" child per set. The properties keep the order in which they are written,
// which matters because a table can take its columns from the first row in that order.
juce::ValueTree rowsOf (std::initializer_list<juce::NamedValueSet> items)
{
    juce::ValueTree tree ("results");

    for (const auto& properties : items)
    {
        juce::ValueTree item ("object");

        for (const auto& p : properties)
            item.setProperty (p.name, p.value, nullptr);

        tree.appendChild (item, nullptr);
    }

    return tree;
}

juce::ValueTree manyRows (int count)
{
    juce::ValueTree tree ("results");

    for (int i = 0; i < count; ++i)
        tree.appendChild (juce::ValueTree ("object", { { "name", "row " + juce::String (i) }, { "user_name", "u" } }), nullptr);

    return tree;
}

/** A table that counts its cell refreshes and records the files it would
    drag out to the system. */
struct RecordingTable : public ValueTreeTable
{
    // Both overrides note what the table does. The cell refresh still goes on to the real table,
    // while the file drag stops here, so no drag of the system starts during a test.
    explicit RecordingTable (const juce::ValueTree& tree)
        : ValueTreeTable (tree)
    {
    }

    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override
    {
        ++cellRefreshes;
        return ValueTreeTable::refreshComponentForCell (row, column, selected, existing);
    }

    // The files of one drag become one entry, so the number of entries is the number of drags.
    void startExternalFileDrag (const juce::StringArray& files) override { draggedOut.add (files.joinIntoString ("|")); }

    int cellRefreshes = 0;
    juce::StringArray draggedOut;
};

/** A table of the search page's two columns, laid out on a window. */
struct Shown
{
    explicit Shown (const juce::ValueTree& tree, int height = 300)
        : table (tree)
    {
        ensureStyleSheetIsDefault();
        // The columns are set explicitly, so the column ids are 1 for "name" and 2 for "user_name"
        // whatever the rows contain.
        table.setColumns ({ "name", "user_name" });
        table.setBounds (0, 0, 400, height);
        // Cell components exist only for rows that are laid out in view, so the table needs a
        // visible window and a little pumping before cell() can find one.
        table.addToDesktop (0);
        table.setVisible (true);
        pumpMessages (20);
    }

    // Reads the rows from the tree and not from the view, because sorting is expected to reorder
    // the tree itself. With true it lists the user names instead of the names.
    juce::StringArray names (bool sortedByColumn = false)
    {
        juce::StringArray list;

        for (const auto& item : table.results)
            list.add (item[sortedByColumn ? "user_name" : "name"].toString());

        return list;
    }

    // The column is given by its id, not by its position. The result is null if there is no such
    // cell or if it is of another type.
    CellComponent* cell (int row, int columnId)
    {
        return dynamic_cast<CellComponent*> (table.table.getCellComponent (columnId, row));
    }

    juce::Viewport& viewport() { return *table.table.getViewport(); }

    // The greatest vertical view position: the height of the content less the height that is
    // visible.
    int scrollRange() { return viewport().getViewedComponent()->getHeight() - viewport().getViewHeight(); }

    void scrollToEnd() { viewport().setViewPosition (0, scrollRange()); }

    RecordingTable table;
};
} // namespace

//==============================================================================
TEST (ValueTreeTable, TheSearchPagesColumnsAreNameAndUserAtTheirFixedWidths)
{
    ValueTreeTable table (juce::ValueTree ("results"));
    table.setColumns ({ "name", "user_name" });
    auto& header = table.table.getHeader();

    ASSERT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getColumnIdOfIndex (0, false), 1);
    EXPECT_EQ (header.getColumnIdOfIndex (1, false), 2);
    EXPECT_EQ (header.getColumnName (1), "name");
    // The header shows the part of a name before its first underscore, so "user_name" becomes
    // "user".
    EXPECT_EQ (header.getColumnName (2), "user");
    EXPECT_EQ (header.getColumnWidth (1), 120);
    EXPECT_EQ (header.getColumnWidth (2), 65);

    // Setting columns again replaces them; the third gets 70, later ones
    // their own width, capped at 200 before the margin.
    table.setColumns ({ "price", "title", "group", "artist", "_hidden" });
    // Five columns and not seven: the first two are gone, and the ids start again at 1.
    ASSERT_EQ (header.getNumColumns (false), 5);
    EXPECT_EQ (header.getColumnWidth (3), 70);
    EXPECT_EQ (header.getColumnWidth (4), 210);
    EXPECT_EQ (header.getColumnName (5), "") << "a name that begins with an underscore shows nothing";
    EXPECT_EQ (header.getColumnName (1), "price");
}

TEST (ValueTreeTable, AnEmptyTreeTakesItsColumnsFromTheFirstRowLastPropertyFirst)
{
    juce::ValueTree tree ("results");
    ValueTreeTable table (tree);
    auto& header = table.table.getHeader();

    EXPECT_EQ (table.getNumRows(), 0);
    EXPECT_EQ (header.getNumColumns (false), 0);

    // The tree is a handle to the data the table also holds, so a row added here reaches the
    // table, which builds its columns from it.
    tree.appendChild (juce::ValueTree ("object", { { "id", 4 }, { "name", "Pad" }, { "user_name", "ann" } }), nullptr);

    EXPECT_EQ (table.getNumRows(), 1);
    ASSERT_EQ (header.getNumColumns (false), 3);
    // The ids follow the order of the properties, 1 for "id" to 3 for "user_name", but each column
    // goes in front of the one before. The last property therefore stands first.
    EXPECT_EQ (header.getColumnIdOfIndex (0, false), 3);
    EXPECT_EQ (header.getColumnName (3), "user");
    EXPECT_EQ (header.getColumnName (2), "name");
    EXPECT_EQ (header.getColumnName (1), "id");
    EXPECT_EQ (header.getColumnWidth (2), 108) << "a name column asks for 100 and the margin";

    // The next row brings no further columns, and nor does the selection.
    tree.appendChild (juce::ValueTree ("object", { { "other", 1 } }), nullptr);
    table.selectItem (tree.getChild (1), false);
    EXPECT_EQ (header.getNumColumns (false), 3);
}

TEST (ValueTreeTable, ATreeWithRowsGetsOneWideColumnPerPropertyOfItsFirstRow)
{
    // Here the row exists before the table does, so the constructor makes the columns. They differ
    // from those made later: the names stay whole and the width is 150.
    ValueTreeTable table (rowsOf ({ { { "name", "a" }, { "user_name", "x" } } }));
    auto& header = table.table.getHeader();

    ASSERT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getColumnName (1), "name");
    EXPECT_EQ (header.getColumnName (2), "user_name") << "names are not cut here";
    EXPECT_EQ (header.getColumnWidth (2), 150);
}

TEST (ValueTreeTable, TheOwnersLaterTreeDoesNotReachTheTable)
{
    juce::ValueTree handle ("results");
    ValueTreeTable table (handle);
    // Assigning points this one handle at another tree; it does not change the tree the table
    // holds. To reach the table, rows have to be added to the original tree.
    handle = rowsOf ({ { { "name", "a" } } });

    EXPECT_EQ (table.getNumRows(), 0);
    EXPECT_FALSE (table.results.isEquivalentTo (handle));
}

TEST (ValueTreeTable, ACellOfAColumnReplacedUnderItsIdShowsTheNewProperty)
{
    Shown shown (rowsOf ({ { { "name", "a" }, { "title", "Long Loop" } } }));
    ASSERT_NE (shown.cell (0, 1), nullptr);
    EXPECT_EQ (shown.cell (0, 1)->getColumnName(), "name");

    // "title" takes over id 1, which has belonged to "name" until now. The table may reuse the
    // cell it already has under that id, so the cell must be given its new property and not go on
    // showing "a".
    shown.table.setColumns ({ "title" });
    shown.table.table.updateContent();
    ASSERT_NE (shown.cell (0, 1), nullptr);
    EXPECT_EQ (shown.cell (0, 1)->getCellText(), "Long Loop");
    // Id 2 has no column any more, so no cell may be left under it.
    EXPECT_EQ (shown.cell (0, 2), nullptr);
}

//==============================================================================
TEST (ValueTreeTable, AHeaderSortsOneWayThenTheOtherAndAnotherKeepsTheDirection)
{
    // The names and the user names sort differently, so the result shows which property was used.
    // The lower-case "amy" tells whether case is ignored: by plain character codes "Max" and "Zed"
    // would come before it.
    Shown shown (rowsOf ({ { { "name", "b" }, { "user_name", "Zed" } },
                           { { "name", "c" }, { "user_name", "amy" } },
                           { { "name", "a" }, { "user_name", "Max" } } }));

    // The "user" column sorts by the user name it shows.
    shown.table.sortOrderChanged (2, true);
    EXPECT_EQ (shown.names (true), juce::StringArray ({ "amy", "Max", "Zed" }));

    shown.table.sortOrderChanged (2, true);
    EXPECT_EQ (shown.names (true), juce::StringArray ({ "Zed", "Max", "amy" })) << "the same header again turns round";

    // The direction is downwards from the call before, and changing the column leaves it so: c, b,
    // a.
    shown.table.sortOrderChanged (1, true);
    EXPECT_EQ (shown.names(), juce::StringArray ({ "c", "b", "a" })) << "another header keeps the direction";

    // The same column again turns the direction back upwards. If the false passed here were
    // obeyed, the order would have stayed c, b, a.
    shown.table.sortOrderChanged (1, false);
    EXPECT_EQ (shown.names(), juce::StringArray ({ "a", "b", "c" })) << "the header's own direction is not used";

    // Id 0 (no sort column) changes nothing.
    shown.table.sortOrderChanged (0, true);
    EXPECT_EQ (shown.names(), juce::StringArray ({ "a", "b", "c" }));
}

TEST (ValueTreeTable, SortingASingleRowDoesNotRefreshTheView)
{
    Shown one (rowsOf ({ { { "name", "a" } } }));
    // Showing the table has already refreshed cells, so counting starts again just before the
    // sort.
    one.table.cellRefreshes = 0;
    one.table.sortOrderChanged (2, true);
    EXPECT_EQ (one.table.cellRefreshes, 0);

    // Neither row has a "user_name", so the sort has no values to tell them apart, and still the
    // view is refreshed. It is the number of rows that decides, not whether one has moved.
    Shown two (rowsOf ({ { { "name", "b" } }, { { "name", "a" } } }));
    two.table.cellRefreshes = 0;
    two.table.sortOrderChanged (2, true);
    EXPECT_GT (two.table.cellRefreshes, 0);
}

//==============================================================================
TEST (ValueTreeTable, AClickCopiesTheItemSilentlyAndADoubleClickAlsoTellsTheOwner)
{
    Shown shown (rowsOf ({ { { "name", "a" }, { "user_name", "x" } }, { { "name", "b" }, { "user_name", "y" } } }));
    // Listens from before the first click, so a message caused by the single click would be
    // counted too.
    ChangeCounter heard (shown.table);
    auto* cell = shown.cell (1, 1);
    ASSERT_NE (cell, nullptr);
    const auto item = shown.table.results.getChild (1);

    cell->mouseDown (testsupport::mouseEventAt (*cell, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    pumpMessages (50);

    EXPECT_EQ (shown.table.table.getSelectedRow (0), 1);
    // focusedItem is a container, and the focused row's copy is its one child.
    ASSERT_EQ (shown.table.focusedItem.getNumChildren(), 1);
    EXPECT_TRUE (shown.table.getFocusedItem().isEquivalentTo (item));
    // Comparing two trees with == asks whether they are the same object, while isEquivalentTo
    // compares their contents. The copy must pass the second and fail the first, so that changing
    // it leaves the row alone.
    EXPECT_NE (shown.table.getFocusedItem(), item) << "a copy, not the row itself";
    EXPECT_EQ (heard.count, 0);

    cell->mouseDoubleClick (testsupport::mouseEventOn (*cell, { 5.0f, 5.0f }, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    pumpMessages (50);
    EXPECT_EQ (heard.count, 1);
    // The double click replaces the copy; it does not add a second one beside it.
    EXPECT_EQ (shown.table.focusedItem.getNumChildren(), 1);

    // An equal copy is another item: the selection stays, the focus moves.
    shown.table.selectItem (shown.table.results.getChild (0).createCopy(), false);
    EXPECT_EQ (shown.table.table.getSelectedRow (0), 1);
    EXPECT_EQ (shown.table.getFocusedItem()["name"].toString(), "a");

    // An invalid item empties the focus, which then stands for itself.
    shown.table.selectItem ({}, false);
    EXPECT_EQ (shown.table.getFocusedItem(), shown.table.focusedItem);
}

TEST (ValueTreeTable, RowsAlternateAndTheSelectedRowLeansTowardsTheComplement)
{
    Shown shown (rowsOf ({ { { "name", "a" } }, { { "name", "b" } }, { { "name", "c" } } }));
    // The two colours lie far apart, so a blend of them cannot be taken for either one.
    const juce::Colour panel (0xff204060), complement (0xffc08020);
    // The colours are set on the inner table, since that is where the row painting looks them up.
    shown.table.table.setColour (StyleSheet::panelColourId, panel);
    shown.table.table.setColour (StyleSheet::complementColourId, complement);
    shown.table.selectItem (shown.table.results.getChild (2), false);

    // Paints one row's background into a small clear image and returns the pixel in its middle,
    // away from the edges.
    const auto backgroundOf = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        shown.table.paintRowBackground (g, row, 10, 10, selected);
        return image.getPixelAt (5, 5);
    };

    EXPECT_EQ (backgroundOf (1, false), panel);
    EXPECT_EQ (backgroundOf (0, false), panel.contrasting (0.1f));
    // Row 2 is an even row, yet its selected colour is blended from the plain panel colour and not
    // from the lighter or darker one that even rows otherwise get.
    EXPECT_EQ (backgroundOf (2, true), panel.interpolatedWith (complement, 0.5f));
}

//==============================================================================
class ValueTreeTablePaging : public LibraryClientFixture
{
protected:
    // Writes the paging state straight into the client's current query, as if an answer had set
    // it. No request is sent by this.
    static void setQuery (int page, int pageCount)
    {
        auto& query = libraryClient().currentQuery;
        query.kind = kindPresets;
        query.productName = "Table Test";
        query.page = page;
        query.pageCount = pageCount;
    }
};

TEST_F (ValueTreeTablePaging, TheWheelAtTheEndAsksForTheNextPageAndGoesBackTo95Percent)
{
    Shown shown (manyRows (60), 200);
    const auto range = shown.scrollRange();
    // The range has to be long enough for half of it to be clearly away from the end.
    ASSERT_GT (range, 100);
    // The wheel details are empty, so it is the view's position that decides what happens, not the
    // direction or the amount of turning.
    const auto wheel = [&]
    {
        shown.table.mouseWheelMove (testsupport::mouseEventAt (shown.table.table, { 50.0f, 100.0f }, {}), {});
    };

    // Not at the end: nothing.
    setQuery (1, 3);
    shown.viewport().setViewPosition (0, range / 2);
    wheel();
    EXPECT_EQ (libraryClient().currentQuery.page, 1);

    // At the end of page 1 of 3: page 2 is asked for.
    shown.scrollToEnd();
    wheel();
    // The page number rises at once, before the service has answered.
    EXPECT_EQ (libraryClient().currentQuery.page, 2);
    // Moving back takes the view off the end, which leaves room to scroll down again; for a range
    // of 1000 it would stand at 950.
    EXPECT_EQ (shown.viewport().getViewPositionY(), juce::roundToInt (0.95 * range));
    ASSERT_TRUE (pumpUntil ([this]
                            { return service.requestCountTo ("/presets/get_presets/") == 1; }));
    const auto sent = service.requestsTo ("/presets/get_presets/");
    EXPECT_EQ (sent[0].formField ("page"), "2");
    // The client must have finished before the next part. A busy client ignores paging, and the
    // last-page check would then pass for the wrong reason.
    idle();

    // On the last page: back to 95 % and no request.
    service.clearRequests();
    setQuery (3, 3);
    shown.scrollToEnd();
    wheel();
    EXPECT_EQ (shown.viewport().getViewPositionY(), juce::roundToInt (0.95 * range));
    EXPECT_EQ (libraryClient().currentQuery.page, 3);
    // Gives a wrongly queued request time to reach the service before the count is taken.
    pumpMessages (200);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (ValueTreeTablePaging, NothingHappensWhileTheClientIsBusy)
{
    Shown shown (manyRows (60), 200);
    auto held = Reply::json ("{}");
    // The service keeps this answer back until releaseAll, which leaves the client in the middle
    // of a request for as long as the test needs.
    held.holdAfter = 0;
    service.setReply ("/hold/", held);
    libraryClient().queueRequest (API_Adaptor::apiUrl ("hold/"), 1, {});
    // From here on the request is known to be held by the service, so the client is certain to be
    // busy.
    ASSERT_TRUE (pumpUntil ([this]
                            { return service.heldCount() > 0; }));

    // Page 1 of 3 at the end of the list would normally load page 2, so the busy client is the one
    // thing left to prevent it.
    setQuery (1, 3);
    shown.scrollToEnd();
    const auto end = shown.viewport().getViewPositionY();
    shown.table.loadNextPage();

    EXPECT_EQ (libraryClient().currentQuery.page, 1);
    // The view is not moved back to 95 % either, unlike on the last page: the call must return
    // before it touches anything.
    EXPECT_EQ (shown.viewport().getViewPositionY(), end);
    // Lets the held request end, so that the client can become idle again.
    service.releaseAll();
}

//==============================================================================
TEST (ValueTreeTable, ARowDragCarriesAWebAddressAndOnlyAUserFileLeavesTheProgram)
{
    const auto userFile = userDataFolder.getChildFile ("Downloads/table/kick.wav");
    ASSERT_TRUE (userFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (userFile.replaceWithText ("wave"));
    const auto outside = testsupport::sandboxFolder().getChildFile ("elsewhere.wav");
    ASSERT_TRUE (outside.replaceWithText ("wave"));

    // A web address is carried inside the program only if the path is empty; a path rules it out
    // even when it cannot be used itself. To leave for the system, a path must be a full one, name
    // an existing file and lie inside the user's folder. The last case begins with that folder's
    // path but steps out of it, so comparing the beginnings of the texts would not be enough.
    const struct
    {
        const char* what;
        juce::String path;
        juce::String link;
        bool inProgram;
        bool toSystem;
    } cases[] = {
        { "a web address", "", "https://example.com/a.wav", true, false },
        { "a path first", "relative/a.wav", "https://example.com/a.wav", false, false },
        { "a file of the user's", userFile.getFullPathName(), "https://example.com/a.wav", false, true },
        { "a file elsewhere", outside.getFullPathName(), "", false, false },
        { "a user file that is gone", userDataFolder.getChildFile ("Downloads/gone.wav").getFullPathName(), "", false, false },
        { "a dot step out of the folder", userDataFolder.getFullPathName() + "/../elsewhere.wav", "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tree = rowsOf ({ { { "name", "a" }, { "path", c.path }, { "download_link", c.link } } });
        Shown shown (tree);
        // The table is asked about its focused item, so the row is selected before either kind of
        // drag is tried.
        shown.table.selectItem (tree.getChild (0), false);

        juce::SparseSet<int> rows;
        // The end of the range is not included, so this is row 0 alone.
        rows.addRange ({ 0, 1 });
        const auto description = shown.table.getDragSourceDescription (rows);
        EXPECT_EQ (! description.isVoid(), c.inProgram);
        if (c.inProgram)
        {
            EXPECT_EQ (description.toString(), c.link);
        }

        // A drag of 10 pixels below the header.
        auto& view = shown.table.table;
        // The two points are 60 - 50 = 10 pixels apart, the shortest distance that counts as a
        // drag; the 9 pixels further down do not.
        shown.table.mouseDrag (testsupport::mouseEventOn (view, { 60.0f, 30.0f }, { 50.0f, 30.0f }));
        EXPECT_EQ (shown.table.draggedOut.size(), c.toSystem ? 1 : 0);
        if (c.toSystem)
        {
            EXPECT_EQ (shown.table.draggedOut[0], userFile.getFullPathName());
        }

        // Shorter, or started on the header: nothing.
        shown.table.draggedOut.clear();
        shown.table.mouseDrag (testsupport::mouseEventOn (view, { 59.0f, 30.0f }, { 50.0f, 30.0f }));
        shown.table.mouseDrag (testsupport::mouseEventOn (view, { 60.0f, 10.0f }, { 50.0f, 10.0f }));
        EXPECT_TRUE (shown.table.draggedOut.isEmpty());
    }

    // Nothing selected: no description.
    Shown none (rowsOf ({ { { "download_link", "https://example.com/a.wav" } } }));
    // The row has an address to offer, but without a selection it must not be used.
    EXPECT_TRUE (none.table.getDragSourceDescription ({}).isVoid());

    userFile.getParentDirectory().deleteRecursively();
    outside.deleteFile();
}

TEST (ValueTreeTable, ARowAddedOnAnotherThreadReachesTheView)
{
    juce::ValueTree tree ("results");
    // The table starts without rows, so a cell found at the end can come only from the row the
    // other thread adds.
    Shown shown (tree);

    // The flag is set on one thread and read on the other, hence the atomic.
    std::atomic<bool> written { false };
    // The tree is captured by value, which copies the handle and not the data, so the row goes
    // into the tree the table shows. The lambda is mutable because appendChild changes its copy of
    // the handle.
    std::thread writer ([tree, &written]() mutable
                        {
                            tree.appendChild (juce::ValueTree ("object", { { "name", "late" } }), nullptr);
                            // Set after appendChild has returned, so the flag also means that the
                            // table has been told of the row.
                            written = true; });

    // The writer waits for the message-manager lock, which pumping gives:
    // the message thread joins it only once it is done (the row count reads
    // the tree, so it is no sign that the writer has finished).
    EXPECT_TRUE (pumpUntil ([&]
                            { return written.load(); }));
    writer.join();
    EXPECT_EQ (shown.table.table.getNumRows(), 1);
    // The row is counted already, but its cell is made when the view is next updated, which needs
    // the message loop.
    pumpMessages (20);
    EXPECT_NE (shown.cell (0, 1), nullptr);
}
