/*
 * Checks how the account data survive between one holder of the shared object and the next, what
 * may reach the disk, and how MIDI map files are read. A test typically takes the shared instance,
 * changes its userData tree, lets the last holder go or calls saveUserData(), and then reads the
 * file back on its own. The file is read when a new object is made, so a test that writes it by
 * hand must do so while nobody holds an instance. All tests use the same user file, so those that
 * depend on its state set it up first.
 */
#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

#include "FilePermissions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The user file as the framework's own reader sees it. */
juce::ValueTree readUserFile()
{
    // Reading the bytes directly avoids MySharedData::getInstance(), since a new object would
    // itself write the file when it is released.
    juce::MemoryBlock bytes;
    MySharedData::getUserFile().loadFileAsData (bytes);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

// It returns void because the ASSERT macros need that. A failed one leaves only this helper, and
// the calling test goes on.
void writeUserFile (const juce::ValueTree& tree)
{
    const auto file = MySharedData::getUserFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // A FileOutputStream starts at the end of an existing file. Without going back and truncating,
    // the new tree would land behind the old one and readers would still find the old one first.
    out.setPosition (0);
    out.truncate();
    tree.writeToStream (out);
}

juce::String desktopPath()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
}
} // namespace

TEST (UserFile, AFirstStartCreatesItEmptyAndTheLastHolderFillsIt)
{
    // Earlier tests of the same process may have left a user file.
    const auto file = MySharedData::getUserFile();
    // No instance may be held here, or the next getInstance() would hand out that object and
    // create no file.
    file.deleteFile();
    ASSERT_FALSE (file.exists());

    auto data = MySharedData::getInstance();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_EQ (permissionsOf (file), 0600);

    data->userData.setProperty ("email", "jo@example.com", nullptr);
    // This was the last holder, so releasing it is what writes the tree; until then the file had 0
    // bytes.
    data.reset();

    const auto stored = readUserFile();
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getType().toString(), "userData");
    EXPECT_EQ (stored["email"].toString(), "jo@example.com");
    EXPECT_EQ (stored["directory"].toString(), desktopPath());
    EXPECT_EQ (permissionsOf (file), 0600);

    // The version is the float 8.27 widened to double.
    const auto product = stored.getChildWithName ("Zembla");
    ASSERT_TRUE (product.isValid());
    // The comparison is exact, so a plain 8.27 would fail here: as a double it is a different
    // number.
    EXPECT_EQ ((double) product["version"], 8.270000457763672);
}

