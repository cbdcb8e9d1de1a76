#pragma once

#include "InternalPlugin.h"

#include <optional>
#include <vector>

/** The "Preset Searching" thread: the library scan of one processor's
    presets. It brings the media library's preset tree of the processor (its
    child of "Presets") into line with the preset files on disk: entries
    without a name, without both a store id and a file, whose file is gone, or
    repeating an earlier name and pack are dropped; every preset file gets an
    entry with its name, path and pack and the meta data the entry lacks. The
    processor then takes the tree (setLibraryPresets).

    The library's tree belongs to the message thread, so the scan splits in
    two. start(), on the message thread, hands the thread a deep copy of the
    tree; the thread does the disk work on that copy (which entries' files are
    missing, what every preset file holds) and leaves its findings for the
    message thread, which applies them to the library's own tree as it is
    then: the tree stays the library's child, and what the message thread
    changed in it meanwhile (merged web replies) stays as well.

    The processor owns the searcher and stops it (stop) before it goes; the
    thread stops between two entries or two files when asked, and is never
    killed. A scan that is stopped hands nothing over. */
class InternalPlugin::PresetSearcher final : public juce::Thread
{
public:
    explicit PresetSearcher (InternalPlugin& owner);

    /** Stops the scan (see stop) with a wait of a second. */
    ~PresetSearcher() override;

    /** What a scan found on disk. */
    struct Findings
    {
        /** A preset file that parsed, in the order of the folder walk. */
        struct PresetFile
        {
            juce::String path, name, pack;
            juce::ValueTree tree; // the file's root, without its "state"
        };

        /** The "path" of every entry of the copy whose file is missing. */
        juce::StringArray missingPaths;
        std::vector<PresetFile> files;
    };

    /** Starts a scan of the library's preset tree of the processor (a copy of
        it), at background priority, unless one runs (a running scan is left
        alone) or the searcher has been stopped. Returns whether a scan was
        started. Message thread. */
    bool start (const juce::ValueTree& libraryTree);

    /** Stops the searcher for good: asks the scan to stop and waits up to
        timeoutMs for it, then, as the thread is never killed, until it has
        ended: it stops between two files, so only one read that hangs could
        keep it longer. Nothing is handed over and no scan starts afterwards.
        Any thread but the searcher's own. */
    void stop (int timeoutMs);

    void run() override;

    /** The priority the scan runs at (background). */
    using juce::Thread::getPriority;

    /** Cleans tree and completes it from the findings: the work that the
        message thread does with a scan's findings. */
    static void applyFindings (juce::ValueTree tree, const Findings& findings, const juce::String& processorName);

    /** Makes sure the user preset folder exists as a folder: a file standing
        at its path is deleted. */
    static void ensurePresetsFolder();

    /** Test seam: called on the searcher's thread with each preset file it
        comes to, before it reads it. Set while no scan runs. */
    std::function<void (const juce::File&)> onScanFile;

private:
    void handOverFindings();

    juce::WeakReference<InternalPlugin> processor;
    std::shared_ptr<MySharedData> sharedData;

    // Orders start and stop; stopped is set by the first stop.
    juce::CriticalSection startStopLock;
    bool stopped = false;

    // Written by start on the message thread while the thread is not running,
    // read by the thread only while it runs.
    juce::String processorName;
    juce::File folder;
    juce::ValueTree catalogueCopy;

    // Written by the thread at the end of a scan, taken on the message thread.
    juce::CriticalSection findingsLock;
    std::optional<Findings> findings;

    // Carries the findings to the message thread; stopped by stop().
    MessageThreadHub::Work handOver { [this]
                                      { handOverFindings(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearcher)
};
