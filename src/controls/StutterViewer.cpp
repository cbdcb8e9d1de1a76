#include "StutterViewer.h"

#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr int repaintMs = 100;
} // namespace

StutterViewer::StutterViewer (ZozeruProcessor* processorToShow)
    : processor (processorToShow)
    , sharedData (MySharedData::getInstance())
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    startTimer (repaintMs);
}

StutterViewer::~StutterViewer()
{
    stopTimer();
}

float StutterViewer::levelOf (double rms)
{
    if (rms == 0.0)
        return 0.0f;

    return juce::jmax (0.0f, (float) ((std::log2 (rms) + 9.0) / 15.0));
}

void StutterViewer::visibilityChanged()
{
    // A hidden view has nothing to redraw.
    if (isVisible())
        startTimer (repaintMs);
    else
        stopTimer();
}

void StutterViewer::timerCallback()
{
    // The ring changes with every block while audio runs: a showing view
    // simply redraws.
    if (isShowing())
        repaint();
}

void StutterViewer::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (findColour (StyleSheet::deepBackgroundColourId));

    if (w < 50 || h < 10 || processor == nullptr)
        return;

    drawEnvelope (g);
    drawLoop (g);

    drawBevelFrame (g, *this);
    drawLitPanel (g, *this);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x99));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Input", juce::Rectangle<int> (4, 2, 50, 12), juce::Justification::centredLeft, true);
}

void StutterViewer::drawEnvelope (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto wf = (float) w;
    const auto mid = (float) (h / 2);

    base = findColour (StyleSheet::deepBackgroundColourId).withRotatedHue (0.1f).withBrightness (0.7f).withSaturation (0.7f);

    juce::Path envelope;
    envelope.startNewSubPath (wf, mid);
    juce::ColourGradient fill (base, wf, mid, base, 0.0f, mid, false);

    // The ring stays alive while the reader exists; the audio thread may
    // still move its length, so it is read once and bounds every index.
    const auto capture = processor->engine.readCapture();
    const auto* ring = capture.get();
    const auto length = ring != nullptr ? juce::jlimit (0, ring->getCapacity(), ring->getLength()) : 0;
    const auto hasSamples = ring != nullptr && ring->samples.getNumChannels() > 0 && length > 0;
    const auto* samples = hasSamples ? ring->samples.getChannel (0) : nullptr;
    const auto perColumn = length / w;

    for (int x = w - 2; x >= 1; --x)
    {
        const auto v = (float) x / wf;
        auto level = 0.0f;

        if (samples != nullptr && perColumn >= 1)
        {
            const auto first = juce::jlimit (0, length, (int) ((double) length * (double) v));
            const auto end = juce::jmin (length, first + perColumn);
            auto sum = 0.0;

            for (int i = first; i < end; ++i)
            {
                const auto s = (double) samples[i].load (std::memory_order_relaxed);
                sum += s * s;
            }

            const auto rms = end > first ? std::sqrt (sum / (double) (end - first)) : 0.0;

            // A sample that is not a number ends the envelope here.
            if (std::isnan (rms))
                break;

            level = levelOf (rms);
        }

        const auto f = juce::jmin (1.0f, 1.0f - 2.0f * std::abs (std::trunc ((float) x - wf / 2.0f)) / wf);
        const auto column = base.withBrightness (0.8f * level + 0.2f).withRotatedHue ((1.0f - level) * 0.3f).withMultipliedBrightness (f);
        fill.addColour (1.0 - (double) v, column);
        base = base.withMultipliedBrightness (f);

        envelope.lineTo ((float) x, mid - level * mid);
    }

    envelope.lineTo (0.0f, mid);

    // The lower half mirrors the upper one about the centre line.
    juce::Path mirrored (envelope);
    mirrored.applyTransform (juce::AffineTransform::verticalFlip ((float) h));
    envelope.addPath (mirrored);

    g.setGradientFill (fill);
    g.fillPath (envelope);
    g.fillRect (0.0f, mid, wf, 1.0f);

    const auto rim = base.withBrightness (1.0f).withSaturation (0.5f);
    g.setGradientFill (juce::ColourGradient (rim, wf / 2.0f, (float) h / 2.0f, rim.withRotatedHue (0.15f).withMultipliedBrightness (0.4f), (float) (w / 4), (float) h, true));
    g.strokePath (envelope, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void StutterViewer::drawLoop (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto wf = (float) w;
    const auto spb = sharedData->getSamplesPerBar();

    if (spb >= 1)
    {
        const auto a = (float) processor->engine.getDisplayLoopStart() / (float) spb * wf;
        const auto e = (float) processor->engine.getDisplayLoopEnd() / (float) spb * wf;

        if (std::isfinite (a) && std::isfinite (e))
        {
            if (h - 2 > 2)
            {
                g.setColour (findColour (StyleSheet::raisedPanelColourId));
                g.fillRect ((int) a, 2, 1, h - 4);
                g.fillRect ((int) e, 2, 1, h - 4);
            }

            // Shaded: what lies outside the loop; a loop that wraps past the
            // end of the bar leaves only the stretch between end and start.
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));

            if (a > e)
            {
                g.fillRect (e, 0.0f, a - e, (float) h);
            }
            else
            {
                g.fillRect (0.0f, 0.0f, a, (float) h);
                g.fillRect (e, 0.0f, wf - e, (float) h);
            }
        }
    }

    const auto p = processor->getPlayPosition();

    if (std::isfinite (p) && h - 2 > 2)
    {
        g.setColour (findColour (StyleSheet::complementColourId));
        g.fillRect ((int) (wf * juce::jlimit (0.0f, 1.0f, p)), 2, 1, h - 4);
    }
}
