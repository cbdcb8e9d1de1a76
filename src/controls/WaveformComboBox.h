#pragma once

#include "ZM_IconComboBox.h"
#include "effect/BlepOscillator.h"

/** The wave-shape selector of an LFO graph: six icons in the oscillator's
    wave-type order (sine, saw down, saw up, triangle, square, random walk),
    the first five drawn as paths from the settings of an oscillator record of
    its own (pitch offset, phase offset, skew, stereo), which never renders
    audio and is never the audio thread's.

    The icons are made at the first non-empty size; later sizes keep them
    (painting stretches the chosen one anyway) unless buildWaveIcons is called
    again. Message thread only. */
class WaveformComboBox : public ZM_IconComboBox
{
public:
    explicit WaveformComboBox (const juce::String& componentName);
    ~WaveformComboBox() override;

    /** Rebuilds the six icons from the current size and the record's
        settings; nothing while the control has no size. */
    void buildWaveIcons();

    /** The settings record the icons are drawn from. */
    BlepOscillator& getOscillator() noexcept { return oscillator; }

    void resized() override;

private:
    BlepOscillator oscillator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
