/*
 * Moves a parameter with an oscillator: each block advances the phase, scales the wave by the
 * depth, adds it to the base value and writes the result to the target. Depth and base value are
 * read afresh per block, whereas rate, skew and phase are pushed into the oscillator by listener
 * callbacks. The rate also depends on the sample rate and tempo in the shared data, so resync must
 * run again when those change. Enabling is counted across all automators, and the flag and the
 * count must change together.
 */
#include "ParameterAutomator.h"

#include "MidiParam.h"
#include "StoredNumbers.h"
#include "effect/MusicalRate.h"
#include "shared/MySharedData.h"

namespace
{
ParameterValueObject::Ptr makeSetting (float value, const juce::String& units, float min, float max)
{
    ParameterValueObject::Ptr object = new ParameterValueObject();
    object->setRange (min, max);
    object->setUnits (units);
    object->setValue (value);
    return object;
}

} // namespace

void useMeasuresPerCycle (ParameterValueObject& rate)
{
    const auto shortest = 1.0 / 64.0;
    // Solves for the skew that puts 0.5 at the middle: (0.5 - 1/64) / (4 - 1/64) is about 0.122,
    // and log 0.5 / log 0.122 gives about 0.33.
    const auto skew = std::log (0.5) / std::log ((0.5 - shortest) / (4.0 - shortest));
    // The range has to be in place before the next call, which activates beat mode and clamps the
    // current value into it.
    rate.configureMode (ParameterValueObject::beat, { (float) shortest, 4.0f, 0.0f, (float) skew }, false);
    rate.setBeatQuantization (5);
}

