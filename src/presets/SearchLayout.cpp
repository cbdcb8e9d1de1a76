/*
 * Fills one results tree, grouped by pack, from a local search thread and from a web client that
 * others share. restartSearch swaps in an empty tree, which raises the restart number, then
 * snapshots the library for the thread and sends the query out. The thread leaves its findings in
 * handedOver, and the message thread takes them from there and writes them in if their restart
 * number is still current. Web answers arrive as change messages; they are picked out of the
 * client's cache, told apart by request path, and then merged, stored as pack records or treated
 * as purchases or downloads. The tree is touched on the message thread alone, so the two sources
 * need no lock between them there.
 */
#include "SearchLayout.h"

#include "BrowserTrees.h"
#include "core/InternalPlugin.h"
#include "core/PresetFiles.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

#include <algorithm>

namespace
{
// A key the entry lacks reads as an empty string, so it cannot match a text that isn't empty.
bool matchesSearch (const juce::ValueTree& entry, const juce::String& text)
{
    if (text.isEmpty())
        return true;

    for (const auto* key : { "name", "pack", "title", "producer" })
        if (entry[key].toString().containsIgnoreCase (text))
            return true;

    return false;
}

/** The item of a group that the candidate would duplicate: the one with the
    same "id", or, when asked or when the candidate has no "id", the same
    "name". Keys the candidate lacks compare with nothing, so items that
    merely both lack an "id" are not taken for copies of each other. */
juce::ValueTree findCopyOf (const juce::ValueTree& group, const juce::ValueTree& candidate, bool alsoByName)
{
    if (candidate.hasProperty ("id"))
        if (auto same = BrowserTrees::findChildWith (group, "id", candidate["id"]); same.isValid())
            return same;

    // With alsoByName a candidate with an "id" gets a second chance by name. Take a candidate { id
    // 7, "Pad" } and a group holding { id 9, "Pad" }: it is a copy when alsoByName is true, and a
    // new item when it is false.
    if (alsoByName || ! candidate.hasProperty ("id"))
        return BrowserTrees::findChildWith (group, "name", candidate["name"]);

    return {};
}
} // namespace

//==============================================================================
/** The page's local search: one run per restart, over the snapshot the
    message thread gave it before starting it. */
class SearchLayout::SearchThread final : public juce::Thread
{
public:
    explicit SearchThread (SearchLayout& ownerToUse)
        : juce::Thread ("Preset Search")
        , owner (ownerToUse)
    {
    }

    // Only checks: the page's destructor stops the thread before its members go.
    ~SearchThread() override { jassert (! isThreadRunning()); }

    // Runs on the search thread; runLocalSearch compares the current thread with this one to tell
    // this call from a request to start a search.
    void run() override { owner.runLocalSearch(); }

    /** Written by the message thread before the thread starts, read by the
        thread afterwards; never while both run. */
    LocalSearch search;

private:
    SearchLayout& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchThread)
};

const juce::String SearchLayout::audioProductName { "Brivanel" };

namespace
{
constexpr juce::uint32 presetsOnColour = 0xffff4500;
constexpr juce::uint32 audioOnColour = 0xff008080;
constexpr juce::uint32 modeButtonColour = 0xff00008b;
constexpr juce::uint32 modeButtonRaisedColour = 0x330000ff;
constexpr int cloudIcon = 64;
constexpr int houseIcon = 48;

// Hands out a copy, so the caller owns it and the look's own icon stays untouched. Without a
// default look the result is an empty path, so callers get a drawable either way.
std::unique_ptr<juce::Drawable> lookIcon (int index)
{
    if (auto* look = StyleSheet::getDefault())
        return look->getIcon (index).createCopy();

    return std::make_unique<juce::DrawablePath>();
}
} // namespace

