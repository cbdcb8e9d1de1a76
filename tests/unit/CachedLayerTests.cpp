#include "editor/CachedLayer.h"

#include <gtest/gtest.h>

namespace
{
/** Paints the layer at the scale into a fresh image and returns the image. */
juce::Image paintAt (CachedLayer& layer, float scale, const CachedLayer::Key& key, int& draws)
{
    juce::Image target (juce::Image::ARGB, juce::roundToInt (40.0f * scale), juce::roundToInt (20.0f * scale), true, juce::SoftwareImageType());
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));

    layer.paint (g, 40, 20, key, true, [&draws] (juce::Graphics& lg)
                 {
        ++draws;
        lg.setColour (juce::Colours::red);
        lg.fillRect (10, 5, 20, 10); });

    return target;
}
} // namespace

TEST (CachedLayer, DrawsAgainOnlyWhenTheKeyOrTheScaleChanges)
{
    struct Step
    {
        float scale;
        juce::int64 key;
        int drawsAfter;
    };

    // The same key and scale copy the picture; a new key or a new scale draws it.
    const Step steps[] { { 1.0f, 1, 1 }, { 1.0f, 1, 1 }, { 1.0f, 2, 2 }, { 2.0f, 2, 3 }, { 2.0f, 2, 3 }, { 1.0f, 2, 4 } };
    CachedLayer layer;
    auto draws = 0;

    for (const auto& step : steps)
    {
        const auto image = paintAt (layer, step.scale, { step.key }, draws);
        EXPECT_EQ (draws, step.drawsAfter) << "scale " << step.scale << ", key " << step.key;

        // Drawn at the screen's pixels: sharp edges at either scale, and
        // transparent where the drawing left it so.
        const auto s = step.scale;
        EXPECT_EQ (image.getPixelAt ((int) (10.0f * s), (int) (5.0f * s)), juce::Colours::red);
        EXPECT_EQ (image.getPixelAt ((int) (10.0f * s) - 1, (int) (5.0f * s)).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt ((int) (30.0f * s) - 1, (int) (15.0f * s) - 1), juce::Colours::red);
        EXPECT_EQ (image.getPixelAt ((int) (30.0f * s), (int) (15.0f * s) - 1).getAlpha(), 0);
    }

    layer.clear();
    paintAt (layer, 1.0f, { 2 }, draws);
    EXPECT_EQ (draws, 5);
}
