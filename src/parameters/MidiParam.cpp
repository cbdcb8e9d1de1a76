/*
 * Takes values from the host, MIDI controls and stored state, turns them into legal real values of
 * a shared value object, and reports the outcome to the host and to change listeners. The write
 * calls meet in setValueInternal, which undoes inversion, clamps, quantises and stores, either in
 * the value object or, with automation on, as the automator's base value. Writing and reporting
 * are separate: notifyHost and postChangeMessage raise atomic flags off the message thread, and
 * handleMessageThreadWork later sends what they ask for in a fixed order. Linked parameters hold
 * the same value object, so a change or gesture made through one is seen by the others.
 */
#include "MidiParam.h"

#include "ParameterAutomator.h"
#include "ParameterText.h"
#include "Quantisers.h"
#include "StoredNumbers.h"

namespace
{
constexpr int versionHint = 827;
const juce::Identifier valueKey { "value" };

// The result is never empty: an empty name with fallback "Cutoff" gives "Cutoff", and two empty
// strings give "invalid".
juce::String hostIdFor (const juce::String& name, const juce::String& fallback)
{
    return name.isNotEmpty() ? name : (fallback.isNotEmpty() ? fallback : juce::String ("invalid"));
}

// Stands in for the range when there is no value object. It is static because callers get a
// reference, which must outlive the call.
const juce::NormalisableRange<float>& unitRange()
{
    static const juce::NormalisableRange<float> range { 0.0f, 1.0f };
    return range;
}
} // namespace

std::atomic<bool> MidiParam::directGestures { true };

namespace
{
// How many ScopedHostSilence objects live on this thread.
thread_local int hostSilenceDepth = 0;
} // namespace

// A depth rather than a flag, so scopes can nest: when the inner of two ends, the depth falls from
// 2 to 1 and the thread stays silent. Being thread-local, it leaves writes on other threads
// reporting as usual.
MidiParam::ScopedHostSilence::ScopedHostSilence() noexcept { ++hostSilenceDepth; }
MidiParam::ScopedHostSilence::~ScopedHostSilence() { --hostSilenceDepth; }

MidiParam::MidiParam (const juce::String& parameterName, juce::NormalisableRange<float> range)
    : juce::RangedAudioParameter (juce::ParameterID (hostIdFor (parameterName, {}), versionHint), parameterName)
{
    setParameterName (parameterName);

    valueObject = new ParameterValueObject();
    // Both ranges start out equal, so nothing is narrowed until setRange or a loaded state changes
    // the current one.
    valueObject->unquantisedRecord.fullRange = range;
    valueObject->unquantisedRecord.currentRange = range;
    liveValueObject.store (valueObject.get());
    listenTo (valueObject.get());
}

MidiParam::MidiParam (const juce::String& parameterName, MidiParam* other)
    : juce::RangedAudioParameter (juce::ParameterID (hostIdFor (parameterName, other->getStateIdentifier().toString()), versionHint),
                                  hostIdFor (parameterName, other->getStateIdentifier().toString()))
{
    jassert (other != nullptr);
    setParameterName (hostIdFor (parameterName, other->getStateIdentifier().toString()));
    // Copied by hand because linkTo carries over the tag, the name and the value object, but not
    // the save mode.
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
    // First, while the whole parameter still stands: the hub may be telling
    // the host about it on the message thread right now.
    detachFromMessageThread();
    // The public pointer goes to null before the automator is deleted, so getAutomator never
    // returns one that is already gone.
    liveAutomator.store (nullptr);
    automator.reset();
    // A linked parameter may keep the value object alive after this one is deleted, so the
    // listeners must come off or the object would call a dead parameter.
    stopListeningTo (valueObject.get());
    liveValueObject.store (nullptr);
    valueObject = nullptr;
}

bool MidiParam::onMessageThread() noexcept
{
    // Without a lock: the audio thread asks too.
    return MessageThreadHub::isMessageThread();
}

// Gestures and the enabled flag come back through valueChanged, changes of the object itself
// through valueObjectChanged. Whatever is added here must also be removed in stopListeningTo, or a
// replaced object would go on calling this parameter.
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

    // With automation on, the host sees the base value, not the moving value that
    // setProportionQuantized writes into the object, so the modulation does not look like an edit
    // of the parameter.
    if (isAutomationEnabled())
    {
        a = getAutomator()->baseValue.load();
    }
    else if (auto* object = getValueObject())
    {
        // The proportion whose text (and host value) gives the real value
        // back, also where the range's conversions are not inverses.
        a = ParameterText::normalisedFor (object->getFullRange(), (double) object->getValue());
    }

    // Mirrors the flip in setValueInternal: on an inverted parameter a host value of 0.25 is
    // stored as proportion 0.75 and read back here as 0.25.
    return isInverted() ? 1.0f - a : a;
}

