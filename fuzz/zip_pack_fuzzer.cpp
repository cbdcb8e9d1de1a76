// A pack dropped into the data folder: installing it writes only into the
// content folders (never the settings, never outside the data folder), never
// creates a symbolic link, and a pack that is refused changes nothing. The
// entry names the installer reads from the raw directory are the ones
// juce::ZipFile lists.

#include "FuzzSupport.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"
#include "shared/MySharedData.h"
#include "shared/ZipDirectory.h"

#include <algorithm>
#include <cstring>

namespace
{
// Kept for the whole run; released when it ends.
std::shared_ptr<MySharedData>* sharedData = nullptr;

/** The files and folders of the content folders, with each file's size and
    the bytes of the small ones. */
juce::StringArray contentBelow (const juce::File& folder)
{
    juce::StringArray content;

    for (const auto& name : MySharedData::getPackContentFolders())
        for (const auto& entry : juce::RangedDirectoryIterator (folder.getChildFile (name), true, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();
            juce::MemoryBlock bytes;

            if (! file.isDirectory() && file.getSize() <= 64)
                file.loadFileAsData (bytes);

            content.add (file.getRelativePathFrom (folder)
                         + (file.isDirectory() ? juce::String ("/") : " " + juce::String (file.getSize()) + " " + bytes.toBase64Encoding()));
        }

    content.sort (false);
    return content;
}

/** The raw names are the names juce::ZipFile lists, whenever every one of
    them is well-formed (otherwise the installer never hands the archive to
    juce::ZipFile). */
void checkRawNamesMatch (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream raw (data, size, false);
    const auto names = ZipDirectory::readEntryNames (raw);

    if (! std::all_of (names.begin(), names.end(), [] (const juce::MemoryBlock& name)
                       { return Utf8::isWellFormed (name.getData(), name.getSize()); }))
        return;

    juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
    fuzzsupport::check ((size_t) zip.getNumEntries() == names.size(), "the raw directory lists as many names as juce::ZipFile");

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& name = zip.getEntry (i)->filename;
        const auto& rawName = names[(size_t) i];
        fuzzsupport::check (name.getNumBytesAsUTF8() == rawName.getSize()
                                && (rawName.getSize() == 0 || std::memcmp (name.toRawUTF8(), rawName.getData(), rawName.getSize()) == 0),
                            "each raw name is the name juce::ZipFile lists");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    sharedData = fuzzsupport::keepForTheRun (new std::shared_ptr<MySharedData> (MySharedData::getInstance()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Files that the installation may write around the data folder are looked
    // for in the whole home folder of this run, hidden ones included.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    userDataFolder.createDirectory();

    // Each input starts from an empty data folder, keeping the settings.
    for (const auto& entry : juce::RangedDirectoryIterator (userDataFolder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName() != "Settings")
            entry.getFile().deleteRecursively (false);

    checkRawNamesMatch (data, size);

    // A file of the user's that a pack may replace, and one it cannot.
    for (const auto& path : { "Presets/keep.fx", "Presets/Folder/inside.fx" })
    {
        const auto file = userDataFolder.getChildFile (path);
        file.create();
        file.replaceWithText ("USER-CONTENT");
    }

    const auto contentBefore = contentBelow (userDataFolder);

    const auto pack = userDataFolder.getChildFile ("fuzz.zip");
    pack.replaceWithData (data, size);

    // The settings as they were before, to see that no pack touched them.
    juce::StringArray settingsBefore;

    for (const auto& entry : juce::RangedDirectoryIterator (settingsFolder, true, "*", juce::File::findFiles))
        settingsBefore.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFile().getSize()) + " "
                            + juce::String (entry.getFile().getLastModificationTime().toMilliseconds()));

    const auto installed = ! (*sharedData)->installZipPacks().isEmpty();

    if (! installed)
        fuzzsupport::check (contentBelow (userDataFolder) == contentBefore, "a pack that is not installed changes nothing");

    fuzzsupport::check (! pack.exists(), "an installed or refused pack is removed");

    juce::StringArray settingsAfter;

    for (const auto& entry : juce::RangedDirectoryIterator (settingsFolder, true, "*", juce::File::findFiles))
        settingsAfter.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFile().getSize()) + " "
                           + juce::String (entry.getFile().getLastModificationTime().toMilliseconds()));

    settingsBefore.sort (false);
    settingsAfter.sort (false);
    fuzzsupport::check (settingsBefore == settingsAfter, "no pack changes the settings");

    for (const auto& entry : juce::RangedDirectoryIterator (userDataFolder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();
        fuzzsupport::check (name == "Settings" || MySharedData::getPackContentFolders().contains (name),
                            "a pack writes only into the content folders");
    }

    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        fuzzsupport::check (! file.isSymbolicLink(), "no symbolic link is created");

        // The desktop libraries keep their own caches below the home folder.
        if (! file.isDirectory() && ! file.isAChildOf (home.getChildFile (".cache")))
            fuzzsupport::check (file.isAChildOf (userDataFolder), "every file lies inside the data folder");
    }

    return 0;
}
