// A host's state blob handed to the processor the host gets: every input
// either loads or is refused. A refused one changes nothing; a loaded one is
// applied whole (its state, saved and loaded again, stays the same); and the
// processor keeps working either way.
//
// The seed inputs are the processor's own: run the target with
// ZEMBLA_FUZZ_WRITE_SEEDS=<folder> to write them there.

#include "FuzzSupport.h"
#include "core/InternalPlugin.h"
#include "parameters/ParameterAutomator.h"

namespace
{
// Kept for the whole run; deleted when it ends.
InternalPlugin* processor = nullptr;

juce::MemoryBlock currentState()
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return block;
}

juce::ValueTree currentTreeWithoutDirtyFlag()
{
    auto tree = processor->buildStateTree (true);
    tree.removeProperty ("dirty", nullptr);
    return tree;
}

void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

void writeSeeds (const juce::File& folder)
{
    writeSeed (folder, "default.bin", currentState());

    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.7f : 0.3f);

    if (auto* first = processor->getParam (0))
        first->getOrCreateAutomator().setEnabled (true);

    processor->metaTree.setProperty ("name", "Lead", nullptr);
    processor->metaTree.getOrCreateChildWithName ("asset", nullptr).setProperty ("id", 12, nullptr);
    writeSeed (folder, "moved.bin", currentState());

    juce::MemoryBlock xml;
    juce::AudioProcessor::copyXmlToBinary (*processor->buildStateTree (true).createXml(), xml);
    writeSeed (folder, "moved_xml.bin", xml);

    juce::MemoryOutputStream preset;
    processor->buildStateTree (false).writeToStream (preset);
    writeSeed (folder, "preset_state.bin", preset.getMemoryBlock());

    std::_Exit (0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    processor = fuzzsupport::keepForTheRun (fuzzsupport::makeHostProcessor());
    fuzzsupport::checkProcessing (*processor);
    fuzzsupport::pumpMessagesUntil ([]
                                    { return false; },
                                    100);
    fuzzsupport::settle (*processor);

    if (const auto seeds = fuzzsupport::seedFolderToWrite(); seeds != juce::File())
        writeSeeds (seeds);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto before = currentState();
    const auto previousTree = processor->stateTree;

    processor->setStateInformation (data, (int) size);
    fuzzsupport::settle (*processor);

    if (processor->stateTree == previousTree)
    {
        fuzzsupport::check (currentState() == before, "a refused state changes nothing");
    }
    else
    {
        // Whatever it held is now in the processor: saved and loaded again
        // it stays the same, apart from the dirty flag that a load clears.
        const auto loaded = currentTreeWithoutDirtyFlag();
        const auto block = currentState();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        fuzzsupport::settle (*processor);
        fuzzsupport::check (currentTreeWithoutDirtyFlag().isEquivalentTo (loaded), "a loaded state is applied whole");
    }

    fuzzsupport::checkProcessing (*processor);
    return 0;
}
