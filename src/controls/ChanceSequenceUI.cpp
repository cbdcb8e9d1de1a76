#include "ChanceSequenceUI.h"

#include "editor/DrawingHelpers.h"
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
    repaint();
}

void ChanceSequenceUI::mouseDrag (const juce::MouseEvent& e)
{
    setStepFromMouse (e);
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

void ChanceSequenceUI::timerCallback()
{
    if (! isShowing())
        return;

    if (! (readShown() == painted))
        repaint();
}

void ChanceSequenceUI::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    painted = readShown();

    if (w < narrowestDrawn)
        return;

    const auto wf = (float) w;
    const auto hf = (float) h;
    const auto light = isLightScheme();
    const auto raised = findColour (StyleSheet::raisedPanelColourId);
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
    g.setGradientFill (bands);
    g.fillAll();

    const auto barBase = raised.withBrightness (light ? 0.3f : 0.6f);
    const auto accent = findColour (StyleSheet::complementColourId);
    const auto stepWidth = (wf - 8.0f) / 16.0f;

    for (int m = 0; m < 16; ++m)
    {
        const auto x = stepWidth * (float) m + 4.0f;
        const auto v = painted.steps[(size_t) m];
        const auto top = juce::jmin ((1.0f - v) * hf, hf - 3.0f);
        const auto barHeight = juce::jmax ((hf - 2.0f) - top, 1.0f);
        const auto colour = m == painted.currentStep ? accent : barBase;
        const juce::Rectangle<float> bar (x + 1.0f, top + 1.0f, stepWidth - 2.0f, barHeight);

        g.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (0.85f), 0.0f, 0.0f, colour.withMultipliedBrightness (0.33f), 0.0f, hf, false));
        g.fillRect (bar);
        g.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (1.05f), 0.0f, 0.0f, colour.withMultipliedBrightness (0.75f), 0.0f, hf, false));
        g.drawRect (bar, 1.0f);
    }

    if (h - 2 > 2)
    {
        g.setColour (accent);
        g.fillRect (painted.cursorX, 2, 1, h - 4);
    }

    drawLitPanel (g, *this);
    drawBevelFrame (g, *this);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x99));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Measure", juce::Rectangle<int> (14, 5, 50, 12), juce::Justification::centredLeft, true);

    // "Chance" reads upwards along the left edge.
    const auto pivotY = hf;
    g.addTransform (juce::AffineTransform::rotation (-1.57f, 10.0f, pivotY));
    g.drawText ("Chance", juce::Rectangle<int> (5, h - 10, h - 12, 12), juce::Justification::centredRight, true);
    g.addTransform (juce::AffineTransform::rotation (1.57f, 10.0f, pivotY));
}
