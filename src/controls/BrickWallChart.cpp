#include "BrickWallChart.h"

#include "core/SharedHeader.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "effect/AutoFilterProcessor.h"

#include <cmath>

namespace
{
// The StyleSheet's pictures of the seven selectable filter types.
constexpr int firstFilterIcon = 76, numFilterIcons = 7;

// The filter counts as running while its analyser saw a block this recently
// (longer than any host's block, so the curve does not flicker between the
// two cut-offs).
constexpr juce::uint32 runningWithinMs = 500;
} // namespace

//==============================================================================
int BrickWallChart::filterTypeForIndex (int index)
{
    const auto type = index + 1;
    return type > 2 ? type + 1 : type;
}

int BrickWallChart::indexForFilterType (int type)
{
    const auto u = type > 2 ? type - 1 : type;
    return u >= 1 ? u - 1 : -1;
}

void BrickWallChart::addFilterIcons (ZM_IconComboBox& selector)
{
    if (auto* look = dynamic_cast<StyleSheet*> (&selector.getLookAndFeel()))
        for (int i = 0; i < numFilterIcons; ++i)
            selector.addIcon (look->getIcon (firstFilterIcon + i));
}

//==============================================================================
BrickWallChart::BrickWallChart (AutoFilterProcessor& filterToShow)
    : filter (&filterToShow)
{
    spectrumView.reset (filter->analyser.createUI());

    if (spectrumView != nullptr)
    {
        spectrumView->setVisible (true);
        addAndMakeVisible (*spectrumView);
    }

    startTimer (50);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    addChildComponent (typeSelector);
    addFilterIcons (typeSelector);
    typeSelector.addChangeListener (this);
    typeSelector.setVisible (false);

    setParameters (filter->getParam (AutoFilterProcessor::freqIndex), filter->getParam (AutoFilterProcessor::resIndex));

    setOpaque (true);
    setWantsKeyboardFocus (false);
    filter->addChangeListener (this);
}

BrickWallChart::~BrickWallChart()
{
    filter->removeChangeListener (this);
    stopTimer();
    typeSelector.removeChangeListener (this);
    endGestures();
}

void BrickWallChart::setParameters (MidiParam* frequency, MidiParam* resonance)
{
    endGestures();
    freqParam = frequency;
    resParam = resonance;
}

void BrickWallChart::showTypeSelector()
{
    typeSelector.setVisible (true);
    typeSelector.toFront (false);
    autoHideSelector = true;
    selectFilterType();
}

bool BrickWallChart::followFilterType (ZM_IconComboBox& selector, int type, int& followedIndex)
{
    const auto index = indexForFilterType (type);

    if (index < 0)
        return false;

    followedIndex = index;
    selector.setSelectedIndex (index);
    return true;
}

bool BrickWallChart::isUsersChoice (const ZM_IconComboBox& selector, int type, int followedIndex)
{
    // The selector also reports the indices it was given to follow the
    // filter, possibly after the filter has moved on; only another index is
    // a choice of the user's. Writing the type back would turn a stored type
    // the selector cannot show into another and restart the filter's design,
    // which clicks.
    const auto index = selector.getSelectedIndex();
    return index != followedIndex && index != indexForFilterType (type);
}

void BrickWallChart::selectFilterType()
{
    followFilterType (typeSelector, filter->filterType.load(), followedIndex);
}

void BrickWallChart::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &typeSelector)
    {
        if (isUsersChoice (typeSelector, filter->filterType.load(), followedIndex))
        {
            // From here on the selector shows the filter's type.
            followedIndex = typeSelector.getSelectedIndex();
            filter->setFilterType (filterTypeForIndex (followedIndex));
        }
    }
    else if (source == filter)
    {
        selectFilterType();
    }
}

void BrickWallChart::timerCallback()
{
    if (! isShowing() || filter->enabledParam->getRawValue() == 0.0f)
        return;

    // Repainted when the curve or the handle moved (the LFO moves the curve
    // while the filter runs); the spectrum over it repaints on its own.
    juce::AffineTransform transform;

    if (makeResponseCurve (transform) != responsePath || getHandlePosition() != paintedHandle)
        repaint();
}

void BrickWallChart::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (spectrumView != nullptr)
        spectrumView->setBounds (3, 3, w - 6, h - 6);

    typeSelector.setBounds (w - 42, 2, 40, 20);
}

//==============================================================================
double BrickWallChart::getDrawnCutoff() const
{
    const auto applied = (double) filter->appliedCutoff.load();
    const auto sinceLastBlock = juce::Time::getMillisecondCounter() - filter->analyser.lastActivity.load();

    // While the filter runs, the cut-off its audio thread applied; when it
    // stands still, the one its next block will start from.
    if (applied > 0.0 && sinceLastBlock <= runningWithinMs)
        return applied;

    return freqParam != nullptr ? (double) freqParam->getRawValue() : 0.0;
}

