#pragma once

#include <juce_core/juce_core.h>

class LibraryManager;

/** Walks a list of folders, recursively, for files of the formats the
    library reads, on the thread "Audio Scanner", and turns each into a
    finished "Sample" or "Track" item that the manager stores on the message
    thread. Files directly inside a folder named "Quintaro" are left out.

    A scan begins once the library's saved sections are read, and holds the
    manager's lock while it runs. It checks its exit flag before and after
    each file and is only ever stopped cooperatively: a scan asked to stop
    hands over nothing more, and never leaves the lock held. */
class AudioScanner : public juce::Thread
{
public:
    /** Does not start the thread. */
    AudioScanner (LibraryManager& owner, const juce::StringArray& foldersToScan);

    /** Asks the thread to stop and waits until it has: at most the time one
        file takes to read. */
    ~AudioScanner() override;

    void run() override;

private:
    /** Waits for the reader and then for the lock; false when asked to stop
        meanwhile. */
    bool waitForTurn();

    LibraryManager& manager;
    const juce::StringArray folders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioScanner)
};
