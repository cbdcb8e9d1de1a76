/*
 * Keeps a picture whose rows are successive spectra and stretches it over the component when
 * painted. While the view is showing, the timer calls tick, which updates the fade level, shifts
 * the picture up by one row and has drawRow fill the bottom one. Past spectra exist only in that
 * picture, so resizing rescales it and the history survives.
 */
#include "FFTHistogram.h"

#include "FFTGraphView.h"
#include "editor/StyleSheet.h"
#include "effect/FFTProcessor.h"

#include <cmath>

FFTHistogram::FFTHistogram (FFTProcessor* processorToShow)
    : processor (processorToShow)
    , image (std::make_unique<juce::Image> (juce::Image::ARGB, 500, 300, true, juce::SoftwareImageType()))
{
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
    setSize (300, 300);
    startTimer (50);
}

FFTHistogram::~FFTHistogram()
{
    stopTimer();
}

void FFTHistogram::timerCallback()
{
    if (isShowing())
        tick (juce::Time::getMillisecondCounter());
}

void FFTHistogram::tick (juce::uint32 now)
{
    const auto last = processor != nullptr ? processor->lastActivity.load() : now - 1000u;
    const auto next = FFTGraphView::nextActivity (activity, activityMax, now, last);
    signalActive = next.signalActive;
    activity = next.level;

    if (processor != nullptr && image->getWidth() >= 20 && image->getHeight() >= 20)
    {
        // The picture scrolls here, once per row, not whenever it is painted.
        image->moveImageSection (0, 0, 0, 1, image->getWidth(), image->getHeight() - 1);
        drawRow (processor->getLinearSpectrum());
    }

    repaint();
}

void FFTHistogram::drawRow (const juce::Array<float>& spectrum)
{
    const auto iw = image->getWidth();
    const auto ih = image->getHeight();

    if (iw < 20 || ih < 20)
        return;

    // Moving the image leaves the old bottom row in place, and the loop below skips columns, so
    // stale pixels would show through without this.
    image->clear ({ 0, ih - 1, iw, 1 });

    // Bins from 0 to the Nyquist frequency across the width: the bins above
    // it mirror those below.
    const auto bins = spectrum.size() / 2;
    const auto purple = juce::Colour (0xff800080);
    int previous = 0;

    for (int x = 0; x < iw; ++x)
    {
        const auto t = (float) x / (float) iw;
        const auto k = (int) (t * (float) bins);

        // An empty spectrum gives k = 0 in each column, so it ends here too and no element is
        // read.
        if (k == previous)
            continue;

        // Columns that skip bins show the loudest of them.
        auto value = spectrum.getUnchecked (k);

        // With 1024 bins and 300 columns, x = 1 gives k = 3 and takes the loudest of bins 0 to 2;
        // x = 2 gives k = 6 and takes bins 3 to 5.
        if (k - previous >= 2)
        {
            value = spectrum.getUnchecked (previous);

            for (int j = previous + 1; j < k; ++j)
                value = juce::jmax (value, spectrum.getUnchecked (j));
        }

        previous = k;

        // Silence, NaN included, and anything below -20 dB is dark.
        const auto db = value > 0.0f ? juce::jlimit (-20.0f, 60.0f, 20.0f * std::log10 (value)) : -20.0f;
        // A value of 1 is 0 dB and gives 0.25; 1000 is 60 dB and gives 1.
        const auto brightness = (db + 20.0f) / 80.0f;

        image->setPixelAt (x, ih - 1, purple.withRotatedHue (t).withBrightness (brightness));
    }
}

void FFTHistogram::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    g.drawImage (*image, getLocalBounds().toFloat());
}

void FFTHistogram::resized()
{
    if (getWidth() > 20 && getHeight() > 20)
        *image = image->rescaled (getWidth(), getHeight());
}