ParameterAutomator::ParameterAutomator (MidiParam* targetToAutomate)
    : sharedData (MySharedData::getInstance())
    , target (targetToAutomate)
{
    rangeValue = makeSetting (50.0f, "%", 0.0f, 100.0f);

    freqValue = new ParameterValueObject();
    freqValue->setValue (1.0f);
    freqValue->setUnits ("Hz");
    freqValue->setCurrentRange (0.1f, 10.0f);
    useMeasuresPerCycle (*freqValue);

    skewValue = makeSetting (0.0f, "%", -100.0f, 100.0f);
    phaseValue = makeSetting (0.0f, juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")), -180.0f, 180.0f);

    baseValue = target != nullptr ? target->getNormalisedValue() : 0.5f;
    oscillator.setWaveType (BlepOscillator::sine);
    enabled = false;

    // Listening starts last, so the initial values above cause no callbacks. The oscillator's rate
    // is set by a later resync, for instance on enabling.
    freqValue->addListener (this);
    skewValue->addListener (this);
    phaseValue->addListener (this);
}

ParameterAutomator::~ParameterAutomator()
{
    // An automator destroyed while enabled gives its count back here; otherwise anyEnabled would
    // stay true for the rest of the process.
    if (enabled.exchange (false))
        numEnabled.fetch_sub (1, std::memory_order_acq_rel);

    freqValue->removeListener (this);
    skewValue->removeListener (this);
    phaseValue->removeListener (this);
    masterReference.clear();
}

void ParameterAutomator::resync()
{
    const auto rate = sharedData->sampleRate.load();

    // A rate of zero would make the division below infinite, so the oscillator keeps its previous
    // increments.
    if (rate == 0.0)
        return;

    const auto measures = (double) freqValue->getValue();
    const auto& playHead = sharedData->playHead;
    const auto hertz = musicalRate (measures, playHead.getBpmOrDefault(), (double) playHead.getTimeSigNumeratorOrDefault());
    // Radians per sample: 2 Hz at 48000 samples per second gives about 0.00026.
    const auto step = (float) ((1.0 / rate) * hertz * juce::MathConstants<double>::twoPi);
    oscillator.setIncrements (step, step);
}

void ParameterAutomator::valueObjectChanged (ParameterValueObject* changed)
{
    if (changed == freqValue.get())
    {
        resync();
    }
    else if (changed == skewValue.get())
    {
        oscillator.setSkew ((float) ((double) skewValue->getValue() / 100.0));
    }
    else if (changed == phaseValue.get())
    {
        const auto rate = (float) sharedData->sampleRate.load();

        if (oscillator.getSampleRate() != rate)
            oscillator.prepare (rate);

        // Degrees become radians: 90 / 180 * pi is about 1.571.
        oscillator.setPhaseOffsetTarget ((float) ((double) phaseValue->getValue() / 180.0 * juce::MathConstants<double>::pi));
    }
}

void ParameterAutomator::process (int numSamples, juce::AudioPlayHead* playHead)
{
    auto bpm = 120.0;

    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            bpm = position->getBpm().orFallback (120.0);

    // The tempo read here only detects a change; resync takes its own from the shared play head,
    // which must already hold the new one. As lastBpm starts at 120, a host that reports no tempo
    // triggers no resync at first.
    if (bpm != lastBpm.load())
    {
        resync();
        lastBpm = bpm;
    }

    oscillator.advance (numSamples);
    const auto v = (double) oscillator.valueAt (oscillator.warpPhase (oscillator.getPhase()));

    // The depth is the full width of the swing, hence the half: base 0.5 and range 50 % give 0.75
    // for a wave at 1 and 0.25 for one at -1. Near the ends the clamp flattens the wave.
    auto t = juce::jlimit (0.0, 1.0, (double) baseValue.load() + ((double) rangeValue->getValue() / 100.0) * v * 0.5);

    if (target == nullptr)
        return;

    // Undo the range's skew, so that the linear write below lands on the
    // skewed position.
    const auto k = (double) target->getNormalisableRange().skew;

    // With a skew of 0.5, t = 0.25 becomes 0.25 squared, 0.0625.
    if (k != 1.0 && t != 0.0)
        t = juce::jlimit (0.0, 1.0, std::pow (t, 1.0 / k));

    target->setProportionQuantized ((float) t);
}

void ParameterAutomator::setBaseValue (float value) noexcept
{
    if (baseValue.load() != value)
        baseValue = value;
}

void ParameterAutomator::setEnabled (bool shouldBeEnabled)
{
    // Only the call that really flips the flag goes on to the counter, so repeated or simultaneous
    // calls with the same state count once.
    if (enabled.exchange (shouldBeEnabled) == shouldBeEnabled)
        return;

    numEnabled.fetch_add (shouldBeEnabled ? 1 : -1, std::memory_order_acq_rel);

    if (shouldBeEnabled)
        resync();

    sendChangeMessage();
}

// A ValueTree copy refers to the same underlying node, so the properties set here appear in the
// caller's tree.
void ParameterAutomator::saveState (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    tree.setProperty ("baseValue", (double) baseValue.load(), nullptr);
    tree.setProperty ("enabled", enabled.load(), nullptr);
    tree.setProperty ("phase", (double) phaseValue->getValue(), nullptr);
    tree.setProperty ("skew", (double) skewValue->getValue(), nullptr);
    oscillator.saveState (tree);

    // The automator's percentage is the stored "skew", not the oscillator's factor.
    tree.setProperty ("skew", (double) skewValue->getValue(), nullptr);
}

void ParameterAutomator::loadState (juce::ValueTree tree)
{
    const auto shouldBeEnabled = (bool) tree.getProperty ("enabled", false);

    // Stored values come from other users' presets: only finite ones are
    // taken, and only within each setting's range.
    baseValue = (float) juce::jlimit (0.0, 1.0, readStoredNumber (tree, "baseValue", 0.5));
    phaseValue->setValue ((float) juce::jlimit (-180.0, 180.0, readStoredNumber (tree, "phase", 0.0)));
    skewValue->setValue ((float) juce::jlimit (-100.0, 100.0, readStoredNumber (tree, "skew", 0.0)));
    oscillator.loadState (tree);
    setEnabled (shouldBeEnabled);
    // setEnabled returns early when the state is unchanged, so the rate is derived here in any
    // case.
    resync();
    // The oscillator has just loaded from a tree whose "skew" is a percentage, so its factor is
    // set again: 50 becomes 0.5. The listener cannot be relied on for this, as it ran before that
    // load, or not at all if the value was unchanged.
    oscillator.setSkew ((float) ((double) skewValue->getValue() / 100.0));
    sendChangeMessage();
}
