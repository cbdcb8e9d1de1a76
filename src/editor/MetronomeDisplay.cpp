#include "MetronomeDisplay.h"

#include "StyleSheet.h"
#include "shared/MySharedData.h"

#include <cmath>

bool MetronomeDisplay::Beats::operator== (const Beats& other) const noexcept
{
    return boxes == other.boxes && lit == other.lit && hidden == other.hidden;
}

MetronomeDisplay::MetronomeDisplay()
    : sharedData (MySharedData::getInstance())
{
    startTimer (refreshIntervalMs);
}

MetronomeDisplay::~MetronomeDisplay()
{
    stopTimer();
}

MetronomeDisplay::Beats MetronomeDisplay::beatsFor (double bpm, double ppq, int numerator)
{
    Beats beats;

    // A host may send a numerator of 0 (or less); the bar then counts four.
    beats.boxes = numerator < 1 ? 4 : numerator;
    beats.hidden = bpm == 0.0;

    // The position is taken in single precision and truncated towards zero,
    // so the last beat of the bar before the timeline's start shows none.
    // Worked in floating point: a position too large for an int (or not a
    // number at all) must not be cast to one.
    const auto quarters = std::isfinite (ppq) ? std::trunc ((double) (float) ppq) : 0.0;
    const auto beat = (int) std::fmod (quarters, (double) beats.boxes) + 1;
    beats.lit = juce::jlimit (0, beats.boxes, beat);

    return beats;
}

MetronomeDisplay::Beats MetronomeDisplay::currentBeats() const
{
    const auto& transport = sharedData->playHead;
    return beatsFor (transport.getBpmOrDefault(), transport.getPpqPositionOrZero(), transport.getTimeSigNumeratorOrDefault());
}

void MetronomeDisplay::timerCallback()
{
    const auto beats = currentBeats();

    if (beats != shown)
    {
        shown = beats;
        repaint();
    }
}

void MetronomeDisplay::paint (juce::Graphics& g)
{
    shown = currentBeats();

    if (shown.hidden)
        return;

    const auto h = (float) getHeight();
    const auto boxWidth = (float) getWidth() / (float) shown.boxes;
    const auto outline = isLightScheme();
    auto colour = findColour (StyleSheet::complementColourId);

    // Each lit box a little further round the hue wheel and a little darker.
    for (int i = 0; i < shown.lit; ++i)
    {
        colour = colour.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
        const juce::Rectangle<float> box ((float) i * boxWidth, 0.0f, boxWidth - 1.0f, h);

        g.setColour (colour);
        g.fillRect (box);

        if (outline)
        {
            g.setColour (colour.withMultipliedBrightness (0.5f));
            g.drawRect (box, 1.0f);
        }
    }
}
