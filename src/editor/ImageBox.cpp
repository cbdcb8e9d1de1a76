#include "ImageBox.h"

#include "DrawingHelpers.h"
#include "PictureFiles.h"
#include "StyleSheet.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
double systemMilliseconds()
{
    return (double) juce::Time::currentTimeMillis();
}

/** Only these are fetched: an address from a server reply must not make the
    box read other schemes or guess at host names. */
bool isWebAddress (const juce::String& text)
{
    const juce::URL url (text);
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

} // namespace

int ImageBox::getMaxPictureSide() const noexcept
{
    return largestBoxSide * largestEditorScale;
}

juce::Image ImageBox::readPicture (const juce::File& file) const
{
    // A file the box's client is still writing is only read: the download
    // may yet complete it.
    if (webClient.isDownloading (file.getFullPathName()))
        return loadPictureWithin (file, getMaxPictureSide());

    return loadDownloadedPicture (file, getMaxPictureSide());
}

ImageBox::ImageBox()
    : sharedData (MySharedData::getInstance())
    , clock (systemMilliseconds)
{
    setInterceptsMouseClicks (false, false);
    webClient.addChangeListener (this);
}

ImageBox::~ImageBox()
{
    webClient.removeChangeListener (this);
}

void ImageBox::setClock (MillisecondClock newClock)
{
    clock = newClock != nullptr ? std::move (newClock) : MillisecondClock (systemMilliseconds);
}

void ImageBox::setImageSource (const juce::String& newSource)
{
    if (newSource == source)
        return;

    source = newSource;
    sourceFile.clear();

    if (source.isEmpty())
    {
        image = {};
    }
    else if (isWebAddress (source))
    {
        const juce::URL address (source);
        const auto local = downloadFileFor (address);

        // An address without a safe download file is neither fetched nor read.
        if (local.isEmpty() || ! juce::File::isAbsolutePath (local))
        {
            image = {};
        }
        else
        {
            sourceFile = local;
            const juce::File file (local);

            if (file.existsAsFile())
            {
                image = readPicture (file);
            }
            else
            {
                // Whatever the worker is fetching for an earlier source is no
                // longer wanted.
                webClient.signalThreadShouldExit();
                webClient.downloadUrl (address);
                image = {};
            }
        }
    }
    else if (juce::File::isAbsolutePath (source))
    {
        image = readPicture (juce::File (source));
    }

    resized();
    repaint();
}

void ImageBox::changeListenerCallback (juce::ChangeBroadcaster* broadcaster)
{
    if (broadcaster != &webClient)
        return;

    if (webClient.responses.size() > 9)
        webClient.purgeResponses();

    const API_ResponseList entries (webClient.responses);

    for (const auto& entry : entries)
    {
        if (! entry.isDownload() || ! juce::File::isAbsolutePath (entry.text))
            continue;

        const juce::File file (entry.text);

        if (! hasPictureExtension (file))
            continue;

        // A picture for an earlier source arriving late must not replace the
        // current one.
        if (sourceFile.isNotEmpty() && file == juce::File (sourceFile))
            image = readPicture (file);

        webClient.removeResponse (entry);
    }

    resized();
    repaint();
}

juce::Rectangle<int> ImageBox::scaledSize (juce::Rectangle<int> picture, juce::Rectangle<int> box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};

    // Multiplied before dividing, so that a side that scales exactly comes out whole.
    const auto boxSide = (double) juce::jmin (box.getWidth(), box.getHeight());
    const auto pictureSide = (double) juce::jmin (picture.getWidth(), picture.getHeight());

    return { juce::jmax (1, (int) ((double) picture.getWidth() * boxSide / pictureSide)),
             juce::jmax (1, (int) ((double) picture.getHeight() * boxSide / pictureSide)) };
}

void ImageBox::resized()
{
    const auto scaled = image.isValid() ? scaledSize (image.getBounds(), getLocalBounds()) : juce::Rectangle<int>();

    if (scaled.isEmpty())
    {
        displayImage = {};
        return;
    }

    // Only the part of the scaled picture that fits in the box is made: a
    // picture of extreme proportions scaled whole could take hundreds of
    // megabytes. Drawn from the top-left corner, the box shows the same.
    const auto width = juce::jmin (scaled.getWidth(), getWidth());
    const auto height = juce::jmin (scaled.getHeight(), getHeight());

    displayImage = juce::Image (image.getFormat(), width, height, image.hasAlphaChannel());
    juce::Graphics g (displayImage);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality); // as juce::Image::rescaled
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) scaled.getWidth() / (float) image.getWidth(),
                                                          (float) scaled.getHeight() / (float) image.getHeight()),
                            false);
}

int ImageBox::extraDotsAt (double milliseconds)
{
    const auto withinSecond = std::fmod (std::floor (milliseconds), 1000.0);
    const auto positive = withinSecond < 0.0 ? withinSecond + 1000.0 : withinSecond;
    return juce::jlimit (0, 2, (int) positive / 334);
}

void ImageBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::panelColourId));

    if (displayImage.isValid())
    {
        g.setTiledImageFill (displayImage, 0, 0, 1.0f);
        g.fillRect (getLocalBounds());
    }
    else if (webClient.isThreadRunning())
    {
        const auto n = extraDotsAt (clock());
        g.setColour (findColour (StyleSheet::textColourId).withMultipliedBrightness (0.7f + (float) n * 0.2f / 3.0f));
        g.setFont (juce::Font (20.0f));
        g.drawText (".." + juce::String::repeatedString (".", n),
                    juce::Rectangle<int> (0, 0, getWidth(), 2 * getHeight() / 3),
                    juce::Justification::centred,
                    true);
    }

    drawBevelFrame (g, *this);
}
