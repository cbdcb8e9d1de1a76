#include "ChanceSequenceUI.h"

#include "editor/DrawingHelpers.h"
#include "editor/MonitorArea.h"
#include "editor/StyleSheet.h"
#include "effect/ChanceSequence.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr int repaintMs = 100;
constexpr int narrowestDrawn = 80;
} // namespace

ChanceSequenceUI::ChanceSequenceUI (ChanceSequence* sequenceToEdit)
    : sequence (sequenceToEdit)
    , sharedData (MySharedData::getInstance())
{
    setRepaintsOnMouseActivity (true);
    startTimer (repaintMs);
}

ChanceSequenceUI::~ChanceSequenceUI()
{
    stopTimer();
    sharedData.reset();
}

double ChanceSequenceUI::barPhaseOf (double ppq, int numerator)
{
    // A numerator of 0 would divide by zero; the metronome counts 4 then.
    const auto beats = numerator < 1 ? 4 : numerator;
    auto phase = std::fmod (ppq / (double) beats, 1.0);

    if (! std::isfinite (phase))
        return 0.0;

    if (phase < 0.0)
        phase += 1.0;

    return juce::jlimit (0.0, 1.0, phase);
}

float ChanceSequenceUI::drawnChance (float chance)
{
    return std::isnan (chance) ? 0.0f : juce::jlimit (0.0f, 1.0f, chance);
}

void ChanceSequenceUI::setStepFromMouse (const juce::MouseEvent& e)
{
    const auto x = e.getPosition().x;
    const auto y = e.getPosition().y;
    const auto w = getWidth();
    const auto h = getHeight();

    if (sequence == nullptr || w <= 0 || h <= 0 || x < 0 || x > w)
        return;

    const auto count = sequence->getNumSteps();
    const auto r = juce::jlimit (0.0f, 0.99f, (float) x / (float) w);
    const auto step = (int) ((float) count * r);
    const auto value = juce::jlimit (0.0f, 1.0f, 1.0f - (float) y / (float) h);

    sequence->setStep (step, value);
}

void ChanceSequenceUI::mouseDown (const juce::MouseEvent& e)
{
    setStepFromMouse (e);
    showNow();
}

void ChanceSequenceUI::mouseDrag (const juce::MouseEvent& e)
{
    setStepFromMouse (e);
    showNow();
}

void ChanceSequenceUI::showNow()
{
    painted = readShown();
    repaint();
}

void ChanceSequenceUI::resized()
{
    // Below its smallest width the grid draws nothing at all, so it must
    // not claim to cover what lies behind it.
    setOpaque (getWidth() >= narrowestDrawn);
}

ChanceSequenceUI::Shown ChanceSequenceUI::readShown() const
{
    Shown shown;

    if (sequence != nullptr)
    {
        for (int m = 0; m < (int) shown.steps.size(); ++m)
            shown.steps[(size_t) m] = drawnChance (sequence->getStep (m));

        shown.currentStep = sequence->getCurrentStep();
    }

    const auto position = sharedData->playHead.getPositionInfo();
    const auto phase = barPhaseOf (getPpqPositionOrZero (position), getTimeSigNumeratorOrDefault (position));
    shown.cursorX = (int) ((double) getWidth() * phase);
    return shown;
}

void ChanceSequenceUI::visibilityChanged()
{
    // A hidden view has nothing to redraw.
    if (isVisible())
        startTimer (repaintMs);
    else
        stopTimer();
}

juce::Rectangle<int> ChanceSequenceUI::getStepArea (int step) const
{
    const auto stepWidth = ((float) getWidth() - 8.0f) / 16.0f;
    const auto x = stepWidth * (float) step + 4.0f;

    // The bar and its outline, with a pixel to spare on both sides.
    return juce::Rectangle<float> (x - 1.0f, 0.0f, stepWidth + 2.0f, (float) getHeight()).getSmallestIntegerContainer();
}

void ChanceSequenceUI::timerCallback()
{
    if (! isShowing())
        return;

    const auto shown = readShown();
    looked = true;

    if (shown == painted)
        return;

    // Only the bars that changed, and the cursor's old and new columns.
    for (int m = 0; m < (int) shown.steps.size(); ++m)
    {
        const auto wasAccent = painted.currentStep == m;
        const auto isAccent = shown.currentStep == m;

        if (shown.steps[(size_t) m] != painted.steps[(size_t) m] || wasAccent != isAccent)
            repaint (getStepArea (m));
    }

    if (shown.cursorX != painted.cursorX)
    {
        repaint (painted.cursorX - 1, 0, 3, getHeight());
        repaint (shown.cursorX - 1, 0, 3, getHeight());
    }

    painted = shown;
}

