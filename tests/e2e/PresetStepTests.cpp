// Stepping through the plug-in's presets as a host does it, through the built
// bundle: preset files in the plug-in's own preset folder, MIDI program
// changes up and down, and the program name the host reads back.

#include "BundleSupport.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The plug-in's preset folder below the user's data folder (the test's
    sandbox). */
juce::File pluginPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Pellomar Software")
        .getChildFile ("Presets")
        .getChildFile ("Zembla");
}

/** A preset file as the plug-in writes them: the meta data as attributes and
    the plug-in's own state as hex text. */
void writePreset (const juce::File& file, const juce::String& name, const juce::ValueTree& state)
{
    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    const auto block = stream.getMemoryBlock();

    juce::XmlElement root ("Preset");
    root.setAttribute ("name", name);
    root.setAttribute ("preset_name", name);
    root.setAttribute ("product_name", "Zembla");
    root.setAttribute ("product_version", "8.27");
    root.setAttribute ("state", juce::String::toHexString (block.getData(), (int) block.getSize(), 1));
    root.createNewChildElement ("asset");

    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (root.writeTo (file));
}

juce::ValueTree componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return zhost::readComponentTree (block);
}
} // namespace

TEST (PresetSteps, ProgramChangesStepThroughThePresetFilesInCatalogueOrderAndTheProgramNameFollows)
{
    const zhost::RenderSettings settings;
    auto plugin = bundlesupport::loadPrepared (settings);
    ASSERT_NE (plugin, nullptr);

    const auto state = componentStateOf (*plugin);
    ASSERT_TRUE (state.isValid());

    // Two packs; the catalogue sorts the names ignoring case.
    const auto folder = pluginPresetFolder();
    writePreset (folder.getChildFile ("User").getChildFile ("drum.fx"), "drum", state);
    writePreset (folder.getChildFile ("User").getChildFile ("bass.fx"), "bass", state);
    writePreset (folder.getChildFile ("Core").getChildFile ("Chord.fx"), "Chord", state);

    zhost::TransportPlayHead playHead (settings);
    plugin->setPlayHead (&playHead);

    const auto programChange = [&] (int program)
    {
        juce::AudioBuffer<float> block (2, settings.blockSize);
        block.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        plugin->processBlock (block, midi);
        playHead.samplePosition += settings.blockSize;
    };

    const auto expectPreset = [&] (const juce::String& name)
    {
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return zhost::programNameOf (*plugin) == name; },
                                             10000))
            << "expected " << name << ", the host reads " << zhost::programNameOf (*plugin);

        // The preset is in force: the state the host saves carries its name.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return componentStateOf (*plugin)["name"].toString() == name; },
                                             10000))
            << name;
    };

    // The first program change only tells the plug-in where the host stands.
    programChange (20);
    programChange (21);
    expectPreset ("bass");
    programChange (22);
    expectPreset ("Chord");
    programChange (23);
    expectPreset ("drum");
    programChange (24);
    expectPreset ("bass");
    programChange (23);
    expectPreset ("drum");
    programChange (20);
    expectPreset ("Chord");

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
    folder.deleteRecursively();
}
