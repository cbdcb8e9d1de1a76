#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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

    ASSERT_TRUE (zipFile.getParentDirectory().createDirectory().wasOk());
    juce::FileOutputStream out (zipFile);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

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
    writeZip (pack, { { "Cut/a.txt", longText() }, { "Cut/b.txt", longText() } });

    juce::MemoryBlock bytes;
    ASSERT_TRUE (pack.loadFileAsData (bytes));
    ASSERT_TRUE (pack.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (pack.exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Cut").exists());
}

TEST (ZipPacks, APackWithDamagedDataIsNotReportedInstalled)
{
    const auto data = MySharedData::getInstance();
    const auto pack = userDataFolder.getChildFile ("damaged.zip");
    writeZip (pack, { { "Damaged/a.txt", longText() } });

    // Spoil the compressed data but keep the directory at the end intact.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (pack.loadFileAsData (bytes));
    for (size_t i = 60; i < bytes.getSize() / 2; ++i)
        bytes[i] = (char) 0xff;
    ASSERT_TRUE (pack.replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_TRUE (data->installZipPacks().isEmpty());
    EXPECT_FALSE (pack.exists());
}

TEST (ZipPacks, HostileEntriesWriteNothing)
{
    const auto data = MySharedData::getInstance();
    const auto outside = userDataFolder.getParentDirectory().getChildFile ("escaped.txt");
    const auto absolute = testsupport::sandboxFolder().getChildFile ("absolute.txt");

    for (const auto& hostilePath : { juce::String ("../escaped.txt"),
                                     juce::String ("Presets/../../escaped.txt"),
                                     absolute.getFullPathName() })
    {
        writeZip (userDataFolder.getChildFile ("hostile.zip"), { { "Innocent/first.txt", "first" }, { hostilePath, "gotcha" } });

        EXPECT_TRUE (data->installZipPacks().isEmpty()) << hostilePath;
        EXPECT_FALSE (outside.exists()) << hostilePath;
        EXPECT_FALSE (absolute.exists()) << hostilePath;
        EXPECT_FALSE (userDataFolder.getChildFile ("Innocent").exists()) << hostilePath;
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
    ASSERT_TRUE (testsupport::sandboxFolder().createSymbolicLink (link, true));

    juce::ZipFile::Builder builder;
    builder.addFile (link, 0, "Escape");
    builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "Escape/through.txt", juce::Time::getCurrentTime());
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
    EXPECT_FALSE (userDataFolder.getChildFile ("Escape").exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Escape").isSymbolicLink());
    EXPECT_FALSE (testsupport::sandboxFolder().getChildFile ("through.txt").exists());
}

TEST (ZipPacks, OnlyLowerCaseZipFilesDirectlyInTheFolderCount)
{
    const auto upper = userDataFolder.getChildFile ("PACK.ZIP");
    const auto nested = userDataFolder.getChildFile ("Downloads/nested.zip");
    const auto notZip = userDataFolder.getChildFile ("readme.zip");
    writeZip (upper, { { "Upper/a.txt", "a" } });
    writeZip (nested, { { "Nested/a.txt", "a" } });
    ASSERT_TRUE (notZip.replaceWithText ("this is not a zip file"));

    MySharedData::getInstance();

    EXPECT_TRUE (upper.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_FALSE (userDataFolder.getChildFile ("Upper").exists());
    EXPECT_FALSE (userDataFolder.getChildFile ("Nested").exists());
    // A file that is not a readable zip is not installed, and goes.
    EXPECT_FALSE (notZip.exists());
}