void MidiParam::setValue (float newValue)
{
    // A host that echoes the value it was just told ends here, so no further write or report
    // follows from it.
    if (newValue == getValue())
        return;

    setValueInternal (newValue, false, 0.0);

    // A value the parameter does not hold as given (quantised, snapped, a
    // switch) goes back to the host as held, even when the real value did
    // not move and so told nobody.
    if (isRegistered() && getValue() != newValue)
        notifyHost();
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

int MidiParam::getNumSteps() const
{
    return isBoolean() ? 2 : juce::RangedAudioParameter::getNumSteps();
}

juce::String MidiParam::getText (float normalisedValue, int) const
{
    const auto& range = getNormalisableRange();
    // Clamped first, because the range conversion expects a proportion, then snapped, so that the
    // text names a value the parameter can hold. In a linear range of 0..10 with step 1, 0.26
    // becomes 2.6 and is written as 3.
    return ParameterText::write (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue))), isBoolean());
}

float MidiParam::getValueForText (const juce::String& text) const
{
    // Text that cannot be read leaves the value as it is.
    if (const auto real = ParameterText::read (text, getLabel(), isBoolean()))
        return ParameterText::normalisedFor (getNormalisableRange(), *real);

    return getValue();
}

juce::String MidiParam::getCurrentValueAsText() const
{
    return juce::String (getRawValue(), 2);
}

//==============================================================================
int MidiParam::getMidiValue()
{
    // The cast cuts off the fraction: 0.5 gives 63.5 and so 63, and 127 is reached only at the
    // very top of the range. Inversion plays no part, since getNormalisedValue leaves it out.
    return (int) (getNormalisedValue() * 127.0f);
}

void MidiParam::handleMidiValue (float value, double time)
{
    // Read once, so that a mode switched on the message thread meanwhile cannot mix two modes
    // within one message.
    const auto mode = buttonMode.load();

    if (mode == ButtonMode::momentary && value == 0.0f && hasEntryAtFull())
        return;

    if (mode == ButtonMode::toggle)
    {
        // A button sends a value when pressed and zero when released; taking the zero as well
        // would count one press twice.
        if (value == 0.0f)
            return;

        value = getRawValue() < 0.5f ? 1.0f : 0.0f;
    }

    // Off the message thread the two gesture calls only count up and ask for work there, while the
    // value between them is written at once.
    beginGesture();
    setValueInternal (value, true, time);
    endGesture();
}

// Applies one quantiser at most. A QIndex other than 0 wins over the scale mask; with QIndex 0 and
// mask 1, the two "off" values, v stays as it is.
void MidiParam::quantiseInto (float& v, const ParameterValueObject& object) const noexcept
{
    if (const auto q = object.QIndex.load(); q != 0)
        v = (float) quantizeValue ((double) v, q);
    else if (const auto mask = object.pitch_QIndex.load(); mask != 1)
        v = (float) snapToScale (object.pitchRecord.baseKey, mask, (double) v);
}

// Handles a host proportion in steps whose order matters: inversion is undone first, the
// proportion becomes a real value of the full range, the current range limits it, and only then is
// it quantised. With notify false the caller takes care of telling the host.
void MidiParam::setValueInternal (float normalised, bool notify, double)
{
    // endDelayedHostGesture measures the rest period from this stamp, so each new write puts off
    // the end of an open gesture.
    lastChangeTime.store (juce::Time::getMillisecondCounter());

    auto* object = getValueObject();

    if (object == nullptr)
        return;

    if (isInverted())
        normalised = 1.0f - normalised;

    const auto& range = object->getFullRange();
    auto v = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    // Proportions refer to the full range even when the current one is narrower. With a linear
    // full range of 0..100 and a current range of 20..60, 0.9 gives 90 and is held at 60.
    v = object->getCurrentRange().snapToLegalValue (v);
    quantiseInto (v, *object);
    // Quantising can carry the value past an end of the full range or off its steps, so it is made
    // legal once more.
    v = range.snapToLegalValue (v);

    // Truncation goes towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (object->integerOnly.load())
        v = std::trunc (v);

    // v is a legal value of the range already. It is stored as it is, not
    // sent through the range's two conversions and back: where those are
    // not each other's inverse (the Mel range of "Filter Freq") that moved
    // it (a typed 1000 Hz became 1108 Hz).
    const auto automated = isAutomationEnabled();

    // With automation on, the write moves the base value and leaves the real value to the
    // automator, whose next write would replace it anyway.
    if (automated)
        getAutomator()->setBaseValue (ParameterText::normalisedFor (range, (double) v));
    else
        object->setValue (v);

    if (notify)
    {
        if (! automated)
            notifyHost();

        postChangeMessage();
    }
}