SearchLayout::SearchLayout (InternalPlugin* pluginToUse)
    : sharedData (MySharedData::getInstance())
    , plugin (pluginToUse)
    , resultColumns (pluginToUse)
    , searchThread (std::make_unique<SearchThread> (*this))
    , handOverWork ([this]
                    { applyHandedOverResults(); })
{
    jassert (plugin != nullptr);
    setName ("search layout");

    // library and adaptor are raw pointers reached through sharedData, which the page holds for
    // its whole life. getQuery goes through adaptor, so nothing may call it before the next line
    // has run.
    library = sharedData->getLibraryManager();
    adaptor = &library->api;

    addAndMakeVisible (resultColumns);
    resultColumns.setResultsTree (results);

    getQuery().productName = plugin->getName();

    addAndMakeVisible (searchBox);
    searchBox.setEditable (true, false, false);
    searchBox.addListener (this);

    addAndMakeVisible (resultsTable);
    resultsTable.setColumns ({ "name", "user_name" });

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (false);

    addAndMakeVisible (modeButton);
    modeButton.setButtonText ("Presets");
    modeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    modeButton.addListener (this);
    modeButton.setTooltip ("Search Audio or Presets");
    modeButton.setToggleState (false, juce::dontSendNotification);
    modeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (modeButtonColour));
    modeButton.setColour (StyleSheet::raisedPanelColourId, juce::Colour (modeButtonRaisedColour));

    addAndMakeVisible (libraryButton);
    {
        const auto cloud = lookIcon (cloudIcon);
        const auto house = lookIcon (houseIcon);
        // The button takes copies of the drawables, so both locals may go at the end of this
        // block.
        libraryButton.setImages (cloud.get(), nullptr, nullptr, nullptr, house.get());
    }
    libraryButton.setTooltip ("Search online or local presets");
    libraryButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    libraryButton.setClickingTogglesState (true);
    libraryButton.setToggleState (false, juce::dontSendNotification);
    libraryButton.addListener (this);
    libraryButton.setColour (StyleSheet::raisedPanelColourId, juce::Colours::transparentBlack);
    // Local and online results come together; nothing offers the switch.
    libraryButton.setVisible (false);

    // Registered before the first restartSearch below, so the page is already listening when that
    // search is answered.
    adaptor->addChangeListener (this);
    resultsTable.addChangeListener (this);

    // The handle shares its node with the table's tree, but JUCE keeps listeners per ValueTree
    // object. The listener must therefore be added to and removed from this member, not a
    // temporary handle.
    focused = resultsTable.focusedItem;
    focused.addListener (this);

    updateModeButton();
    setInterceptsMouseClicks (true, true);
    addMouseListener (this, true);

    // The query belongs to the shared client and may still carry the kind of an earlier use, so it
    // is set before the first search.
    getQuery().kind = kindPresets;

    if (plugin->getName() == audioProductName)
    {
        // This flag and the query's kind are what updateModeButton derives the button's
        // visibility, text and colour from.
        showModeButton = true;
        updateModeButton();
        getQuery().kind = kindAudioClips;
        modeButton.setButtonText ("Audio");
        modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (presetsOnColour));
        modeButton.setVisible (false);
    }

    restartSearch();
    updateModeButton();
}

SearchLayout::~SearchLayout()
{
    // Nothing handed over may run once the page starts to go.
    handOverWork.stop();
    adaptor->removeChangeListener (this);
    resultsTable.removeChangeListener (this);
    focused.removeListener (this);
    removeMouseListener (this);
    // Must happen here and not be left to the members' destruction: handOverLock and handedOver
    // are declared after searchThread, so they are destroyed before it, and a search still running
    // would use them.
    stopLocalSearch();
    searchBox.removeListener (this);
}

//==============================================================================
void SearchLayout::restartSearch()
{
    JUCE_ASSERT_MESSAGE_THREAD
    clearResults();
    // Has to follow clearResults. The snapshot copies the restart number and puts the "All" pack
    // into the current tree; taken earlier, its findings would carry the old number and be
    // dropped.
    runLocalSearch();
    adaptor->search (API_SearchQuery (getQuery()));
    updateModeButton();
}

void SearchLayout::runLocalSearch()
{
    if (juce::Thread::getCurrentThread() == searchThread.get())
    {
        // Read without a lock: the message thread replaces this snapshot only after
        // stopLocalSearch has seen the thread end.
        auto found = findLocalResults (searchThread->search);

        if (! found.complete)
            return;

        {
            const juce::ScopedLock held (handOverLock);
            // There is one slot, so findings not yet taken are overwritten by newer ones.
            handedOver = std::move (found);
        }

        // Posted after the slot is filled and the lock released, so the message thread finds the
        // findings there when it looks.
        handOverWork.postFromAnyThread();
        return;
    }

    JUCE_ASSERT_MESSAGE_THREAD
    stopLocalSearch();
    searchThread->search = prepareLocalSearch();
    searchThread->search.beforeEachEntry = entryHook;
    searchThread->startThread (juce::Thread::Priority::low);
}

