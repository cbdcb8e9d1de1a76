/*
 * Drives MidiLearner and MidiParam with small hand-built MIDI blocks and checks which messages get
 * learned, matched, saved and reloaded. A block goes in through processMidi, a matching mapping
 * turns the message into a value, and the parameter's raw value shows the result. Mappings also
 * live in a ValueTree passed to loadMidiMap, so the tests read that tree directly or load it into
 * a second parameter of the same name. Learning needs the message loop: the mapping and its notice
 * appear only once the test has pumped messages.
 */
#include "parameters/MidiParam.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Captures the learn notices instead of showing them. */
struct NoticeCapture
{
    // noticeSink() hands out a reference to one shared function, so the old sink is saved before
    // it is replaced. The new one captures this, so it must not stay installed after the capture
    // is destroyed.
    NoticeCapture()
    {
        previous = MidiLearner::noticeSink();
        MidiLearner::noticeSink() = [this] (const juce::String& text)
        { notices.add (text); };
    }

    ~NoticeCapture() { MidiLearner::noticeSink() = previous; }

    juce::StringArray notices;
    std::function<void (const juce::String&)> previous;
};

// Each message gets its own sample position, 0, 1, 2 and so on, which keeps the list order. A
// handler sees that position as its time.
juce::MidiBuffer blockOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int position = 0;

    for (const auto& message : messages)
        buffer.addEvent (message, position++);

    return buffer;
}

// Every block fed through here must make processMidi return false and leave the output empty,
// including blocks whose messages match a mapping. The current argument is the normalised value
// that a fine controller starts from.
void run (MidiLearner& learner, std::initializer_list<juce::MidiMessage> messages, float current = 0.0f)
{
    auto in = blockOf (messages);
    juce::MidiBuffer out;
    EXPECT_FALSE (learner.processMidi (in, out, {}, current));
    EXPECT_TRUE (out.isEmpty());
}

// With a range of 0 to 1 the raw value equals the normalised one, so tests can compare it with
// MIDI values directly.
std::unique_ptr<MidiParam> makeParam (const juce::String& name)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f));
}
} // namespace

TEST (MidiLearner, LearnedControllerMovesItsParameterAndSurvivesAReloadOfTheMap)
{
    NoticeCapture capture;
    auto param = makeParam ("Cutoff Freq");
    juce::ValueTree settings ("settings");
    // Loading from an empty tree still matters: it ties the parameter to settings, and the mapping
    // learned later is looked up there. A ValueTree is a shared handle, so the local variable sees
    // the change.
    param->loadMidiMap (settings);

    param->startLearning();
    EXPECT_TRUE (param->isLearning());
    EXPECT_EQ (capture.notices[0], " Waiting for Midi ");

    // The first controller is learned and moves nothing; a later event of
    // the same block already matches it.
    run (*param, { juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::controllerEvent (1, 7, 64) });
    // Learning ends within the block itself, before any message is pumped. The second event, value
    // 64, then sets the parameter to 64/127.
    EXPECT_FALSE (param->isLearning());
    EXPECT_FLOAT_EQ (param->getRawValue(), 64.0f / 127.0f);

    // The message thread writes the tree and shows the notice.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return param->getNumMapEntries() == 1; }));
    EXPECT_EQ (capture.notices[1], "Mapped " + juce::MidiMessage::controllerEvent (1, 7, 100).getDescription());

    // The parameter's node is named without the space: "Cutoff Freq" is stored under "CutoffFreq".
    const auto entry = settings.getChildWithName ("CutoffFreq").getChildWithName ("midiMap").getChild (0);
    ASSERT_TRUE (entry.hasType ("mapEntry"));
    const juce::StringArray keys { "device", "type", "channel", "number", "midiValueNormalized", "deviceMode", "fine", "controllerNumber", "controllerValue" };
    ASSERT_EQ (entry.getNumProperties(), keys.size());

    // The order of the properties is checked as well as their names, so inserting or moving one in
    // the saved entry fails here.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (entry.getPropertyName (i).toString(), keys[i]);

    EXPECT_EQ (entry["type"].toString(), "Control");
    EXPECT_EQ ((int) entry["channel"], 1);
    EXPECT_EQ ((int) entry["number"], 7);
    // Despite its name, this property holds the controller value as received, 100, not 100/127.
    EXPECT_EQ ((double) entry["midiValueNormalized"], 100.0);
    EXPECT_EQ ((int) entry["controllerValue"], 100);

    // Another parameter of the same name, loading the saved map, answers to
    // the controller at any value on that channel only.
    juce::MemoryOutputStream stored;
    settings.writeToStream (stored);
    auto reloaded = makeParam ("Cutoff Freq");
    reloaded->loadMidiMap (juce::ValueTree::readFromData (stored.getData(), stored.getDataSize()));
    ASSERT_EQ (reloaded->getNumMapEntries(), 1);

    // Channel 2 leaves the value at 0, then the same controller on channel 1 moves it to 127/127 =
    // 1, although the mapping was learned at value 100.
    run (*reloaded, { juce::MidiMessage::controllerEvent (2, 7, 127) });
    EXPECT_EQ (reloaded->getRawValue(), 0.0f);
    run (*reloaded, { juce::MidiMessage::controllerEvent (1, 7, 127) });
    EXPECT_EQ (reloaded->getRawValue(), 1.0f);
}