// The real value as a proportion of the full range. Unlike getValue it ignores inversion, and
// under automation it follows the value last written to the object instead of the base value.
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
    // setValueInternal will flip an inverted parameter's proportion, so it is flipped beforehand
    // and the two cancel out: 0.3 goes in as 0.7 and is stored as 0.3.
    setValueInternal (isInverted() ? 1.0f - p : p, true, 0.0);
}

// Unlike setValueFromReal, this writes and notifies even when the value is already held, and
// passes its proportion on without flipping it first.
void MidiParam::setThroughRange (float real)
{
    const auto& range = getNormalisableRange();
    setValueInternal (range.convertTo0to1 (range.snapToLegalValue (real)), true, 0.0);
}

float MidiParam::getRawValue() const
{
    if (auto* object = getValueObject())
        return object->getValue();

    return 0.0f;
}

float MidiParam::getAutomatedValue() const
{
    if (isAutomationEnabled())
        return getAutomator()->baseValue.load();

    return getValue();
}

ParameterAutomator& MidiParam::getOrCreateAutomator()
{
    if (automator == nullptr)
    {
        automator = std::make_unique<ParameterAutomator> (this);
        // The release store pairs with the acquire in getAutomator: a thread that sees the pointer
        // also sees the finished object. The automator is not replaced afterwards, so references
        // returned here hold until the parameter is deleted.
        liveAutomator.store (automator.get(), std::memory_order_release);
    }

    return *automator;
}

bool MidiParam::isAutomationEnabled() const noexcept
{
    // Loaded once into a local, so that the null check and the reads after it use the same
    // pointer.
    auto* existingAutomator = getAutomator();
    return existingAutomator != nullptr && existingAutomator->target != nullptr && existingAutomator->enabled.load();
}

void MidiParam::setProportionQuantized (float proportion)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    const auto& currentRange = object->getCurrentRange();
    // Linear across the current range, with no skew: for 20..60 a proportion of 0.25 gives 30. The
    // base value is not touched, so the centre of the automation stays where the user put it.
    auto v = currentRange.start + (currentRange.end - currentRange.start) * juce::jlimit (0.0f, 1.0f, proportion);
    quantiseInto (v, *object);
    // Quantising may overshoot the current range, so the ends are enforced afterwards. This is a
    // plain clamp that does not round to the range's step.
    v = v < currentRange.start ? currentRange.start : juce::jmin (v, currentRange.end);
    object->setValue (v);
    postChangeMessage();
}

//==============================================================================
void MidiParam::notifyHost()
{
    // A parameter not yet given to the host has nothing to tell it: the host
    // reads every value when it gets the parameters, and a report left
    // pending from the constructor would reach the host's controller from
    // the plug-in's message thread while the host is still setting that
    // controller up on its own.
    if (hostSilenceDepth > 0 || ! isRegistered())
    {
        hostNotifyPending.store (false, std::memory_order_release);
        // The mirror in paramState must follow the value even when the host is not told, so this
        // flag is raised instead.
        mirrorPending.store (true, std::memory_order_release);
    }
    else
    {
        hostNotifyPending.store (true, std::memory_order_release);
    }

    requestMessageThreadWork();
}

// Because the flag is a bool, several calls from other threads before the next round of the hub
// lead to one change message.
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

