/*
 * Checks the work the library does off the message thread: loading its section files, scanning
 * folders, and being created on a worker. Section files are written before the library is made,
 * since the load starts with it. Two hooks steer the background work: one replaces the way section
 * files are opened, the other is called with a file on the scanning thread. Tests pump messages
 * until the library is idle and then compare sections, files and change messages.
 */
#include "LibraryFixture.h"

#include "shared/MySharedData.h"

#include <mutex>
#include <thread>
#include <vector>

class LibraryThreads : public Library
{
protected:
    /** Writes one section file holding a single child. */
    static juce::MemoryBlock writeSection (const juce::String& name, const juce::ValueTree& child)
    {
        juce::ValueTree section (name);
        section.appendChild (child, nullptr);
        EXPECT_TRUE (SafeFiles::writeValueTreeFile (LibraryManager::getSectionFile (name), section, SafeFiles::Access::usual));

        // The bytes are read back so that a test can later tell an untouched file from one that
        // was written again.
        juce::MemoryBlock bytes;
        LibraryManager::getSectionFile (name).loadFileAsData (bytes);
        return bytes;
    }
};

TEST_F (LibraryThreads, WithNoFilesTheLoadSendsOneChangeMessage)
{
    makeLibrary();
    // Attached before a message is pumped, so the load's message cannot slip past it. The further
    // 200 ms below would bring in a second one.
    ChangeCounter changes (*library);

    waitUntilIdle();
    testsupport::pumpMessages (200);

    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (library->samples.getNumChildren(), 0);
}

TEST_F (LibraryThreads, AFileThatCannotBeOpenedIsDeletedAndEndsTheLoadWithoutWipingTheRest)
{
    writeSection ("Samples", juce::ValueTree ("Sample", { { "path", "/saved/one.wav" }, { "title", "one" } }));
    writeSection ("Tracks", juce::ValueTree ("Track", { { "path", "/saved/long.wav" } }));
    const auto presetsBytes = writeSection ("Presets", juce::ValueTree ("Zembla", { { "count", 3 } }));
    const auto packsBytes = writeSection ("Packs", juce::ValueTree ("Brivanel", { { "seen", 1 } }));

    const auto defaultOpener = LibraryReader::sectionOpener();
    // The default opener is captured by value, so the replacement does not end up calling itself.
    // The fixture puts the old one back after the test.
    LibraryReader::sectionOpener() = [defaultOpener] (const juce::File& file) -> std::unique_ptr<juce::InputStream>
    {
        return file.getFileName() == "Tracks" ? nullptr : defaultOpener (file);
    };

    makeLibrary();
    ChangeCounter changes (*library);
    waitUntilIdle();
    testsupport::pumpMessages (200);

    // Samples is read before Tracks, and the load stops at the failed file, so Presets and Packs
    // stay unread and no change message goes out.
    EXPECT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_EQ (library->samples.getChild (0)["title"].toString(), "one");
    EXPECT_FALSE (LibraryManager::getSectionFile ("Tracks").exists());
    EXPECT_EQ (library->tracks.getNumChildren(), 0);
    EXPECT_EQ (library->presets.getNumChildren(), 0);
    EXPECT_EQ (library->packs.getNumChildren(), 0);
    EXPECT_EQ (changes.count, 0);

    // What was never read is not written back over its file.
    library->getPresetPack ("Other");
    // Here the library goes before the counter does, so the counter has to let go of it first.
    changes.forgetBroadcaster();
    library.reset();

    juce::MemoryBlock presetsNow, packsNow;
    ASSERT_TRUE (LibraryManager::getSectionFile ("Presets").loadFileAsData (presetsNow));
    EXPECT_EQ (presetsNow, presetsBytes);
    ASSERT_TRUE (LibraryManager::getSectionFile ("Packs").loadFileAsData (packsNow));
    EXPECT_EQ (packsNow, packsBytes);
    EXPECT_EQ (SafeFiles::readValueTreeFile (LibraryManager::getSectionFile ("Samples")).getNumChildren(), 1);
}

TEST_F (LibraryThreads, SavedSectionsAreLoadedAndAnUnreadableOneIsLeftAlone)
{
    writeSection ("Samples", juce::ValueTree ("Sample", { { "path", "/saved/one.wav" }, { "title", "one" } }));
    writeSection ("Presets", juce::ValueTree ("Zembla", { { "count", 3 } }));
    // This file opens but cannot be parsed. It is kept, whereas a file that cannot be opened is
    // deleted.
    ASSERT_TRUE (LibraryManager::getSectionFile ("Packs").replaceWithText ("\x7f garbage"));

    makeLibrary();
    // Made before the load lands: it stays the tree its user holds.
    auto held = library->getPresetPack ("Zembla");
    waitUntilIdle();

    EXPECT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_EQ (library->presets.getNumChildren(), 1);
    // The loaded count went into the pack that was already handed out; a second Zembla beside it
    // would leave the holder with a stale tree.
    EXPECT_EQ (library->getPresetPack ("Zembla"), held);
    EXPECT_EQ ((int) held["count"], 3);
    EXPECT_EQ (library->packs.getNumChildren(), 0);
    EXPECT_TRUE (LibraryManager::getSectionFile ("Packs").existsAsFile());
}