TEST (MidiLearner, LearnedNoteAlsoFiresOnItsNoteOff)
{
    struct Recorder final : MidiLearner
    {
        // Records what processMidi passes on for each matching message, without a parameter in
        // between.
        void handleMidiValue (float value, double time) override { received.add ({ value, time }); }
        juce::Array<std::pair<float, double>> received;
    };

    Recorder learner;
    learner.addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), {}));

    // The mapping was made with velocity 90 but fires at 100, so velocity plays no part in the
    // match. The note-off arrives as value 0 at time 1, its position in the block, and note 61 is
    // ignored.
    run (learner, { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (3, 60), juce::MidiMessage::noteOn (3, 61, (juce::uint8) 100) });

    ASSERT_EQ (learner.received.size(), 2);
    EXPECT_FLOAT_EQ (learner.received[0].first, 100.0f / 127.0f);
    EXPECT_EQ (learner.received[0].second, 0.0);
    EXPECT_EQ (learner.received[1].first, 0.0f);
    EXPECT_EQ (learner.received[1].second, 1.0);
}

TEST (MidiLearner, FineControllerMovesInsideTheCoarseStep)
{
    auto param = makeParam ("Fine");
    param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0), {}));
    auto fine = MidiMapEntry (juce::MidiMessage::controllerEvent (1, 52, 0), {});
    fine.fine = true;
    param->addMapEntry (fine);

    run (*param, { juce::MidiMessage::controllerEvent (1, 52, 64) }, 0.5f);

    const auto step = 1.0f / 127.0f;
    // A coarse step is 1/127. The current 0.5 is 63.5 steps, so fmod cuts it back to 63/127, about
    // 0.49606. Fine value 64 then adds 64/127 of one step, about 0.00397, giving roughly 0.50003.
    const auto expected = 0.5f - std::fmod (0.5f, step) + (64.0f / 127.0f) / 127.0f;
    EXPECT_NEAR (param->getRawValue(), expected, 1.0e-6f);
}

TEST (MidiLearner, MessageValues)
{
    // The divisor is 127 * 127 = 16129, so a full pitch wheel gives about 1.016, slightly more
    // than 1.
    EXPECT_FLOAT_EQ (midiMessageToValue (juce::MidiMessage::pitchWheel (1, 16383)), 16383.0f / 16129.0f);
    EXPECT_FLOAT_EQ (midiMessageToValue (juce::MidiMessage::controllerEvent (1, 1, 127)), 1.0f);
    // A program change yields its plain number, not a fraction of 127.
    EXPECT_EQ (midiMessageToValue (juce::MidiMessage::programChange (1, 42)), 42.0f);
    EXPECT_EQ (midiMessageToValue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0)), 0.0f);
    EXPECT_EQ (midiMessageToValue (juce::MidiMessage::channelPressureChange (1, 50)), 0.0f);

    // The one-argument constructor leaves value at 0; the one that also takes a device keeps the
    // controller value, here 3.
    EXPECT_EQ (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 1, 3)).value, 0.0f);
    EXPECT_EQ (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 1, 3), {}).value, 3.0f);
    // Note-offs share the type name of note-ons, which lets one mapping cover both. A kind of
    // message that cannot be mapped gets an empty name.
    EXPECT_EQ (MidiMapEntry::getTypeName (juce::MidiMessage::noteOff (1, 3)), "NoteOn");
    EXPECT_EQ (MidiMapEntry::getTypeName (juce::MidiMessage::channelPressureChange (1, 3)), "");
}

