// A pack dropped into the data folder: installing it writes only into the
// content folders (never the settings, never outside the data folder) and
// never creates a symbolic link.

#include "FuzzSupport.h"
#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

namespace
{
// Kept for the whole run; released when it ends.
std::shared_ptr<MySharedData>* sharedData = nullptr;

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

    const auto pack = userDataFolder.getChildFile ("fuzz.zip");
    pack.replaceWithData (data, size);

    // The settings as they were before, to see that no pack touched them.
    juce::StringArray settingsBefore;

    for (const auto& entry : juce::RangedDirectoryIterator (settingsFolder, true, "*", juce::File::findFiles))
        settingsBefore.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFile().getSize()) + " "
                            + juce::String (entry.getFile().getLastModificationTime().toMilliseconds()));

    (*sharedData)->installZipPacks();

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
