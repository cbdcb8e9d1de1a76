#pragma once

#include "WebConnection.h"

#include <juce_core/juce_core.h>

#include <memory>

/*  Asks the maker's web host whether an installer of this product newer than
    the installed plug-in file exists and, when one does, downloads it into the
    updates folder together with its detached signature (the same address
    followed by ".sig"). One check per start of the thread; it reports nothing,
    shows nothing and never starts an installer: the update panel does that,
    for installers whose signature checks.

    The check is a form post of "action" "checkUpdate", "product" and "os" to
    the web host, whose JSON answer names the latest installer under "update"
    ("date" in seconds since 1970, "path" below the web host). Only the web
    host's and the API endpoint's own addresses are fetched, over https (plain
    http only on loopback), through the web client's checked download, which
    leaves no partial file behind.

    Threads: run() works on the object's own thread; the destructor stops it
    (cutting its connection) before it ends the transfers, so the two never
    meet. Nothing in the product starts the thread. */
class AutoUpdater : public juce::Thread,
                    private juce::URL::DownloadTaskListener
{
public:
    static constexpr const char* productName = "ZM Zembla";
    static constexpr int connectionTimeoutMs = 2000;
    static constexpr int stopTimeoutMs = 3000;

    /** The request headers of the check, each line ended by CR LF. */
    static const juce::String checkHeaders;

    /** Names the thread and does not start it. The plug-in's own file gives
        the installed time (by default the module that holds this code). */
    explicit AutoUpdater (const juce::File& installedModule = currentModuleFile());
    ~AutoUpdater() override;

    void run() override;

    /** Updates / the product name with blanks as "_" followed by ".exe". */
    static juce::File installerFile();

    /** The check's address on the web host. */
    static juce::URL checkUrl();

    /** The plug-in library's own file (the module that holds this code). */
    static juce::File currentModuleFile();

    /** Whether a download of this object has not ended yet. Any thread. */
    bool isDownloading() const;

private:
    void finished (juce::URL::DownloadTask*, bool) override {}

    /** Ends the transfers of the previous check and starts the new ones. */
    void startDownload (const juce::URL& address);

    const juce::File module;

    /** The installer and its signature; replaced by the check's thread,
        ended by the destructor once that thread has stopped. The lock guards
        the pointers, not the transfers. */
    std::unique_ptr<juce::URL::DownloadTask> downloadTask, signatureTask;
    mutable juce::CriticalSection taskLock;

    /** The check's connection, so that stopping the thread cuts it short. */
    WebConnection::StreamSlot connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
