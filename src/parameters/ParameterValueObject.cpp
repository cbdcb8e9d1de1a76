/*
 * Holds one value and reports changes synchronously to a fixed table of listeners, while three
 * records (unquantised, beat and pitch) supply ranges and units. Choosing a quantisation switches
 * the active record and then clamps the value into that record's current range. The range and skew
 * setters write to whichever record is active at the time, so the order of calls decides what they
 * configure. Storing a value neither clamps nor quantises it; quantize only computes a result for
 * its caller. Listener slots are claimed and freed by atomic exchange, without a lock.
 */
#include "ParameterValueObject.h"

#include "Quantisers.h"

ParameterValueObject::ParameterValueObject()
{
    for (auto& slot : listeners)
        slot.store (nullptr);
}

ParameterValueObject::~ParameterValueObject()
{
    // A pending asynchronous callback must not reach an object that is being destroyed.
    cancelPendingUpdate();

    for (auto& slot : listeners)
        slot.store (nullptr);
}

void ParameterValueObject::setValue (float x)
{
    // Stopping on an equal value also ends the loop when listeners set the value back. NaN equals
    // nothing, so it passes this test and is stored as 0 below, with listeners called even if the
    // value was 0 already.
    if (x == value.load (std::memory_order_relaxed))
        return;

    if (std::isnan (x) || (x >= -1.0e-8f && x <= 1.0e-8f))
        x = 0.0f;

    // Stored before the listeners run, because they read the new value back from this object.
    value.store (x, std::memory_order_relaxed);
    lastChangeTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    callListeners();
}

void ParameterValueObject::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    // Removal leaves gaps, so the whole table is searched for a duplicate before a free slot is
    // taken. A listener added twice is thus still called once per change.
    for (auto& slot : listeners)
        if (slot.load() == listener)
            return;

    for (auto& slot : listeners)
    {
        // Set anew for each slot, since a failed exchange overwrites it with the slot's content.
        Listener* expected = nullptr;

        if (slot.compare_exchange_strong (expected, listener))
            return;
    }

    // More parameters are linked to one value than the fixed list holds.
    jassertfalse;
}

void ParameterValueObject::removeListener (Listener* listener)
{
    for (auto& slot : listeners)
    {
        // A fresh copy per slot for the same reason: after a failed exchange, expected would name
        // another listener and the next slot could lose that one.
        auto* expected = listener;
        slot.compare_exchange_strong (expected, nullptr);
    }
}

void ParameterValueObject::callListeners()
{
    for (auto i = (int) listeners.size(); --i >= 0;)
        if (auto* listener = listeners[(size_t) i].load())
            listener->valueObjectChanged (this);
}

void ParameterValueObject::handleAsyncUpdate()
{
    callListeners();
}

ParameterValueObject::ModeRecord& ParameterValueObject::getActiveRecord() noexcept
{
    switch (mode.load())
    {
        case beat:
            return beatRecord;
        case pitch:
            return pitchRecord;
        // An unknown mode also lands here, so there is always a record to return.
        default:
            return unquantisedRecord;
    }
}

const ParameterValueObject::ModeRecord& ParameterValueObject::getActiveRecord() const noexcept
{
    return const_cast<ParameterValueObject*> (this)->getActiveRecord();
}

ParameterValueObject::ModeRecord& ParameterValueObject::getDefaultRecord() noexcept
{
    // Decided by the quantisation settings and not by the mode: a beat index other than 0 comes
    // first, then a scale mask of 1 stands for no pitch quantisation.
    if (QIndex.load() != 0)
        return beatRecord;

    if (pitch_QIndex.load() == 1)
        return unquantisedRecord;

    return pitchRecord;
}

void ParameterValueObject::setRange (float min, float max)
{
    auto& record = getActiveRecord();
    // Only the ends are written; the record's skew and interval stay as they were.
    record.fullRange.start = min;
    record.fullRange.end = max;
    record.currentRange.start = min;
    record.currentRange.end = max;
}

void ParameterValueObject::setCurrentRange (float min, float max)
{
    auto& record = getActiveRecord();
    record.currentRange.start = min;
    record.currentRange.end = max;
}

void ParameterValueObject::resetCurrentRange()
{
    auto& record = getActiveRecord();
    record.currentRange = record.fullRange;
}

void ParameterValueObject::setSkew (double skew)
{
    // The current range keeps its own skew until resetCurrentRange copies the full range over it.
    getActiveRecord().fullRange.skew = (float) skew;
}

void ParameterValueObject::setUnits (const juce::String& newUnits)
{
    if (newUnits == units)
        return;

    units = newUnits;
    // Kept in the unquantised record so that these units return after a spell in beat or pitch
    // mode, which replace the displayed ones.
    unquantisedRecord.units = newUnits;
}

void ParameterValueObject::configureMode (int modeToConfigure, juce::NormalisableRange<float> range, bool baseKeySelectable)
{
    // Fills a record without activating it or touching the value; the two quantisation setters do
    // that.
    switch (modeToConfigure)
    {
        case pitch:
            pitchRecord.available = true;
            pitchRecord.units = "semis";
            pitchRecord.fullRange = range;
            pitchRecord.currentRange = range;
            pitchRecord.baseKey = 0;
            pitchRecord.baseKeySelectable = baseKeySelectable;
            break;

        case beat:
            beatRecord.available = true;
            beatRecord.units = "meas";
            beatRecord.fullRange = range;
            beatRecord.currentRange = range;
            break;

        case unquantised:
            unquantisedRecord.fullRange = range;
            unquantisedRecord.currentRange = range;
            break;

        default:
            break;
    }
}

void ParameterValueObject::setBeatQuantization (int q)
{
    // These two values only set the integer flag: mode, units, index and value stay as they are.
    if (q == 6 || q == 9)
    {
        integerOnly = true;
        return;
    }

    QIndex = q;

    if (q == 0)
    {
        mode = unquantised;
        units = unquantisedRecord.units;
    }
    else
    {
        mode = beat;
        beatRecord.available = true;
        // Switches the scale off as beat quantisation comes on.
        pitch_QIndex = 1;
        beatRecord.units = "meas";
        units = "meas";
    }

    // Must follow the mode change, since it clamps to the newly active record: a value of 10
    // entering a range of 1/64 to 4 becomes 4.
    clampValueIntoActiveRange();
}

void ParameterValueObject::setPitchQuantization (int scaleMask)
{
    pitch_QIndex = scaleMask;

    if (scaleMask == 1)
    {
        mode = unquantised;
        units = unquantisedRecord.units;
    }
    else
    {
        pitchRecord.available = true;
        mode = pitch;
        pitchRecord.units = "semis";
        units = "semis";
        QIndex = 0;
    }

    clampValueIntoActiveRange();
}

void ParameterValueObject::clampValueIntoActiveRange()
{
    const auto& range = getActiveRecord().currentRange;
    auto v = getValue();

    if (v < range.start)
        v = range.start;
    else
        v = juce::jmin (v, juce::jmax (range.start, range.end));

    setValue (v);
}

float ParameterValueObject::quantize (float x) const
{
    // The beat index is tested first, so a scale mask has an effect only while that index is 0.
    // With neither set, x comes back unchanged.
    if (const auto q = QIndex.load(); q != 0)
        return (float) quantizeValue ((double) x, q);

    if (const auto mask = pitch_QIndex.load(); mask != 1)
        return (float) snapToScale (pitchRecord.baseKey, mask, (double) x);

    return x;
}
