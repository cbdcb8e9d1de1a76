#include "MidiParam.h"

#include "Quantisers.h"

namespace
{
constexpr int versionHint = 827;
const juce::Identifier valueKey { "value" };

juce::String hostIdFor (const juce::String& name, const juce::String& fallback)
{
    return name.isNotEmpty() ? name : (fallback.isNotEmpty() ? fallback : juce::String ("invalid"));
}

const juce::NormalisableRange<float>& unitRange()
{
    static const juce::NormalisableRange<float> range { 0.0f, 1.0f };
    return range;
}
} // namespace

std::atomic<bool> MidiParam::directGestures { true };

MidiParam::MidiParam (const juce::String& name, juce::NormalisableRange<float> range)
    : juce::RangedAudioParameter (juce::ParameterID (hostIdFor (name, {}), versionHint), name)
{
    setParameterName (name);

    valueObject = new ParameterValueObject();
    valueObject->unquantisedRecord.fullRange = range;
    valueObject->unquantisedRecord.currentRange = range;
    liveValueObject.store (valueObject.get());
    listenTo (valueObject.get());
}

MidiParam::MidiParam (const juce::String& name, MidiParam* other)
    : juce::RangedAudioParameter (juce::ParameterID (hostIdFor (name, other->getStateIdentifier().toString()), versionHint),
                                  hostIdFor (name, other->getStateIdentifier().toString()))
{
    jassert (other != nullptr);
    setParameterName (hostIdFor (name, other->getStateIdentifier().toString()));
    saveMode = other->saveMode;
    linkTo (other, true);
}

MidiParam::MidiParam (MidiParam* other)
    : juce::RangedAudioParameter (juce::ParameterID (hostIdFor (other->getStateIdentifier().toString(), {}), versionHint),
                                  other->getName())
{
    linkTo (other, true);
}

MidiParam::~MidiParam()
{
    stopTimer();
    stopListeningTo (valueObject.get());
    liveValueObject.store (nullptr);
    valueObject = nullptr;
}

bool MidiParam::onMessageThread() noexcept
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        return mm->isThisTheMessageThread();

    return false;
}

void MidiParam::listenTo (ParameterValueObject* object)
{
    if (object == nullptr)
        return;

    object->gestureValue.addListener (this);
    object->enabledValue.addListener (this);
    object->addListener (this);
}

void MidiParam::stopListeningTo (ParameterValueObject* object)
{
    if (object == nullptr)
        return;

    object->gestureValue.removeListener (this);
    object->enabledValue.removeListener (this);
    object->removeListener (this);
}

//==============================================================================
float MidiParam::getValue() const
{
    float a = 0.0f;

    if (auto* object = getValueObject())
    {
        const auto& range = object->getFullRange();
        a = range.convertTo0to1 (range.snapToLegalValue (object->getValue()));
    }

    return isInverted() ? 1.0f - a : a;
}

void MidiParam::setValue (float newValue)
{
    if (newValue == getValue())
        return;

    setValueInternal (newValue, false, 0.0);
}

float MidiParam::getDefaultValue() const
{
    if (auto* object = getValueObject())
        return object->getDefaultProportion();

    return 0.0f;
}

juce::String MidiParam::getName (int) const
{
    return MidiLearner::getName();
}

juce::String MidiParam::getLabel() const
{
    if (auto* object = getValueObject())
        return object->units;

    return {};
}

bool MidiParam::isBoolean() const
{
    if (auto* object = getValueObject())
    {
        const auto& range = object->getFullRange();
        return range.start == 0.0f && range.end == 1.0f && object->integerOnly.load();
    }

    return false;
}

const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    if (auto* object = getValueObject())
        return object->getFullRange();

    return unitRange();
}

juce::String MidiParam::getText (float normalisedValue, int) const
{
    const auto& range = getNormalisableRange();
    return juce::String (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue))));
}

float MidiParam::getValueForText (const juce::String& text) const
{
    const auto& range = getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (text.getFloatValue()));
}

juce::String MidiParam::getCurrentValueAsText() const
{
    return juce::String (getRawValue(), 2);
}

//==============================================================================
int MidiParam::getMidiValue()
{
    return (int) (getNormalisedValue() * 127.0f);
}

void MidiParam::handleMidiValue (float value, double time)
{
    if (buttonMode == 2 && value == 0.0f && hasEntryAtFull())
        return;

    if (buttonMode == 1)
    {
        if (value == 0.0f)
            return;

        value = getRawValue() < 0.5f ? 1.0f : 0.0f;
    }

    beginGesture();
    setValueInternal (value, true, time);
    endGesture();
}

void MidiParam::quantiseInto (float& v, const ParameterValueObject& object) const noexcept
{
    if (const auto q = object.QIndex.load(); q != 0)
        v = (float) quantizeValue ((double) v, q);
    else if (const auto mask = object.pitch_QIndex.load(); mask != 1)
        v = (float) snapToScale (object.pitchRecord.baseKey, mask, (double) v);
}

