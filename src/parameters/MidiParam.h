#pragma once

#include "MidiLearner.h"
#include "ParameterValueObject.h"

class ParameterAutomator;

#include <juce_audio_processors/juce_audio_processors.h>

/** The one parameter type: a host-automatable ranged parameter that follows
    learned MIDI controls. Its real value, ranges and quantisation live in a
    shared ParameterValueObject; parameters sharing one are linked.

    Ownership: once a processor registers a parameter with the host
    (juce::AudioProcessor::addParameter), the processor owns and deletes it.
    Parameters are therefore always created on the heap; see
    ObjectWithParamArray for who deletes the ones never registered.

    Threads. Values are written from the host's audio or automation thread,
    from MIDI learn on the audio thread, and from the message and load
    threads; every write path is free of locks and allocations. What has to
    reach the message thread (the host notification, the change message, the
    gestures of a MIDI-driven change and the "value" mirror in paramState) is
    left as atomic flags that the message-thread hub picks up there, so a write
    from the audio thread reaches the host once, on the message thread, with
    the value the parameter has by then. The value object is swapped only on
    the message thread (linking); other threads read it through an atomic
    pointer, and a replaced object is released a few seconds later. */
class MidiParam : public MidiLearner,
                  public juce::RangedAudioParameter,
                  public ParameterValueObject::Listener,
                  public juce::Value::Listener
{
public:
    MidiParam (const juce::String& name, juce::NormalisableRange<float> range);
    MidiParam (const juce::String& name, MidiParam* other);
    explicit MidiParam (MidiParam* other);
    ~MidiParam() override;

    //==========================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    using MidiLearner::getName;
    juce::String getLabel() const override;
    /** Switches (isBoolean) are discrete, with two steps. */
    bool isDiscrete() const override { return isBoolean(); }
    int getNumSteps() const override;

    /** A range of 0..1 holding whole numbers only: an on/off switch. */
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override { return isInverted(); }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return false; }
    juce::String getCurrentValueAsText() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    //==========================================================================
    void handleMidiValue (float value, double time) override;
    int getMidiValue() override;

    /** The one write path: host value in, clamped, quantised and stored. */
    void setValueInternal (float normalised, bool notify, double time);
    float getNormalisedValue() const;
    void setValueFromReal (double real);

    /** Sets a real value through the range (snapped to a legal value, then
        normalised; no inversion), with notification. */
    void setThroughRange (float real);
    float getRawValue() const;
    float getAutomatedValue() const;

    /** The automator's per-block write: a proportion of the current range. */
    void setProportionQuantized (float proportion);

    /** Tells the host the value on the message thread, once the parameter is
        registered with it; from any thread. */
    void notifyHost();

    /** While one lives, values set on its thread are not reported to the
        host and reports still pending are dropped: a host that sets a state
        reads every value itself once the call returns, and hears nothing
        back that it could take for an edit. */
    class ScopedHostSilence
    {
    public:
        ScopedHostSilence() noexcept;
        ~ScopedHostSilence();
        JUCE_DECLARE_NON_COPYABLE (ScopedHostSilence)
    };

    /** A host notification asked for by notifyHost has not gone out yet. Any thread. */
    bool isHostNotificationPending() const noexcept { return hostNotifyPending.load (std::memory_order_acquire); }

    void beginGesture();
    void endGesture();
    bool isInGesture() const;
    bool isGestureOrFlagSet() const;

    /** The parameter's LFO automation, created on first use. Message or load thread. */
    ParameterAutomator& getOrCreateAutomator();

    /** The automator, or null before the first getOrCreateAutomator. Any thread. */
    ParameterAutomator* getAutomator() const noexcept { return liveAutomator.load (std::memory_order_acquire); }

    /** There is an automator, bound to this parameter and switched on. Any thread. */
    bool isAutomationEnabled() const noexcept;

    //==========================================================================
    /** The full state (ranges, units, quantisation, value, automation) into
        the child of tree named by the state identifier. */
    void saveState (juce::ValueTree tree);

    /** The full state from that child (created when missing); a child
        without "value" resets the parameter to its default. */
    void loadState (juce::ValueTree tree);

    /** The machine's part into the settings tree: "inverted", and the full
        state for save modes 1 and 2. */
    void saveToParent (juce::ValueTree settingsTree);

    /** Binds the MIDI map to the parameter's child of the settings tree and
        reads it back with "inverted" (and the full state for save modes 1 and 2). */
    void loadFromParent (juce::ValueTree settingsTree);

    //==========================================================================
    void setRange (float min, float max);
    float getRangeStart() const { return getNormalisableRange().start; }
    float getRangeEnd() const { return getNormalisableRange().end; }
    float getCurrentRangeStart() const;
    float getCurrentRangeEnd() const;
    const juce::NormalisableRange<float>& getCurrentRange() const;
    void configureQuantizationMode (int mode, juce::NormalisableRange<float> range, bool baseKeySelectable);
    void setBeatQuantization (int QIndex);
    void setPitchQuantization (int scaleMask);
    void setUnits (const juce::String& units);
    void setSkewForCentre (double centre);
    void setSkew (double skew);
    float applySkew (float x) const;
    float applyInverseSkew (float x) const;

    void setParameterName (const juce::String& name);
    void setTag (const juce::String& prefix) { displayPrefix = prefix; }
    juce::String getTag() const { return displayPrefix; }

    /** Shares other's value object (other null: a fresh one, unlinked). Message thread. */
    void linkTo (MidiParam* other, bool takeName);
    void setValueObject (ParameterValueObject* newObject);

    /** The value object; null only while relinking. Any thread. */
    ParameterValueObject* getValueObject() const noexcept { return liveValueObject.load (std::memory_order_acquire); }

    /** Sends the change message now on the message thread, or soon from any other. */
    void postChangeMessage();

    //==========================================================================
    /** Its "value" mirrors the host value; written on the message thread. */
    juce::ValueTree paramState { "paramState" };

    /** Which stored state holds the parameter beyond its inversion and MIDI
        map, which the settings file always keeps. */
    enum class SaveMode : int
    {
        /** Every state tree (host state and preset), not the settings file. */
        always = 0,
        /** Only a state tree with the "session" child, and the settings file. */
        withSession = 1,
        /** Never a state tree, only the settings file; loading it restores
            the value and the automation, not the ranges, quantisation or units. */
        settingsOnly = 2
    };

    /** How MIDI drives the parameter. */
    enum class ButtonMode : int
    {
        /** The controller's value sets the parameter. */
        continuous = 0,
        /** A zero is ignored; any other value switches it on or off. */
        toggle = 1,
        /** Follows the controller, but a zero is ignored while another learned
            control still holds the switch on. */
        momentary = 2
    };

    /** Set while the processor builds its parameters. */
    SaveMode saveMode = SaveMode::always;

    /** Written on the message thread (the live switch changes it), read on
        the audio thread by MIDI learn: atomic. */
    std::atomic<ButtonMode> buttonMode { ButtonMode::continuous };

    /** Gestures go to the host directly unless the host needs them from the
        message thread with a delayed end; cleared once for such hosts. */
    static std::atomic<bool> directGestures;