void SearchLayout::stopLocalSearch()
{
    searchThread->signalThreadShouldExit();
    // Waits without a time limit. The caller must not hold browserLock: the search takes that lock
    // before it looks at its exit flag, so each side would wait for the other.
    searchThread->waitForThreadToExit (-1);
}

bool SearchLayout::isLocalSearchRunning() const
{
    return searchThread->isThreadRunning();
}

void SearchLayout::applyHandedOverResults()
{
    std::optional<LocalResults> found;

    {
        const juce::ScopedLock held (handOverLock);
        // The swap leaves the slot empty, so a further call without new findings does nothing.
        // Writing to the tree happens after the lock is released and does not hold up the search
        // thread.
        std::swap (found, handedOver);
    }

    if (found.has_value())
        applyLocalResults (*found);
}

void SearchLayout::updateModeButton()
{
    const auto kind = getQuery().kind;
    const auto presets = kind == kindPresets || kind == kindPresetPacks;

    modeButton.setButtonText (presets ? "Presets" : "Audio");
    modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (presets ? presetsOnColour : audioOnColour));
    modeButton.setVisible (! libraryButton.getToggleState() && showModeButton);
    // The wide layout places and shows the mode button itself, so a change of visibility needs a
    // new layout. resized does not call back here, so there is no loop.
    resized();
}

void SearchLayout::labelTextChanged (juce::Label* label)
{
    if (label != &searchBox)
        return;

    const auto text = searchBox.getText();
    auto& query = getQuery();

    // A field showing its default text counts as empty. If the query is empty too, nothing has
    // changed and the running search is left alone.
    if (text.equalsIgnoreCase (searchBox.getDefaultText()))
    {
        if (query.search.isEmpty())
            return;

        query.search = {};
    }
    else
    {
        query.search = text;
        // Page 3 of the old text means nothing for the new one, so paging starts over; -1 is also
        // the id given to the "All" pack.
        query.page = 1;
        query.packId = -1;
    }

    restartSearch();
}

void SearchLayout::buttonClicked (juce::Button* button)
{
    if (button == &modeButton)
    {
        restartSearch();
    }
    else if (button == &libraryButton)
    {
        updateModeButton();
        restartSearch();
    }
}

void SearchLayout::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    // Wide layout: controls in the left quarter, table in the rest. For 1008 x 400, w is 1000 and
    // q is 250; the mode button ends at 79, the search box runs from 79 to 246, and the table from
    // 258 to 1004 with a height of 392.
    if (W > 2 * H)
    {
        const auto w = (float) (W - 8);
        const auto q = w * 0.25f;

        libraryButton.setBounds (4, 4, 30, 20);
        modeButton.setVisible (showModeButton && ! libraryButton.getToggleState());
        modeButton.setBounds (libraryButton.getRight(), 4, 45, 20);
        searchBox.setBounds (modeButton.getRight(), 4, (int) (q - (float) modeButton.getRight() - 4.0f), 20);
        resultsTable.setBounds ((int) (q + 8.0f), 4, (int) (0.75f * w - 4.0f), H - 8);
        // Hiding the columns does more than change the look: handleWebAnswers checks their
        // visibility and merges web items only while they are shown.
        resultsTable.setVisible (true);
        // The table shows the results here; the columns step aside.
        resultColumns.setVisible (false);
        return;
    }

    if (libraryButton.isVisible())
        libraryButton.setBounds (0, 0, 25, 20);

    // Narrow layout: for 400 x 600 the search box covers 100 to 300, the mode button starts at
    // 304, and the results start at y 24 with a height of 576. Table and columns share those
    // bounds, and just the columns are shown.
    searchBox.setBounds (W / 4, 0, W / 2, 20);
    modeButton.setBounds (searchBox.getRight() + 4, 0, 40, 20);
    const auto y = searchBox.getBottom() + 4;
    resultsTable.setBounds (0, y, W, H - y);
    resultColumns.setBounds (0, y, W, H - y);
    resultsTable.setVisible (false);
    resultColumns.setVisible (true);
}

