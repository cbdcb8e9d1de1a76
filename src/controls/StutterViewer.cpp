#include "StutterViewer.h"

#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int repaintMs = 100;

// Room on both sides of the stretch the transport moved over: a host's block
// (the ring is recorded a block at a time from the block's start).
constexpr int recordingMargin = 8192;

// Of the columns the transport did not pass, this share is measured again at
// each look, so that a change the transport does not tell of (another
// instance driving the shared transport, a host that jumps) shows soon.
constexpr int sweepShare = 16;

/** Same level, NaN included. */
bool sameLevel (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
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
    if (! isShowing())
        return;

    repaintColumns (updateLevels());

    const auto marks = readLoopMarks();
    repaintMovedMarks (paintedMarks, marks);
    paintedMarks = marks;
}

void StutterViewer::repaintColumns (juce::Range<int> columns)
{
    // A column's line runs to its neighbours, and the outline is 1.5 px wide.
    if (! columns.isEmpty())
        repaint (columns.getStart() - 3, 0, columns.getLength() + 6, getHeight());
}

void StutterViewer::repaintMovedMarks (const LoopMarks& from, const LoopMarks& to)
{
    if (from == to)
        return;

    const auto h = getHeight();

    // Shaded is what lies outside the loop: when the loop wraps the same way
    // in both, only the stretches a bound moved over change.
    const auto wrapsFrom = from.start > from.end;
    const auto wrapsTo = to.start > to.end;

    if (from.shown != to.shown || wrapsFrom != wrapsTo)
    {
        repaint();
        return;
    }

    const auto repaintSpan = [this, h] (float a, float b)
    {
        if (a == b)
            return;

        const auto left = (int) std::floor (juce::jmin (a, b)) - 2;
        const auto right = (int) std::ceil (juce::jmax (a, b)) + 3;
        repaint (left, 0, right - left, h);
    };

    if (to.shown)
    {
        repaintSpan (from.start, to.start);
        repaintSpan (from.end, to.end);
    }

    if (from.playX != to.playX)
    {
        repaint (from.playX - 1, 0, 3, h);
        repaint (to.playX - 1, 0, 3, h);
    }
}