protected:
    void handleMessageThreadWork() override;

private:
    void valueObjectChanged (ParameterValueObject* changed) override;
    void valueChanged (juce::Value& value) override;
    void endDelayedHostGesture();

    bool isRegistered() const noexcept { return getParameterIndex() >= 0; }
    static bool onMessageThread() noexcept;
    void quantiseInto (float& v, const ParameterValueObject& object) const noexcept;
    void listenTo (ParameterValueObject* object);
    void stopListeningTo (ParameterValueObject* object);
    void beginGestureNow();
    void endGestureNow();

    juce::Identifier getStateChildType() const;
    void replaceParamState (const juce::ValueTree& loaded);
    void loadRangesAndQuantisation (const juce::ValueTree& child);

    // Owned on the message thread; other threads read liveValueObject.
    ParameterValueObject::Ptr valueObject;
    std::atomic<ParameterValueObject*> liveValueObject { nullptr };

    juce::String displayPrefix;

    // The delayed-gesture path's own record of a begin sent to the host, so
    // that begins and ends always pair. Message thread.
    bool hostGestureOpen = false;
    // A gesture end waiting for the value to rest. Message thread.
    bool hostGestureEndWaiting = false;

    // Millisecond counter at the last setValueInternal; any thread.
    std::atomic<juce::uint32> lastChangeTime { 0xffffffffu };

    // Left by other threads for the message thread.
    std::atomic<bool> hostNotifyPending { false }, changePending { false }, mirrorPending { false };
    std::atomic<int> pendingGestureBegins { 0 }, pendingGestureEnds { 0 };

    // Created once on the message or load thread, deleted with the parameter;
    // the audio thread reads it through the atomic pointer.
    std::unique_ptr<ParameterAutomator> automator;
    std::atomic<ParameterAutomator*> liveAutomator { nullptr };

    // A state loaded on another thread hands its "paramState" copy to the
    // message thread, which alone touches paramState.
    juce::CriticalSection pendingParamStateLock;
    juce::ValueTree pendingParamState;
    std::atomic<bool> paramStatePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiParam)
};
