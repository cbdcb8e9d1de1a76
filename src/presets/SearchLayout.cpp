#include "SearchLayout.h"

#include "BrowserTrees.h"
#include "core/InternalPlugin.h"
#include "core/PresetFiles.h"
#include "core/SharedHeader.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

namespace
{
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

    if (alsoByName || ! candidate.hasProperty ("id"))
        return BrowserTrees::findChildWith (group, "name", candidate["name"]);

    return {};
}
} // namespace

SearchLayout::SearchLayout (InternalPlugin* pluginToUse)
    : sharedData (MySharedData::getInstance())
    , plugin (pluginToUse)
{
    jassert (plugin != nullptr);
    library = sharedData->getLibraryManager();
    adaptor = &library->api;
}

SearchLayout::~SearchLayout() = default;

//==============================================================================
void SearchLayout::clearResults()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++restart;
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
        buildLocalResults (node);
    }

    return node;
}

juce::ValueTree SearchLayout::getLocalSource() const
{
    if (adaptor->currentQuery.kind == kindAudioClips)
        return library->samples;

    return library->getPresetPack (plugin->getName());
}

//==============================================================================
SearchLayout::LocalSearch SearchLayout::prepareLocalSearch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto packs = getPacks();

    if (! BrowserTrees::findPack (packs, BrowserTrees::allPackName).isValid())
        packs.appendChild (juce::ValueTree (BrowserTrees::packType, { { "name", BrowserTrees::allPackName }, { "id", -1 } }), nullptr);

    BrowserTrees::findPack (packs, BrowserTrees::allPackName).getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

    LocalSearch search;
    search.restart = restart;
    search.text = adaptor->currentQuery.search;
    search.kind = adaptor->currentQuery.kind;
    search.downloads = downloadsFolder;
    search.source = getLocalSource();
    search.entries.reserve ((size_t) search.source.getNumChildren());

    for (const auto& child : search.source)
        search.entries.push_back ({ child, child.createCopy() });

    return search;
}

SearchLayout::LocalResults SearchLayout::findLocalResults (const LocalSearch& search)
{
    const juce::ScopedLock held (browserLock);

    LocalResults found;
    found.restart = search.restart;
    found.source = search.source;

    for (const auto& entry : search.entries)
    {
        if (juce::Thread::currentThreadShouldExit())
            return found;

        const auto& item = entry.copy;

        if (! matchesSearch (item, search.text) || ! item.hasProperty ("pack"))
            continue;

        auto pack = BrowserTrees::packNameOf (item);
        const auto file = BrowserTrees::localFileOf (item["path"]);

        // Downloads are filed by the folder they were unpacked into.
        if (file != juce::File() && PresetFiles::isInside (file, search.downloads))
            pack = file.getParentDirectory().getFileName();

        if (! item.hasProperty ("id") && ! file.existsAsFile())
            found.removals.push_back (entry.original);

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
        packs.addChild (all, 0, nullptr);
    }

    auto allItems = all.getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

    for (const auto& entry : found.found)
    {
        auto items = findOrCreatePack (entry.pack).getOrCreateChildWithName (BrowserTrees::presetsType, nullptr);

        if (! findCopyOf (items, entry.item, true).isValid())
            items.appendChild (entry.item.createCopy(), nullptr);

        allItems.appendChild (entry.item.createCopy(), nullptr);
    }

    auto source = found.source;

    for (const auto& gone : found.removals)
        if (gone.getParent() == source)
            source.removeChild (gone, nullptr);
}

void SearchLayout::runLocalSearchNow()
{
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
            if (found.getNumProperties() > 0 && found["name"].toString() == name && (int) found["id"] == id)
                node.copyPropertiesFrom (found, nullptr);

            return;
        }
    }

    const auto found = library->findPackItemByName (category, name);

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

        if (allItems.isValid() && ! findCopyOf (allItems, item, false).isValid())
            allItems.appendChild (item.createCopy(), nullptr);

        if (! findCopyOf (items, item, false).isValid())
            items.appendChild (item.createCopy(), nullptr);
    }
}
