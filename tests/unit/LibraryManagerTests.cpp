/*
 * Checks the library manager from the outside: tests build one in a clean folder, hand it
 * generated WAV files, folders, settings or addresses, and read the results from its value trees.
 * Loading and scanning run in the background, so a test that depends on them pumps messages until
 * the library is idle before it looks. Tests of what is saved destroy the library first, since
 * that writes its files, and then read those files or build a second library on them. The sort
 * comparator is checked at the end without a library.
 */
#include "LibraryFixture.h"

#include "shared/ValueTreeComparator.h"

#include <cmath>

TEST_F (Library, ANewLibraryHasItsSectionsInOrderAndTheDownloadsFolderRegistered)
{
    // Nothing is pumped before the sections are read, so the constructor itself has to build them
    // in this order, and to create and register the downloads folder.
    makeLibrary();

    const juce::StringArray expected { "Packs", "Presets", "Samples", "Tracks", "directories" };
    ASSERT_EQ (library->library.getNumChildren(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (library->library.getChild (i).getType().toString(), expected[i]);

    const auto directories = library->library.getChildWithName ("directories");
    ASSERT_EQ (directories.getNumChildren(), 1);
    EXPECT_EQ (directories.getChild (0).getType().toString(), "dir");
    EXPECT_EQ (directories.getChild (0)["path"].toString(), LibraryManager::getSampleDownloadsFolder().getFullPathName());
    EXPECT_TRUE (LibraryManager::getSampleDownloadsFolder().isDirectory());

    waitUntilIdle();
    EXPECT_FALSE (library->samples.hasProperty ("UID"));
    EXPECT_FALSE (library->tracks.hasProperty ("UID"));
}

TEST_F (Library, AFileShorterThanAWholeMinuteIsASampleAndALongerOneATrack)
{
    makeLibrary();

    // The limit is exactly 60 seconds and belongs to the tracks: at 1000 Hz, 59.9 s is 59900
    // samples and makes a sample, 60.0 s is 60000 samples and makes a track.
    const struct
    {
        const char* name;
        double seconds;
        const char* type;
    } cases[] = { { "short.wav", 59.9, "Sample" }, { "minute.wav", 60.0, "Track" }, { "tiny.wav", 0.5, "Sample" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeWav (scratch.getChildFile (c.name), c.seconds);
        const auto item = library->addAudioFile (file);

        ASSERT_TRUE (item.isValid());
        EXPECT_EQ (item.getType().toString(), c.type);
        EXPECT_EQ (item["path"].toString(), file.getFullPathName());
        EXPECT_EQ (item["artist"].toString(), scratch.getFileName());
        EXPECT_NEAR ((double) item["length"], c.seconds, 1.0e-3);
        EXPECT_NEAR ((double) item["duration"], c.seconds, 1.0e-3);

        // Comparing value trees with == asks whether they are the same node, so this shows that
        // the item sits in that very section.
        const auto section = item.hasType ("Sample") ? library->samples : library->tracks;
        EXPECT_EQ (item.getParent(), section);
    }

    EXPECT_EQ (library->samples.getNumChildren(), 2);
    EXPECT_EQ (library->tracks.getNumChildren(), 1);
}

TEST_F (Library, APreviewEndingInLowerCaseUnderscorePIsNeverAdded)
{
    makeLibrary();
    // The names differ in the case of one letter, and that decides: _p gives back an invalid tree,
    // _P is added like other audio.
    writeWav (scratch.getChildFile ("x_p.wav"), 1.0);
    writeWav (scratch.getChildFile ("x_P.wav"), 1.0);

    EXPECT_FALSE (library->addAudioFile (scratch.getChildFile ("x_p.wav")).isValid());
    EXPECT_TRUE (library->addAudioFile (scratch.getChildFile ("x_P.wav")).isValid());

    // A scan over the folder behaves the same.
    library->samples.removeAllChildren (nullptr);
    library->addDirectory (scratch);
    waitUntilIdle();

    EXPECT_EQ (titlesOf (library->samples), juce::StringArray ("x_P"));
}

TEST_F (Library, NumbersStartAtTenThousandInEveryProcessWhateverTheFilesHold)
{
    // Both saved numbers lie above 10000. A library that carried on from the file would hand out
    // 12345 or more next, which the checks below would catch.
    juce::ValueTree saved ("Samples", { { "UID", 12345 } });
    saved.appendChild (juce::ValueTree ("Sample", { { "path", "/nowhere/old.wav" }, { "UID", 12344 } }), nullptr);
    ASSERT_TRUE (SafeFiles::writeValueTreeFile (LibraryManager::getSectionFile ("Samples"), saved, SafeFiles::Access::usual));

    makeLibrary();
    // The saved item has to be in its section before new ones are added. It stays although the
    // test puts no file at its path.
    waitUntilIdle();
    ASSERT_EQ (library->samples.getNumChildren(), 1);

    const auto first = library->addSample (writeWav (scratch.getChildFile ("a.wav"), 1.0));
    const auto second = library->addTrack (writeWav (scratch.getChildFile ("b.wav"), 61.0));

    // Samples and tracks draw from one counter: the sample takes 10000, the track 10001, and 10002
    // is left as the next number to be saved.
    EXPECT_EQ ((int) first["UID"], 10000);
    EXPECT_EQ ((int) second["UID"], 10001);

    // The counter is saved with the sections, for the record.
    library.reset();
    const auto written = SafeFiles::readValueTreeFile (LibraryManager::getSectionFile ("Samples"));
    EXPECT_EQ ((int) written["UID"], 10002);
    EXPECT_EQ (written.getNumChildren(), 2);
}

TEST_F (Library, APathAddedTwiceKeepsOneItemWithANewNumber)
{
    makeLibrary();
    waitUntilIdle();

    const struct
    {
        double seconds;
        const char* expectedTitle;
    } cases[] = { { 2.0, "twice" }, { 65.0, "Mine" } }; // a sample's title is rewritten, a track's kept

    for (const auto& c : cases)
    {
        // Both rounds use the same path with a different length, the first giving a sample, the
        // second a track. They land in different sections, so each parent holds one child.
        const auto file = writeWav (scratch.getChildFile ("twice.wav"), c.seconds);
        auto item = library->addAudioFile (file);
        ASSERT_TRUE (item.isValid());
        SCOPED_TRACE (item.getType().toString());

        const auto firstNumber = (int) item["UID"];
        // A title set by hand shows what a second call rewrites: the sample goes back to its file
        // name, the track keeps this one.
        item.setProperty ("title", "Mine", nullptr);

        const auto again = library->addAudioFile (file);
        EXPECT_EQ (again, item);
        EXPECT_EQ (item.getParent().getNumChildren(), 1);
        EXPECT_NE ((int) item["UID"], firstNumber);
        EXPECT_EQ (item["title"].toString(), c.expectedTitle);

        file.deleteFile();
    }
}

TEST_F (Library, AFolderRegisteredTwiceStartsANewScanWithoutASecondEntry)
{
    makeLibrary();
    writeWav (scratch.getChildFile ("loop.wav"), 1.0);

    library->addDirectory (scratch);
    waitUntilIdle();
    ASSERT_EQ (library->samples.getNumChildren(), 1);
    const auto firstNumber = (int) library->samples.getChild (0)["UID"];

    library->addDirectory (scratch);
    waitUntilIdle();

    const auto directories = library->library.getChildWithName ("directories");
    EXPECT_EQ (directories.getNumChildren(), 2); // the downloads folder and this one
    // A path that is not found gives an invalid tree, whose parent is invalid too, so this fails
    // if the folder was not registered.
    EXPECT_EQ (directories.getChildWithProperty ("path", scratch.getFullPathName()).getParent(), directories);

    // The second scan added the file again: same item, new number.
    ASSERT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_GT ((int) library->samples.getChild (0)["UID"], firstNumber);
}

TEST_F (Library, TheSettingsFileKeepsTheFoldersThatExist)
{
    const auto a = scratch.getChildFile ("A");
    const auto b = scratch.getChildFile ("B");
    ASSERT_TRUE (a.createDirectory());
    ASSERT_TRUE (b.createDirectory());

    makeLibrary();

    juce::ValueTree settings ("settings");
    auto pathList = settings.getOrCreateChildWithName ("Library", nullptr).getOrCreateChildWithName ("PathList", nullptr);

    // Six entries go in and two come out: A and B are kept in their order, while the missing
    // folder, the second A, the relative path and the empty string are dropped.
    for (const auto& path : { a.getFullPathName(), b.getFullPathName(), scratch.getChildFile ("missing").getFullPathName(), a.getFullPathName(), juce::String ("relative/path"), juce::String() })
        pathList.appendChild (juce::ValueTree ("pathType", { { "path", path } }), nullptr);

    library->loadSettings (settings);
    ASSERT_EQ (library->getSearchPath().getNumPaths(), 2);

    library.reset();
    const auto written = SafeFiles::readValueTreeFile (LibraryManager::getSettingsFile());
    ASSERT_TRUE (written.hasType ("settings"));
    const auto writtenList = written.getChildWithName ("Library").getChildWithName ("PathList");
    ASSERT_EQ (writtenList.getNumChildren(), 2);
    EXPECT_EQ (writtenList.getChild (0)["path"].toString(), a.getFullPathName());
    EXPECT_EQ (writtenList.getChild (1)["path"].toString(), b.getFullPathName());

    makeLibrary();
    const auto path = library->getSearchPath();
    ASSERT_EQ (path.getNumPaths(), 2);
    EXPECT_EQ (path[0], a);
    EXPECT_EQ (path[1], b);
}

TEST_F (Library, OnlyHttpsOrLoopbackAddressesAreDownloaded)
{
    makeLibrary();
    service.setReply ("/clips/a.wav", standin::Reply::bytes ("RIFF"));

    // The web client sends one request at a time: the pack list goes first.
    service.release ("/presets/list_packs/");

    // Each address is turned down for a reason of its own: plain http to another host, ftp even on
    // loopback, a local file, and text that is no address.
    for (const auto* address : { "http://example.com/clips/a.wav", "ftp://127.0.0.1/clips/a.wav", "file:///etc/passwd", "not a url" })
    {
        SCOPED_TRACE (address);
        EXPECT_FALSE (library->downloadFromUrl (juce::URL (address)));
    }

    const juce::URL local (juce::String (service.baseAddress()) + "clips/a.wav");
    // True means that the download was accepted, not that it is done, hence the wait below. The
    // path after the host becomes the path under the downloads folder.
    ASSERT_TRUE (library->downloadFromUrl (local));

    const auto target = downloadsFolder.getChildFile ("clips/a.wav");
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return finishedDownloads (library->api).contains (target.getFullPathName()); }));
    EXPECT_EQ (target.loadFileAsString(), "RIFF");
}

