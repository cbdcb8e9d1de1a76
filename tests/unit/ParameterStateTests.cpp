/*
 * Builds parameters with three value modes, saves them into value trees, loads those trees into
 * newly built parameters and compares the two sides. The trees hold current ranges, units,
 * quantisation indexes and the value, with automation in a child of its own. Other cases write the
 * properties by hand, leaving some out, reversing a range or storing non-finite numbers, to pin
 * down how loading falls back to defaults and full ranges. The last case covers the settings tree,
 * which nests the state one level deeper. The parameters come from one helper, so its 0 to 10
 * range and 0.3 default recur in the expected numbers.
 */
#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A "Length"-like parameter with all three modes declared. */
std::unique_ptr<MidiParam> makeModalParam (const juce::String& name)
{
    auto param = std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f));
    param->setRange (0.0f, 10.0f);
    param->setUnits ("Hz");
    // The full ranges are not among the saved keys, so a parameter has to declare them before it
    // loads; the 1/64 to 4 given here is what stored beat ranges are cut to.
    param->configureQuantizationMode (1, { 1.0f / 64.0f, 4.0f }, false);
    param->configureQuantizationMode (2, { -12.0f, 12.0f }, true);
    // Set while no quantisation is on, so it goes to the unquantised record; the tests that expect
    // a reset compare with this 0.3.
    param->getValueObject()->setDefaultProportion (0.3f);
    return param;
}

// The arrays are compared element by element, so the order counts as well as the names. The
// automator is a child tree, not a property, and so has no key here.
const juce::StringArray fullStateKeys { "UnQ_Prop_CurrentRange_min", "UnQ_Prop_CurrentRange_max", "Beat_Prop_CurrentRange_min", "Beat_Prop_CurrentRange_max", "Pitch_Prop_CurrentRange_min", "Pitch_Prop_CurrentRange_max", "units", "QIndex", "pitch_QIndex", "value" };

juce::StringArray keysOf (const juce::ValueTree& tree)
{
    juce::StringArray keys;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        keys.add (tree.getPropertyName (i).toString());

    return keys;
}
} // namespace

TEST (ParameterState, FullStateSurvivesARoundTripWithEveryKeyInOrder)
{
    auto saved = makeModalParam ("Length");
    saved->getValueObject()->setCurrentRange (1.0f, 8.0f);
    // setCurrentRange acts on the active record, which is still the unquantised one, so the other
    // two records are written directly.
    saved->getValueObject()->beatRecord.currentRange = { 0.125f, 2.0f };
    saved->getValueObject()->pitchRecord.currentRange = { -7.0f, 5.0f };
    saved->setBeatQuantization (4);
    // Converted after the switch to beat mode, so the range in force is the beat one. The 0.7
    // differs from the automator's base value below, which lets the saved value show which of the
    // two was taken.
    saved->setValueInternal (saved->getNormalisableRange().convertTo0to1 (0.7f), false, 0.0);

    auto& automator = saved->getOrCreateAutomator();
    automator.setEnabled (true);
    automator.setBaseValue (0.4f);
    automator.phaseValue->setValue (90.0f);

    juce::ValueTree state ("Zembla");
    saved->saveState (state);
    const auto child = state.getChildWithName ("Length");
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (keysOf (child), fullStateKeys);
    EXPECT_EQ (child["units"].toString(), "meas");
    EXPECT_EQ ((int) child["QIndex"], 4);
    // The expected float is widened to double, so the stored number has to be the float itself and
    // not a rounded 0.4.
    EXPECT_DOUBLE_EQ ((double) child["value"], 0.4f); // the base value while automated
    ASSERT_TRUE (child.getChildWithName ("Automator").isValid());

    // Through the binary form a host stores.
    juce::MemoryOutputStream stream;
    // Properties pass through their typed binary encoding here, so numbers, text and the nested
    // automator have to survive it, not just a copy in memory.
    state.writeToStream (stream);
    const auto stored = juce::ValueTree::readFromData (stream.getData(), stream.getDataSize());

    auto loaded = makeModalParam ("Length");
    loaded->loadState (stored);
    const auto* object = loaded->getValueObject();

    // Exact comparison works because a float stored as a double comes back unchanged.
    EXPECT_EQ (object->unquantisedRecord.currentRange.start, 1.0f);
    EXPECT_EQ (object->unquantisedRecord.currentRange.end, 8.0f);
    EXPECT_EQ (object->beatRecord.currentRange.start, 0.125f);
    EXPECT_EQ (object->pitchRecord.currentRange.start, -7.0f);
    EXPECT_EQ (object->QIndex.load(), 4);
    EXPECT_TRUE (object->isBeatMode());
    EXPECT_EQ (object->units, "meas");
    ASSERT_TRUE (loaded->isAutomationEnabled());
    EXPECT_FLOAT_EQ (loaded->getAutomator()->baseValue.load(), 0.4f);
    EXPECT_FLOAT_EQ (loaded->getAutomator()->phaseValue->getValue(), 90.0f);
    EXPECT_FLOAT_EQ (loaded->getValue(), 0.4f);

    // Saving the loaded parameter gives the same tree again.
    juce::ValueTree again ("Zembla");
    loaded->saveState (again);
    // The comparison goes down into the children, so the automator's settings are covered too.
    EXPECT_TRUE (again.isEquivalentTo (state));

    // "paramState" becomes a copy of the loaded child on the message thread.
    EXPECT_TRUE (loaded->paramState.hasType ("Length"));
}

