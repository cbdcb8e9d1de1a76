// The settings file in the "Midi Maps" folder, read by the processor the host
// gets (its load/save thread's settings job, as when it is made) and written
// again (as when it goes): every input loads (an unreadable one as fresh
// settings), the processor keeps working, the file written back is a whole
// tree under the processor's own name that reads back to the same file, and
// nothing else lands in the folder. One processor serves the whole run:
// making and destroying one per input ran the target at a few inputs a
// second.
//
// The seed inputs are settings files the processor wrote: run the target
// with ZEMBLA_FUZZ_WRITE_SEEDS=<folder> to write them there.

#include "FuzzSupport.h"
#include "core/InternalPlugin.h"
#include "core/SharedHeader.h"
#include "shared/SafeFiles.h"

namespace
{
juce::File* settingsFile = nullptr;
juce::String* processorName = nullptr;

// Kept for the whole run; deleted when it ends.
InternalPlugin* processor = nullptr;

/** The processor reads the file and writes it again. */
juce::MemoryBlock loadAndSave()
{
    // A value the file does not hold is kept from before: each input starts
    // from the same one.
    processor->armToRec = false;
    processor->loader->request (InternalPlugin::LoaderJob::loadSettings, {});
    fuzzsupport::settle (*processor);
    fuzzsupport::checkProcessing (*processor);
    processor->saveSettings();

    juce::MemoryBlock written;
    settingsFile->loadFileAsData (written);
    return written;
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    settingsFile->deleteFile();
    loadAndSave();
    settingsFile->copyFileTo (folder.getChildFile ("fresh.bin"));

    processor->setFavourite (0, "Lead");
    processor->setFavourite (7, "Pad");
    processor->armToRec = true;
    processor->liveParam->setValueFromReal (1.0);

    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        processor->getParam (i)->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20 + i, 64), {}));
        processor->getParam (i)->addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (2, 60 + i, (juce::uint8) 100), {}));
    }

    processor->saveSettings();
    settingsFile->copyFileTo (folder.getChildFile ("mapped.bin"));
    std::_Exit (0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();

    processor = fuzzsupport::keepForTheRun (fuzzsupport::makeHostProcessor());
    settingsFile = fuzzsupport::keepForTheRun (new juce::File (processor->getSettingsFile()));
    processorName = fuzzsupport::keepForTheRun (new juce::String (processor->getName()));

    if (const auto seeds = fuzzsupport::seedFolderToWrite(); seeds != juce::File())
        writeSeeds (seeds);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    midiMapsFolder.deleteRecursively();
    midiMapsFolder.createDirectory();
    settingsFile->replaceWithData (data, size);

    const auto first = loadAndSave();
    const auto tree = SafeFiles::readValueTree (first.getData(), first.getSize());
    fuzzsupport::check (tree.isValid(), "the settings written back are a whole tree");
    fuzzsupport::check (tree["pluginName"].toString() == *processorName, "they carry the processor's own name");

    const auto second = loadAndSave();
    fuzzsupport::check (second == first, "settings read and written again stay the same");

    fuzzsupport::check (midiMapsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") == 1
                            && midiMapsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*") == 0,
                        "nothing but the settings file is left in the folder");
    return 0;
}
