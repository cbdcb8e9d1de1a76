#pragma once

#include "core/DownloadTargets.h"

#include <juce_data_structures/juce_data_structures.h>

/*  The store browser's shared trees and the small rules every browser view
    applies to them.

    Results tree (one per search page): "Results" > "packs" > "pack" (one per
    pack name, "All" first) > "presets" > items. A pack node holds "name",
    "id" (-1 for "All") and whatever the library's or the web service's pack
    record brings; an item is a copy of its source item and keeps its type
    ("Preset", "Sample" or "object"). Before the first search the root is an
    empty "results" tree. The results tree belongs to the message thread:
    searches running elsewhere hand their findings over and the page writes
    them there.

    Selection tree: the results table's "focusedItem" tree, with no child or
    exactly one (a copy of the chosen item). Detail tree: the browser
    window's "preset" tree, made to refer to the focused item.

    Message thread, except where said otherwise. */
namespace BrowserTrees
{
extern const juce::Identifier initialResultsType; // "results"
extern const juce::Identifier resultsType;        // "Results"
extern const juce::Identifier packsType;          // "packs"
extern const juce::Identifier packType;           // "pack"
extern const juce::Identifier presetsType;        // "presets"
extern const juce::Identifier clipsType;          // "clips"
extern const juce::Identifier focusedItemType;    // "focusedItem"
extern const juce::Identifier detailType;         // "preset"
extern const juce::Identifier assetType;          // "asset"

/** The pack of every result, listed first. */
extern const juce::String allPackName; // "All"
/** The pack of items whose "pack" is empty or missing. */
extern const juce::String userPackName; // "User"

/** The first child of parent whose property equals the value, the way the
    browser compares values: a number equals its decimal text. Only children
    that have the property count, and a missing value matches nothing. */
juce::ValueTree findChildWith (const juce::ValueTree& parent, const juce::Identifier& key, const juce::var& value);

/** The pack node of that name in a "packs" tree, or an invalid tree. */
juce::ValueTree findPack (const juce::ValueTree& packs, const juce::String& name);

/** The pack name an item is listed under: its "pack", "User" when that is
    empty or missing. */
juce::String packNameOf (const juce::ValueTree& item);

/** What a drag of an item carries: the first non-empty text among its
    "path", "download_link" and "preview_link" (empty when all are). */
juce::String firstSourceOf (const juce::ValueTree& item);

/** The local file a path property names: only a well-formed absolute path
    counts (anything else gives a default file). Any thread. */
juce::File localFileOf (const juce::var& path);
} // namespace BrowserTrees

/** Serialises the browser's local searches with each other and with the
    pack column's rebuild; the one process-wide lock of the browser. */
extern juce::CriticalSection browserLock;

/** The remote file of a result item: the links of its "asset" child when it
    has one, else its own; "download_link" when present (even empty), else
    "preview_link", else an empty URL. Any thread, for a tree it owns. */
juce::URL resolveItemFile (const juce::ValueTree& item);

/** True when the local download of the item's remote file exists. */
bool isItemOnDisk (const juce::ValueTree& item);