void MidiParam::setValueInternal (float normalised, bool notify, double)
{
    lastChangeTime.store (juce::Time::getMillisecondCounter());

    auto* object = getValueObject();

    if (object == nullptr)
        return;

    if (isInverted())
        normalised = 1.0f - normalised;

    const auto& range = object->getFullRange();
    auto v = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    v = object->getCurrentRange().snapToLegalValue (v);
    quantiseInto (v, *object);
    v = range.snapToLegalValue (v);

    if (object->integerOnly.load())
        v = std::trunc (v);

    const auto w = range.convertTo0to1 (range.snapToLegalValue (v));
    const auto automated = isAutomationEnabled();

    if (! automated)
        object->setValue (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, w))));

    if (notify)
    {
        if (! automated)
            notifyHost();

        postChangeMessage();
    }
}

float MidiParam::getNormalisedValue() const
{
    const auto& range = getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (getRawValue()));
}

void MidiParam::setValueFromReal (double real)
{
    if ((double) getRawValue() == real)
        return;

    const auto& range = getNormalisableRange();
    const auto p = range.convertTo0to1 (range.snapToLegalValue ((float) real));
    setValueInternal (isInverted() ? 1.0f - p : p, true, 0.0);
}

float MidiParam::getRawValue() const
{
    if (auto* object = getValueObject())
        return object->getValue();

    return 0.0f;
}

float MidiParam::getAutomatedValue() const
{
    return getValue();
}

void MidiParam::setProportionQuantized (float proportion)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    const auto& currentRange = object->getCurrentRange();
    auto v = currentRange.start + (currentRange.end - currentRange.start) * juce::jlimit (0.0f, 1.0f, proportion);
    quantiseInto (v, *object);
    v = v < currentRange.start ? currentRange.start : juce::jmin (v, currentRange.end);
    object->setValue (v);
    postChangeMessage();
}

//==============================================================================
void MidiParam::notifyHost()
{
    hostNotifyPending.store (true, std::memory_order_release);
    requestMessageThreadWork();
}

void MidiParam::postChangeMessage()
{
    if (onMessageThread())
    {
        sendChangeMessage();
        return;
    }

    changePending.store (true, std::memory_order_release);
    requestMessageThreadWork();
}

void MidiParam::handleMessageThreadWork()
{
    MidiLearner::handleMessageThreadWork();

    // A MIDI-driven change from the audio thread arrives here as one
    // begin, the value and one end, in that order.
    if (pendingGestureBegins.exchange (0) > 0)
        beginGestureNow();

    if (hostNotifyPending.exchange (false, std::memory_order_acquire))
    {
        const auto value = getValue();
        sendValueChangedMessageToListeners (value);

        if (paramState.isValid())
            paramState.setProperty (valueKey, (double) value, nullptr);
    }

    if (pendingGestureEnds.exchange (0) > 0)
        endGestureNow();

    if (changePending.exchange (false, std::memory_order_acquire))
        sendChangeMessage();
}

void MidiParam::valueObjectChanged (ParameterValueObject* changed)
{
    if (changed != getValueObject())
        return;

    if (isRegistered())
        notifyHost();

    postChangeMessage();
}

//==============================================================================
void MidiParam::beginGesture()
{
    if (! onMessageThread())
    {
        pendingGestureBegins.fetch_add (1);
        requestMessageThreadWork();
        return;
    }

    beginGestureNow();
}

void MidiParam::endGesture()
{
    if (! onMessageThread())
    {
        pendingGestureEnds.fetch_add (1);
        requestMessageThreadWork();
        return;
    }

    endGestureNow();
}

void MidiParam::beginGestureNow()
{
    auto* object = getValueObject();

    if (object == nullptr || (bool) object->gestureValue.getValue())
        return;

    if (directGestures.load() && isRegistered())
        beginChangeGesture();

    object->gestureValue = true;
}

void MidiParam::endGestureNow()
{
    auto* object = getValueObject();

    if (object == nullptr || ! (bool) object->gestureValue.getValue())
        return;

    if (directGestures.load() && isRegistered())
        endChangeGesture();

    object->gestureValue = false;
}

bool MidiParam::isInGesture() const
{
    if (auto* object = getValueObject())
        return (bool) object->gestureValue.getValue();

    return false;
}

bool MidiParam::isGestureOrFlagSet() const
{
    if (auto* object = getValueObject())
        return (bool) object->enabledValue.getValue() || (bool) object->gestureValue.getValue();

    return false;
}