juce::ValueTree SearchLayout::getFocusedItem() const
{
    return resultsTable.getFocusedItem();
}

//==============================================================================
void SearchLayout::clearResults()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++restart;
    // Assigning a new tree leaves the old one intact for whoever still holds it, such as the
    // table, and spares the listeners a removal for each child.
    results = juce::ValueTree (BrowserTrees::resultsType);
}

API_SearchQuery& SearchLayout::getQuery()
{
    return adaptor->currentQuery;
}

juce::String SearchLayout::getPackCategory() const
{
    const auto kind = adaptor->currentQuery.kind;
    return kind == kindAudioClips || kind == kindAudioPacks ? LibraryManager::audioPackKey : plugin->getName();
}

juce::ValueTree SearchLayout::getPacks()
{
    // Fetched afresh on each call, because clearResults replaces the whole tree; a handle kept
    // across a restart would point into the old results. Here and below, nullptr means that no
    // undo history is kept.
    return results.getOrCreateChildWithName (BrowserTrees::packsType, nullptr);
}

juce::ValueTree SearchLayout::findOrCreatePack (const juce::String& name)
{
    auto packs = getPacks();
    auto node = BrowserTrees::findPack (packs, name);

    if (! node.isValid())
    {
        node = juce::ValueTree (BrowserTrees::packType, { { "name", name } });
        packs.appendChild (node, nullptr);
        // The new node has just a name, so its record is looked up by name. A record that arrives
        // later from the web is filled in by updatePack, which finds the node in the packs by the
        // same name.
        buildLocalResults (node);
    }

    return node;
}

juce::ValueTree SearchLayout::getLocalSource() const
{
    if (adaptor->currentQuery.kind == kindAudioClips)
        return library->samples;

    // Both returns give a handle on the library's own tree, not a copy, which is how
    // applyLocalResults can remove entries from it.
    return library->getPresetPack (plugin->getName());
}

//==============================================================================
SearchLayout::LocalSearch SearchLayout::prepareLocalSearch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto packs = getPacks();

    // The pack may exist already, since runLocalSearch can be called again without clearResults.
    if (! BrowserTrees::findPack (packs, BrowserTrees::allPackName).isValid())
        packs.appendChild (juce::ValueTree (BrowserTrees::packType, { { "name", BrowserTrees::allPackName }, { "id", -1 } }), nullptr);

    BrowserTrees::findPack (packs, BrowserTrees::allPackName).getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

    LocalSearch search;
    search.restart = restart;
    search.text = adaptor->currentQuery.search;
    search.kind = adaptor->currentQuery.kind;
    search.downloads = downloadsFolder;
    search.source = getLocalSource();
    // An invalid source counts zero children; the search then completes with nothing found.
    search.entries.reserve ((size_t) search.source.getNumChildren());

    for (const auto& child : search.source)
        search.entries.push_back ({ child, child.createCopy() });

    return search;
}

SearchLayout::LocalResults SearchLayout::findLocalResults (const LocalSearch& search)
{
    LocalResults found;
    found.restart = search.restart;
    found.source = search.source;

    for (const auto& entry : search.entries)
    {
        // Called before the lock is taken, so a hook that waits does not block the holder of
        // browserLock.
        if (search.beforeEachEntry)
            search.beforeEachEntry();

        const juce::ScopedLock held (browserLock);

        // Checked after the lock is obtained, so a stop requested during the wait is noticed
        // before any work. Leaving here keeps complete false. Outside a juce::Thread the check is
        // false, so runLocalSearchNow goes through to the end.
        if (juce::Thread::currentThreadShouldExit())
            return found;

        const auto& item = entry.copy;

        // Entries skipped here are not checked for a missing file either, so a search removes
        // stale entries just among its own matches.
        if (! matchesSearch (item, search.text) || ! item.hasProperty ("pack"))
            continue;

        auto pack = BrowserTrees::packNameOf (item);
        // With downloads in "Downloads", the file "Downloads/Warm Keys/pad" is grouped under "Warm
        // Keys", whatever pack its entry names.
        const auto file = BrowserTrees::localFileOf (item["path"]);

        // Downloads are filed by the folder they were unpacked into.
        if (file != juce::File() && PresetFiles::isInside (file, search.downloads))
            pack = file.getParentDirectory().getFileName();

        // An empty file does not exist either, so an entry without an "id" whose path yields no
        // file is noted as gone. Entries with an "id" stay even when their file is missing.
        if (! item.hasProperty ("id") && ! file.existsAsFile())
            found.removals.push_back (entry.original);

        // An entry noted as gone is still listed this time; it is absent from the next search
        // because it has left the source by then.
        found.found.push_back ({ pack, item });
    }

    found.complete = true;
    return found;
}