juce::AffineTransform BrickWallChart::transformFor (juce::Rectangle<float> bounds) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto xScale = (w - 8.0f) / juce::jmax (bounds.getWidth(), 0.001f);
    const auto yScale = (h - 8.0f) / juce::jmax (bounds.getHeight(), 0.001f);

    // x' = 4 + (x - xMin) * xScale, y' = 4 + (1 - (y - yMin) / yRange) * (h - 8).
    return juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
        .scaled (xScale, -yScale)
        .translated (4.0f, h - 4.0f);
}

juce::Path BrickWallChart::makeResponseCurve (juce::AffineTransform& transform) const
{
    juce::Path curve;

    const auto n = juce::jmax (getWidth() - 6, 0);
    const auto& range = freqParam != nullptr ? freqParam->getNormalisableRange() : spectrumRangeMel;
    const auto cutoff = getDrawnCutoff();

    for (int i = 0; i < n; ++i)
    {
        const auto b = (float) i / (float) n;
        const auto hz = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, b)));
        const auto m = (float) std::abs (filter->getResponse ((double) hz, cutoff));

        if (std::isnan (m))
        {
            curve.clear();
            break;
        }

        if (i == 0)
            curve.startNewSubPath (b, m);
        else
            curve.lineTo (b, m);
    }

    // Two single points keep gains 0.5 to 1.5 inside the vertical scale, so
    // a flat response sits in the middle rather than filling the chart.
    curve.startNewSubPath (1.0f, 0.5f);
    curve.startNewSubPath (1.0f, 1.5f);

    transform = transformFor (curve.getBounds());
    curve.applyTransform (transform);
    return curve;
}

juce::Point<float> BrickWallChart::getHandlePosition() const
{
    if (freqParam == nullptr || resParam == nullptr)
        return { -1.0f, -1.0f };

    return { freqParam->getNormalisedValue(), resParam->getNormalisedValue() };
}

void BrickWallChart::drawBaseLine (juce::Graphics& g)
{
    responseTransform = transformFor (responsePath.getBounds());

    auto x = 0.0f, y = 1.0f;
    responseTransform.transformPoint (x, y);
    const auto y1 = (int) y;

    if (y1 > 2)
    {
        g.setColour (findColour (StyleSheet::panelColourId).withAlpha ((juce::uint8) 0xb2));
        g.drawHorizontalLine (y1, 4.0f, (float) (getWidth() - 8));
    }
}

void BrickWallChart::paint (juce::Graphics& g)
{
    if (getWidth() < 20 || getHeight() < 20)
        return;

    responsePath = makeResponseCurve (responseTransform);
    updateColours();
    drawCurveArea (g, *this, responsePath);
    drawBaseLine (g);

    paintedHandle = getHandlePosition();

    if (freqParam != nullptr && resParam != nullptr)
        drawHandle (g, *this, paintedHandle.x, paintedHandle.y);

    drawLitPanel (g, *this);
}

//==============================================================================
void BrickWallChart::setFromPosition (juce::Point<int> position, bool clampResonance)
{
    const auto x = (float) position.x / (float) juce::jmax (getWidth(), 1);
    const auto y = (float) position.y / (float) juce::jmax (getHeight(), 1);

    if (freqParam != nullptr)
        freqParam->setValueInternal (juce::jlimit (0.0f, 1.0f, x), true, 0.0);

    if (resParam != nullptr)
        resParam->setValueInternal (clampResonance ? 1.0f - juce::jlimit (0.0f, 1.0f, y) : 1.0f - y, true, 0.0);
}

void BrickWallChart::mouseDown (const juce::MouseEvent& e)
{
    inGesture = true;

    if (freqParam != nullptr)
        freqParam->beginGesture();

    if (resParam != nullptr)
        resParam->beginGesture();

    setFromPosition (e.getPosition(), false);

    if (autoHideSelector)
        animator.fadeOut (&typeSelector, 500);
}

void BrickWallChart::mouseDrag (const juce::MouseEvent& e)
{
    setFromPosition (e.getPosition(), true);
}

void BrickWallChart::mouseUp (const juce::MouseEvent&)
{
    if (autoHideSelector)
        animator.fadeIn (&typeSelector, 500);

    endGestures();
}

void BrickWallChart::focusLost (FocusChangeType)
{
    endGestures();
}

void BrickWallChart::endGestures()
{
    // Each gesture ends once, however the press ends (release, lost focus,
    // another parameter, the chart going away).
    if (! std::exchange (inGesture, false))
        return;

    if (freqParam != nullptr)
        freqParam->endGesture();

    if (resParam != nullptr)
        resParam->endGesture();
}

void BrickWallChart::mouseEnter (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseEnter (e);
    typeSelector.toFront (false);
    animator.fadeIn (&typeSelector, 250);
}

void BrickWallChart::mouseExit (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseExit (e);

    if (! isMouseOver (true))
        animator.fadeOut (&typeSelector, 1000);
}
