// A preset file (".fx") as a download or another user leaves it in the
// preset folder, loaded, imported and saved again: nothing is written or
// deleted outside the processor's preset folder, a file that does not parse
// goes and changes no parameter, and the processor keeps working.
//
// The seed inputs are preset files the processor saved: run the target with
// ZEMBLA_FUZZ_WRITE_SEEDS=<folder> to write them there.

#include "FuzzSupport.h"
#include "core/InternalPlugin.h"
#include "core/InternalPlugin_PresetSearcher.h"
#include "shared/MessageThreadHub.h"

namespace
{
// Kept for the whole run; deleted when it ends.
InternalPlugin* processor = nullptr;

juce::Array<float> parameterValues()
{
    juce::Array<float> values;

    for (auto* parameter : processor->getParameters())
        values.add (parameter->getValue());

    return values;
}

// The files below the home folder of this run as the processor found them.
juce::StringArray* filesAtStart = nullptr;

juce::StringArray filesOutside (const juce::File& folder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (! entry.getFile().isAChildOf (folder))
            paths.add (entry.getFile().getFullPathName());

    return paths;
}

/** Nothing but the preset folder gained a file. */
void checkNothingEscaped()
{
    for (const auto& path : filesOutside (processor->getPresetFolder()))
        fuzzsupport::check (filesAtStart->contains (path), "a file was written outside the preset folder");
}

void startFromAnEmptyFolder()
{
    processor->getPresetFolder().deleteRecursively();
    processor->resetMetaAndState();
    processor->presetsTree.removeAllChildren (nullptr);
    processor->pendingDownloadName = {};
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    processor->metaTree.setProperty ("name", "Lead", nullptr);
    processor->savePreset();

    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.7f : 0.3f);

    processor->metaTree.setProperty ("name", "Pad", nullptr);
    processor->metaTree.setProperty ("pack", "Keys", nullptr);
    processor->metaTree.setProperty ("id", 42, nullptr);
    processor->getMetaAsset().setProperty ("id", 7, nullptr);
    processor->savePreset();

    for (const auto& file : processor->getPresetFolder().findChildFiles (juce::File::findFiles, true, "*.fx"))
        file.copyFileTo (folder.getChildFile (file.getFileName()));

    std::_Exit (0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    processor = fuzzsupport::keepForTheRun (fuzzsupport::makeHostProcessor());
    filesAtStart = fuzzsupport::keepForTheRun (new juce::StringArray (filesOutside (processor->getPresetFolder())));

    if (const auto seeds = fuzzsupport::seedFolderToWrite(); seeds != juce::File())
        writeSeeds (seeds);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    startFromAnEmptyFolder();
    const auto folder = processor->getPresetFolder();

    // Loaded from its pack folder.
    const auto file = folder.getChildFile ("User").getChildFile ("Fuzz.fx");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    const auto before = parameterValues();
    processor->loadPreset ("Fuzz");
    fuzzsupport::settle (*processor);

    if (! file.exists())
        fuzzsupport::check (parameterValues() == before, "a refused preset changes no parameter");

    // Saved again under whatever meta data it brought.
    processor->savePreset();

    // Imported from the preset folder itself, where it is moved into its pack.
    const auto loose = folder.getChildFile ("Loose.fx");
    loose.replaceWithData (data, size);
    processor->importPresetFile (loose);

    // The library scan that the import started ends within the input, and its
    // findings are handed over: one still walking the folder when the next
    // input deletes it, or when libFuzzer counts this input's allocations
    // for leaks, belongs to no input.
    fuzzsupport::check (fuzzsupport::pumpMessagesUntil ([]
                                                        { return ! processor->presetSearcher->isThreadRunning(); },
                                                        20000),
                        "the library scan ends");
    MessageThreadHub::getInstance()->runPendingOnMessageThread();

    // A saved preset may go up to the store: that request ends within the
    // input too.
    fuzzsupport::settle (*processor);

    checkNothingEscaped();
    fuzzsupport::checkProcessing (*processor);
    return 0;
}
