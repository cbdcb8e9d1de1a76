/*
 * Scrolls a live oscillator trace and lets the user drag two parameters over it. The timer only
 * decides whether a repaint is due; paint then drains the display FIFO through drawNewTrace, which
 * shifts the off-screen image left and draws the new strip at its right edge. The ring buffer, its
 * write position, the last height and the image carry the trace from one paint to the next. The
 * mouse methods write the parameters between the begin and end of a gesture.
 */
#include "WaveGeneratorGraph.h"

#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "effect/BlepOscillator.h"
#include "parameters/MidiParam.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr int frameIntervalMs = 50;
constexpr int minimumNewValues = 11;
constexpr int fadeInOnEnterMs = 250;
constexpr int fadeOutOnExitMs = 1000;
constexpr int fadeWhileDraggingMs = 500;
} // namespace

WaveGeneratorGraph::WaveGeneratorGraph (BlepOscillator* oscillatorToShow)
    : sharedData (MySharedData::getInstance())
{
    // The ring gets its full length at once, because drawNewTrace indexes it with getUnchecked
    // modulo historySize.
    history.insertMultiple (0, 0.0f, historySize);
    oscillator = oscillatorToShow;

    addAndMakeVisible (waveSelector);
    waveSelector.addChangeListener (this);

    if (oscillator != nullptr)
        waveSelector.setSelectedIndex (oscillator->getWaveType());

    autoHideSelector = true;
    waveSelector.setVisible (false);

    image = juce::Image (juce::Image::RGB, 400, 20, true);
    lastY = (float) image.getHeight() * 0.5f;

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Opaque means nothing behind this view is painted, so paint has to cover every pixel: it
    // fills the whole area or stretches the image over it.
    setOpaque (true);
    startTimer (frameIntervalMs);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    stopTimer();
    animator.cancelAllAnimations (false);
    waveSelector.removeChangeListener (this);
}

void WaveGeneratorGraph::setOscillator (BlepOscillator* oscillatorToShow)
{
    if (oscillatorToShow == oscillator)
        return;

    // The waiting values of the previous oscillator's FIFO stay with it; the
    // picture starts over.
    oscillator = oscillatorToShow;
    image.clear (image.getBounds(), findColour (StyleSheet::deepBackgroundColourId));
    lastY = (float) image.getHeight() * 0.5f;

    // The new oscillator is already in place here, so a message from the selector is compared with
    // its type and not with the previous one's.
    if (oscillator != nullptr)
        waveSelector.setSelectedIndex (oscillator->getWaveType());

    repaint();
}

// The view keeps these pointers without owning them and reads them on timer ticks and paints, so
// the parameters must outlive it or be replaced here first.
void WaveGeneratorGraph::setParameters (MidiParam* rate, MidiParam* amount)
{
    rateParam = rate;
    amountParam = amount;
    repaint();
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only a real change reaches the oscillator: re-setting its type would
    // drop its pending corrections for nothing, and a message that arrives
    // after a state load must not undo the loaded type.
    if (source == &waveSelector && oscillator != nullptr)
    {
        const auto type = waveSelector.getSelectedIndex();

        if (juce::isPositiveAndBelow (type, 6) && type != oscillator->getWaveType())
            oscillator->setWaveType (type);
    }
}

void WaveGeneratorGraph::timerCallback()
{
    if (! isShowing())
        return;

    // Only counts the waiting values; taking them out is left to paint. Comparing the handle also
    // catches parameter changes that did not come from a drag.
    const auto newTrace = oscillator != nullptr && oscillator->getDisplayFifo().getNumReady() >= minimumNewValues;

    if (newTrace || getHandlePosition() != paintedHandle)
        repaint();
}

void WaveGeneratorGraph::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Below 11 pixels either way the old image is kept, and paint scales it to the current size.
    if (w < 11 || h < 11)
        return;

    image = juce::Image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), findColour (StyleSheet::deepBackgroundColourId));

    // The trace goes on from the centre line of the new picture rather than
    // from a height of the old one.
    lastY = (float) h * 0.5f;
    waveSelector.setBounds (w - 42, 2, 40, 20);
}

//==============================================================================
void WaveGeneratorGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto w = (float) juce::jmax (1, getWidth());
    const auto h = (float) juce::jmax (1, getHeight());

    if (rateParam != nullptr)
    {
        rateParam->beginGesture();
        // The handle jumps to the press: at x 100 of 400 the rate becomes 0.25, and at y 25 of 100
        // the amount becomes 0.75, because y grows downwards.
        rateParam->setValueInternal ((float) e.x / w, true, 0.0);
    }

    if (amountParam != nullptr)
    {
        amountParam->beginGesture();
        amountParam->setValueInternal (1.0f - (float) e.y / h, true, 0.0);
    }

    if (autoHideSelector)
        animator.fadeOut (&waveSelector, fadeWhileDraggingMs);
}

