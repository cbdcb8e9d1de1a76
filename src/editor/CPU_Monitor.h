#pragma once

#include "ColorShiftingComponent.h"

class InternalPlugin;

/** A small box in the top bar showing the processor's CPU load as a bar and a
    percentage. The shown load jumps up to a higher load at once and falls
    slowly towards a lower one, so short peaks stay readable. The bar turns
    from green towards red above half load. Repaints every 100 ms; each paint
    takes one reading. Message thread only. */
class CPU_Monitor : public ColorShiftingComponent,
                    private juce::Timer
{
public:
    /** The processor outlives the monitor (the top bar that holds it goes
        first); without one the monitor shows only its background. */
    explicit CPU_Monitor (InternalPlugin* processor);
    ~CPU_Monitor() override;

    void paint (juce::Graphics& g) override;

    /** The load shown by the last paint, 0 to 1. */
    float getShownLoad() const noexcept { return shownLoad; }

    /** The bar's colour for a load and the load shown. */
    static juce::Colour getBarColour (float load, float shown);

    /** The text's colour for a bar colour and the load shown. */
    static juce::Colour getTextColour (juce::Colour bar, float shown);

    static constexpr int repaintIntervalMs = 100;

private:
    void timerCallback() override;

    InternalPlugin* const plugin;
    float shownLoad = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