TEST (ValueTreeComparator, OrdersNaturallyIgnoringCaseAndReversesWhenDescending)
{
    // By number 2 comes before 10, although as plain text item10 would come before item2. With an
    // empty property name the types are compared instead, so Sample comes before Track.
    const struct
    {
        const char* property;
        juce::ValueTree first, second;
    } cases[] = {
        { "title", juce::ValueTree ("Sample", { { "title", "item2" } }), juce::ValueTree ("Sample", { { "title", "item10" } }) },
        { "title", juce::ValueTree ("Sample", { { "title", "Item2" } }), juce::ValueTree ("Sample", { { "title", "item10" } }) },
        { "", juce::ValueTree ("Sample"), juce::ValueTree ("Track") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first.toXmlString() + c.second.toXmlString());

        ValueTreeComparator comparator;
        // True asks for ascending order. Both argument orders are checked, as a sort needs the
        // sign to flip when the elements are swapped.
        comparator.setSortKey (c.property, true);
        EXPECT_LT (comparator.compareElements (c.first, c.second), 0);
        EXPECT_GT (comparator.compareElements (c.second, c.first), 0);

        comparator.setSortKey (c.property, false);
        EXPECT_GT (comparator.compareElements (c.first, c.second), 0);
        EXPECT_LT (comparator.compareElements (c.second, c.first), 0);
    }

    ValueTreeComparator byTitle;
    byTitle.setSortKey ("title", true);
    // An invalid tree or a missing title makes a tie: an item without a title does not sort ahead
    // of one titled z.
    EXPECT_EQ (byTitle.compareElements ({}, juce::ValueTree ("Sample")), 0);
    EXPECT_EQ (byTitle.compareElements (juce::ValueTree ("Sample"), juce::ValueTree ("Sample", { { "title", "z" } })), 0);
}