TEST (MidiLearner, ReloadSkipsDuplicatesAndKeepsReadingLaterMappings)
{
    juce::ValueTree settings ("settings");
    auto param = makeParam ("Dup");
    param->loadMidiMap (settings);

    const auto note = juce::MidiMessage::noteOn (1, 40, (juce::uint8) 127);
    param->addMapEntry (MidiMapEntry (note, {}));
    param->addMapEntry (MidiMapEntry (note, {}));
    param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 11, 5), {}));
    // addMapEntry does not filter: the repeated note is written to the tree too, and only loading
    // drops it.
    EXPECT_EQ (settings.getChildWithName ("Dup").getChildWithName ("midiMap").getNumChildren(), 3);

    juce::PopupMenu menu;
    param->addLearnMenuItems (menu);
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.add (it.getItem().itemID);

    // Learn, clear, the header (id 0), then the mappings newest first.
    EXPECT_EQ (ids, juce::Array<int> ({ 221, 222, 0, 5, 4, 3 }));

    auto reloaded = makeParam ("Dup");
    reloaded->loadMidiMap (settings.createCopy());
    ASSERT_EQ (reloaded->getNumMapEntries(), 2);
    // The controller comes after the duplicate in the tree, so finding it at index 1 shows that
    // loading went on past the skipped entry.
    EXPECT_TRUE (reloaded->getMapEntry (1).message.isController());

    // Loading the same tree again lists nothing twice.
    auto copy = settings.createCopy();
    reloaded->loadMidiMap (copy);
    EXPECT_EQ (reloaded->getNumMapEntries(), 2);
}

TEST (MidiLearner, ProgramMappingLoadsAndSavesButNeverFires)
{
    juce::ValueTree settings ("settings");
    juce::ValueTree entry ("mapEntry");
    // Only three of the nine properties are set, so loading has to cope with the others being
    // absent.
    entry.setProperty ("type", "Program", nullptr).setProperty ("channel", 1, nullptr).setProperty ("number", 9, nullptr);
    settings.getOrCreateChildWithName ("Prog", nullptr).getOrCreateChildWithName ("midiMap", nullptr).appendChild (entry, nullptr);

    auto param = makeParam ("Prog");
    param->loadMidiMap (settings);
    ASSERT_EQ (param->getNumMapEntries(), 1);
    EXPECT_TRUE (param->getMapEntry (0).message.isProgramChange());
    EXPECT_EQ (param->getMapEntry (0).toTree()["type"].toString(), "Program");

    // The message has the mapped channel and number, yet the value must stay at 0.
    run (*param, { juce::MidiMessage::programChange (1, 9) });
    EXPECT_EQ (param->getRawValue(), 0.0f);
}

TEST (MidiLearner, ClearRemovesEveryMappingAndStopsLearning)
{
    juce::ValueTree settings ("settings");
    auto param = makeParam ("Clear");
    param->loadMidiMap (settings);
    param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 1, 1), {}));
    param->handleLearnMenuResult (MidiLearner::learnItemId);
    EXPECT_TRUE (param->isLearning());

    // Clearing while learning is still on must cancel the learning as well as empty both the map
    // and its node in the tree.
    param->handleLearnMenuResult (MidiLearner::clearItemId);
    EXPECT_FALSE (param->isLearning());
    EXPECT_FALSE (param->hasMidiMap());
    EXPECT_EQ (settings.getChildWithName ("Clear").getChildWithName ("midiMap").getNumChildren(), 0);

    run (*param, { juce::MidiMessage::controllerEvent (1, 1, 127) });
    EXPECT_EQ (param->getRawValue(), 0.0f);
}

TEST (MidiLearner, StateIdentifierIsSetOnce)
{
    MidiLearner learner;
    learner.setStateIdentifier ("Pitch Shift");
    EXPECT_EQ (learner.getName(), "Pitch Shift");
    EXPECT_EQ (learner.getStateIdentifier().toString(), "PitchShift");

    // A second call changes the name only. The identifier keeps its first value, with the space
    // removed.
    learner.setStateIdentifier ("Other");
    EXPECT_EQ (learner.getName(), "Other");
    EXPECT_EQ (learner.getStateIdentifier().toString(), "PitchShift");
}

TEST (MidiLearner, LearnMenuNeedsTheRightButton)
{
    MidiLearner learner;
    juce::Component target;
    // No mouse button is held during the test, so the call must refuse and return false.
    EXPECT_FALSE (learner.showLearnMenu (&target));
}
