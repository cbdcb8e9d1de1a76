/*
 * Links the results tree, the two columns and the web client's shared query. Tree callbacks add
 * tiles and rows, presses arrive through one mouse listener and are told apart by the component
 * that was hit, and scrolling or the "more" button asks the client for further pages. Answers are
 * not handled here: they show up as new children of the tree. The selected pack decides which rows
 * are listed and, compared with the pack id in the query, which request comes next.
 */
#include "SearchCols.h"

#include "BrowserTrees.h"
#include "SearchCols_PackItem.h"
#include "SearchCols_PresetItem.h"
#include "core/DownloadTargets.h"
#include "core/InternalPlugin.h"
#include "online/API_Adaptor.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

namespace
{
/** The text between the last backslash or slash and the last dot after
    it, or everything after that separator when no dot follows. */
juce::String baseNameOf (const juce::String& path)
{
    // A text without separators passes through whole. "packs/bass_p.mid" gives "bass_p", the form
    // whose ending buyOrDownload tests.
    const auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

// The node that holds a pack's rows: presets when there is such a node, else clips. The result is
// invalid when the pack has neither or is itself invalid, so callers test it.
juce::ValueTree rowsOf (const juce::ValueTree& pack)
{
    if (const auto presets = pack.getChildWithName (BrowserTrees::presetsType); presets.isValid())
        return presets;

    return pack.getChildWithName (BrowserTrees::clipsType);
}

juce::String entryText (const juce::Identifier& name, const juce::var& value) { return name.toString() + " : " + value.toString(); }
} // namespace

SearchCols::SearchCols (InternalPlugin* pluginToUse)
    : plugin (pluginToUse)
    , sharedData (MySharedData::getInstance())
    , packColumn (std::make_unique<PackColumn>())
    , presetColumn (std::make_unique<PresetColumn>())
{
    addAndMakeVisible (packView);
    addAndMakeVisible (presetView);
    // False leaves ownership with the unique_ptr; the viewport must not delete the column.
    packView.setViewedComponent (packColumn.get(), false);
    presetView.setViewedComponent (presetColumn.get(), false);

    packView.getVerticalScrollBar().addListener (this);
    presetView.getVerticalScrollBar().addListener (this);

    // Presses anywhere inside reach this view too, naming what was pressed.
    addMouseListener (this, true);

    packView.setScrollBarPosition (false, true);

    for (auto* view : { &packView, &presetView })
    {
        // Vertical bars only, and the wheel does not scroll a column whose bar is hidden.
        view->setScrollBarsShown (true, false, false, false);
        view->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    }

    presetColumn->getMoreButton().onClick = [this]
    { requestNextPage(); };

    // Not owned: the object belongs to the library manager, and its currentQuery is shared with
    // the search page.
    adaptor = &sharedData->getLibraryManager()->api;
}

SearchCols::~SearchCols()
{
    if (followed != nullptr)
        followed->removeListener (this);

    removeMouseListener (this);
    packView.getVerticalScrollBar().removeListener (this);
    presetView.getVerticalScrollBar().removeListener (this);
    packView.setViewedComponent (nullptr, false);
    presetView.setViewedComponent (nullptr, false);
}

void SearchCols::setResultsTree (juce::ValueTree& tree)
{
    if (followed != nullptr)
        followed->removeListener (this);

    // Value tree listeners belong to the tree object, not to the node, so a redirect is heard only
    // on the caller's own object, hence the pointer. The copy in results shares its node. Nothing
    // is listed yet; refreshColumns does that.
    followed = &tree;
    results = tree;
    tree.addListener (this);
}

//==============================================================================
void SearchCols::refreshColumns()
{
    const auto packs = results.getChildWithName (BrowserTrees::packsType);

    if (! packs.isValid())
        return;

    packColumn->updatePacks (packs);

    // A selected pack without a rows node leaves the listed rows as they are.
    if (const auto rows = rowsOf (packColumn->getSelectedPack()); rows.isValid())
        presetColumn->setItems (rows);
}

void SearchCols::requestNextPage()
{
    const auto packId = (int) packColumn->getSelectedPack().getProperty ("id", -1);
    const auto& query = adaptor->currentQuery;

    // Without a pack id the running search goes on. A pack that the query is not about is explored
    // first: with pack 12 selected and 5 in the query, exploreSelectedPack runs. It also runs when
    // the query is about pack 12 but still has a search text. With pack 12 and no search text, the
    // next page of that pack follows.
    if (packId == -1 && query.search.isNotEmpty())
        adaptor->nextSearchPage();
    else if (query.packId != packId)
        packColumn->exploreSelectedPack();
    else if (query.search.isNotEmpty())
        packColumn->exploreSelectedPack();
    else
        adaptor->nextSearchPage();
}

void SearchCols::downloadItemIfMissing (const juce::ValueTree& item)
{
    const auto url = resolveItemFile (item);
    const auto local = downloadFileFor (url);

    if (local.isEmpty() || ! juce::File (local).existsAsFile())
        adaptor->downloadUrl (url);
}

juce::PopupMenu SearchCols::buildPropertiesMenu (const juce::ValueTree& item)
{
    juce::PopupMenu menu;

    for (const auto& child : item)
    {
        juce::PopupMenu sub;

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto name = child.getPropertyName (i);
            // Entries read like "name : Bass". They share the id -1 because no result is used, and
            // 0 is kept for a dismissed menu.
            sub.addItem (-1, entryText (name, child[name]), true);
        }

        menu.addSubMenu (child.getType().toString(), sub, true);
    }

