/*
 * Checks how zip packs placed in the user data folder are unpacked into its content folders, and
 * which packs are refused. The tests write real zip files, some cut, spoiled or patched
 * afterwards, and let MySharedData install them; the last test calls PackInstaller directly on a
 * folder of its own. Packs already present are installed when the shared data is created, later
 * ones by installZipPacks, which returns the names of those installed. Tests of the second way
 * therefore take the instance first and write the pack after.
 */
#include "core/SharedHeader.h"
#include "shared/MySharedData.h"
#include "shared/PackInstaller.h"

#include "Fixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Entry
{
    juce::String path;
    juce::String text;
};

/** Builds a zip file whose entries carry exactly the given paths. */
void writeZip (const juce::File& zipFile, const std::vector<Entry>& entries, int compression = 9)
{
    juce::ZipFile::Builder builder;

    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true),
                          compression,
                          e.path,
                          juce::Time::getCurrentTime());

    // A failed ASSERT leaves this helper, not the calling test, and needs a function returning
    // void.
    ASSERT_TRUE (zipFile.getParentDirectory().createDirectory().wasOk());
    // FileOutputStream opens an existing file at its end, so the pack must not exist yet. The
    // loops that write hostile.zip again rely on the installer having deleted the previous one.
    juce::FileOutputStream out (zipFile);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

/** Overwrites the uncompressed size that the central directory gives for
    each entry (the framework reads sizes from there). */
void patchDirectorySizes (const juce::File& zipFile, juce::uint32 size)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zipFile.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    // A central directory header has 46 fixed bytes, with the uncompressed size at offset 24.
    // Adding 46 to i, rather than subtracting it from the size, keeps the unsigned comparison
    // right for files shorter than that.
    for (size_t i = 0; i + 46 <= bytes.getSize(); ++i)
        if (juce::ByteOrder::littleEndianInt (data + i) == 0x02014b50)
            std::memcpy (data + i + 24, &size, 4);

    ASSERT_TRUE (zipFile.replaceWithData (bytes.getData(), bytes.getSize()));
}

// The 2000 lines come to 52,890 bytes and repeat heavily, so they compress well yet are far longer
// than the ten bytes promised in the patched directory test.
juce::String longText()
{
    juce::String text;

    for (int i = 0; i < 2000; ++i)
        text << "line " << i << " of a preset pack\n";

    return text;
}
} // namespace

TEST (ZipPacks, AGoodPackIsExtractedIntoTheDataFolderAndDeleted)
{
    const auto pack = userDataFolder.getChildFile ("Pack One.zip");
    writeZip (pack, { { "Presets/Zembla/Pack One/", "" }, { "Presets/Zembla/Pack One/Wobble.fx", "<Preset/>" }, { "Library/notes.txt", longText() } });

    // No instance may be alive before this point: creating the shared data is what installs the
    // waiting pack, and an existing instance would be handed back without that.
    const auto data = MySharedData::getInstance();

    EXPECT_FALSE (pack.exists());
    EXPECT_EQ (userDataFolder.getChildFile ("Presets/Zembla/Pack One/Wobble.fx").loadFileAsString(), "<Preset/>");
    EXPECT_EQ (userDataFolder.getChildFile ("Library/notes.txt").loadFileAsString(), longText());

    // Later packs are installed by a direct call, which names them.
    writeZip (userDataFolder.getChildFile ("second.zip"), { { "Presets/Zembla/Two/A.fx", "two" } });
    EXPECT_EQ (data->installZipPacks(), juce::StringArray ("second.zip"));
    EXPECT_EQ (userDataFolder.getChildFile ("Presets/Zembla/Two/A.fx").loadFileAsString(), "two");
}