void SearchLayout::applyLocalResults (const LocalResults& found)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! found.complete || found.restart != restart)
        return;

    auto packs = getPacks();
    auto all = BrowserTrees::findPack (packs, BrowserTrees::allPackName);

    if (! all.isValid())
    {
        all = juce::ValueTree (BrowserTrees::packType, { { "name", BrowserTrees::allPackName }, { "id", -1 } });
        // Inserted at the front, as other packs may be in the tree already.
        packs.addChild (all, 0, nullptr);
    }

    auto allItems = all.getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

    for (const auto& entry : found.found)
    {
        auto items = findOrCreatePack (entry.pack).getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

        // Two entries named "Pad" with ids 1 and 2 in one pack give one item there, the first in
        // source order, but two in "All".
        if (! findCopyOf (items, entry.item, true).isValid())
            items.appendChild (entry.item.createCopy(), nullptr);

        // Copied again because a tree node can have just one parent, and the pack may already hold
        // the other copy.
        allItems.appendChild (entry.item.createCopy(), nullptr);
    }

    auto source = found.source;

    // The entry may have left the source since the snapshot was taken, so its parent is compared
    // first.
    for (const auto& gone : found.removals)
        if (gone.getParent() == source)
            source.removeChild (gone, nullptr);
}

void SearchLayout::runLocalSearchNow()
{
    // The restart number stays the same, so findings of a search thread started for this restart
    // would be applied as well, and "All" would list the matches twice. Call it when no such
    // search is under way.
    applyLocalResults (findLocalResults (prepareLocalSearch()));
}

void SearchLayout::buildLocalResults (juce::ValueTree node)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto id = (int) node.getProperty ("id", -1);
    const auto name = node.getProperty ("name", BrowserTrees::userPackName).toString();
    const auto category = getPackCategory();

    if (id != -1)
    {
        const auto found = library->findPackItemById (category, id);

        if (found.isValid())
        {
            // A record found by id is copied only if its name agrees too. Either way the method
            // returns below without trying the name, so a disagreeing record leaves the node as it
            // was.
            if (found.getNumProperties() > 0 && found["name"].toString() == name && (int) found["id"] == id)
                node.copyPropertiesFrom (found, nullptr);

            return;
        }
    }

    const auto found = library->findPackItemByName (category, name);

    // copyPropertiesFrom also removes properties the source lacks, so an empty record would wipe
    // the node's name, by which the pack is found.
    if (found.isValid() && found.getNumProperties() > 0)
        node.copyPropertiesFrom (found, nullptr);
}

//==============================================================================
void SearchLayout::mergeOnlineResults (const juce::ValueTree& answer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! answer.isValid() || answer.getNumChildren() == 0)
        return;

    auto list = answer.getChildWithName (BrowserTrees::presetsType);

    if (! list.isValid())
        list = answer.getChildWithName (BrowserTrees::clipsType);

    if (! list.isValid())
        return;

    // "All" is the local search's: without it nothing is added there.
    auto all = BrowserTrees::findPack (getPacks(), BrowserTrees::allPackName);
    auto allItems = all.isValid() ? all.getOrCreateChildWithName (BrowserTrees::presetsType, nullptr) : juce::ValueTree();

    for (const auto& item : list)
    {
        auto items = findOrCreatePack (BrowserTrees::packNameOf (item)).getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

        // Compared by "id" when the web item has one: a local "Pad" without an "id" and a web
        // "Pad" with id 7 both stay.
        if (allItems.isValid() && ! findCopyOf (allItems, item, false).isValid())
            allItems.appendChild (item.createCopy(), nullptr);

        if (! findCopyOf (items, item, false).isValid())
            items.appendChild (item.createCopy(), nullptr);
    }
}