TEST (ParameterState, EmptyTreeGivesTheDefaults)
{
    auto param = makeModalParam ("Decay");
    // Automation and a value far from the default are set first, so that the load has something to
    // undo.
    param->getOrCreateAutomator().setEnabled (true);
    param->setValueInternal (0.9f, false, 0.0);

    juce::ValueTree empty ("Zembla");
    param->loadState (empty);

    // A ValueTree is a handle to shared data, so the child that loading adds shows up in the
    // caller's tree.
    EXPECT_TRUE (empty.getChildWithName ("Decay").isValid());
    EXPECT_FALSE (param->isAutomationEnabled());
    EXPECT_FLOAT_EQ (param->getNormalisedValue(), 0.3f);

    auto invalid = makeModalParam ("Decay");
    // An invalid tree cannot take a new child, yet the value still has to come back to the
    // default.
    invalid->loadState ({});
    EXPECT_FLOAT_EQ (invalid->getNormalisedValue(), 0.3f);
}

TEST (ParameterState, RangesDefaultToTheFullRangeAndStayInsideIt)
{
    juce::ValueTree state ("Zembla");
    auto child = state.getOrCreateChildWithName ("Freq", nullptr);
    // Only the value is present; the range keys are missing, which has to give the full 0 to 10.
    child.setProperty ("value", 5.0, nullptr);

    auto param = makeModalParam ("Freq");
    param->loadState (state);
    EXPECT_EQ (param->getCurrentRangeStart(), 0.0f);
    EXPECT_EQ (param->getCurrentRangeEnd(), 10.0f);
    EXPECT_EQ (param->getRawValue(), 5.0f);

    // The child is the same node as the one inside state, so these edits are seen by the next
    // load. Of the pair 2 and 14, the start lies inside 0 to 10 and stays, while the end comes
    // down to 10.
    child.setProperty ("UnQ_Prop_CurrentRange_min", 2.0, nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", 14.0, nullptr);
    child.setProperty ("Beat_Prop_CurrentRange_min", -3.0, nullptr);
    child.setProperty ("Beat_Prop_CurrentRange_max", 99.0, nullptr);
    param->loadState (state);
    EXPECT_EQ (param->getCurrentRangeStart(), 2.0f);
    EXPECT_EQ (param->getCurrentRangeEnd(), 10.0f);

    // Stored ranges come from other users: the beat range is kept inside its
    // full range too, so the quantisers never see anything outside it.
    EXPECT_EQ (param->getValueObject()->beatRecord.currentRange.start, 1.0f / 64.0f);
    EXPECT_EQ (param->getValueObject()->beatRecord.currentRange.end, 4.0f);

    // An empty current range is repaired.
    child.setProperty ("UnQ_Prop_CurrentRange_min", 6.0, nullptr);
    // The start of 6 now lies above the end of 3, though both are inside the full range, so
    // limiting them one by one would not be enough.
    child.setProperty ("UnQ_Prop_CurrentRange_max", 3.0, nullptr);
    param->loadState (state);
    // Just the order is checked, not which numbers the repair picks.
    EXPECT_LT (param->getCurrentRangeStart(), param->getCurrentRangeEnd());

    // The stored tree itself is left as it was.
    EXPECT_EQ ((double) child["UnQ_Prop_CurrentRange_max"], 3.0);
    EXPECT_EQ ((double) child["Beat_Prop_CurrentRange_max"], 99.0);
}

TEST (ParameterState, HostileValuesNeverReachTheQuantisers)
{
    juce::ValueTree state ("Zembla");
    auto child = state.getOrCreateChildWithName ("Pitch", nullptr);
    // Comparisons with NaN are false, so a plain limit check can let it through; neither end is
    // usable and the full range is expected.
    child.setProperty ("UnQ_Prop_CurrentRange_min", std::numeric_limits<double>::quiet_NaN(), nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", std::numeric_limits<double>::infinity(), nullptr);
    // Far too large for an int, and converting such a double is undefined in C++, so it has to be
    // rejected before the conversion. The index ends at 0.
    child.setProperty ("QIndex", 1.0e300, nullptr);
    child.setProperty ("pitch_QIndex", "lots", nullptr);
    // This one still fits a float, so it counts as finite and is limited to the range rather than
    // reset to the default.
    child.setProperty ("value", 1.0e30, nullptr);

    auto param = makeModalParam ("Pitch");
    param->loadState (state);

    EXPECT_EQ (param->getCurrentRangeStart(), 0.0f);
    EXPECT_EQ (param->getCurrentRangeEnd(), 10.0f);
    EXPECT_EQ (param->getValueObject()->QIndex.load(), 0);
    EXPECT_TRUE (std::isfinite (param->getRawValue()));
    EXPECT_LE (param->getRawValue(), 10.0f);

    // A value that is not a finite number resets to the default.
    child.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    param->loadState (state);
    EXPECT_FLOAT_EQ (param->getNormalisedValue(), 0.3f);
}

TEST (ParameterState, MixNeverGetsBeatQuantisationFromAState)
{
    for (const auto* name : { "Mix", "Filter Mix" })
    {
        juce::ValueTree state ("Zembla");
        auto param = makeModalParam (name);
        // The second name contains a space, so the child's name is asked of the parameter instead
        // of being built from the display name.
        state.getOrCreateChildWithName (param->getStateIdentifier(), nullptr).setProperty ("QIndex", 3, nullptr).setProperty ("value", 1.0, nullptr);

        param->loadState (state);
        EXPECT_EQ (param->getValueObject()->QIndex.load(), 0) << name;
    }
}

TEST (ParameterState, SwitchedOffAutomatorLeavesNoChild)
{
    auto param = makeModalParam ("Res");
    param->getOrCreateAutomator().setEnabled (true);
    juce::ValueTree state ("Zembla");
    param->saveState (state);
    ASSERT_TRUE (state.getChildWithName ("Res").getChildWithName ("Automator").isValid());

    param->getAutomator()->setEnabled (false);
    // Saved into the same tree as before, so the automator child left by the first save has to be
    // removed, not merely left unwritten.
    param->saveState (state);
    EXPECT_FALSE (state.getChildWithName ("Res").getChildWithName ("Automator").isValid());
}

TEST (ParameterState, SaveModeTwoLoadsOnlyAutomationAndValue)
{
    auto source = makeModalParam ("Gain");
    source->getValueObject()->setCurrentRange (2.0f, 3.0f);
    // The value is stored as a real number, not as a proportion: 2.5 is halfway through 2 to 3 but
    // a quarter of 0 to 10, and it has to arrive as 2.5 although the range is not loaded.
    source->setValueFromReal (2.5);
    juce::ValueTree state ("Zembla");
    source->saveState (state);

    auto param = makeModalParam ("Gain");
    param->saveMode = MidiParam::SaveMode::settingsOnly;
    param->loadState (state);
    EXPECT_EQ (param->getCurrentRangeStart(), 0.0f);
    EXPECT_EQ (param->getRawValue(), 2.5f);
}

TEST (ParameterState, SettingsKeepInversionAndTheMidiMap)
{
    juce::ValueTree settings ("settings");
    auto param = makeModalParam ("Cutoff");
    param->loadFromParent (settings);
    param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 0), {}));
    param->setInverted (true);
    param->saveToParent (settings);

    const auto child = settings.getChildWithName ("Cutoff");
    // In this save mode the parameter's own child carries the inversion alone; the map sits in a
    // second child of the same name inside it.
    EXPECT_EQ (keysOf (child), juce::StringArray ({ "inverted" }));
    EXPECT_TRUE ((bool) child["inverted"]);
    EXPECT_TRUE (child.getChildWithName ("Cutoff").getChildWithName ("midiMap").isValid());

    auto reloaded = makeModalParam ("Cutoff");
    // A deep copy keeps the second parameter from sharing nodes with the first.
    reloaded->loadFromParent (settings.createCopy());
    EXPECT_TRUE (reloaded->isInverted());
    EXPECT_EQ (reloaded->getNumMapEntries(), 1);

    // Save modes 1 and 2 keep the full state below the parameter's child.
    auto session = makeModalParam ("Cutoff");
    session->saveMode = MidiParam::SaveMode::withSession;
    session->setValueFromReal (7.0);
    juce::ValueTree other ("settings");
    session->saveToParent (other);
    // The path is settings, then the parameter's child, then the state child, which now holds the
    // value as well.
    EXPECT_DOUBLE_EQ ((double) other.getChildWithName ("Cutoff").getChildWithName ("Cutoff")["value"], 7.0);
}
