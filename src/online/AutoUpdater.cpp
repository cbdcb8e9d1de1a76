/*
 * Asks the web host about the latest installer on a background thread and, when its date is later
 * than the installed module's modification time, fetches the installer and its signature side by
 * side. run() posts the check, parses the reply into a tree and hands the address to
 * startDownload(), which ends older transfers before starting new ones. The destructor stops the
 * thread first, because that thread itself replaces the two task pointers guarded by taskLock.
 */
#include "AutoUpdater.h"

#include "API_Adaptor.h"
#include "JsonToJuceReader.h"
#include "UpdateSignature.h"
#include "WebServiceSettings.h"
#include "core/SharedHeader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <dlfcn.h>

const juce::String AutoUpdater::checkHeaders =
    "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36\r\n"
    "Cache-Control: no-cache, no-store, must-revalidate\r\n"
    "Pragma: no-cache\r\n";

AutoUpdater::AutoUpdater (const juce::File& installedModule)
    : juce::Thread ("AutoUpdater Thread")
    , module (installedModule)
{
}

AutoUpdater::~AutoUpdater()
{
    // The check's connection is cut so that the thread ends well within the
    // time-out; only then do the transfers end (deleting a task ends it).
    signalThreadShouldExit();
    connection.cancel();

    if (! stopThread (stopTimeoutMs))
        waitForThreadToExit (-1);

    // Declared outside the locked block, so the tasks are destroyed after the lock is released and
    // isDownloading() need not wait for a transfer to end.
    std::unique_ptr<juce::URL::DownloadTask> installer, signature;

    {
        const juce::ScopedLock sl (taskLock);
        installer = std::move (downloadTask);
        signature = std::move (signatureTask);
    }
}

juce::File AutoUpdater::installerFile()
{
    return updatesFolder.getChildFile (juce::String (productName).replaceCharacter (' ', '_') + ".exe");
}

juce::URL AutoUpdater::checkUrl()
{
    // JUCE takes the query apart into parameters, which a post sends in its
    // body.
    return juce::URL (WebServiceSettings::getWebHost() + "?action=checkUpdate&product="
                      + juce::URL::addEscapeChars (productName, true) + "&os=winPlug");
}

juce::File AutoUpdater::currentModuleFile()
{
    ::Dl_info info {};

    if (::dladdr (reinterpret_cast<void*> (&AutoUpdater::currentModuleFile), &info) != 0 && info.dli_fname != nullptr)
    {
        // dladdr may report a relative path, which is resolved against the working directory; an
        // absolute one is taken as it is.
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (info.dli_fname)));

        if (file.existsAsFile())
            return file;
    }

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool AutoUpdater::isDownloading() const
{
    const juce::ScopedLock sl (taskLock);

    for (const auto* task : { downloadTask.get(), signatureTask.get() })
        if (task != nullptr && ! API_Adaptor::hasDownloadEnded (*task))
            return true;

    return false;
}

void AutoUpdater::run()
{
    WebConnection::Options options;
    options.usePost = true;
    options.connectionTimeoutMs = connectionTimeoutMs;
    options.slot = &connection;
    options.extraHeaders = checkHeaders;
    options.shouldStop = [this]
    { return threadShouldExit(); };

    auto stream = WebConnection::open (checkUrl(), options);

    if (stream == nullptr)
        return;

    const auto text = WebConnection::readText (*stream);
    // The slot is cleared before the stream is destroyed; in the other order, cancel() from the
    // destructor could reach a dead stream.
    connection.publish (nullptr);
    stream.reset();

    if (! text.has_value() || threadShouldExit())
        return;

    juce::ValueTree reply ("response");
    JsonToJuceReader reader;
    // The result can be ignored: a failed parse leaves the tree without children, so the missing
    // "update" ends the run below.
    reader.parse (*text, reply);

    const auto update = reply.getChildWithName ("update");

    if (! update.isValid())
        return;

    const auto date = (juce::int64) update.getProperty ("date", 0);

    if (updatesFolder.getFullPathName().isEmpty() || ! updatesFolder.exists())
        updatesFolder.createDirectory();

    const auto path = update.getProperty ("path").toString();
    const auto installed = module.existsAsFile() ? module.getLastModificationTime().toMilliseconds() : (juce::int64) 0;

    // The reply counts seconds, the file time milliseconds: 1700000000 becomes 1700000000000, and
    // a module modified at 1700000000500 is not older. A missing date counts as 0 and never
    // downloads, while a missing module counts as 0, so any positive date does.
    if (date * 1000 > installed)
        startDownload (WebServiceSettings::webUrl (path.replace (" ", "%20")));
}

void AutoUpdater::startDownload (const juce::URL& address)
{
    // An installer is only ever taken from the maker's own addresses.
    if (! WebServiceSettings::isServiceAddress (address) || threadShouldExit())
        return;

    const auto installer = installerFile();
    const auto signature = UpdateSignature::signatureFileFor (installer);

    std::unique_ptr<juce::URL::DownloadTask> oldInstaller, oldSignature;

    {
        const juce::ScopedLock sl (taskLock);
        oldInstaller = std::move (downloadTask);
        oldSignature = std::move (signatureTask);
    }

    // Ending the previous transfers before the new ones write the same files.
    oldInstaller.reset();
    oldSignature.reset();

    // A signature of an earlier installer must not stand beside the new one.
    signature.deleteFile();

    auto newInstaller = API_Adaptor::startCheckedDownload (address, installer, *this);
    auto newSignature = API_Adaptor::startCheckedDownload (UpdateSignature::signatureUrlFor (address), signature, *this);

    // Both pointers have been null since the old tasks were taken out, so isDownloading() answers
    // false until the new ones are stored here.
    const juce::ScopedLock sl (taskLock);
    downloadTask = std::move (newInstaller);
    signatureTask = std::move (newSignature);
}