void ChanceSequenceUI::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // On screen the timer and the mouse decide what is shown (and repaint
    // where it changed), so that every paint draws the same; a grid drawn
    // off the screen (a snapshot), or before the first look, reads it here.
    if (! isShowing() || ! looked)
        painted = readShown();

    if (w < narrowestDrawn)
        return;

    const auto wf = (float) w;
    const auto hf = (float) h;
    const auto light = isLightScheme();
    const auto raised = findColour (StyleSheet::raisedPanelColourId);
    const auto accent = findColour (StyleSheet::complementColourId);
    const auto text = findColour (StyleSheet::textColourId);

    // The bands and bars under the cursor, and the frame and captions over
    // it, are kept as pictures: the cursor moves every frame, they seldom.
    CachedLayer::Key underKey { light ? 1 : 0, CachedLayer::keyOf (raised), CachedLayer::keyOf (accent), painted.currentStep };

    for (const auto v : painted.steps)
        underKey.push_back (CachedLayer::keyOf (v));

    underLayer.paint (g, w, h, underKey, false, [&] (juce::Graphics& lg)
                      {
        const auto darkShade = raised.withBrightness (light ? 0.3f : 0.1f);
        const auto lightShade = raised.withBrightness (light ? 0.45f : 0.25f);

        // Four beat-wide bands, each fading from light to dark.
        juce::ColourGradient bands (lightShade, 0.0f, 0.0f, darkShade, wf, 0.0f, false);
        bands.addColour (0.25, darkShade);
        bands.addColour (0.2501, lightShade);
        bands.addColour (0.5, darkShade);
        bands.addColour (0.501, lightShade);
        bands.addColour (0.75, darkShade);
        bands.addColour (0.7501, lightShade);
        lg.setGradientFill (bands);
        lg.fillAll();

        const auto barBase = raised.withBrightness (light ? 0.3f : 0.6f);
        const auto stepWidth = (wf - 8.0f) / 16.0f;

        for (int m = 0; m < 16; ++m)
        {
            const auto x = stepWidth * (float) m + 4.0f;
            const auto v = painted.steps[(size_t) m];
            const auto top = juce::jmin ((1.0f - v) * hf, hf - 3.0f);
            const auto barHeight = juce::jmax ((hf - 2.0f) - top, 1.0f);
            const auto colour = m == painted.currentStep ? accent : barBase;
            const juce::Rectangle<float> bar (x + 1.0f, top + 1.0f, stepWidth - 2.0f, barHeight);

            lg.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (0.85f), 0.0f, 0.0f, colour.withMultipliedBrightness (0.33f), 0.0f, hf, false));
            lg.fillRect (bar);
            lg.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (1.05f), 0.0f, 0.0f, colour.withMultipliedBrightness (0.75f), 0.0f, hf, false));
            lg.drawRect (bar, 1.0f);
        } });

    if (h - 2 > 2)
    {
        g.setColour (accent);
        g.fillRect (painted.cursorX, 2, 1, h - 4);
    }

    // The frame's light depends on where the grid is on its monitor.
    const auto screen = getScreenBounds();
    const auto monitor = getMonitorArea (this);

    overLayer.paint (g, w, h, { CachedLayer::keyOf (raised), CachedLayer::keyOf (text), screen.getX(), screen.getY(), monitor.getX(), monitor.getY(), monitor.getWidth(), monitor.getHeight() }, true, [&] (juce::Graphics& lg)
                     {
        drawLitPanel (lg, *this);
        drawBevelFrame (lg, *this);

        lg.setColour (text.withAlpha ((juce::uint8) 0x99));
        lg.setFont (juce::Font (12.0f, juce::Font::italic));
        lg.drawText ("Measure", juce::Rectangle<int> (14, 5, 50, 12), juce::Justification::centredLeft, true);

        // "Chance" reads upwards along the left edge.
        const auto pivotY = hf;
        lg.addTransform (juce::AffineTransform::rotation (-1.57f, 10.0f, pivotY));
        lg.drawText ("Chance", juce::Rectangle<int> (5, h - 10, h - 12, 12), juce::Justification::centredRight, true);
        lg.addTransform (juce::AffineTransform::rotation (1.57f, 10.0f, pivotY)); });
}
