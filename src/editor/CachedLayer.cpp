/*
 * Renders through the caller's draw function into an image only when a compared value differs,
 * then copies that image to the context. Neither draw nor the transparent flag is compared, so
 * whatever changes the picture must be in the key.
 */
#include "CachedLayer.h"

#include <cstring>

// Comparing bits makes 0.0 and -0.0 different keys, and a NaN equal to itself, so it does not
// force a redraw on each paint.
juce::int64 CachedLayer::keyOf (float value) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return (juce::int64) bits;
}

void CachedLayer::paint (juce::Graphics& g, int w, int h, const Key& key, bool transparent, const std::function<void (juce::Graphics&)>& draw)
{
    if (w <= 0 || h <= 0)
        return;

    const auto scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto iw = juce::roundToInt ((float) w * scale);
    const auto ih = juce::roundToInt ((float) h * scale);

    if (iw <= 0 || ih <= 0)
        return;

    if (image.isNull() || image.getWidth() != iw || image.getHeight() != ih || key != drawnKey || keyOf (scale) != keyOf (drawnScale))
    {
        image = juce::Image (transparent ? juce::Image::ARGB : juce::Image::RGB, iw, ih, true, juce::SoftwareImageType());

        {
            juce::Graphics ig (image);
            // Uses the rounded size, not scale: width 101 at 1.25 gives 126 pixels, and 126/101
            // makes the drawing fill them exactly.
            ig.addTransform (juce::AffineTransform::scale ((float) iw / (float) w, (float) ih / (float) h));
            draw (ig);
        }

        drawnKey = key;
        drawnScale = scale;
    }

    // Images are drawn at the alpha of the context's current colour: the
    // picture is drawn whole, whatever colour the owner last set.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);

    if (iw == w && ih == h)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) w / (float) iw, (float) h / (float) ih));
}