// Collects what other threads left behind. The counters are emptied in one go, so three begins and
// three ends since the last round reach the host as one begin and one end around the latest value.
void MidiParam::handleMessageThreadWork()
{
    MidiLearner::handleMessageThreadWork();

    // A MIDI-driven change from the audio thread arrives here as one
    // begin, the value and one end, in that order.
    if (pendingGestureBegins.exchange (0) > 0)
        beginGestureNow();

    // A state loaded on another thread: its copy comes first, so that the
    // value written below lands in it.
    if (paramStatePending.exchange (false))
    {
        const juce::ScopedLock sl (pendingParamStateLock);
        paramState = pendingParamState;
        // A ValueTree refers to shared data, so this second reference is dropped and the message
        // thread alone goes on using the copy.
        pendingParamState = {};
    }

    // The flags are cleared before the value is read. A write that comes in between raises them
    // again and is sent in the next round; clearing them afterwards could lose it.
    const auto mirror = mirrorPending.exchange (false, std::memory_order_acquire);
    const auto notify = hostNotifyPending.exchange (false, std::memory_order_acquire);

    if (notify || mirror)
    {
        const auto value = getValue();

        if (notify)
            sendValueChangedMessageToListeners (value);

        if (paramState.isValid())
            paramState.setProperty (valueKey, (double) value, nullptr);
    }

    if (pendingGestureEnds.exchange (0) > 0)
        endGestureNow();

    if (changePending.exchange (false, std::memory_order_acquire))
        sendChangeMessage();

    endDelayedHostGesture();
}

// Each parameter sharing the object gets this call, which is how an edit of one linked parameter
// reaches the host for the others. A call from an object that has since been replaced is ignored.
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

// The open gesture is recorded in the shared value object, so a second begin is ignored, also when
// a linked parameter opened the first. Without direct gestures, setting the flag is what starts
// the host's begin, through valueChanged.
void MidiParam::beginGestureNow()
{
    auto* object = getValueObject();

    if (object == nullptr || (bool) object->gestureValue.getValue())
        return;

    if (directGestures.load() && isRegistered())
        beginChangeGesture();

    object->gestureValue = true;
}

// Ends only a gesture that is marked open, so an end without a begin does nothing and the host
// gets no unmatched call.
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

    // Compared by source and not by address, because juce passes listeners a copy of the Value.
    if (value.refersToSameSourceAs (object->gestureValue))
    {
        // With direct gestures the host was already told in beginGestureNow or endGestureNow;
        // going on would report the gesture twice.
        if (! isRegistered() || directGestures.load())
            return;

        // The parameter may be deleted before the call runs, so only a weak reference is captured
        // and both it and the value object are checked again inside.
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
            {
                // The end is not sent here but left to endDelayedHostGesture, which waits for the
                // value to settle.
                param->hostGestureEndWaiting = true;
                param->requestMessageThreadWork();
            } });
    }
    else if (value.refersToSameSourceAs (object->enabledValue))
    {
        sendChangeMessage();
    }
}

void MidiParam::endDelayedHostGesture()
{
    if (! hostGestureEndWaiting)
        return;

    // The gesture ends once the value has rested for 100 ms; until then the
    // hub asks again on its next round.
    if (juce::Time::getMillisecondCounter() - lastChangeTime.load() < 100u)
    {
        requestMessageThreadWork();
        return;
    }

    hostGestureEndWaiting = false;

    // An end goes out only for a begin this path has sent itself.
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

    // A range that fits inside the full one only narrows the current range: 20..60 within 0..100
    // goes straight to setCurrentRange. A full range still at 0..1, or a new end beyond it such as
    // 120, calls setRange first.
    if ((full.start == 0.0f && full.end == 1.0f) || min < full.start || max > full.end)
        object->setRange (min, max);

    object->setCurrentRange (min, max);

    // The held value is pulled into the new limits: 80 becomes 60 when the range shrinks to
    // 20..60.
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

// The reference points into the value object, so it should not be kept across linkTo or
// setValueObject, which may retire that object.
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

    // Measures make sense only with a beat mode; without one the request is dropped and the old
    // units stay.
    if (units == "meas" && ! object->beatRecord.available)
        return;

    object->setUnits (units);
}

// Solves p^skew = 0.5 for the proportion p of the centre, so that the centre sits at half travel.
// For 0..100 with centre 25, p is 0.25 and the skew 0.5. The centre must lie strictly between the
// ends, since the logarithm of 0 or 1 gives no usable skew.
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
        // "none" counts as unnamed in setParameterName, so a later name can take over as the state
        // identifier.
        setStateIdentifier ("none");
    }

    postChangeMessage();
}

