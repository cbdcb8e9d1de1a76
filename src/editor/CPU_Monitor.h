#pragma once

#include "ColorShiftingComponent.h"

class InternalPlugin;

/** A small box in the top bar showing the processor's CPU load as a bar and a
    percentage. The shown load jumps up to a higher load at once and falls
    slowly towards a lower one, so short peaks stay readable. The bar turns
    from green towards red above half load. Looks every 100 ms while showing
    and repaints when the bar, its colour or the figure would change; each
    paint takes one reading. Message thread only. */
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
    /** What a paint shows: the bar's edge, the figure and the bar's colour. */
    struct Look
    {
        bool shown = false;
        int edge = 0, percent = 0;
        juce::uint32 colour = 0;

        bool operator== (const Look& other) const noexcept
        {
            return shown == other.shown && edge == other.edge && percent == other.percent && colour == other.colour;
        }
    };

    void timerCallback() override;
    static float nextShownLoad (float load, float shown);
    Look lookOf (float load, float shown) const;

    InternalPlugin* const plugin;
    float shownLoad = 0.0f;
    Look paintedLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
