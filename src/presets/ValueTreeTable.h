#pragma once

#include "editor/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"
#include "shared/ValueTreeComparator.h"

#include <memory>

class MySharedData;

/** A table of one tree: a row per direct child of the tree it is given, a
    column per chosen property name, each cell drawn by a CellComponent.

    The table keeps its own selection, the "focusedItem" tree, which holds a
    copy of the chosen item; a double click also sends a change message, on
    which the owner loads the item. A click on a header sorts the rows by that
    column (the same header again turns the direction round), scrolling to the
    end of the list asks the web search for its next page, and a row that
    names a file of the user's data folder can be dragged out to the system.
    It accepts every drag and file drop and does nothing with them, so that
    nothing dropped on it reaches the windows behind.

    The owner may read `table`, `results` and `focusedItem` directly (it may
    share the selection tree). The table keeps the tree object it was given:
    an owner that later points its own handle at another tree does not change
    what the table shows. The tree may change on another thread; the view
    then updates under the message-manager lock. Everything else runs on the
    message thread. */
class ValueTreeTable : public ColorShiftingComponent,
                       public juce::TableListBoxModel,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropContainer,
                       public juce::ValueTree::Listener,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster
{
public:
    static constexpr int headerHeight = 20;
    static constexpr int dragThreshold = 10;
    /** Where the list goes back to after asking for the next page, as a share
        of its scroll range. */
    static constexpr double pagedScrollShare = 0.95;

    explicit ValueTreeTable (const juce::ValueTree& tree);
    ~ValueTreeTable() override;

    /** Replaces all columns by one per property name, sized by its name; a
        name is shown up to its first underscore ("user_name" as "user"). */
    void setColumns (const juce::StringArray& names);

    /** The focused item: the one child of `focusedItem`, or `focusedItem`
        itself when it has none. */
    juce::ValueTree getFocusedItem() const;

    /** Makes a copy of the item the focused item and selects the row that
        is this very tree (an equal copy selects nothing); with notify, a
        change message follows. */
    void selectItem (const juce::ValueTree& item, bool notify);

    /** Buys an audio clip through the table's own web client, then queues the
        marketplace report and a request for the clip's information, whatever
        the purchase gave. True when bought or owned already. */
    bool purchaseClip (int clipId);

    /** Asks the shared web search for its next page (nothing while its
        client is busy, nor on the last page) and scrolls back to 95 % of the
        list, so that the next page is asked for only at the end again. */
    void loadNextPage();

    /** Columns from the item's properties, last property first, each sized
        by its name and its value. */
    void addColumnsFromItem (const juce::ValueTree& item);

    /** True when the list is scrolled to its very end (and is longer than
        its view). */
    bool isScrolledToEnd();

    /** The text of the first non-empty of "path", "download_link" and
        "preview_link" of the first selected row's item. */
    juce::String getSelectedSource() const;

    /** The file a row's source may be dragged out as: an existing plain file
        inside the user data folder; a default file for anything else (web
        addresses, relative paths, other places). */
    static juce::File draggableFileOf (const juce::String& source);

    /** The item of a row (invalid when out of range). */
    juce::ValueTree getItem (int row) const { return results.getChild (row); }

    /** The name of the column with that id (empty when there is none). */
    juce::String getColumnName (int columnId) const;

    API_Adaptor& getAdaptor() noexcept { return adaptor; }

    //==========================================================================
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected, juce::Component* existing) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void deleteKeyPressed (int) override {}
    juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override {}
    void itemDropped (const SourceDetails&) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    //==========================================================================
    /** The rows; never replaced. */
    juce::ValueTree results;
    /** The view; its model is this table. */
    juce::TableListBox table;
    /** The selection: empty, or one deep copy of the chosen item. */
    juce::ValueTree focusedItem { "focusedItem" };

protected:
    /** Starts the system drag of files out of the program. Tests replace it:
        a system drag waits for the desktop's drag protocol. */
    virtual void startExternalFileDrag (const juce::StringArray& files);

private:
    /** Updates the view and repaints, under the message-manager lock when a
        tree change arrives on another thread. An added child (an invalid
        tree when it is no row) also lays the table out again, and a row
        gives a table without columns its columns. */
    void refreshFromTreeChange (const juce::ValueTree* addedChild);

    bool sortAscending = true;
    int lastSortColumnId = 1;
    ValueTreeComparator comparator;
    API_Adaptor adaptor;
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeTable)
};