void MidiParam::setValueObject (ParameterValueObject* newObject)
{
    // Holds the old object through the swap, so that it survives losing its place in valueObject
    // while its listeners are removed and other threads still read it.
    ParameterValueObject::Ptr previous = valueObject;
    stopListeningTo (previous.get());

    // The owning pointer is set before the raw one is published, so other threads never see an
    // object that nobody owns.
    valueObject = newObject;
    liveValueObject.store (newObject, std::memory_order_release);
    listenTo (newObject);

    // Another thread may still be reading the old object through the atomic
    // pointer: keep it alive well past the end of any block in flight.
    if (previous != nullptr && previous->getReferenceCount() == 1)
        retireLater (std::make_shared<ParameterValueObject::Ptr> (previous));

    postChangeMessage();
}

//==============================================================================
namespace
{
// These names are the stored format: changing one makes existing states fall back to the default
// for that property.
const juce::Identifier unqMinKey { "UnQ_Prop_CurrentRange_min" }, unqMaxKey { "UnQ_Prop_CurrentRange_max" };
const juce::Identifier beatMinKey { "Beat_Prop_CurrentRange_min" }, beatMaxKey { "Beat_Prop_CurrentRange_max" };
const juce::Identifier pitchMinKey { "Pitch_Prop_CurrentRange_min" }, pitchMaxKey { "Pitch_Prop_CurrentRange_max" };
const juce::Identifier unitsKey { "units" }, qIndexKey { "QIndex" }, pitchQIndexKey { "pitch_QIndex" };
const juce::Identifier automatorType { "Automator" }, invertedKey { "inverted" };

void writeRange (juce::ValueTree& child, const juce::Identifier& minKey, const juce::Identifier& maxKey, const juce::NormalisableRange<float>& range)
{
    child.setProperty (minKey, (double) range.start, nullptr);
    child.setProperty (maxKey, (double) range.end, nullptr);
}

/** Reads a current range, each end defaulting to the full range's and kept
    inside the full range. */
void readRange (const juce::ValueTree& child, const juce::Identifier& minKey, const juce::Identifier& maxKey, ParameterValueObject::ModeRecord& record)
{
    const auto& full = record.fullRange;
    // jlimit needs its lower limit first, while a range may run from high to low.
    const auto lowest = juce::jmin (full.start, full.end);
    const auto highest = juce::jmax (full.start, full.end);

    // Limited before it becomes a float, which a stored double may overflow.
    const auto read = [&] (const juce::Identifier& key, float fallback)
    { return (float) juce::jlimit ((double) lowest, (double) highest, readStoredNumber (child, key, (double) fallback)); };

    // A missing end takes the full range's end, and a stored 250 in a range of 0..100 is read as
    // 100.
    record.currentRange.start = read (minKey, full.start);
    record.currentRange.end = read (maxKey, full.end);
}
} // namespace

juce::Identifier MidiParam::getStateChildType() const
{
    return identifier.isValid() && identifier.toString().isNotEmpty() ? identifier : juce::Identifier ("invalid");
}

// Writes the current ranges of all three modes, not just the active one, so that the inactive
// modes keep theirs over a reload. The tree is passed by value but refers to the caller's data.
void MidiParam::saveState (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    auto child = tree.getOrCreateChildWithName (getStateChildType(), nullptr);
    auto* object = getValueObject();

    if (object != nullptr)
    {
        writeRange (child, unqMinKey, unqMaxKey, object->unquantisedRecord.currentRange);
        writeRange (child, beatMinKey, beatMaxKey, object->beatRecord.currentRange);
        writeRange (child, pitchMinKey, pitchMaxKey, object->pitchRecord.currentRange);
        child.setProperty (unitsKey, object->units, nullptr);
        child.setProperty (qIndexKey, object->QIndex.load(), nullptr);
        child.setProperty (pitchQIndexKey, object->pitch_QIndex.load(), nullptr);
    }

    const auto automated = isAutomationEnabled();
    // The meaning of "value" depends on automation: a base proportion of 0..1 when it is on, the
    // real value when it is off. loadState has to make the same distinction.
    child.setProperty (valueKey, automated ? (double) getAutomator()->baseValue.load() : (double) getRawValue(), nullptr);

    if (automated)
        getAutomator()->saveState (child.getOrCreateChildWithName (automatorType, nullptr));
    else if (auto existing = child.getChildWithName (automatorType); existing.isValid())
        child.removeChild (existing, nullptr);
}

