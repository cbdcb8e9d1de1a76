/*
 * Names the node types of the browser's trees and answers the lookups made on them: finding a
 * child by property, naming an item's pack, and turning its links into a remote address or a local
 * file. The lookups leave the trees unchanged. The disk test chains three of these steps: it picks
 * the item's link, maps it to a download path, and passes that path through localFileOf before
 * asking the file system.
 */
#include "BrowserTrees.h"

#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"

namespace BrowserTrees
{
const juce::Identifier initialResultsType { "results" };
const juce::Identifier resultsType { "Results" };
const juce::Identifier packsType { "packs" };
const juce::Identifier packType { "pack" };
const juce::Identifier presetsType { "presets" };
const juce::Identifier clipsType { "clips" };
const juce::Identifier focusedItemType { "focusedItem" };
const juce::Identifier detailType { "preset" };
const juce::Identifier assetType { "asset" };

const juce::String allPackName { "All" };
const juce::String userPackName { "User" };

juce::ValueTree findChildWith (const juce::ValueTree& parent, const juce::Identifier& key, const juce::var& value)
{
    // A property that is absent reads as void, so a caller can pass one on without checking it
    // first.
    if (value.isVoid())
        return {};

    // The tree returned refers to the same node, so a change made through it shows up in parent.
    for (const auto& child : parent)
        if (child.hasProperty (key) && child[key] == value)
            return child;

    return {};
}

juce::ValueTree findPack (const juce::ValueTree& packs, const juce::String& name)
{
    return findChildWith (packs, "name", name);
}

juce::String packNameOf (const juce::ValueTree& item)
{
    const auto pack = item["pack"].toString();
    return pack.isEmpty() ? userPackName : pack;
}

juce::String firstSourceOf (const juce::ValueTree& item)
{
    for (const auto* key : { "path", "download_link", "preview_link" })
        if (const auto text = item[key].toString(); text.isNotEmpty())
            return text;

    return {};
}

juce::File localFileOf (const juce::var& path)
{
    const auto text = path.toString();

    // Paths come from library files and web answers: the framework asserts
    // on relative ones and misreads malformed text.
    if (! text.startsWithChar ('/') || ! Utf8::isWellFormed (text))
        return {};

    return juce::File (text);
}
} // namespace BrowserTrees

juce::CriticalSection browserLock;

juce::URL resolveItemFile (const juce::ValueTree& item)
{
    const auto asset = item.getChildWithName (BrowserTrees::assetType);
    // An asset child wins even when it holds no links: the item's own links are then not looked at
    // and the URL is empty.
    const auto& links = asset.isValid() ? asset : item;

    // Presence decides, so an empty full link wins over a preview.
    if (links.hasProperty ("download_link"))
        return Utf8::addressFrom (links["download_link"].toString());

    if (links.hasProperty ("preview_link"))
        return Utf8::addressFrom (links["preview_link"].toString());

    return {};
}

bool isItemOnDisk (const juce::ValueTree& item)
{
    const auto url = resolveItemFile (item);

    if (url.isEmpty())
        return false;

    // Text that is not a usable absolute path becomes a default File here, and existsAsFile is
    // false for that.
    const auto local = BrowserTrees::localFileOf (downloadFileFor (url));
    return local.existsAsFile();
}