    for (int i = 0; i < item.getNumProperties(); ++i)
    {
        const auto name = item.getPropertyName (i);
        menu.addItem (-1, entryText (name, item[name]), true);
    }

    return menu;
}

void SearchCols::showItemProperties (const juce::ValueTree& item)
{
    // Only a gate of the interface: the entries show what the tree holds.
    if (! sharedData->isAdministrator())
        return;

    buildPropertiesMenu (item).showMenuAsync (juce::PopupMenu::Options().withMousePosition());
}

//==============================================================================
void SearchCols::mouseDown (const juce::MouseEvent& e)
{
    // eventComponent is the child that was hit, as the listener covers nested components; a press
    // on neither a row nor a tile does nothing.
    if (const auto row = presetColumn->indexOfRow (e.eventComponent); row >= 0)
        rowPressed (row, e);
    else if (const auto tile = packColumn->indexOfTile (e.eventComponent); tile >= 0)
        tilePressed (tile, e);
}

void SearchCols::rowPressed (int index, const juce::MouseEvent& e)
{
    const auto item = presetColumn->getGroup().getChild (index);

    presetColumn->setSelectedItem (item);
    // A row's parent is the presets or clips node, and that node's parent is the pack.
    packColumn->setSelectedPack (item.getParent().getParent());

    if (e.mods.isRightButtonDown() && sharedData->isAdministrator())
        showItemProperties (item);

    if (e.x > e.eventComponent->getWidth() - PresetColumn::PresetItem::actionAreaWidth)
        buyOrDownload (item);
}

void SearchCols::buyOrDownload (const juce::ValueTree& item)
{
    const auto local = downloadFileFor (resolveItemFile (item));

    // The first press at the edge fetches the file, and a purchase is tried only once it is on
    // disk.
    if (local.isEmpty() || ! juce::File (local).existsAsFile())
    {
        downloadItemIfMissing (item);
        return;
    }

    const auto id = (int) item["id"];
    // A "title" property marks a clip; items without one are bought as presets.
    const auto ok = item.hasProperty ("title") ? adaptor->purchaseClip (id) : adaptor->purchasePreset (id);

    // A bought preview makes way for the full file, fetched by the next
    // click at the edge.
    if (ok && baseNameOf (local).endsWith ("_p"))
    {
        deleteDownloadedFile (juce::File (local));
        // The temporary copy shares the node, so the property lands in the tree although item is
        // const.
        juce::ValueTree (item).setProperty ("owned", true, nullptr);
    }
}

void SearchCols::tilePressed (int index, const juce::MouseEvent& e)
{
    const auto pack = packColumn->getTile (index)->getPack();

    packColumn->setSelectedPack (pack);

    if (const auto rows = rowsOf (pack); rows.isValid())
        presetColumn->setItems (rows);

    presetColumn->setSelectedItem ({});
    presetView.setViewPosition (presetView.getViewPositionX(), 0);
    // Comes after the rows are set, because the button depends on whether they need a scroll bar.
    updateMoreButton (pack);

    if (e.mods.isRightButtonDown() && sharedData->isAdministrator())
        showItemProperties (pack);
}

void SearchCols::updateMoreButton (const juce::ValueTree& pack)
{
    const auto packId = (int) pack.getProperty ("id", -1);
    const auto& query = adaptor->currentQuery;
    const auto scrolls = presetView.getVerticalScrollBar().isVisible();
    const auto morePages = query.page != query.pageCount;

    // The button shows in three cases. With pack 12 selected, query pack 12, page 1 of 3 and no
    // search text, it shows while the rows fit, and is hidden once they scroll, as scrollBarMoved
    // then does the paging. A pack with another id than the query's shows it whatever the page.
    const auto notAskedYet = packId != query.packId && packId != -1;
    const auto packHasMore = ! scrolls && packId == query.packId && morePages;
    const auto searchHasMore = query.search.isNotEmpty() && morePages;

    presetColumn->getMoreButton().setVisible (notAskedYet || packHasMore || searchHasMore);
}