void MidiParam::replaceParamState (const juce::ValueTree& loaded)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        paramState = loaded;
        return;
    }

    {
        const juce::ScopedLock sl (pendingParamStateLock);
        pendingParamState = loaded;
    }

    // Raised after the tree is in place, so the message thread cannot see the flag and find the
    // old tree.
    paramStatePending = true;
    requestMessageThreadWork();
}

void MidiParam::loadRangesAndQuantisation (const juce::ValueTree& child)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    readRange (child, unqMinKey, unqMaxKey, object->unquantisedRecord);
    readRange (child, beatMinKey, beatMaxKey, object->beatRecord);
    readRange (child, pitchMinKey, pitchMaxKey, object->pitchRecord);

    // Indexes outside what the menus offer count as "off".
    auto q = readStoredInt (child, qIndexKey, 0);
    auto mask = readStoredInt (child, pitchQIndexKey, 1);

    if (q < 0 || q > 11)
        q = 0;

    if (mask < 1)
        mask = 1;

    // Percentages and parameters with "Mix" in their name take no beat quantisation, so a stored
    // index of 4 is loaded as 0 for them.
    if (object->units == "%" || getName().contains ("Mix"))
        q = 0;

    if (object->beatRecord.available && q != object->QIndex.load())
        object->setBeatQuantization (q);

    if (object->pitchRecord.available && mask != object->pitch_QIndex.load())
        setPitchQuantization (mask);

    const auto units = child.getProperty (unitsKey, object->units).toString();

    if (units != object->units)
        setUnits (units);

    // The active mode's current range must not be empty after a load.
    auto& active = object->getActiveRecord();

    // A stored range of 40..40 or 60..20 is replaced by the full one, since it would leave the
    // value no room to move.
    if (active.currentRange.start >= active.currentRange.end)
        active.currentRange = active.fullRange;
}

// Restores in an order that matters: ranges first, because the value is limited by them, then the
// automator, because it decides whether the stored number is a proportion or a real value, and the
// value last. A load thread asked to stop leaves before the ranges are touched.
void MidiParam::loadState (juce::ValueTree tree)
{
    postChangeMessage();

    if (juce::Thread::currentThreadShouldExit())
        return;

    const auto child = tree.getOrCreateChildWithName (getStateChildType(), nullptr);
    // A copy, so that the values mirrored into paramState later do not alter the tree being
    // loaded.
    replaceParamState (child.createCopy());

    // NaN marks a missing "value", so one finiteness test catches both that and a stored infinity.
    const auto storedValue = readStoredNumber (child, valueKey, std::numeric_limits<double>::quiet_NaN());

    if (! child.isValid() || ! std::isfinite (storedValue))
    {
        // Automation goes off first, so that the default reaches the real value.
        if (auto* existingAutomator = getAutomator())
            existingAutomator->setEnabled (false);

        setValueInternal (applySkew (getDefaultValue()), true, 0.0);
        return;
    }

    postChangeMessage();

    if (juce::Thread::currentThreadShouldExit())
        return;

    if (saveMode != SaveMode::settingsOnly)
        loadRangesAndQuantisation (child);

    if (const auto stored = child.getChildWithName (automatorType); stored.isValid())
        getOrCreateAutomator().loadState (stored);
    else if (auto* existingAutomator = getAutomator())
        existingAutomator->setEnabled (false);

    if (isAutomationEnabled())
    {
        getAutomator()->setBaseValue (juce::jlimit (0.0f, 1.0f, (float) storedValue));
    }
    else if (auto* object = getValueObject())
    {
        // Stored raw, without quantisation, but never outside the full range.
        const auto& full = object->getFullRange();
        object->setValue (juce::jlimit (juce::jmin (full.start, full.end), juce::jmax (full.start, full.end), (float) storedValue));
    }

    notifyHost();
    postChangeMessage();
}

// For the save modes other than always, saveState adds a child of the same type inside this one.
// "inverted" therefore sits on the outer level and the full state one level deeper, where
// loadFromParent looks for it.
void MidiParam::saveToParent (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getStateChildType(), nullptr);
    child.setProperty (invertedKey, isInverted(), nullptr);

    if (saveMode != SaveMode::always)
        saveState (child);
}

void MidiParam::loadFromParent (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getStateChildType(), nullptr);
    loadMidiMap (child);
    // Set before the state is loaded, because the host value reported afterwards depends on the
    // inversion.
    setInverted ((bool) child.getProperty (invertedKey, false));

    if (saveMode != SaveMode::always)
        loadState (child);
}
