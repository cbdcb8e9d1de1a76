#pragma once

#include "editor/ColorShiftingComponent.h"

#include <array>
#include <atomic>
#include <memory>

class MidiParam;
class MySharedData;
class ZM_Slider;

/** A two-channel vertical level meter in decibels: each channel a bar in a
    fixed green-to-red gradient and a short marker that follows the level and
    falls back slowly. It can carry a gain fader over its whole area, whose
    parameter also sets the meter's decibel range.

    The levels (linear amplitude, 1 = full scale) are atomics that the audio
    thread writes once per block; the meter looks at them on the message
    thread every 40 ms while it is showing and repaints only the rows where a
    bar's top or a marker moves. Message thread only otherwise. */
class AudioLevelIndicator : public ColorShiftingComponent,
                            private juce::Timer
{
public:
    AudioLevelIndicator (const std::atomic<float>* leftLevel, const std::atomic<float>* rightLevel);
    ~AudioLevelIndicator() override;

    /** Gives the meter its gain fader on the parameter (replacing any earlier
        one), makes 0 dB the parameter's default and takes the meter's range
        from the parameter's current range. */
    void setVolumeParam (MidiParam* param);

    ZM_Slider* getVolumeSlider() const noexcept { return volumeSlider.get(); }

    /** The marker of a channel (0 left, 1 right), 0 to 1 of the height. */
    float getShownLevel (int channel) const noexcept;

    float getMinDb() const noexcept { return minDb; }
    float getMaxDb() const noexcept { return maxDb; }

    /** Whether the gain fader may be shown (it also needs more than 10 x 30 px). */
    bool showSlider = true;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    float readLevel (int channel) const;

    /** A marker's next place: up to the level at once, else a tenth of the way down. */
    static float nextShownLevel (float shown, float level);

    std::array<const std::atomic<float>*, 2> levelSources;
    float minDb = -80.0f;
    float maxDb = 0.0f;
    std::shared_ptr<MySharedData> sharedData;
    juce::ColourGradient barGradient;
    std::unique_ptr<ZM_Slider> volumeSlider;
    std::array<float, 2> shownLevels {};

    // What the last paint showed, so that the timer repaints only on a change.
    std::array<float, 2> paintedLevels {};
    std::array<float, 2> paintedShownLevels {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLevelIndicator)
};
