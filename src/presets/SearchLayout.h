#pragma once

#include "SearchBox.h"
#include "SearchCols.h"
#include "ValueTreeTable.h"
#include "editor/ColorShiftingComponent.h"
#include "online/API_SearchQuery.h"
#include "shared/MessageThreadHub.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InternalPlugin;
class LibraryManager;
class MySharedData;
class API_Adaptor;
struct API_Response;

/** The store browser's search page: a search field, the results view and two
    small buttons, driving one search that runs in two places at once, over
    the local media library on a thread of its own and over the web store
    through the media library's web client. Its findings are gathered,
    grouped by pack, in the page's results tree (see BrowserTrees.h).

    Every search starts the same way (restartSearch): the results are
    emptied, the local search starts again, the current query goes to the web
    service and the mode button is brought up to date. The page then handles
    the web client's answers (search results, pack records, purchases and
    finished downloads) and the results view's requests to load a preset.

    The results tree and the library's sections are only ever touched on the
    message thread, where they live. The local search is split for that:
    prepareLocalSearch takes a snapshot of the source there,
    findLocalResults works on the snapshot on the search thread (the file
    checks are the slow part), and applyLocalResults writes what it found on
    the message thread. Each step is tagged with the restart it belongs to, so
    a search overtaken by a newer one adds nothing. A restart asks a running
    search to stop and waits for it without holding any lock; the search
    looks at its exit flag between entries, so it is never killed.

    Message thread, except where said. */
class SearchLayout : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::Label::Listener,
                     public juce::Button::Listener,
                     public juce::ValueTree::Listener
{
public:
    /** The processor whose name makes the page start on audio clips and show
        its mode button. */
    static const juce::String audioProductName; // "Brivanel"

    /** The processor that opened the browser; it must outlive the page. The
        page shares the media library's web client and its current query.
        Builds the page and starts the first search; the owner sizes it. */
    explicit SearchLayout (InternalPlugin* plugin);
    ~SearchLayout() override;

    //==========================================================================
    // Searching.

    /** Empties the results, restarts the local search, sends a copy of the
        current query to the web service and updates the mode button. */
    void restartSearch();

    /** Replaces the results tree by a new, empty "Results" tree and starts a
        new restart: findings of earlier searches are dropped from now on. The
        views that follow the tree hear of it as a redirect. */
    void clearResults();

    /** On the message thread: asks a running local search to stop, waits
        until it has (it stops between two entries), takes a new snapshot and
        starts the search thread on it; returns at once. On the search thread:
        the local search itself, whose findings are handed to the message
        thread. */
    void runLocalSearch();

    /** The mode button's text and colour follow the query's kind ("Presets"
        for presets and preset packs, else "Audio"); it is shown when asked
        for and the library button is off. Then lays the page out again. */
    void updateModeButton();

    /** Whether the Presets/Audio mode button may show; read by the next
        updateModeButton. */
    void setShowModeButton (bool shouldShow) { showModeButton = shouldShow; }
    bool getShowModeButton() const noexcept { return showModeButton; }

    /** True while the search thread runs. Any thread. */
    bool isLocalSearchRunning() const;

    //==========================================================================
    // The results tree and the selection.

    /** The results tree object itself: views listen to it, so that each
        restart reaches them as a redirect. */
    juce::ValueTree& getResultsTree() noexcept { return results; }

    /** The number of the current restart (0 before the first clearResults). */
    int getRestart() const noexcept { return restart; }

    /** The selection tree ("focusedItem"): no child, or a copy of the chosen
        item. */
    juce::ValueTree& getFocusedTree() noexcept { return focused; }

    /** The chosen item: the selection tree's child, or the tree itself when
        it has none. */
    juce::ValueTree getFocusedItem() const;

    /** The shared web client's current query, which the page and its views
        read and change. */
    API_SearchQuery& getQuery();

    /** The media library's web client, shared by the browser's views. */
    API_Adaptor& getAdaptor() noexcept { return *adaptor; }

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
        /** Called on the searching thread before each entry (diagnostics and
            tests); may be empty. */
        std::function<void()> beforeEachEntry;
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
        and notes id-less entries whose file is gone. Takes browserLock for
        one entry at a time, so the lock's other holder (the pack column's
        rebuild on the message thread) never waits for a whole search; stops
        early when the calling thread is asked to exit. Any thread. */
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

    /** Called on the search thread before each entry of the searches started
        from now on (diagnostics and tests). */
    void setLocalSearchEntryHook (std::function<void()> hook) { entryHook = std::move (hook); }

    //==========================================================================
    // The web service's answers.

    /** Adds the items of a web answer ("presets", else "clips") to their packs
        and to "All" when it exists, one copy per "id" in each. Nothing for an
        invalid answer or one without items. Message thread. */
    void mergeOnlineResults (const juce::ValueTree& answer);

    /** Marks every copy of the item with that id in the tree (at any depth)
        as owned and asks the web service once for the item's new record: as
        an audio clip when a marked copy has a "title", else as a preset. */
    void markOwned (juce::ValueTree tree, int id);

    //==========================================================================
    SearchBox& getSearchBox() noexcept { return searchBox; }
    SearchCols& getResultColumns() noexcept { return resultColumns; }
    /** The results table: it keeps the page's first results tree. */
    ValueTreeTable& getResultsTable() noexcept { return resultsTable; }
    juce::TextButton& getModeButton() noexcept { return modeButton; }
    juce::DrawableButton& getLibraryButton() noexcept { return libraryButton; }

    //==========================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    /** Takes the wheel so that it is not handed on to the parent. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    class SearchThread;

    juce::ValueTree getPacks();
    juce::ValueTree findOrCreatePack (const juce::String& name);
    juce::ValueTree getLocalSource() const;

    /** Stops the search thread: asks it to exit and waits for it, holding no
        lock; it looks at its exit flag between entries. */
    void stopLocalSearch();
    /** The search thread's findings, on the message thread. */
    void applyHandedOverResults();

    void handleWebAnswers();
    /** True for the answers the page acts on (searches, pack records,
        purchases, finished downloads). */
    static bool isAnswerForThisPage (const API_Response& entry);
    /** The search field shows the query's text, without starting a search. */
    void syncSearchText();
    void updatePack (const API_Response& entry, const juce::String& category);
    void handlePurchase (const API_Response& entry, const char* idKey);

    std::shared_ptr<MySharedData> sharedData;
    API_Adaptor* adaptor = nullptr;
    InternalPlugin* plugin = nullptr;
    LibraryManager* library = nullptr;

    /** The selection: the results table's "focusedItem" tree, shared. */
    juce::ValueTree focused;
    juce::ValueTree results { "results" };
    int restart = 0;

    SearchBox searchBox { "search", "search" };
    ValueTreeTable resultsTable { results };
    juce::DrawableButton libraryButton { "Library", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton modeButton;
    SearchCols resultColumns;
    std::unique_ptr<SearchThread> searchThread;
    bool showModeButton = false;
    std::function<void()> entryHook;

    /** The reply trees of the cached answers this page has handled. */
    juce::Array<juce::ValueTree> handledAnswers;

    /** The search thread's findings on their way to the message thread:
        written by the search thread, taken by the message thread, each under
        handOverLock for one move. */
    juce::CriticalSection handOverLock;
    std::optional<LocalResults> handedOver;
    /** Runs applyHandedOverResults on the message thread; declared after what
        it reads, stopped first in the destructor. */
    MessageThreadHub::Work handOverWork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