TEST (ZipPacks, ExistingFilesAreOverwritten)
{
    const auto target = userDataFolder.getChildFile ("Presets/Zembla/P/A.fx");
    ASSERT_TRUE (target.create().wasOk());
    ASSERT_TRUE (target.replaceWithText ("old"));

    const auto data = MySharedData::getInstance();
    writeZip (userDataFolder.getChildFile ("p.zip"), { { "Presets/Zembla/P/A.fx", "new" } });
    EXPECT_EQ (data->installZipPacks().size(), 1);
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST (ZipPacks, ATruncatedPackIsNotInstalled)
{
    const auto data = MySharedData::getInstance();
    const auto pack = userDataFolder.getChildFile ("cut.zip");
    writeZip (pack, { { "Downloads/Cut/a.txt", longText() }, { "Downloads/Cut/b.txt", longText() } });

    juce::MemoryBlock bytes;
    ASSERT_TRUE (pack.loadFileAsData (bytes));
    // A zip keeps its directory at the end, so the first half has entry data but no list of
    // entries.
    ASSERT_TRUE (pack.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (pack.exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Downloads/Cut").exists());
}

TEST (ZipPacks, APackWithDamagedDataIsNotReportedInstalled)
{
    const auto data = MySharedData::getInstance();
    const auto pack = userDataFolder.getChildFile ("damaged.zip");
    writeZip (pack, { { "Downloads/Damaged/a.txt", longText() } });

    // Spoil the compressed data but keep the directory at the end intact.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (pack.loadFileAsData (bytes));
    // The local header takes 30 bytes and the name Downloads/Damaged/a.txt another 23, so the data
    // starts at 53 and byte 60 lies inside it. The entry list still reads well, so the damage has
    // to be noticed while unpacking.
    for (size_t i = 60; i < bytes.getSize() / 2; ++i)
        bytes[i] = (char) 0xff;
    ASSERT_TRUE (pack.replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (pack.exists());
}

TEST (ZipPacks, HostileEntriesWriteNothing)
{
    const auto data = MySharedData::getInstance();
    // Both relative paths lead here from the data folder: Presets/../../escaped.txt goes one level
    // down and two up.
    const auto outside = userDataFolder.getParentDirectory().getChildFile ("escaped.txt");
    // getChildFile returns an absolute path unchanged, so simply joining the entry name to the
    // data folder would write to this file.
    const auto absolute = testsupport::sandboxFolder().getChildFile ("absolute.txt");

    for (const auto& hostilePath : { juce::String ("../escaped.txt"),
                                     juce::String ("Presets/../../escaped.txt"),
                                     absolute.getFullPathName() })
    {
        // The harmless entry stands first, so an installer that judged entries one by one while
        // writing would leave Downloads/Innocent behind.
        writeZip (userDataFolder.getChildFile ("hostile.zip"), { { "Downloads/Innocent/first.txt", "first" }, { hostilePath, "gotcha" } });

        EXPECT_TRUE (data->installZipPacks().isEmpty()) << hostilePath;
        EXPECT_FALSE (outside.exists()) << hostilePath;
        EXPECT_FALSE (absolute.exists()) << hostilePath;
        EXPECT_FALSE (userDataFolder.getChildFile ("Downloads/Innocent").exists()) << hostilePath;
        EXPECT_FALSE (userDataFolder.getChildFile ("hostile.zip").exists()) << hostilePath;
    }
}

TEST (ZipPacks, SymbolicLinkEntriesAreRefused)
{
    const auto data = MySharedData::getInstance();

    // A link that points out of the data folder, followed by a file written
    // "through" it.
    const auto staging = testsupport::sandboxFolder().getChildFile ("staging");
    ASSERT_TRUE (staging.createDirectory());
    const auto link = staging.getChildFile ("link");
    // The link points at the sandbox itself, so following it would put through.txt there, which is
    // checked at the end.
    ASSERT_TRUE (testsupport::sandboxFolder().createSymbolicLink (link, true));

    juce::ZipFile::Builder builder;
    // The builder stores a link as a link entry, not as the content behind it. The zip is read
    // back below to make sure, since with a plain entry the test would prove nothing about links.
    builder.addFile (link, 0, "Downloads/Escape");
    builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "Downloads/Escape/through.txt", juce::Time::getCurrentTime());
    const auto pack = userDataFolder.getChildFile ("links.zip");
    {
        ASSERT_TRUE (userDataFolder.createDirectory().wasOk());
        juce::FileOutputStream out (pack);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    {
        juce::ZipFile check (pack);
        ASSERT_EQ (check.getNumEntries(), 2);
        ASSERT_TRUE (check.getEntry (0)->isSymbolicLink);
    }

    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (userDataFolder.getChildFile ("Downloads/Escape").exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Downloads/Escape").isSymbolicLink());
    EXPECT_FALSE (testsupport::sandboxFolder().getChildFile ("through.txt").exists());
}

TEST (ZipPacks, OnlyLowerCaseZipFilesDirectlyInTheFolderCount)
{
    const auto upper = userDataFolder.getChildFile ("PACK.ZIP");
    const auto nested = userDataFolder.getChildFile ("Downloads/nested.zip");
    const auto notZip = userDataFolder.getChildFile ("readme.zip");
    writeZip (upper, { { "Library/Upper/a.txt", "a" } });
    writeZip (nested, { { "Library/Nested/a.txt", "a" } });
    // The name matches, so this file is tried, unlike PACK.ZIP and the nested pack, which are
    // neither unpacked nor deleted.
    ASSERT_TRUE (notZip.replaceWithText ("this is not a zip file"));

    // The instance is not kept: creating it runs the one scan this test needs. As in the first
    // test, none may be alive beforehand.
    MySharedData::getInstance();

    EXPECT_TRUE (upper.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_FALSE (userDataFolder.getChildFile ("Library/Upper").exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Library/Nested").exists());
    // A file that is not a readable zip is not installed, and goes.
    EXPECT_FALSE (notZip.exists());
}

TEST (ZipPacks, APackWritesOnlyIntoTheContentFolders)
{
    const auto data = MySharedData::getInstance();
    const auto webSettings = settingsFolder.getChildFile ("Web Service.settings");
    const auto productSettings = settingsFolder.getChildFile ("Zembla.settings");
    ASSERT_TRUE (productSettings.create().wasOk());
    ASSERT_TRUE (productSettings.replaceWithText ("mine"));
    // The product settings keep a known text so that an overwrite shows. These two files are
    // removed instead, since their mere existence would then mean that a pack wrote them.
    webSettings.deleteFile();
    userDataFolder.getChildFile ("crashLog").deleteFile();

    // Each beside a harmless entry: the whole pack is refused.
    for (const auto& hostilePath : { juce::String ("Settings/Web Service.settings"),
                                     juce::String ("Settings/../Settings/Zembla.settings"),
                                     juce::String ("Presets/../Settings/Zembla.settings"),
                                     juce::String ("Presets/./x.fx"),
                                     juce::String ("Midi Maps/Zembla"),
                                     juce::String ("crashLog"),
                                     juce::String ("Presets"),
                                     juce::String ("Library2/a.txt") })
    {
        // Paths are judged as written and by whole names: Presets/./x.fx is refused though it
        // would end up inside Presets, and Library2 does not pass for Library. A bare Presets
        // would be a file in place of a content folder.
        writeZip (userDataFolder.getChildFile ("hostile.zip"), { { "Presets/Zembla/Fine.fx", "fine" }, { hostilePath, "gotcha" } });

        EXPECT_TRUE (data->installZipPacks().isEmpty()) << hostilePath;
        EXPECT_FALSE (webSettings.exists()) << hostilePath;
        EXPECT_EQ (productSettings.loadFileAsString(), "mine") << hostilePath;
        EXPECT_FALSE (userDataFolder.getChildFile ("Presets/Zembla/Fine.fx").exists()) << hostilePath;
        EXPECT_FALSE (userDataFolder.getChildFile ("crashLog").exists()) << hostilePath;
    }

    // Every content folder is open to a pack.
    EXPECT_EQ (MySharedData::getPackContentFolders(), juce::StringArray ({ "Presets", "SampleBanks", "Downloads", "Library" }));
    // Presets/ with its slash is a folder entry and is accepted, unlike the bare Presets above.
    writeZip (userDataFolder.getChildFile ("all.zip"), { { "Presets/", "" }, { "Presets/Zembla/A.fx", "a" }, { "SampleBanks/Bank/s.wav", "s" }, { "Downloads/API/Media/m.wav", "m" }, { "Library/l.txt", "l" } });
    EXPECT_EQ (data->installZipPacks(), juce::StringArray ("all.zip"));
    EXPECT_EQ (userDataFolder.getChildFile ("SampleBanks/Bank/s.wav").loadFileAsString(), "s");
    EXPECT_EQ (userDataFolder.getChildFile ("Downloads/API/Media/m.wav").loadFileAsString(), "m");
    EXPECT_FALSE (userDataFolder.getChildFile (".pack-staging").exists());
}

TEST (ZipPacks, APackThatInflatesBeyondItsDirectoryOrTheLimitIsRefused)
{
    const auto data = MySharedData::getInstance();

    // A bomb: the directory promises ten bytes, the data inflates to far more.
    const auto bomb = userDataFolder.getChildFile ("bomb.zip");
    writeZip (bomb, { { "Downloads/Bomb/a.txt", longText() } });
    // The data itself is untouched, so the broken promise shows only as the 52,890 bytes are
    // inflated: unpacking has to count what comes out.
    patchDirectorySizes (bomb, 10);
    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (bomb.exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Downloads/Bomb").exists());

    // Three entries that promise almost 4 GB each are more than a pack may
    // unpack to: refused before anything is written.
    const auto huge = userDataFolder.getChildFile ("huge.zip");
    writeZip (huge, { { "Downloads/Huge/a.txt", "a" }, { "Downloads/Huge/b.txt", "b" }, { "Downloads/Huge/c.txt", "c" } });
    patchDirectorySizes (huge, 0xfffffff0u);
    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (userDataFolder.getChildFile ("Downloads/Huge").exists());
    // Keeps the case above meaningful if the limit is raised: three times 4,294,967,280 is
    // 12,884,901,840 bytes. The cast comes first, as the product would wrap in 32 bits.
    EXPECT_GT (3 * (juce::int64) 0xfffffff0u, MySharedData::maxUnpackedPackBytes);
}

namespace
{
/** Every file and folder below the folder, hidden ones included, with each
    file's text: what a pack may or may not have changed. */
juce::StringArray contentsBelow (const juce::File& folder)
{
    juce::StringArray contents;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        const auto path = file.getRelativePathFrom (folder);
        // The trailing slash tells an empty folder from an empty file, which shows as its path, an
        // equals sign and nothing after it.
        contents.add (file.isDirectory() ? path + "/" : path + " = " + file.loadFileAsString());
    }

    // The iterator promises no order. Sorting with case respected puts capitals first, so
    // Presets/Folder/ comes before Presets/emptydir/; the list expected at the end of the next
    // test depends on that.
    contents.sort (false);
    return contents;
}
} // namespace

TEST (PackInstaller, ARefusedPackChangesNothingInTheDataFolder)
{
    const auto folder = testsupport::sandboxFolder().getChildFile ("refused-packs");
    const auto made = testsupport::sandboxFolder().getChildFile ("made-packs");

    // Packs that get as far as replacing files before one of their entries
    // cannot be placed, that would join or replace one entry with another, or
    // whose names JUCE would take for UTF-8 when they are not.
    writeZip (made.getChildFile ("fresh-folders-first.zip"),
              { { "Presets/Fresh/Deeper/a.fx", "A" }, { "Presets/keep.fx", "PACK-CONTENT" }, { "Presets/emptydir/", "" } });
    // On a file system that ignores case both names mean one file, and the second entry would
    // replace the first.
    writeZip (made.getChildFile ("names-differing-in-case.zip"), { { "Presets/Dup.fx", "one" }, { "Presets/dup.fx", "two" } });
    writeZip (made.getChildFile ("folder-twice.zip"), { { "Presets/P/", "" }, { "Presets/p/", "" } });
    writeZip (made.getChildFile ("file-over-a-folder.zip"), { { "Presets/keep.fx", "PACK-CONTENT" }, { "Presets/Folder", "not a folder" } });

    for (const auto& pack : { testsupport::fixture ("pack-refused-midway.zip"),
                              testsupport::fixture ("pack-duplicate-names.zip"),
                              testsupport::fixture ("pack-name-not-utf8.zip"),
                              made.getChildFile ("fresh-folders-first.zip"),
                              made.getChildFile ("names-differing-in-case.zip"),
                              made.getChildFile ("folder-twice.zip"),
                              made.getChildFile ("file-over-a-folder.zip") })
    {
        SCOPED_TRACE (pack.getFileName().toStdString());
        ASSERT_TRUE (pack.existsAsFile());

        folder.deleteRecursively();
        ASSERT_TRUE (folder.getChildFile ("Presets/Folder/inside.fx").create().wasOk());
        ASSERT_TRUE (folder.getChildFile ("Presets/keep.fx").replaceWithText ("USER-CONTENT"));
        // A plain file stands where fresh-folders-first.zip and pack-refused-midway.zip want the
        // folder Presets/emptydir/. Whatever they changed before meeting it, such as keep.fx, has
        // to be put back.
        ASSERT_TRUE (folder.getChildFile ("Presets/emptydir").replaceWithText ("a plain file"));
        const auto before = contentsBelow (folder);

        // install leaves the pack file in place: the first fixture is installed again after the
        // loop.
        EXPECT_EQ (PackInstaller::install (pack, folder), PackInstaller::Outcome::refused);
        EXPECT_EQ (contentsBelow (folder), before);
    }

    // The same pack with nothing in its way replaces the user's file.
    folder.getChildFile ("Presets/emptydir").deleteFile();
    EXPECT_EQ (PackInstaller::install (testsupport::fixture ("pack-refused-midway.zip"), folder), PackInstaller::Outcome::installed);
    EXPECT_EQ (contentsBelow (folder),
               juce::StringArray ({ "Presets/", "Presets/Folder/", "Presets/Folder/inside.fx = ", "Presets/emptydir/", "Presets/keep.fx = PACK-CONTENT", "Presets/newfile.fx = NEW" }));

    folder.deleteRecursively();
    // Packs left here would be appended to, not replaced, by writeZip in the next run.
    made.deleteRecursively();
}