//==============================================================================
void SearchLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == adaptor)
    {
        handleWebAnswers();
    }
    else if (source == &resultsTable)
    {
        // A double click in the table loads the chosen preset.
        if (const auto name = resultsTable.getFocusedItem()["name"].toString(); name.isNotEmpty())
            plugin->loadPreset (name);
    }

    if (getQuery().search.isEmpty())
        updateModeButton();
}

void SearchLayout::handleWebAnswers()
{
    if (adaptor->responses.size() > 9)
        adaptor->purgeResponses();

    // A copy, because fresh holds pointers into it while the handlers below send new requests
    // through the same client.
    const API_ResponseList cache (adaptor->responses);

    // Answers stay cached for a while and every request of the shared client
    // sends a change message: each answer is handled once, or an old search
    // would be merged into a newer one's results and a purchase would ask
    // for its item again on every message.
    handledAnswers.removeIf ([&cache] (const juce::ValueTree& tree)
                             { return ! std::any_of (cache.begin(), cache.end(), [&tree] (const API_Response& e)
                                                     { return e.tree == tree; }); });

    // The answers for this page that arrived since the newest one handled.
    // Change messages coalesce: one message can stand for several answers
    // (a search's answer and the pack record it asked for, when the message
    // thread is busy), so all of them are handled, oldest first, rather than
    // only the newest, which left the search's results unseen.
    juce::Array<const API_Response*> fresh;

    // Walks back from the newest answer and stops at the first one already handled. With A handled
    // and B and C new, C is inserted, then B before it, then A ends the loop, leaving B, C.
    // Answers meant for others are passed over without ending it.
    for (int i = cache.size(); --i >= 0;)
    {
        const auto& entry = cache.getReference (i);

        if (! isAnswerForThisPage (entry))
            continue;

        if (handledAnswers.contains (entry.tree))
            break;

        fresh.insert (0, &entry);
    }

    juce::ValueTree answer;

    for (const auto* entry : fresh)
    {
        // Trees compare by node and not by content, so an answer is still recognised after
        // updatePack has changed its properties. Holding the handle also keeps the node alive
        // while it is listed.
        handledAnswers.add (entry->tree);

        // Of several searches only the newest is merged: an older one's
        // results would join the newer query's.
        if (API_Adaptor::isAnswerTo (*entry, "audioclip/search_audio/") || API_Adaptor::isAnswerTo (*entry, "presets/get_presets/"))
        {
            syncSearchText();
            answer = entry->tree;
        }
        else if (API_Adaptor::isAnswerTo (*entry, "pack/search/") || API_Adaptor::isAnswerTo (*entry, "customer/get_purchases/"))
        {
            answer = entry->tree;
        }
        else if (API_Adaptor::isAnswerTo (*entry, "presets/search_packs/"))
        {
            // Only its paging counts here.
        }
        else if (API_Adaptor::isAnswerTo (*entry, "presets/get_pack/"))
        {
            updatePack (*entry, plugin->getName());
        }
        else if (API_Adaptor::isAnswerTo (*entry, "pack/get_pack_info/"))
        {
            updatePack (*entry, LibraryManager::audioPackKey);
        }
        else if (API_Adaptor::isAnswerTo (*entry, "presets/purchase/"))
        {
            handlePurchase (*entry, "preset_id");
        }
        else if (API_Adaptor::isAnswerTo (*entry, "clips/purchase"))
        {
            handlePurchase (*entry, "clip_id");
        }
        else
        {
            // What is left here must be a finished download, as isAnswerForThisPage let nothing
            // else through. A path added to its list needs a branch above, or its answers end up
            // here.
            plugin->downloadFinished (*entry);
        }

        if (const auto pagination = entry->tree.getChildWithName ("pagination"); pagination.isValid())
        {
            // Fresh answers are handled oldest first, so the newest one with paging decides.
            // Missing values count as one page.
            getQuery().page = (int) pagination.getProperty ("page", 1);
            getQuery().pageCount = (int) pagination.getProperty ("pages", 1);
        }
    }

    if (! fresh.isEmpty())
        updateModeButton();

    // Only the view the user sees takes answers in.
    if (resultColumns.isVisible())
        mergeOnlineResults (answer.isValid() ? answer.createCopy() : juce::ValueTree());
}

