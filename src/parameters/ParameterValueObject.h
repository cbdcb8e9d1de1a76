#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

/** The real value of a parameter (in its own units) and everything that
    relates it to the host's normalised value: three range modes (unquantised,
    beat, pitch) with their ranges, units and defaults, the beat and scale
    quantisation, an integer-only flag, the gesture and enabled flags and the
    colour and icons of the controls bound to it.

    Parameters that hold the same object are linked: they share one value,
    one set of ranges and one quantisation.

    Threads: setValue runs on whichever thread writes the parameter (the host's
    audio or automation thread, the message thread, the load thread) and calls
    the listeners synchronously there. The value, the mode and the two indexes
    are atomics, so a reader on another thread sees a stale value at worst,
    never a torn one. The ranges and units are configuration: they are written
    by processor construction and by state and settings loading, and read by
    the audio thread without a lock. The processor keeps the two apart: a
    writer makes the processor busy and waits for the block in progress to
    end, and a block that begins while it is busy reads no range (no MIDI
    learn, no automation, no effect; see InternalPlugin). Anything else that
    changes a range while audio may run must go through the processor's state
    path. Colour, icons and the two juce::Values belong to the message thread. */
class ParameterValueObject : public juce::ReferenceCountedObject,
                             public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueObjectChanged (ParameterValueObject* changed) = 0;
    };

    enum RangeMode
    {
        unquantised = 0,
        beat = 1,
        pitch = 2
    };

    struct ModeRecord
    {
        bool available = false;
        juce::NormalisableRange<float> fullRange { 0.0f, 1.0f };
        juce::NormalisableRange<float> currentRange { 0.0f, 1.0f };
        int baseKey = 0;
        bool baseKeySelectable = false;
        juce::String units;
        float defaultProportion = 0.0f;
    };

    ParameterValueObject();
    ~ParameterValueObject() override;

    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    void setValue (float x);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void callListeners();

    bool isBeatMode() const noexcept { return mode.load() == beat; }
    bool isPitchMode() const noexcept { return mode.load() == pitch; }

    /** The record the active mode selects (1 beat, 2 pitch, else unquantised). */
    ModeRecord& getActiveRecord() noexcept;
    const ModeRecord& getActiveRecord() const noexcept;

    /** The record the quantisation indexes select; defaults live there. */
    ModeRecord& getDefaultRecord() noexcept;

    juce::NormalisableRange<float>& getFullRange() noexcept { return getActiveRecord().fullRange; }
    juce::NormalisableRange<float>& getCurrentRange() noexcept { return getActiveRecord().currentRange; }
    const juce::NormalisableRange<float>& getFullRange() const noexcept { return getActiveRecord().fullRange; }
    const juce::NormalisableRange<float>& getCurrentRange() const noexcept { return getActiveRecord().currentRange; }

    void setRange (float min, float max);
    void setCurrentRange (float min, float max);
    void resetCurrentRange();
    void setSkew (double skew);

    float getDefaultProportion() noexcept { return getDefaultRecord().defaultProportion; }
    void setDefaultProportion (float proportion) noexcept { getDefaultRecord().defaultProportion = proportion; }

    void setBaseKey (int key) noexcept { pitchRecord.baseKey = key; }
    void setUnits (const juce::String& newUnits);
    void configureMode (int modeToConfigure, juce::NormalisableRange<float> range, bool baseKeySelectable);
    void setBeatQuantization (int q);
    void setPitchQuantization (int scaleMask);

    /** Applies the active quantiser (beat, else scale, else none) to a real value. */
    float quantize (float x) const;

    juce::Colour getColour() const { return colour; }
    void setColour (juce::Colour newColour) { colour = newColour; }
    void setIcon (const juce::Path& path) { icon = path; }

    juce::Path icon, alternateIcon;
    juce::FillType iconFill { juce::Colour (0x00000000) }, iconStroke { juce::Colours::white };
    juce::FillType alternateIconFill { juce::Colour (0x00000000) }, alternateIconStroke { juce::Colours::white };
    juce::Colour colour { juce::Colours::white };
    juce::String units;

    // Written by menus and state loading, read by the audio thread's quantisers.
    std::atomic<int> QIndex { 0 };
    std::atomic<int> pitch_QIndex { 1 };
    std::atomic<bool> integerOnly { false };

    ModeRecord pitchRecord, unquantisedRecord, beatRecord;

    // Written by the quantisation setters (message or load thread), read by
    // the audio thread to pick the active record.
    std::atomic<int> mode { unquantised };

    /** True while a host change gesture is open. Message thread. */
    juce::Value gestureValue { juce::var (false) };
    /** Controls bound to the parameter are enabled while this or the gesture flag is set. */
    juce::Value enabledValue { juce::var (true) };

    /** Millisecond counter at the last change of the value (any thread). */
    std::atomic<juce::uint32> lastChangeTime { 0 };

private:
    void handleAsyncUpdate() override;
    void clampValueIntoActiveRange();

    // The listeners live in fixed slots so that the thread that writes the
    // value can walk them without a lock or an allocation while the message
    // thread links and unlinks parameters. A slot is cleared on removal, so a
    // listener removed during a walk is not called after its removal.
    static constexpr int maxListeners = 32;
    std::array<std::atomic<Listener*>, maxListeners> listeners {};

    // The real value; any thread writes it, any thread reads it.
    std::atomic<float> value { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueObject)
};