void WaveGeneratorGraph::mouseDrag (const juce::MouseEvent& e)
{
    const auto w = (float) juce::jmax (1, getWidth());
    const auto h = (float) juce::jmax (1, getHeight());

    // A drag goes on outside the component, where e.x can be negative or beyond the width, so the
    // values are clamped.
    if (rateParam != nullptr)
        rateParam->setValueInternal (juce::jlimit (0.0f, 1.0f, (float) e.x / w), true, 0.0);

    if (amountParam != nullptr)
        amountParam->setValueInternal (juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / h), true, 0.0);
}

void WaveGeneratorGraph::mouseUp (const juce::MouseEvent&)
{
    if (autoHideSelector)
        animator.fadeIn (&waveSelector, fadeWhileDraggingMs);

    // Closes the gestures that mouseDown opened, under the same null checks so that begin and end
    // stay paired.
    if (rateParam != nullptr)
        rateParam->endGesture();

    if (amountParam != nullptr)
        amountParam->endGesture();
}

void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent&)
{
    waveSelector.toFront (false);
    animator.fadeIn (&waveSelector, fadeInOnEnterMs);
}

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent&)
{
    // Moving onto the selector leaves the graph but not its area.
    if (! isMouseOver (true))
        animator.fadeOut (&waveSelector, fadeOutOnExitMs);
}

//==============================================================================
juce::Point<float> WaveGeneratorGraph::getHandlePosition() const
{
    // This point lies outside the 0..1 range and equals the initial paintedHandle, so a view
    // without both parameters does not keep repainting.
    if (rateParam == nullptr || amountParam == nullptr)
        return { -1.0f, -1.0f };

    return { rateParam->getNormalisedValue(), amountParam->getNormalisedValue() };
}

void WaveGeneratorGraph::drawNewTrace()
{
    const auto d = oscillator->getDisplayFifo().readLatest (history, writePos);

    if (d <= 0)
        return;

    const auto iw = image.getWidth();
    const auto ih = image.getHeight();
    const auto deep = findColour (StyleSheet::deepBackgroundColourId);
    // The strip is the new values' share of the history: 64 values on an image 400 wide give 64 *
    // 400 / 512 = 50 pixels. Few values on a narrow image round down to 0, and the trace is then
    // drawn over the last column without scrolling.
    const auto l = (int) ((double) d * (double) iw / (double) historySize);

    // The picture moves left by the new strip, which starts empty.
    if (l > 0)
    {
        image.moveImageSection (0, 0, l, 0, iw - l, ih);
        image.clear ({ iw - l, 0, l, ih }, deep);
    }

    const auto traceColour = deep.withBrightness (std::fmod (deep.getBrightness() + 0.5f, 1.0f));
    // The last column of the old picture, 349 for a strip of 50 in 400, so that the new line joins
    // the old one at lastY.
    const auto x0 = (float) (int) (iw - l - 1);
    const auto centre = (float) ih / 2.0f;
    const auto scale = amountParam != nullptr ? amountParam->getNormalisedValue() : 1.0f;

    juce::Path line, area;
    line.startNewSubPath (x0, lastY);
    area.startNewSubPath (x0, centre);
    area.lineTo (x0, lastY);

    float x = x0, y = lastY;

    for (int k = 0; k < d; ++k)
    {
        // The new values start at writePos and wrap: with writePos 500 and d 20 they come from 500
        // to 511 and then 0 to 7. writePos must therefore not advance before this loop has ended.
        const auto v = history.getUnchecked ((k + writePos) % historySize) * 0.5f * scale;
        x = (float) (int) ((float) k / (float) d * (float) l + x0);
        // At full scale a value of 1 gives v 0.5 and a y at a quarter of the height, and -1 gives
        // three quarters, so such a trace keeps to the middle half.
        y = (1.0f - (v + 1.0f) * 0.5f) * (float) ih;
        line.lineTo (x, y);
        area.lineTo (x, y);
        lastY = y;
    }

    area.lineTo (x + 1.0f, y);
    area.lineTo (x + 1.0f, centre);

    juce::Graphics ig (image);
    const auto bright = deep.withBrightness (deep.getBrightness() + 0.2f);
    // Bright at the outer ends and background-coloured from 0.46 to 0.54 of the height, so the
    // fill fades out around the centre line.
    juce::ColourGradient fill (bright, 0.0f, 0.1f * (float) ih, bright, 0.0f, 0.9f * (float) ih, false);
    fill.addColour (0.45, deep);
    fill.addColour (0.55, deep);
    ig.setGradientFill (fill);
    ig.fillPath (area);

    ig.setColour (traceColour);
    ig.strokePath (line, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::square));

    writePos = (writePos + d) % historySize;
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (oscillator == nullptr)
    {
        g.fillAll (findColour (StyleSheet::deepBackgroundColourId));
    }
    else
    {
        if (oscillator->getDisplayFifo().getNumReady() >= minimumNewValues)
            drawNewTrace();

        g.drawImage (image, 0, 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    }

    // Stored also when no handle is drawn, since timerCallback compares against it.
    paintedHandle = getHandlePosition();

    if (rateParam != nullptr && amountParam != nullptr)
        drawHandle (g, *this, paintedHandle.x, paintedHandle.y);

    drawBevelFrame (g, *this);
    drawLitPanel (g, *this);
}
