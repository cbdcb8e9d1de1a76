#include "FFTGraphView.h"

#include "editor/StyleSheet.h"
#include "effect/FFTProcessor.h"

#include <cmath>

namespace
{
// After this many frames without a curve the trail (alpha x 0.85 a frame)
// has faded below one step of alpha.
constexpr int framesToFadeOut = 40;

// A size below which there is nothing worth drawing into.
constexpr int smallestImageSide = 20;

juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}
} // namespace

FFTGraphView::Activity FFTGraphView::nextActivity (float level, float maximum, juce::uint32 now, juce::uint32 lastActivity)
{
    Activity next;

    // Unsigned difference: correct across the counter's wrap.
    if (now - lastActivity < 101u)
    {
        next.signalActive = true;

        if (level < maximum)
            level += 10.0f;
    }
    else if (level > 0.0f)
    {
        level -= 5.0f;
    }

    next.level = juce::jlimit (0.0f, maximum, level);
    return next;
}

int FFTGraphView::bandCountForWidth (int width)
{
    if (width > 640)
        return 512;

    return width > 300 ? 256 : 128;
}

FFTGraphView::FFTGraphView (FFTProcessor* processorToShow)
    : processor (processorToShow)
    , image (std::make_unique<juce::Image> (blankImage (500, 300)))
    , imageGraphics (std::make_unique<juce::Graphics> (*image))
{
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
    setSize (300, 300);
    startTimer (50);
}

FFTGraphView::~FFTGraphView()
{
    stopTimer();
    imageGraphics.reset();
    image.reset();
}

//==============================================================================
void FFTGraphView::timerCallback()
{
    if (isShowing())
        tick (juce::Time::getMillisecondCounter());
}

void FFTGraphView::tick (juce::uint32 now)
{
    // Without a processor nothing ever arrives.
    const auto last = processor != nullptr ? processor->lastActivity.load() : now - 1000u;
    const auto next = nextActivity (activity, activityMax, now, last);
    signalActive = next.signalActive;
    activity = next.level;

    if (activity > 0.0f)
        darkFrames = 0;

    if (darkFrames >= framesToFadeOut)
        return;

    // The frame's analysis and the trail's fade and drift happen here, once
    // a tick, rather than in paint: a paint then only copies the picture, so
    // the editor's other repaints over the view cost little and do not move
    // the trail on faster than the timer.
    advanceTrail();
    repaint();

    if (activity <= 0.0f)
        ++darkFrames;
}

//==============================================================================
void FFTGraphView::lookAndFeelChanged()
{
    resized();
}

void FFTGraphView::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w > smallestImageSide && h > smallestImageSide)
    {
        imageGraphics.reset();
        *image = image->rescaled (w, h);
        imageGraphics = std::make_unique<juce::Graphics> (*image);
    }

    // A shade that stands out against the deep background: purple whose
    // brightness runs opposite to the scheme's.
    const auto purple = juce::Colour (0xff800080).withSaturation (0.7f);
    const auto shade = std::fmod (findColour (StyleSheet::deepBackgroundColourId).getBrightness() + 0.6f, 1.0f);
    const auto c = purple.withBrightness (shade * 0.8f + 0.2f);

    // A sweep of hue across the frequency axis, transparent at the low end.
    spectrumGradient = juce::ColourGradient (c.withAlpha (0.0f), 0.0f, 0.0f, c.withRotatedHue (0.95f), (float) image->getWidth(), 0.0f, false);

    for (const auto stop : { 0.2f, 0.4f, 0.6f, 0.8f })
        spectrumGradient.addColour (stop, c.withRotatedHue (stop));

    imageGraphics->setGradientFill (spectrumGradient);
}

//==============================================================================
void FFTGraphView::buildCurve()
{
    const auto iw = (float) image->getWidth();
    const auto ih = (float) image->getHeight();

    spectrumPath.clear();

    if (iw < (float) smallestImageSide || ih < (float) smallestImageSide)
        return;

    // Two single points fix the bounds to the full height.
    spectrumPath.startNewSubPath (0.0f, 0.0f);
    spectrumPath.startNewSubPath (0.0f, ih);

    if (processor == nullptr)
        return;

    const auto n = bandCountForWidth (getWidth());
    const auto& bands = processor->getMelSpectrum (n);

    if (! processor->hasSignal.load() || bands.size() < n)
        return;

    auto largest = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto v = bands.getUnchecked (i);
        largest = juce::jmax (largest, v);
        // A band value of 4 reaches the top.
        spectrumPath.lineTo ((float) i, (1.0f - v * 0.25f) * ih);
    }

    spectrumPath.lineTo ((float) n, ih);

    const auto bounds = spectrumPath.getBounds();

    if (largest > 0.0f && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        spectrumPath.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                         .scaled (iw / bounds.getWidth(), ih / bounds.getHeight()));
}

void FFTGraphView::advanceTrail()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w < 50 || h < 50)
        return;

    buildCurve();

    image->multiplyAllAlphas (trailFade);

    const auto a = activity / activityMax;

    if (a > 0.0f)
    {
        imageGraphics->setGradientFill (spectrumGradient);
        imageGraphics->setOpacity (a * 0.125f);
        imageGraphics->fillPath (spectrumPath);

        imageGraphics->setGradientFill (spectrumGradient);
        imageGraphics->setOpacity (a);
        imageGraphics->strokePath (spectrumPath, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    if (! signalActive)
        image->desaturate();

    // Older curves drift up and to the right as they fade; the strips they
    // leave are cleared rather than smeared.
    const auto iw = image->getWidth();
    const auto ih = image->getHeight();
    const auto dx = juce::jmax (w / 200, 2);
    const auto dy = (int) (-1.5f - (float) juce::jmax (h / 100, 2));
    image->moveImageSection (dx, dy, 0, 0, iw, ih);
    image->clear ({ 0, 0, juce::jmin (dx, iw), ih });
    image->clear ({ 0, juce::jmax (ih + dy, 0), iw, juce::jmin (-dy, ih) });
}

void FFTGraphView::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w < 50 || h < 50)
        return;

    g.drawImage (*image, 2, 2, w - 4, h - 4, 0, 0, image->getWidth(), image->getHeight());
}
