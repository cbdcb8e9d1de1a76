#include "AudioScanner.h"

#include "LibraryManager.h"

AudioScanner::AudioScanner (LibraryManager& owner, const juce::StringArray& foldersToScan)
    : juce::Thread ("Audio Scanner")
    , manager (owner)
    , folders (foldersToScan)
{
}

AudioScanner::~AudioScanner()
{
    // Never by force: a thread killed inside the lock would leave it held.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

bool AudioScanner::waitForTurn()
{
    // The saved items come first.
    while (! manager.readerEnded.wait (5))
        if (threadShouldExit())
            return false;

    return ! threadShouldExit();
}

void AudioScanner::run()
{
    if (! waitForTurn())
        return;

    const LibraryManager::WorkerTurn turn (manager, *this);

    if (! turn.isHeld())
        return;

    for (const auto& path : folders)
    {
        if (threadShouldExit() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File folder (path);

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();

            if (manager.onScanFile != nullptr)
                manager.onScanFile (file);

            if (threadShouldExit())
                break;

            if (manager.formatManager.findFormatForFileExtension (file.getFileExtension()) == nullptr)
                continue;

            // Files directly inside such a folder are the parts of a kit that
            // the library shows through the kit itself.
            if (file.getParentDirectory().getFileName() == LibraryManager::skippedFolderName)
                continue;

            auto item = manager.makeAudioFileItem (file);

            // What was read while stopping is dropped.
            if (threadShouldExit())
                break;

            if (item.isValid())
                manager.deliver ({ LibraryManager::Delivery::Kind::item, {}, std::move (item) });
        }
    }
}
