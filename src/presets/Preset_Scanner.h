#pragma once

#include "online/API_Adaptor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class InternalPlugin;

/** The administrators' content tool: one job on a background thread against
    a processor. Refresh the current preset's store data (mode 0), refresh and
    re-upload every preset older than this version (1), load every preset of
    every store pack so that missing ones are downloaded (2), export the
    current preset as installable pack content (3), or export every pack and
    zip each pack folder (4). Exports go to a folder on the user's desktop,
    laid out so that a pack's zip, extracted into the user data folder (as
    the program does at start-up with any zip it finds there), puts presets
    and assets in their places.

    The processor owns the job (InternalPlugin::adoptBackgroundJob) and stops
    it before it goes. Every call on the processor is made on the message
    thread while the job waits for it, giving up once asked to stop; waits,
    polls, web calls and file copies stay on the job's thread. */
class Preset_Scanner : public juce::Thread
{
public:
    enum Mode
    {
        refreshCurrentMode = 0,
        refreshAllMode = 1,
        downloadAllPacksMode = 2,
        exportCurrentMode = 3,
        exportAllPacksMode = 4
    };

    static constexpr int pollIntervalMs = 100;
    static constexpr int startPolls = 31;
    static constexpr int quietPolls = 25;
    static constexpr int packListTimeoutMs = 5000;

    /** The processor must outlive the job (it does when it owns it). */
    explicit Preset_Scanner (InternalPlugin* plugin);
    ~Preset_Scanner() override;

    /** Makes a job of that mode for the processor, starts it at background
        priority and hands it to the processor. Message thread. */
    static Preset_Scanner* start (InternalPlugin& plugin, int mode);

    /** The user's desktop folder (created when missing), or the home folder
        when there is none. */
    static juce::File getDesktopFolder();

    void run() override;

    /** Loads one preset and waits until the processor has been quiet for a
        while; false when the load never started or the job was asked to
        stop. */
    bool loadAndWait (const juce::String& name);
    void resaveAndUpload (bool upload);
    void refreshAllPresets();
    void downloadAllPackPresets();
    void exportPreset (const juce::String& name);
    void exportAllPacks();
    void zipPackFolder();

    const juce::File& getLogFile() const noexcept { return logFile; }
    const juce::File& getExportFolder() const noexcept { return exportFolder; }

    /** Runs the call on the message thread and waits for it; false (and the
        call dropped when it has not run yet) once the job is asked to stop. */
    bool callOnMessageThread (std::function<void()> call);

    /** The priority the job's thread ran at (read by its tests). */
    juce::Thread::Priority getRunPriority() const noexcept { return runPriority.load(); }

    /** Set by the creator between construction and start. */
    int mode = -1;

private:
    /** Sleeps one poll; false when the job is asked to stop. */
    bool pause();
    bool isProcessorBusy() const;
    void waitWhileBusy();
    juce::File getProductExportFolder() const;

    InternalPlugin* plugin;
    API_Adaptor adaptor;
    juce::File logFile, exportFolder;

    /** Written by the job's thread as it starts, read by anyone. */
    std::atomic<juce::Thread::Priority> runPriority { juce::Thread::Priority::normal };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset_Scanner)
};
