/*
 * Checks the object that holds a parameter's value together with its three mode records:
 * unquantised, beat and pitch. Setting a quantisation index selects the active record, and range,
 * skew and default calls then act on that record. A mode switch also pulls the value into the new
 * range, and listeners hear of it if the value moved. The tests count listener calls exactly, so
 * each expected number builds on the steps before it.
 */
#include "parameters/ParameterValueObject.h"

#include <gtest/gtest.h>

namespace
{
// Counts the calls and keeps the sender, so that a test can tell a missing notification from a
// repeated one.
struct CountingListener final : ParameterValueObject::Listener
{
    void valueObjectChanged (ParameterValueObject* changed) override
    {
        ++calls;
        last = changed;
    }

    int calls = 0;
    ParameterValueObject* last = nullptr;
};

// The two ranges overlap nowhere, 20 to 2000 against 1/64 to 4, so switching between them has to
// move the value. Pitch mode is left for the tests that need it to configure.
ParameterValueObject::Ptr makeHzObjectWithBeatMode()
{
    ParameterValueObject::Ptr object = new ParameterValueObject();
    object->configureMode (0, { 20.0f, 2000.0f }, false);
    object->setUnits ("Hz");
    object->configureMode (1, { 1.0f / 64.0f, 4.0f }, false);
    return object;
}
} // namespace

TEST (ParameterValueObject, FreshObjectDefaults)
{
    ParameterValueObject object;
    EXPECT_EQ (object.getValue(), 0.0f);
    EXPECT_EQ (object.QIndex.load(), 0);
    // The scale index rests at 1, not 0; this is also the value it returns to when beat
    // quantisation takes over.
    EXPECT_EQ (object.pitch_QIndex.load(), 1);
    EXPECT_FALSE (object.integerOnly.load());
    EXPECT_EQ (object.mode.load(), 0);
    EXPECT_EQ (object.getFullRange().start, 0.0f);
    EXPECT_EQ (object.getFullRange().end, 1.0f);
    EXPECT_EQ (object.getColour(), juce::Colours::white);
    EXPECT_FALSE ((bool) object.gestureValue.getValue());
    EXPECT_TRUE ((bool) object.enabledValue.getValue());
    EXPECT_EQ (object.lastChangeTime.load(), 0u);
}

TEST (ParameterValueObject, SetValueFiltersTinyAndNaNAndSkipsRepeats)
{
    ParameterValueObject object;
    CountingListener listener;
    object.addListener (&listener);
    // The second add and the null one have to be ignored; a double entry would make the first
    // count below 2.
    object.addListener (&listener); // never twice
    object.addListener (nullptr);

    object.setValue (0.5f);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.last, &object);
    const auto stamp = object.lastChangeTime.load();

    // An equal value is dropped before anything happens: no call, and the time stamp stays as it
    // was.
    object.setValue (0.5f);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (object.lastChangeTime.load(), stamp);

    // NaN is stored as 0. Going from 0.5 to 0 is a real change, hence the second call; a stored
    // NaN would differ even from itself and defeat the check for repeats.
    object.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (object.getValue(), 0.0f);
    EXPECT_EQ (listener.calls, 2);

    object.setValue (0.25f);
    // Too small to keep, so 0 is stored. The calls are number three for 0.25 and number four for
    // the return to 0.
    object.setValue (5.0e-9f);
    EXPECT_EQ (object.getValue(), 0.0f);
    EXPECT_EQ (listener.calls, 4);

    object.removeListener (&listener);
    object.setValue (1.0f);
    EXPECT_EQ (listener.calls, 4);
}

TEST (ParameterValueObject, ListenerRemovedDuringTheWalkIsNotCalledAfterwards)
{
    ParameterValueObject object;

    struct Remover final : ParameterValueObject::Listener
    {
        void valueObjectChanged (ParameterValueObject* changed) override
        {
            ++calls;
            // Changes the listener list while the object is still walking it.
            changed->removeListener (victim);
        }

        ParameterValueObject::Listener* victim = nullptr;
        int calls = 0;
    };

    CountingListener first;
    Remover second;
    object.addListener (&first);
    object.addListener (&second); // walked first: last added, first called
    second.victim = &first;

    object.setValue (1.0f);
    EXPECT_EQ (second.calls, 1);
    // A walk over a copy of the list, made before the first call, would still have reached this
    // listener.
    EXPECT_EQ (first.calls, 0);
}

TEST (ParameterValueObject, AllIntsSetsTheFlagOnly)
{
    for (const auto q : { 6, 9 })
    {
        auto object = makeHzObjectWithBeatMode();
        // 100 lies outside the beat range, so a switch to beat mode would have pulled it down to
        // 4; an unchanged value shows that none took place.
        object->setValue (100.0f);
        object->setBeatQuantization (q);

        EXPECT_TRUE (object->integerOnly.load());
        EXPECT_EQ (object->QIndex.load(), 0);
        EXPECT_EQ (object->mode.load(), 0);
        EXPECT_EQ (object->units, "Hz");
        EXPECT_EQ (object->getValue(), 100.0f);
    }
}

