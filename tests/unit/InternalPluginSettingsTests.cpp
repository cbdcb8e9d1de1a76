/*
 * Checks the settings file that a main instance keeps in midiMapsFolder by running whole instance
 * lifetimes against the disk. Loading happens in mainInstance() and saving in the destructor, so
 * the inner braces are part of each test: a check on the written file, or a second instance that
 * reads it, has to come after the brace that destroys the first. The tests share one path, and
 * those that expect no file need a folder without leftovers from an earlier test.
 */
#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "core/SharedHeader.h"
#include "shared/SafeFiles.h"

#include <gtest/gtest.h>

using statetest::setReal;

namespace
{
/** The host's instance: it reads the settings file as it is made and
    writes it when it goes. */
std::unique_ptr<StateTestEffect> mainInstance()
{
    auto effect = std::make_unique<StateTestEffect>();
    effect->markMainAndLoad();
    // The load completes through the message loop, so messages are pumped until no state work is
    // pending. A timeout fails the test but still returns the instance.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! effect->isStateWorkPending(); }));
    return effect;
}

juce::File settingsFile()
{
    return midiMapsFolder.getChildFile ("State Test!");
}
} // namespace

TEST (SettingsFile, AFirstRunWritesFavouritesLiveModeAndEveryParameter)
{
    {
        auto effect = mainInstance();
        EXPECT_EQ (effect->settingsTree["pluginName"].toString(), "State Test!");
        EXPECT_TRUE (effect->settingsTree.getChildWithName ("Drive").isValid());
        // Loading with no file present fills the tree in memory only; the file appears at the
        // closing brace.
        EXPECT_FALSE (settingsFile().exists());
    }

    const auto stored = SafeFiles::readValueTreeFile (settingsFile());
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored["pluginName"].toString(), "State Test!");

    for (int i = 0; i < 10; ++i)
    {
        // A missing property also reads as an empty string, so the next check alone would pass for
        // a favourite that was never written.
        EXPECT_TRUE (stored.hasProperty ("favorite" + juce::String (i)));
        EXPECT_EQ (stored["favorite" + juce::String (i)].toString(), "");
    }

    EXPECT_TRUE (stored.hasProperty ("armToRec"));
    EXPECT_TRUE (stored.getChildWithName ("live").hasProperty ("value"));

    // Save modes 1 and 2 keep their full state here, below their own child.
    for (const auto* name : { "Drive", "Tone", "SessionGain", "Machine" })
        EXPECT_TRUE (stored.getChildWithName (name).hasProperty ("inverted")) << name;

    EXPECT_TRUE (stored.getChildWithName ("Machine").getChildWithName ("Machine").hasProperty ("value"));
    // A missing child yields an invalid tree without properties, so this holds whether the inner
    // "Drive" is absent or merely has no value.
    EXPECT_FALSE (stored.getChildWithName ("Drive").getChildWithName ("Drive").hasProperty ("value"));

    // Written beside the old file and renamed: nothing else is left there.
    EXPECT_EQ (midiMapsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SettingsFile, AMidiMappingFavouritesAndMachineStateSurviveANewInstance)
{
    {
        auto effect = mainInstance();
        effect->drive->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (3, 74, 10), {}));
        effect->setFavourite (3, "Lead");
        effect->armToRec = true;
        setReal (*effect->machine, 0.75f);
    }

    auto effect = mainInstance();
    ASSERT_EQ (effect->drive->getNumMapEntries(), 1);
    EXPECT_TRUE (effect->drive->getMapEntry (0).message.isControllerOfType (74));
    EXPECT_EQ (effect->drive->getMapEntry (0).message.getChannel(), 3);
    EXPECT_EQ (effect->getFavourite (3), "Lead");
    // The neighbouring slot stays empty, which shows that the index survives the round trip
    // unshifted.
    EXPECT_EQ (effect->getFavourite (2), "");
    EXPECT_TRUE (effect->armToRec.load());
    EXPECT_FLOAT_EQ (effect->machine->getRawValue(), 0.75f);
}

TEST (SettingsFile, AStoredLiveModeIsSwitchedOnWhileLoading)
{
    // A sparse file: with no name, favourites or parameters in it, the load still has to apply the
    // live mode.
    juce::ValueTree settings ("settings");
    juce::ValueTree live ("live");
    live.setProperty ("value", 1.0, nullptr);
    settings.appendChild (live, nullptr);
    ASSERT_TRUE (SafeFiles::writeValueTreeFile (settingsFile(), settings, SafeFiles::Access::usual));

    auto effect = mainInstance();
    EXPECT_EQ (effect->liveParam->getRawValue(), 1.0f);
    EXPECT_EQ (effect->enabledParam->buttonMode.load(), MidiParam::ButtonMode::momentary);
    EXPECT_EQ (effect->enabledParam->getValueObject()->getColour(), juce::Colour (0xffadd8e6));

    // Leaving live mode while "Enabled" is off switches it on; entering it
    // leaves "Enabled" as it is.
    setReal (*effect->enabledParam, 0.0f);
    effect->setLiveMode (false);
    EXPECT_EQ (effect->enabledParam->getRawValue(), 1.0f);
    EXPECT_EQ (effect->enabledParam->buttonMode.load(), MidiParam::ButtonMode::toggle);
    EXPECT_EQ (effect->enabledParam->getValueObject()->getColour(), juce::Colours::gold);

    // Leaving live mode set this to 1, so it goes back to 0 before the opposite direction is
    // tried.
    setReal (*effect->enabledParam, 0.0f);
    effect->setLiveMode (true);
    EXPECT_EQ (effect->enabledParam->getRawValue(), 0.0f);
}

TEST (SettingsFile, TheStoredNameChoosesNoPathAndNoFolderIsDeleted)
{
    // A folder where the file belongs is neither deleted nor written into.
    const auto keep = settingsFile().getChildFile ("keep.txt");
    ASSERT_TRUE (settingsFile().createDirectory().wasOk());
    ASSERT_TRUE (keep.replaceWithText ("mine"));

    {
        auto effect = mainInstance();
        // Changed after the load, so it is the save in the destructor that meets this name.
        effect->settingsTree.setProperty ("pluginName", "../Escaped", nullptr);
    }

    EXPECT_TRUE (keep.existsAsFile());
    EXPECT_FALSE (midiMapsFolder.getSiblingFile ("Escaped").exists());
    EXPECT_FALSE (midiMapsFolder.getChildFile ("../Escaped").exists());

    // With the obstructing folder gone, the second round can really write, and shows where the
    // file lands.
    keep.getParentDirectory().deleteRecursively();

    {
        auto effect = mainInstance();
        effect->settingsTree.setProperty ("pluginName", "../Escaped", nullptr);
    }

    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_FALSE (midiMapsFolder.getSiblingFile ("Escaped").exists());
}

TEST (SettingsFile, AMemberProcessorNeverTouchesIt)
{
    {
        StateTestEffect member;
        member.requestInitialLoad();
        // Nothing is expected to happen, so there is no condition to wait for; a fixed time gives
        // a wrong load the chance to show up.
        testsupport::pumpMessages (50);
        EXPECT_EQ (member.settingsTree.getNumProperties(), 0);
    }

    // Checked after the member's destruction, since that is when a main instance would have saved.
    EXPECT_FALSE (settingsFile().exists());
}