juce::Range<int> StutterViewer::updateLevels()
{
    const auto w = getWidth();

    if (w < 1 || processor == nullptr)
        return {};

    // The ring stays alive while the reader exists; the audio thread may
    // still move its length, so it is read once and bounds every index.
    const auto capture = processor->engine.readCapture();
    const auto* ring = capture.get();
    const auto length = ring != nullptr ? juce::jlimit (0, ring->getCapacity(), ring->getLength()) : 0;
    const auto hasSamples = ring != nullptr && ring->samples.getNumChannels() > 0 && length > 0;
    const auto* samples = hasSamples ? ring->samples.getChannel (0) : nullptr;
    const auto perColumn = length / w;

    const auto position = sharedData->playHead.getPositionInfo();
    const auto ppq = getPpqPositionOrZero (position);
    const auto quartersPerBar = (double) juce::jlimit (2, 20, getTimeSigNumeratorOrDefault (position));
    const auto phase = StutterEngine::barPhase (position);

    const auto measure = [&] (int x)
    {
        if (samples == nullptr || perColumn < 1)
            return 0.0f;

        const auto v = (float) x / (float) w;
        const auto first = juce::jlimit (0, length, (int) ((double) length * (double) v));
        const auto end = juce::jmin (length, first + perColumn);
        auto sum = 0.0;

        for (int i = first; i < end; ++i)
        {
            const auto s = (double) samples[i].load (std::memory_order_relaxed);
            sum += s * s;
        }

        const auto rms = end > first ? std::sqrt (sum / (double) (end - first)) : 0.0;
        return std::isnan (rms) ? std::numeric_limits<float>::quiet_NaN() : levelOf (rms);
    };

    auto firstChanged = w, lastChanged = -1;

    const auto remeasure = [&] (int x)
    {
        const auto level = measure (x);
        auto& kept = levels[(size_t) x];

        if (! sameLevel (kept, level))
        {
            kept = level;
            firstChanged = juce::jmin (firstChanged, x);
            lastChanged = juce::jmax (lastChanged, x);
        }
    };

    const auto elapsedBars = (ppq - measuredPpq) / quartersPerBar;
    const auto everything = (int) levels.size() != w || ring != measuredRing || length != measuredLength
                            || ! std::isfinite (elapsedBars) || elapsedBars < 0.0 || elapsedBars > 0.5;

    const auto from = measuredPhase;
    measuredRing = ring;
    measuredLength = length;
    measuredPpq = ppq;
    measuredPhase = phase;

    if (everything)
    {
        levels.assign ((size_t) w, 0.0f);

        for (int x = 0; x < w; ++x)
            levels[(size_t) x] = measure (x);

        return { 0, w };
    }

    if (length > 0)
    {
        // The recorded stretch: from where the transport was at the last look
        // to where it is now, each widened by a block.
        const auto fromSample = (int) std::floor (from * (double) length) - recordingMargin;
        const auto toSample = (int) std::ceil (phase * (double) length) + recordingMargin;
        auto span = toSample - fromSample;

        while (span < 0)
            span += length;

        const auto columnOf = [w, length] (int sample)
        {
            const auto wrapped = ((sample % length) + length) % length;
            return (int) ((double) wrapped * (double) w / (double) length);
        };

        if (span >= length)
        {
            for (int x = 0; x < w; ++x)
                remeasure (x);
        }
        else
        {
            const auto firstColumn = columnOf (fromSample);
            const auto columns = juce::jmin (w, (int) ((double) span * (double) w / (double) length) + 3);

            for (int k = 0; k < columns; ++k)
                remeasure ((firstColumn - 1 + k + w) % w);
        }
    }

    const auto swept = juce::jmax (1, w / sweepShare);

    for (int k = 0; k < swept; ++k)
    {
        remeasure (nextSweptColumn);
        nextSweptColumn = (nextSweptColumn + 1) % w;
    }

    if (lastChanged < firstChanged)
        return {};

    return { firstChanged, lastChanged + 1 };
}

void StutterViewer::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (findColour (StyleSheet::deepBackgroundColourId));

    if (w < 50 || h < 10 || processor == nullptr)
        return;

    // On screen the timer measures and repaints what changed; a view drawn
    // off the screen (a snapshot), or at a new width, measures here.
    if (! isShowing() || (int) levels.size() != w)
    {
        updateLevels();
        paintedMarks = readLoopMarks();
    }

    drawEnvelope (g);
    drawLoop (g, paintedMarks);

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

    for (int x = w - 2; x >= 1; --x)
    {
        const auto v = (float) x / wf;
        const auto level = x < (int) levels.size() ? levels[(size_t) x] : 0.0f;

        // A sample that is not a number ends the envelope here.
        if (std::isnan (level))
            break;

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

StutterViewer::LoopMarks StutterViewer::readLoopMarks() const
{
    LoopMarks marks;
    const auto wf = (float) getWidth();
    const auto spb = sharedData->getSamplesPerBar();

    if (processor == nullptr)
        return marks;

    if (spb >= 1)
    {
        marks.start = (float) processor->engine.getDisplayLoopStart() / (float) spb * wf;
        marks.end = (float) processor->engine.getDisplayLoopEnd() / (float) spb * wf;
        marks.shown = std::isfinite (marks.start) && std::isfinite (marks.end);
    }

    const auto p = processor->getPlayPosition();

    if (std::isfinite (p))
        marks.playX = (int) (wf * juce::jlimit (0.0f, 1.0f, p));

    return marks;
}

void StutterViewer::drawLoop (juce::Graphics& g, const LoopMarks& marks)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto wf = (float) w;

    if (marks.shown)
    {
        const auto a = marks.start;
        const auto e = marks.end;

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

    if (marks.playX >= 0 && h - 2 > 2)
    {
        g.setColour (findColour (StyleSheet::complementColourId));
        g.fillRect (marks.playX, 2, 1, h - 4);
    }
}