TEST (ParameterValueObject, BeatQuantisationSwitchesUnitsAndBack)
{
    auto object = makeHzObjectWithBeatMode();
    EXPECT_EQ (object->units, "Hz");

    object->setBeatQuantization (5);
    EXPECT_EQ (object->units, "meas");
    EXPECT_TRUE (object->isBeatMode());
    // The unquantised record keeps its own units while beat mode is on, which is what lets Hz
    // return afterwards.
    EXPECT_EQ (object->unquantisedRecord.units, "Hz");

    object->setBeatQuantization (0);
    EXPECT_EQ (object->units, "Hz");
    EXPECT_EQ (object->mode.load(), 0);
}

TEST (ParameterValueObject, BeatAfterPitchResetsTheScale)
{
    auto object = makeHzObjectWithBeatMode();
    object->configureMode (2, { -12.0f, 12.0f }, true);

    object->setPitchQuantization (2741);
    EXPECT_TRUE (object->isPitchMode());
    EXPECT_EQ (object->units, "semis");
    EXPECT_EQ (object->QIndex.load(), 0);

    // Beat and pitch quantisation exclude each other: turning one on puts the other's index back
    // to rest.
    object->setBeatQuantization (3);
    EXPECT_EQ (object->pitch_QIndex.load(), 1);
    EXPECT_EQ (object->mode.load(), 1);

    // Leaving beat mode leads to the unquantised record, not back to the pitch mode that was on
    // earlier.
    object->setBeatQuantization (0);
    EXPECT_EQ (object->mode.load(), 0);
    EXPECT_EQ (object->pitch_QIndex.load(), 1);
}

TEST (ParameterValueObject, SwitchingModeClampsIntoTheNewRangeAndNotifiesOnlyOnAMove)
{
    auto object = makeHzObjectWithBeatMode();
    CountingListener listener;
    object->addListener (&listener);

    object->setValue (1000.0f);
    ASSERT_EQ (listener.calls, 1);

    object->setBeatQuantization (3); // beat range 1/64..4: 1000 comes down to 4
    EXPECT_EQ (object->getValue(), 4.0f);
    EXPECT_EQ (listener.calls, 2);

    object->setBeatQuantization (2); // already inside: nothing moves
    EXPECT_EQ (listener.calls, 2);

    object->setBeatQuantization (0); // unquantised 20..2000: 4 goes up to 20
    EXPECT_EQ (object->getValue(), 20.0f);
    EXPECT_EQ (listener.calls, 3);
    // The listener is destroyed before the object, so it is taken off the list first.
    object->removeListener (&listener);
}

TEST (ParameterValueObject, DefaultProportionFollowsTheIndexes)
{
    auto object = makeHzObjectWithBeatMode();
    object->configureMode (2, { 0.0f, 24.0f }, false);

    // The same call is made three times with a mode switch between, and each proportion has to
    // stay in the record that was active at the time.
    object->setDefaultProportion (0.1f);
    object->setBeatQuantization (3);
    object->setDefaultProportion (0.2f);
    object->setPitchQuantization (4095);
    object->setDefaultProportion (0.3f);

    EXPECT_EQ (object->unquantisedRecord.defaultProportion, 0.1f);
    EXPECT_EQ (object->beatRecord.defaultProportion, 0.2f);
    EXPECT_EQ (object->pitchRecord.defaultProportion, 0.3f);
}

TEST (ParameterValueObject, RangesActOnTheActiveRecord)
{
    ParameterValueObject object;
    object.setRange (-20.0f, 20.0f);
    object.setCurrentRange (-10.0f, 5.0f);
    EXPECT_EQ (object.getFullRange().start, -20.0f);
    EXPECT_EQ (object.getCurrentRange().start, -10.0f);
    EXPECT_EQ (object.getCurrentRange().end, 5.0f);

    // The current range goes back to the full one, so its end moves from 5 to 20.
    object.resetCurrentRange();
    EXPECT_EQ (object.getCurrentRange().end, 20.0f);

    object.setSkew (0.5);
    EXPECT_EQ (object.getFullRange().skew, 0.5f);
    // The beat record was not active, so none of the calls above may have touched it.
    EXPECT_EQ (object.beatRecord.fullRange.start, 0.0f);
}

TEST (ParameterValueObject, QuantizeUsesBeatThenScale)
{
    ParameterValueObject object;
    object.configureMode (1, { 0.0f, 4.0f }, false);
    object.configureMode (2, { -24.0f, 24.0f }, true);

    // With both indexes at rest the value passes through unchanged, bit for bit.
    EXPECT_EQ (object.quantize (0.3f), 0.3f);

    object.setBeatQuantization (3);
    EXPECT_FLOAT_EQ (object.quantize (0.3f), 0.25f);

    // This also switches the beat quantisation off, so the next result comes from the scale alone:
    // with base key 0, 6 is not kept and moves up to 7.
    object.setPitchQuantization (2741);
    object.setBaseKey (0);
    EXPECT_EQ (object.quantize (6.0f), 7.0f);
}