void MidiParam::valueChanged (juce::Value& value)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    if (value.refersToSameSourceAs (object->gestureValue))
    {
        if (! isRegistered() || directGestures.load())
            return;

        juce::WeakReference<MidiLearner> weakThis (this);
        juce::MessageManager::callAsync ([weakThis]
        {
            auto* param = dynamic_cast<MidiParam*> (weakThis.get());

            if (param == nullptr || param->getValueObject() == nullptr)
                return;

            // A gesture that opened and closed before this call ran still
            // reaches the host as a begin followed by the delayed end.
            if (! param->hostGestureOpen)
            {
                param->hostGestureOpen = true;
                param->beginChangeGesture();
            }

            if (! (bool) param->getValueObject()->gestureValue.getValue())
                param->startTimer (10);
        });
    }
    else if (value.refersToSameSourceAs (object->enabledValue))
    {
        sendChangeMessage();
    }
}

void MidiParam::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - lastChangeTime.load() < 100u)
        return;

    stopTimer();

    if (hostGestureOpen)
    {
        hostGestureOpen = false;
        endChangeGesture();
    }
}

//==============================================================================
void MidiParam::setRange (float min, float max)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    const auto& currentRange = object->getCurrentRange();

    if (currentRange.start == min && currentRange.end == max)
        return;

    const auto& full = object->getFullRange();

    if ((full.start == 0.0f && full.end == 1.0f) || min < full.start || max > full.end)
        object->setRange (min, max);

    object->setCurrentRange (min, max);

    const auto v = object->getValue();
    object->setValue (v < min ? min : juce::jmin (v, max));
    postChangeMessage();
}

float MidiParam::getCurrentRangeStart() const
{
    return getCurrentRange().start;
}

float MidiParam::getCurrentRangeEnd() const
{
    return getCurrentRange().end;
}

const juce::NormalisableRange<float>& MidiParam::getCurrentRange() const
{
    if (auto* object = getValueObject())
        return object->getCurrentRange();

    return unitRange();
}

void MidiParam::configureQuantizationMode (int mode, juce::NormalisableRange<float> range, bool baseKeySelectable)
{
    if (auto* object = getValueObject())
        object->configureMode (mode, range, baseKeySelectable);
}

void MidiParam::setBeatQuantization (int QIndex)
{
    if (auto* object = getValueObject())
        object->setBeatQuantization (QIndex);
}

void MidiParam::setPitchQuantization (int scaleMask)
{
    if (auto* object = getValueObject())
        object->setPitchQuantization (scaleMask);
}

void MidiParam::setUnits (const juce::String& units)
{
    auto* object = getValueObject();

    if (object == nullptr || units == object->units)
        return;

    if (units == "meas" && ! object->beatRecord.available)
        return;

    object->setUnits (units);
}

void MidiParam::setSkewForCentre (double centre)
{
    if (auto* object = getValueObject())
    {
        auto& full = object->getFullRange();
        full.symmetricSkew = false;
        full.skew = (float) (std::log (0.5) / std::log ((centre - (double) full.start) / (double) (full.end - full.start)));
    }
}

void MidiParam::setSkew (double skew)
{
    if (auto* object = getValueObject())
        object->setSkew (skew);
}

float MidiParam::applySkew (float x) const
{
    x = juce::jlimit (0.0f, 1.0f, x);
    const auto skew = getNormalisableRange().skew;

    if (skew == 1.0f || x == 0.0f)
        return x;

    return juce::jlimit (0.0f, 1.0f, std::pow (x, skew));
}

float MidiParam::applyInverseSkew (float x) const
{
    const auto skew = getNormalisableRange().skew;

    if (skew == 1.0f)
        return x;

    if (x == 0.0f)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, std::pow (x, 1.0f / skew));
}

//==============================================================================
void MidiParam::setParameterName (const juce::String& newName)
{
    const auto id = newName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");

    if (id.isEmpty())
        return;

    identifier = id;

    if (MidiLearner::name.isEmpty() || MidiLearner::name == "none")
        setStateIdentifier (newName);
}

void MidiParam::linkTo (MidiParam* other, bool takeName)
{
    if (other != nullptr)
    {
        setTag (other->getTag());

        if (takeName)
            setStateIdentifier (other->getName());

        setValueObject (other->getValueObject());
    }
    else
    {
        setValueObject (new ParameterValueObject());
        setStateIdentifier ("none");
    }

    postChangeMessage();
}

void MidiParam::setValueObject (ParameterValueObject* newObject)
{
    ParameterValueObject::Ptr previous = valueObject;
    stopListeningTo (previous.get());

    valueObject = newObject;
    liveValueObject.store (newObject, std::memory_order_release);
    listenTo (newObject);

    // Another thread may still be reading the old object through the atomic
    // pointer: keep it alive well past the end of any block in flight.
    if (previous != nullptr && previous->getReferenceCount() == 1)
        retireLater (std::make_shared<ParameterValueObject::Ptr> (previous));

    postChangeMessage();
}