TEST_F (LibraryThreads, FilesDirectlyInsideAQuintaroFolderAreSkipped)
{
    // What counts is the folder right above the file, with its case: part.wav is skipped, hit.wav
    // sits in kit and is kept, and lower.wav is kept because quintaro is another name.
    writeWav (scratch.getChildFile ("Quintaro/part.wav"), 1.0);
    writeWav (scratch.getChildFile ("Quintaro/kit/hit.wav"), 1.0);
    writeWav (scratch.getChildFile ("top.wav"), 1.0);
    writeWav (scratch.getChildFile ("quintaro/lower.wav"), 1.0);
    scratch.getChildFile ("notes.txt").replaceWithText ("not audio");

    makeLibrary();
    library->addDirectory (scratch);
    waitUntilIdle();

    EXPECT_EQ (titlesOf (library->samples), juce::StringArray ({ "hit", "lower", "top" }));
}

TEST_F (LibraryThreads, AScanAskedToStopAddsNothingMore)
{
    for (int i = 0; i < 4; ++i)
        writeWav (scratch.getChildFile ("clip" + juce::String (i) + ".wav"), 1.0);

    makeLibrary();
    waitUntilIdle();

    std::atomic<int> seen { 0 };
    // The hook runs on the scanning thread before the file is added. The first of the four is
    // added, the stop comes during the second, and that one and the rest are left out.
    library->onScanFile = [&seen] (const juce::File&)
    {
        if (++seen == 2)
            juce::Thread::getCurrentThread()->signalThreadShouldExit();
    };

    library->addDirectory (scratch);
    waitUntilIdle();
    testsupport::pumpMessages (100);

    EXPECT_EQ (seen.load(), 2);
    EXPECT_EQ (library->samples.getNumChildren(), 1);
}

TEST_F (LibraryThreads, ASecondScanBeginsOnlyAfterTheFirstHasStopped)
{
    writeWav (scratch.getChildFile ("a.wav"), 1.0);

    makeLibrary();
    waitUntilIdle();

    std::mutex eventsLock;
    std::vector<juce::String> events;
    std::atomic<bool> firstStarted { false }, firstEnded { false };

    const auto record = [&] (const juce::String& event)
    {
        const std::lock_guard<std::mutex> sl (eventsLock);
        events.push_back (event);
    };

    // The hook refers to locals of this test, so the wait for idle further down must come before
    // they go out of scope. The flag firstEnded tells the two scans apart.
    library->onScanFile = [&] (const juce::File&)
    {
        if (firstEnded.load())
        {
            record ("second starts");
            return;
        }

        record ("first starts");
        firstStarted = true;

        // The first scan hangs on its file until it is asked to stop.
        auto* thread = juce::Thread::getCurrentThread();

        // At most 500 waits of 10 ms, so a stop that does not come is recorded as a timeout after
        // about 5 seconds and does not hang the test.
        for (int i = 0; i < 500 && ! thread->threadShouldExit(); ++i)
            juce::Thread::sleep (10);

        record (thread->threadShouldExit() ? "first stopped" : "first timed out");
        firstEnded = true;
    };

    library->addDirectory (scratch);
    // The second call has to come while the first scan is inside the hook, or there would be
    // nothing to stop.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return firstStarted.load(); }));

    library->addDirectory (scratch);
    waitUntilIdle();

    const std::lock_guard<std::mutex> sl (eventsLock);
    EXPECT_EQ (events, (std::vector<juce::String> { "first starts", "first stopped", "second starts" }));

    // Only the second scan added the file.
    EXPECT_EQ (library->samples.getNumChildren(), 1);
}

TEST_F (LibraryThreads, TheLibraryMadeOnAWorkerWhileTheMessageThreadAsksIsOneAndGetsWiredUp)
{
    auto shared = MySharedData::getInstance();

    for (int round = 0; round < 3; ++round)
    {
        std::atomic<LibraryManager*> fromWorker { nullptr };
        std::atomic<bool> go { false };

        std::thread worker ([&]
                            {
                                // Spinning on the flag brings the two calls close together, so
                                // that both may find no library yet.
                                while (! go.load())
                                    std::this_thread::yield();

                                fromWorker = shared->getLibraryManager(); });

        go = true;
        auto* fromMessageThread = shared->getLibraryManager();

        // The worker never waits for the message thread, so joining cannot
        // hang even though nothing is pumped meanwhile.
        worker.join();
        ASSERT_EQ (fromWorker.load(), fromMessageThread);

        // The section is waited for, not asserted at once, because a library made on the worker
        // gets its finishing work on the message thread, which has to be pumped.
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return fromMessageThread->library.getChildWithName ("directories").isValid()
                                                      && ! fromMessageThread->isBusy(); },
                                             20000));

        // Requests add up over the rounds, so each new library raises the count by one: 1, 2, then
        // 3.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo ("/presets/list_packs/") == (size_t) round + 1; }));

        // The library goes with the shared object, writing its files.
        shared.reset();
        EXPECT_TRUE (LibraryManager::getSettingsFile().existsAsFile());
        EXPECT_TRUE (LibraryManager::getSectionFile ("Samples").existsAsFile());
        shared = MySharedData::getInstance();
    }
}

TEST_F (LibraryThreads, TheMessageThreadReadsTheSectionsWhileAScanRuns)
{
    for (int i = 0; i < 24; ++i)
        writeWav (scratch.getChildFile ("f" + juce::String (i) + ".wav"), 0.2);

    makeLibrary();
    library->addDirectory (scratch);

    // Reads every item as it lands, while the scanner reads files.
    int untitled = 0;

    // Reading and pumping take turns on this thread, so results that come as messages can land
    // between two reads.
    while (library->isBusy())
    {
        for (const auto& item : library->samples)
            untitled += item["title"].toString().isEmpty() ? 1 : 0;

        testsupport::pumpMessages (1);
    }

    // An item seen without a title would have been put in its section before it was filled in.
    EXPECT_EQ (untitled, 0);
    EXPECT_EQ (library->samples.getNumChildren(), 24);
}
