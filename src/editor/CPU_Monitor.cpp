/*
 * Smooths the plugin's load and shows it, with the work split between a timer and paint. The timer
 * works out the look the next paint would have and compares it with the one last painted. Both
 * step from the same shownLoad through nextShownLoad, so on a tick that asks for a repaint the
 * timer leaves the step to paint; storing it in both would make the load fall too fast. A NaN load
 * stands for no reading.
 */
#include "CPU_Monitor.h"

#include "StyleSheet.h"
#include "core/InternalPlugin.h"

#include <cmath>

CPU_Monitor::CPU_Monitor (InternalPlugin* processor)
    : plugin (processor)
{
    startTimer (repaintIntervalMs);
}

CPU_Monitor::~CPU_Monitor()
{
    stopTimer();
}

// A fall covers a twentieth of the gap per step: shown 0.8 with load 0.2 gives 0.76 + 0.01 = 0.77.
float CPU_Monitor::nextShownLoad (float load, float shown)
{
    const auto next = load > shown ? (double) load : (double) shown * 0.95 + (double) load * 0.05;
    return juce::jlimit (0.0f, 1.0f, (float) next);
}

CPU_Monitor::Look CPU_Monitor::lookOf (float load, float shown) const
{
    // The default Look equals the one paint stores without a reading, so losing the reading causes
    // one repaint, not one per tick.
    if (std::isnan (load))
        return {};

    // The bar's edge to an eighth of a pixel.
    return { true, (int) ((float) getWidth() * shown * 8.0f), (int) (shown * 100.0f), getBarColour (load, shown).withAlpha ((juce::uint8) juce::roundToInt (shown * 255.0f)).getARGB() };
}

void CPU_Monitor::timerCallback()
{
    if (! isShowing())
        return;

    const auto load = plugin != nullptr ? plugin->cpuLoad.load() : std::nanf ("");
    const auto next = std::isnan (load) ? shownLoad : nextShownLoad (load, shownLoad);

    // Repainted when the bar, its colour or the figure would change; else
    // the shown load moves on as the paint would have moved it.
    if (lookOf (load, next) == paintedLook)
        shownLoad = next;
    else
        repaint();
}

// Load 0.75 gives a colour halfway to red. With shown still at 0.8 but load back at 0.3 the amount
// is negative, and interpolatedWith then leaves the green unchanged.
juce::Colour CPU_Monitor::getBarColour (float load, float shown)
{
    auto bar = juce::Colour (0xff008000);

    // Reddens with the load of this moment, not the slowly falling one.
    if (shown > 0.5f)
        bar = bar.interpolatedWith (juce::Colour (0xffff0000), (load - 0.5f) * 2.0f);

    return bar;
}

// The text darkens as the bar grows more opaque: shown 0.25 gives brightness 0.75, or 0.225 in a
// light scheme.
juce::Colour CPU_Monitor::getTextColour (juce::Colour bar, float shown)
{
    auto text = bar.withAlpha ((juce::uint8) 0xff).withBrightness (1.0f - shown);

    if (isLightScheme())
        text = text.withMultipliedBrightness (0.3f);

    return text;
}

void CPU_Monitor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::deepBackgroundColourId));

    const auto load = plugin != nullptr ? plugin->cpuLoad.load() : std::nanf ("");

    if (std::isnan (load))
    {
        paintedLook = {};
        return;
    }

    shownLoad = nextShownLoad (load, shownLoad);
    paintedLook = lookOf (load, shownLoad);

    const auto bar = getBarColour (load, shownLoad);
    g.setColour (bar.withAlpha ((juce::uint8) juce::roundToInt (shownLoad * 255.0f)));
    g.fillRect (0.0f, 0.0f, (float) getWidth() * shownLoad, (float) getHeight());

    g.setColour (getTextColour (bar, shownLoad));
    g.drawText (juce::String ((int) (shownLoad * 100.0f)) + "%", getLocalBounds(), juce::Justification::centred, true);

    g.setColour (findColour (StyleSheet::raisedPanelColourId));
    g.drawRect (getLocalBounds(), 1);
}
