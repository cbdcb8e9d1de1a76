/*
 * Draws one menu row from a preset node. Painting asks for the ink colour first and derives the
 * dark background from it, so a change to the ink shifts both. The node is read on every paint, so
 * nothing is cached between paints.
 */
#include "PresetMenuItem.h"

#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

PresetMenuItem::PresetMenuItem (juce::ValueTree presetNode)
    : node (std::move (presetNode))
    , sharedData (MySharedData::getInstance())
{
}

PresetMenuItem::~PresetMenuItem() = default;

juce::String PresetMenuItem::getRowText() const
{
    auto text = node["name"].toString();

    if (sharedData->showDebug)
        text << " : " << node["product_version"].toString();

    return text;
}

juce::Colour PresetMenuItem::getRowColour()
{
    auto colour = findColour (StyleSheet::textColourId);
    // Saturation is fixed at 0.1, so the later hue rotation only tints the text slightly.
    colour = juce::Colour::fromHSV (colour.getHue(), 0.1f, colour.getBrightness(), colour.getFloatAlpha());

    // A slight hue drift with the row's place on screen, as the other
    // colour-shifting parts of the look do.
    const auto onScreen = getScreenPosition().toFloat();
    // The rotation is a fraction of a full turn: a row at (500, 300) gets (0.5 + 0.3) / 10 = 0.08.
    colour = colour.withRotatedHue ((onScreen.x / 1000.0f + onScreen.y / 1000.0f) / 10.0f);
    colour = colour.interpolatedWith (juce::Colour (0xff808080), 0.5f);

    // Without a "price" the item is no store preset and keeps the neutral colour, whatever "owned"
    // says.
    if (node.hasProperty ("price"))
    {
        const auto owned = static_cast<bool> (node.getProperty ("owned", false));
        const auto free = static_cast<int> (node.getProperty ("price", 1)) == 0;

        if (owned || free)
            colour = colour.interpolatedWith (juce::Colour (0xff008000), 0.25f);
    }

    return colour;
}

void PresetMenuItem::paint (juce::Graphics& g)
{
    const auto colour = getRowColour();
    // A fifth of the ink's lightness: 0.7 becomes 0.14. Fully transparent ink gives a transparent
    // background too.
    const auto background = juce::Colour::fromHSL (colour.getHue(),
                                                   colour.getSaturationHSL(),
                                                   juce::jmin (1.0f, colour.getLightness() * 0.2f),
                                                   colour.isTransparent() ? 0.0f : 1.0f);
    g.fillAll (background);

    g.setColour (colour);
    g.drawText (getRowText(),
                juce::Rectangle<int> (2, 2, (int) (getWidth() - 4.0), (int) (getHeight() - 4.0)),
                juce::Justification::centredLeft,
                true);
}

void PresetMenuItem::getIdealSize (int& idealWidthOut, int& idealHeightOut)
{
    idealWidthOut = idealWidth;
    idealHeightOut = idealHeight;
}