TEST (UserFile, ANewObjectAfterTheLastHolderReadsTheFileAgain)
{
    {
        // Both pointers share one object, and it is stored once the second of them goes at the
        // closing brace. Without this inner block the object would still be alive below, and the
        // values would come from memory instead of the file.
        auto first = MySharedData::getInstance();
        auto second = MySharedData::getInstance();
        first->userData.setProperty ("id", 17, nullptr);
        first->userData.setProperty ("balance", 12.5, nullptr);
        first->storeWindowSize ("Zembla", { 0, 0, 800, 600 });
        first->userData.appendChild (juce::ValueTree ("Grovemart").setProperty ("balance", 3, nullptr), nullptr);
    }

    const auto data = MySharedData::getInstance();
    EXPECT_EQ (data->getUserId(), 17);
    // 12.5 has an exact float form, so the exact comparison holds after the conversion.
    EXPECT_EQ (data->getBalance(), 12.5f);
    EXPECT_EQ (data->getStoredWindowSize ("Zembla"), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_EQ ((int) data->userData.getChildWithName ("Grovemart")["balance"], 3);
}

TEST (UserFile, ThePasswordNeverReachesTheDisk)
{
    auto data = MySharedData::getInstance();
    data->userData.setProperty ("password", "s3cret-Pa55", nullptr);
    // Saving while the object is still held, and again on release below, covers both ways to the
    // disk. The password must be left out of what is written, not removed from userData.
    ASSERT_TRUE (data->saveUserData());

    // It stays in memory for the session.
    EXPECT_EQ (data->userData["password"].toString(), "s3cret-Pa55");
    data.reset();

    EXPECT_FALSE (readUserFile().hasProperty ("password"));
    EXPECT_FALSE (MySharedData::getUserFile().loadFileAsString().contains ("s3cret-Pa55"));
}

TEST (UserFile, AnOlderFileLosesItsPasswordAndBecomesPrivate)
{
    juce::ValueTree old ("userData");
    old.setProperty ("email", "jo@example.com", nullptr);
    old.setProperty ("password", "0ld-Pa55word", nullptr);
    writeUserFile (old);
    // The file is made writable and then, on the next line, readable by everyone (0644), so that
    // 0600 at the end proves that the mode was changed.
    ASSERT_TRUE (MySharedData::getUserFile().setReadOnly (false));
    ::chmod (MySharedData::getUserFile().getFullPathName().toRawUTF8(), 0644);

    // One statement does the whole round: the new object loads the old file, and its immediate
    // release leaves the cleaned one behind.
    MySharedData::getInstance().reset();

    EXPECT_EQ (readUserFile()["email"].toString(), "jo@example.com");
    EXPECT_FALSE (MySharedData::getUserFile().loadFileAsString().contains ("0ld-Pa55word"));
    EXPECT_EQ (permissionsOf (MySharedData::getUserFile()), 0600);
}

TEST (UserFile, AMissingStoredFolderFallsBackToTheDesktop)
{
    const auto existing = testsupport::sandboxFolder().getChildFile ("work");
    ASSERT_TRUE (existing.createDirectory());

    juce::ValueTree stored ("userData");
    stored.setProperty ("directory", existing.getFullPathName(), nullptr);
    writeUserFile (stored);
    // The temporary instance is gone once the comparison is made, so the next writeUserFile()
    // isn't overwritten later and the next getInstance() reads afresh.
    EXPECT_EQ (MySharedData::getInstance()->workingDirectory, existing.getFullPathName());

    stored.setProperty ("directory", existing.getChildFile ("gone").getFullPathName(), nullptr);
    writeUserFile (stored);
    EXPECT_EQ (MySharedData::getInstance()->workingDirectory, desktopPath());
    // The fallback is stored too, so the missing folder doesn't come back at the next start.
    EXPECT_EQ (readUserFile()["directory"].toString(), desktopPath());

    // A relative path is treated like a missing folder.
    stored.setProperty ("directory", "relative/path", nullptr);
    writeUserFile (stored);
    EXPECT_EQ (MySharedData::getInstance()->workingDirectory, desktopPath());
}

TEST (UserFile, AnUnreadableFileGivesAnEmptyAccountAndIsOverwritten)
{
    const auto file = MySharedData::getUserFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    // A type name, then a property count far beyond the data.
    const juce::uint8 corrupt[] = { 'u', 's', 'e', 'r', 'D', 'a', 't', 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f, 'x' };
    ASSERT_TRUE (file.replaceWithData (corrupt, sizeof (corrupt)));

    {
        // The damaged file must yield a usable, empty tree: type "userData", no properties, and -1
        // as the id. The inner block releases the object, which replaces the damaged file before
        // it is read below.
        const auto data = MySharedData::getInstance();
        EXPECT_EQ (data->userData.getType().toString(), "userData");
        EXPECT_EQ (data->getUserId(), -1);
        EXPECT_EQ (data->userData.getNumProperties(), 0);
    }

    EXPECT_TRUE (readUserFile().isValid());
}

TEST (UserFile, NotSavedInTheFirstTenSecondsAfterTheMachineStarts)
{
    MySharedData::getUserFile().deleteFile();
    auto data = MySharedData::getInstance();
    data->userData.setProperty ("email", "jo@example.com", nullptr);

    // The clock counts milliseconds, and the limit itself is allowed: 9999 refuses, 10000 saves.
    data->uptimeClock = []
    { return 9999.0; };
    EXPECT_FALSE (data->saveUserData());
    // Release would normally save as well, but the same clock refuses it, so the newly created
    // file stays at 0 bytes.
    data.reset();
    EXPECT_EQ (MySharedData::getUserFile().getSize(), 0);

    // The clock belongs to the object, so the new one needs its own.
    data = MySharedData::getInstance();
    data->userData.setProperty ("email", "jo@example.com", nullptr);
    data->uptimeClock = []
    { return 10000.0; };
    EXPECT_TRUE (data->saveUserData());
    EXPECT_EQ (readUserFile()["email"].toString(), "jo@example.com");
}

//==============================================================================
TEST (MidiMapFile, ReadsATreeFromTheMidiMapsFolder)
{
    EXPECT_FALSE (loadMidiMapFile ({}).isValid());
    EXPECT_FALSE (loadMidiMapFile ("Zembla").isValid());

    // A folder with the requested name exists but isn't a file, so it must give an invalid tree
    // too.
    ASSERT_TRUE (midiMapsFolder.getChildFile ("Folder").createDirectory());
    EXPECT_FALSE (loadMidiMapFile ("Folder").isValid());

    juce::ValueTree settings ("settings");
    settings.appendChild (juce::ValueTree ("Mix").setProperty ("value", 0.5, nullptr), nullptr);
    {
        // The inner block closes the stream, so the whole tree is on disk before it is loaded.
        juce::FileOutputStream out (midiMapsFolder.getChildFile ("Zembla"));
        settings.writeToStream (out);
    }

    // Loading must leave the file untouched, which the equal modification times show.
    const auto before = midiMapsFolder.getChildFile ("Zembla").getLastModificationTime();
    EXPECT_TRUE (loadMidiMapFile ("Zembla").isEquivalentTo (settings));
    EXPECT_EQ (midiMapsFolder.getChildFile ("Zembla").getLastModificationTime(), before);

    // This file exists, unlike the missing name at the start, so only its content can be the
    // reason for refusing it.
    ASSERT_TRUE (midiMapsFolder.getChildFile ("Broken").replaceWithText ("not a tree at all"));
    EXPECT_FALSE (loadMidiMapFile ("Broken").isValid());
}
