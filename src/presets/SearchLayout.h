#pragma once

#include "online/API_SearchQuery.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

class InternalPlugin;
class LibraryManager;
class MySharedData;
class API_Adaptor;

/** The store browser's search page: one search run in two places at once,
    over the local media library and over the web store, whose findings are
    gathered, grouped by pack, in the page's results tree (see
    BrowserTrees.h for its layout).

    This part of the page owns the results tree and fills it; the page's
    components, its search thread and its views are built on top of it.

    The local search is split so that the results tree and the library's
    sections are only ever touched on the message thread, where they live:
    prepareLocalSearch takes a snapshot of the source there, findLocalResults
    works on the snapshot on any thread (the file checks are the slow part),
    and applyLocalResults writes what it found on the message thread. Each
    step is tagged with the restart it belongs to, so a search overtaken by a
    newer one adds nothing. */
class SearchLayout
{
public:
    /** The processor that opened the browser; it must outlive the page. The
        browser shares the media library's web client and its current query. */
    explicit SearchLayout (InternalPlugin* plugin);
    ~SearchLayout();

    //==========================================================================
    // The results tree. Message thread.

    /** The results tree object itself: views listen to it, so that each
        restart reaches them as a redirect. */
    juce::ValueTree& getResultsTree() noexcept { return results; }

    /** Replaces the results tree by a new, empty "Results" tree and starts a
        new restart: findings of earlier searches are dropped from now on. */
    void clearResults();

    /** The number of the current restart (0 before the first). */
    int getRestart() const noexcept { return restart; }

    /** The shared web client's current query, which the page and its views
        read and change. */
    API_SearchQuery& getQuery();

    /** The library category of packs for the query's kind: the audio packs'
        for audio clips and packs, else the processor's name. */
    juce::String getPackCategory() const;

    //==========================================================================
    // The local search.

    /** What one local search works on: a copy of each source entry taken on
        the message thread, with a handle on the entry itself for removal. */
    struct LocalSearch
    {
        struct Entry
        {
            /** The entry in the source; never read off the message thread. */
            juce::ValueTree original;
            /** A deep copy that nobody else holds. */
            juce::ValueTree copy;
        };

        int restart = 0;
        juce::String text;
        int kind = kindPresets;
        juce::File downloads;
        juce::ValueTree source;
        std::vector<Entry> entries;
    };

    /** What a local search found, in source order. */
    struct LocalResults
    {
        struct Found
        {
            juce::String pack;
            juce::ValueTree item;
        };

        int restart = 0;
        /** False when the search was asked to stop before it had seen every
            entry; such a result is never applied. */
        bool complete = false;
        juce::ValueTree source;
        std::vector<Found> found;
        /** Source entries without an "id" whose file is gone. */
        std::vector<juce::ValueTree> removals;
    };

    /** Creates the "All" pack (so that it is always listed first, also when
        a web answer arrives before the local findings) and takes the
        snapshot of the source for the query's text and kind: the library's
        "Samples" for audio clips, else the processor's presets in the
        library. Message thread. */
    LocalSearch prepareLocalSearch();

    /** The local search body: matches the snapshot against the text (ignoring
        case, in "name", "pack", "title" and "producer"; an empty text matches
        all), groups the matches by pack (entries without a "pack" key are
        left out; a file below the downloads folder is grouped by its folder)
        and notes id-less entries whose file is gone. Runs under browserLock;
        stops early when the calling thread is asked to exit. Any thread. */
    static LocalResults findLocalResults (const LocalSearch& search);

    /** Writes a local search's findings into the results tree: each item into
        its pack (made with buildLocalResults when new; one copy per "id" and
        per "name") and into "All" (every match), then takes the gone
        entries out of the source. Does nothing for an incomplete search or
        one of an earlier restart. Message thread. */
    void applyLocalResults (const LocalResults& found);

    /** The whole local search at once, on the message thread (tests, and
        callers that have no thread for it). */
    void runLocalSearchNow();

    /** A new pack node takes the library's record of its pack, by id when
        it has one, else by name; a pack the library does not know is asked
        of the web service by the library. Message thread. */
    void buildLocalResults (juce::ValueTree node);

    //==========================================================================
    /** Adds the items of a web answer ("presets", else "clips") to their packs
        and to "All" when it exists, one copy per "id" in each. Nothing for an
        invalid answer or one without items. Message thread. */
    void mergeOnlineResults (const juce::ValueTree& answer);

private:
    juce::ValueTree getPacks();
    juce::ValueTree findOrCreatePack (const juce::String& name);
    juce::ValueTree getLocalSource() const;

    std::shared_ptr<MySharedData> sharedData;
    InternalPlugin* plugin = nullptr;
    LibraryManager* library = nullptr;
    API_Adaptor* adaptor = nullptr;

    juce::ValueTree results { "results" };
    int restart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