void SearchCols::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto row = presetColumn->indexOfRow (e.eventComponent);

    if (row < 0)
        return;

    const auto item = presetColumn->getGroup().getChild (row);

    // Presets are loaded by name and need no file here; other kinds are opened from disk, or
    // downloaded first, so that a later double click can open them.
    if (adaptor->currentQuery.kind == kindPresets)
    {
        if (item.hasProperty ("name") && plugin != nullptr)
            plugin->loadPreset (item["name"].toString());

        return;
    }

    const auto url = resolveItemFile (item);
    juce::String local;

    if (! url.isEmpty())
        local = downloadFileFor (url);
    else if (item.hasProperty ("path"))
        local = BrowserTrees::localFileOf (item["path"]).getFullPathName();

    if (local.isNotEmpty() && juce::File (local).existsAsFile())
    {
        if (plugin != nullptr)
            plugin->openMediaFile (local);
    }
    else
    {
        downloadItemIfMissing (item);
    }
}

void SearchCols::resized()
{
    const auto half = getWidth() / 2;
    const auto tp = packView.getScrollBarThickness();
    const auto tr = presetView.getScrollBarThickness();

    // With a width of 600 and bars 8 thick, half is 300: the tiles start at 12, the rows at 4, and
    // both columns are 288 wide.
    packColumn->setBounds (tp + 4, 0, half - 4 - tp, getHeight());
    presetColumn->setBounds (4, 0, half - 4 - tr, getHeight());
    packView.setBoundsRelative (0.0f, 0.0f, 0.5f, 1.0f);
    presetView.setBoundsRelative (0.5f, 0.0f, 0.5f, 1.0f);

    // Each column sets its own height from its content.
    packColumn->resized();
    presetColumn->resized();
}

//==============================================================================
void SearchCols::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bar != &presetView.getVerticalScrollBar() || ! bar->isVisible())
        return;

    const auto end = (int) bar->getMaximumRangeLimit();

    // Asks once the visible part ends within 15 pixels of the end, so from 885 on for a height of
    // 900. Lists of 30 or less do not ask, nor does a scroll while a request is running.
    if (bar->getCurrentRange().getEnd() + 15.0 < (double) end || end <= 30 || adaptor->isThreadRunning())
        return;

    // Ties the next page to the selected pack; with none selected the query keeps its pack id.
    if (const auto& pack = packColumn->getSelectedPack(); pack.isValid())
        adaptor->currentQuery.packId = (int) pack.getProperty ("id", 0);

    adaptor->nextSearchPage();
}

void SearchCols::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Trees compare by node, so a change to a row or another node matches no tile and is ignored.
    for (int i = 0; i < packColumn->getNumTiles(); ++i)
        if (auto* tile = packColumn->getTile (i); tile->getPack() == tree)
            tile->refreshImage();
}

void SearchCols::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    const auto packs = results.getChildWithName (BrowserTrees::packsType);
    // For a new row the parent is the rows node and the grandparent its pack. Two invalid trees
    // compare equal, so the validity test below keeps a node without a grandparent from passing as
    // the selected pack's when nothing is selected.
    const auto grandParent = parent.getParent();
    juce::Component::SafePointer<SearchCols> safe (this);

    if (packs.isValid() && parent == packs)
    {
        // Posted, so the columns change after the code that is adding to the tree has returned;
        // the safe pointer becomes null if the view goes first.
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr)
                                                 safe->refreshColumns(); });
    }
    else if (grandParent.isValid() && grandParent == packColumn->getSelectedPack())
    {
        juce::MessageManager::callAsync ([safe, row = child]
                                         {
                                             if (safe != nullptr)
                                                 safe->addRowOnce (row); });
    }
    else if (grandParent.hasType (BrowserTrees::packType))
    {
        // A row of another pack that carries a stale pack id takes the
        // library's id for the pack it names.
        if (grandParent["name"].toString() != child["pack"].toString()
            || (int) child.getProperty ("pack_id", -1) == (int) grandParent.getProperty ("id", -1))
            return;

        // Reached when the names agree but the ids differ, say pack "Keys" with id 7 and a row
        // with pack_id 3. The new id comes from the library's entry, and without one the row keeps
        // its own.
        const auto entry = sharedData->getLibraryManager()->findPackItemByName (plugin != nullptr ? plugin->getName() : juce::String(),
                                                                                child["pack"].toString());

        if (entry.hasProperty ("id"))
            child.setProperty ("pack_id", entry["id"], nullptr);
    }
}

void SearchCols::addRowOnce (const juce::ValueTree& row)
{
    // A refresh posted before this job may have listed the row already.
    for (int i = 0; i < presetColumn->getNumRows(); ++i)
        if (presetColumn->getRow (i)->getItem() == row)
            return;

    // Read when the job runs, not when it was posted: a row taken out in between has no valid
    // parent, and the second test below turns it away.
    const auto parent = row.getParent();

    if (parent == presetColumn->getGroup())
        presetColumn->addItem (row);
    else if (parent.isValid() && parent == rowsOf (packColumn->getSelectedPack()))
        presetColumn->setItems (parent); // the selected pack's first rows
}

void SearchCols::valueTreeRedirected (juce::ValueTree& tree)
{
    // The tree object now points to another node, so the old tiles and rows no longer belong to
    // it. The listener stays registered on the object; packs already in the new tree wait for
    // refreshColumns.
    packColumn->clearTiles();
    presetColumn->clearRows();
    results = tree;
    repaint();
}
