/*
 * Turns two linear levels into bar heights and slowly falling markers, redrawing as few rows as it
 * can. The timer works out what the next paint would show and compares it with what the last one
 * drew; if a bar or marker would change row, it asks for a repaint of that band, and otherwise it
 * advances the markers itself. Because paint also advances them, exactly one of the two may do so
 * for a tick. Both use readLevel and nextShownLevel, so the timer's forecast follows the same
 * formulas as the drawing.
 */
#include "AudioLevelIndicator.h"

#include "ZM_Slider.h"
#include "parameters/MidiParam.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr int repaintMs = 40;
// Stands in for the logarithm of zero, which would be minus infinity.
constexpr float silenceDb = -100.0f;

// Keeps hue and transparency but evens out saturation and brightness, so the gradient's colours
// look equally strong.
juce::Colour toned (juce::Colour c)
{
    return juce::Colour (c.getHue(), 0.9f, 0.9f, c.getFloatAlpha());
}
} // namespace

AudioLevelIndicator::AudioLevelIndicator (const std::atomic<float>* leftLevel, const std::atomic<float>* rightLevel)
    : levelSources { leftLevel, rightLevel }
    , sharedData (MySharedData::getInstance())
{
    setName ("Volume");
    startTimer (repaintMs);
}

AudioLevelIndicator::~AudioLevelIndicator()
{
    stopTimer();
    volumeSlider.reset();
}

void AudioLevelIndicator::setVolumeParam (MidiParam* param)
{
    // The old fader leaves the component before the assignment below destroys it.
    if (volumeSlider != nullptr)
        removeChildComponent (volumeSlider.get());

    volumeSlider = std::make_unique<ZM_Slider> (param);
    addAndMakeVisible (*volumeSlider);
    volumeSlider->setName (getName());
    volumeSlider->updateNameLabel();
    volumeSlider->style = 1;

    setSliderDefaultFromReal (volumeSlider.get(), 0.0);

    if (auto* object = volumeSlider->getMidiParam()->getValueObject())
    {
        const auto& range = object->getCurrentRange();
        minDb = range.start;
        maxDb = range.end;

        // A reversed range collapses to an empty one, which readLevel handles: 6 to -60 becomes
        // -60 to -60.
        if (minDb > maxDb)
            minDb = maxDb;
    }

    showSlider = true;
    // The new fader has no bounds until this runs, since the meter's own size has not changed.
    resized();
}

float AudioLevelIndicator::getShownLevel (int channel) const noexcept
{
    // Out-of-range channels are clamped, so 5 reads the right marker.
    return shownLevels[(size_t) juce::jlimit (0, 1, channel)];
}

//==============================================================================
void AudioLevelIndicator::resized()
{
    if (volumeSlider != nullptr)
    {
        volumeSlider->setBounds (getLocalBounds());
        volumeSlider->setVisible (showSlider && getWidth() > 10 && getHeight() > 30);
    }

    const auto h = (float) getHeight();
    const juce::Colour darkGreen (0xff006400);

    // Runs from the bottom edge (position 0) to the top (position 1), so a position in the
    // gradient equals a level: 0.6 is yellow. It is in pixels and has to be rebuilt when the
    // height changes.
    barGradient = juce::ColourGradient (juce::Colour (darkGreen.getHue(), 0.9f, darkGreen.getBrightness(), 0.0f), 0.0f, h, toned (juce::Colour (0xffff0000)), 0.0f, 0.0f, false);
    barGradient.addColour (0.45, toned (juce::Colour (0xff008000)));
    barGradient.addColour (0.6, toned (juce::Colour (0xffffff00)));
    barGradient.addColour (0.8, toned (juce::Colour (0xffffa500)));
}

void AudioLevelIndicator::visibilityChanged()
{
    if (isVisible())
        startTimer (repaintMs);
    else
        stopTimer();
}