bool SearchLayout::isAnswerForThisPage (const API_Response& entry)
{
    for (const auto* path : { "audioclip/search_audio/", "pack/search/", "presets/get_presets/", "presets/search_packs/", "customer/get_purchases/", "presets/get_pack/", "pack/get_pack_info/", "presets/purchase/", "clips/purchase" })
        if (API_Adaptor::isAnswerTo (entry, path))
            return true;

    return entry.isDownload();
}

void SearchLayout::syncSearchText()
{
    // Sent without notification, as labelTextChanged would otherwise start another search for text
    // that came from the query.
    if (searchBox.getText() != getQuery().search)
        searchBox.setText (getQuery().search, juce::dontSendNotification);
}

void SearchLayout::updatePack (const API_Response& entry, const juce::String& category)
{
    auto answer = entry.tree;
    const auto audio = category == LibraryManager::audioPackKey;

    if (! answer.hasProperty (audio ? "pack_name" : "name"))
        return;

    // Audio pack records carry their name as "pack_name", while packs are looked up by "name".
    // answer shares its node with the cached reply, so the property is added there too.
    if (audio)
        answer.setProperty ("name", answer["pack_name"], nullptr);

    auto node = BrowserTrees::findPack (getPacks(), answer["name"].toString());
    library->storePackItem (category, answer);

    // Only the properties are replaced; the items already gathered under the pack are its children
    // and stay.
    if (node.isValid() && node != answer)
        node.copyPropertiesFrom (answer, nullptr);
}

void SearchLayout::handlePurchase (const API_Response& entry, const char* idKey)
{
    const auto id = (int) entry.tree.getProperty (idKey, -1);

    // Zero must be kept out as well: an item without an "id" reads as 0 in markOwned and would be
    // marked as bought.
    if (id > 0)
        markOwned (results, id);
}

void SearchLayout::markOwned (juce::ValueTree tree, int id)
{
    bool clip = false, preset = false;

    // Held in a std::function because the lambda calls itself. It goes down into packs as well,
    // since the items lie below them.
    const std::function<void (juce::ValueTree&)> walk = [&] (juce::ValueTree& parent)
    {
        for (auto child : parent)
        {
            // Pack records carry ids of another numbering.
            if (! child.hasType (BrowserTrees::packType) && (int) child["id"] == id)
            {
                child.setProperty ("owned", true, nullptr);
                (child.hasProperty ("title") ? clip : preset) = true;
            }

            walk (child);
        }
    };

    walk (tree);

    // Every copy shows the purchase; the item's record is asked for once.
    if (clip)
        adaptor->getAudioInfoById (id, false, true);

    if (preset)
        adaptor->getPresetById (id);
}

void SearchLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    auto chosen = focused.getChild (0);

    if (property == juce::Identifier ("balance"))
    {
        // Setting "owned" on the chosen item changes the tree this page listens to, so this method
        // is entered again for "owned" and reaches the last block. If the value is already 1, no
        // such call follows.
        if (chosen.isValid())
            chosen.setProperty ("owned", 1, nullptr);

        // The table's row of the chosen item takes the purchase too.
        if (const auto row = resultsTable.table.getSelectedRow(); row >= 0 && chosen.isValid())
            if (auto item = resultsTable.getItem (row); item.isValid() && item["id"] == chosen["id"])
                item.copyPropertiesFrom (chosen, nullptr);

        resultsTable.table.updateContent();
        resultsTable.table.repaint();

        // Runs later from the message queue, when the page may have been deleted; the safe pointer
        // is null then.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SearchLayout> (this)]
                                         {
                                             if (safe != nullptr)
                                                 safe->updateModeButton(); });
    }

    // The plugin's data is replaced only when the chosen item has the id of the preset it has
    // loaded, so buying another item leaves the loaded one alone.
    if (property == juce::Identifier ("owned") && chosen.isValid()
        && (int) plugin->getPresetMeta().getProperty ("id", 0) == (int) chosen.getProperty ("id", 0))
        plugin->applyPresetMeta (chosen);
}
