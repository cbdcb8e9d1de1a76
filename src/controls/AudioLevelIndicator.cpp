#include "AudioLevelIndicator.h"

#include "ZM_Slider.h"
#include "parameters/MidiParam.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr int repaintMs = 40;
constexpr float silenceDb = -100.0f;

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

        if (minDb > maxDb)
            minDb = maxDb;
    }

    showSlider = true;
    resized();
}

float AudioLevelIndicator::getShownLevel (int channel) const noexcept
{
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
    if (! isShowing())
        return;

    // Repaint while a bar or a falling marker has something to show.
    for (size_t i = 0; i < 2; ++i)
        if (readLevel ((int) i) > 0.0f || paintedLevels[i] > 0.0f || shownLevels[i] > 0.0005f)
        {
            repaint();
            return;
        }
}

float AudioLevelIndicator::readLevel (int channel) const
{
    const auto* source = levelSources[(size_t) channel];
    const auto v = source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;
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

    if (isEnabled())
    {
        for (size_t i = 0; i < 2; ++i)
        {
            f[i] = readLevel ((int) i);
            auto& s = shownLevels[i];
            s = f[i] > s ? f[i] : (float) ((double) s * 0.9 + (double) f[i] * 0.1);
        }
    }

    paintedLevels = f;

    // The bar fill comes with the first layout.
    if (barGradient.getNumColours() < 2)
        return;

    for (size_t i = 0; i < 2; ++i)
    {
        const auto x = w * (i == 0 ? 0.25f : 0.75f);
        g.setGradientFill (barGradient);
        g.drawLine (x, h, x, (1.0f - f[i]) * h, juce::jmax (0.0f, w * 0.5f - 1.0f));

        const auto s = shownLevels[i];
        const auto marker = barGradient.getColourAtPosition ((double) s);
        g.setColour (marker.withBrightness (juce::jlimit (0.0f, 1.0f, 1.5f * s)));
        g.drawLine (x, (1.0f - s) * h, x, (1.0f - s) * h + 2.0f, w * 0.5f);
    }
}