void AudioLevelIndicator::timerCallback()
{
    // The component can be visible while a parent is hidden; the timer then keeps running but does
    // no work.
    if (! isShowing())
        return;

    // The rows a paint would change: between where each bar's top and marker
    // were drawn and where the next paint puts them.
    const auto h = (float) getHeight();
    // Starts as an inverted span, which stands for "nothing to repaint" until a moved bar or
    // marker widens it.
    auto top = h, bottom = 0.0f;
    std::array<float, 2> next = shownLevels;

    for (size_t i = 0; i < 2; ++i)
    {
        const auto f = isEnabled() ? readLevel ((int) i) : 0.0f;
        // Kept in next and not stored yet: if a repaint follows, paint takes this step, and
        // storing it here too would make the marker fall twice.
        const auto s = isEnabled() ? nextShownLevel (shownLevels[i], f) : shownLevels[i];
        next[i] = s;

        const auto barFrom = (1.0f - paintedLevels[i]) * h;
        const auto barTo = (1.0f - f) * h;
        const auto markerFrom = (1.0f - paintedShownLevels[i]) * h;
        const auto markerTo = (1.0f - s) * h;

        // Compares whole pixel rows. At a height of 100, a move from 0.504 to 0.508 stays in row
        // 49 and costs no repaint.
        if ((int) barFrom != (int) barTo)
        {
            top = juce::jmin (top, barFrom, barTo);
            bottom = juce::jmax (bottom, barFrom, barTo);
        }

        if ((int) markerFrom != (int) markerTo)
        {
            top = juce::jmin (top, markerFrom, markerTo);
            // The marker is drawn 2 pixels tall, so its lower edge counts too.
            bottom = juce::jmax (bottom, markerFrom + 2.0f, markerTo + 2.0f);
        }
    }

    if (bottom >= top)
    {
        // The band is widened by a few rows to cover the rounding and soft edges of the lines.
        const auto y = (int) std::floor (top) - 2;
        repaint (0, y, getWidth(), (int) std::ceil (bottom) + 3 - y);
    }
    else
    {
        // Nothing moves by a pixel: the markers fall on as a paint would
        // have moved them, so that they reach the bottom.
        shownLevels = next;
        // paintedLevels stays as it is, so a slowly drifting bar is still measured from where it
        // was last drawn.
        paintedShownLevels = next;
    }
}

float AudioLevelIndicator::nextShownLevel (float shown, float level)
{
    // From 1 with silence below, the marker goes to 0.9, 0.81, 0.729 and so on.
    return level > shown ? level : (float) ((double) shown * 0.9 + (double) level * 0.1);
}

float AudioLevelIndicator::readLevel (int channel) const
{
    const auto* source = levelSources[(size_t) channel];
    const auto v = source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;
    // With the range -80 to 0 dB, a level of 0.1 is -20 dB and shows as 60 / 80 = 0.75. A null
    // source reads as silence, and -100 dB falls below the range and is clamped to 0.
    const auto db = v > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (v)) : silenceDb;

    // An empty range shows full or nothing rather than dividing by zero; a
    // level that is not a number shows as silence.
    if (maxDb <= minDb)
        return db >= maxDb ? 1.0f : 0.0f;

    const auto f = (db - minDb) / (maxDb - minDb);
    return std::isnan (f) ? 0.0f : juce::jlimit (0.0f, 1.0f, f);
}

void AudioLevelIndicator::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    std::array<float, 2> f {};

    // A disabled meter draws empty bars but leaves its markers where they were.
    if (isEnabled())
    {
        for (size_t i = 0; i < 2; ++i)
        {
            f[i] = readLevel ((int) i);
            shownLevels[i] = nextShownLevel (shownLevels[i], f[i]);
        }
    }

    // Recorded before the early return, so the timer always compares with the state of the latest
    // paint.
    paintedLevels = f;
    paintedShownLevels = shownLevels;

    // The bar fill comes with the first layout.
    if (barGradient.getNumColours() < 2)
        return;

    for (size_t i = 0; i < 2; ++i)
    {
        // Each channel is centred in its half: at a width of 20 the bars lie at x 5 and 15 and are
        // 9 wide, leaving a gap between them.
        const auto x = w * (i == 0 ? 0.25f : 0.75f);
        g.setGradientFill (barGradient);
        g.drawLine (x, h, x, (1.0f - f[i]) * h, juce::jmax (0.0f, w * 0.5f - 1.0f));

        const auto s = shownLevels[i];
        const auto marker = barGradient.getColourAtPosition ((double) s);
        // Low markers fade towards black: 0.4 gives a brightness of 0.6, and from two thirds
        // upwards it is full.
        g.setColour (marker.withBrightness (juce::jlimit (0.0f, 1.0f, 1.5f * s)));
        g.drawLine (x, (1.0f - s) * h, x, (1.0f - s) * h + 2.0f, w * 0.5f);
    }
}
