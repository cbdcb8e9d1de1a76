#include "CustomMenuItem.h"

#include "StyleSheet.h"

#include <cmath>

CustomMenuItem::CustomMenuItem (const juce::DrawablePath& iconToCopy, juce::String textToShow, bool isTicked)
    : text (std::move (textToShow))
    , ticked (isTicked)
{
    const auto& strokeType = iconToCopy.getStrokeType();
    icon.setStrokeType (juce::PathStrokeType (1.0f, strokeType.getJointStyle(), strokeType.getEndStyle()));
    icon.setFill (iconToCopy.getFill());
    icon.setStrokeFill (iconToCopy.getStrokeFill());
    icon.setPath (iconToCopy.getPath());
}

CustomMenuItem::~CustomMenuItem() = default;

juce::Font CustomMenuItem::getTextFont (int height) const
{
    // The limit the look's own entries keep to: the font's height is at most
    // the row's inner height over 1.3.
    auto font = getLookAndFeel().getPopupMenuFont();
    const auto most = (float) juce::jmax (0, height - 2) / 1.3f;

    if (font.getHeight() > most)
        font.setHeight (most);

    return font;
}

void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealHeight = entryHeight;
    idealWidth = minimumWidth;

    if (text.isNotEmpty())
    {
        const auto textWidth = (int) std::ceil (getTextFont (idealHeight).getStringWidthFloat (text));
        idealWidth = juce::jmax (minimumWidth, idealHeight + textWidth + textEndMargin);
    }
}

void CustomMenuItem::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<int> box (2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4));
    const auto accent = findColour (StyleSheet::accentColourId);

    // An entry that cannot be chosen is dimmed and never lit.
    const auto enabled = isEnabledItem();
    const auto opacity = enabled ? 1.0f : 0.4f;

    // isMouseOver counts touches only while they press, so a finger that has
    // left the screen does not keep the entry lit.
    if (enabled && (isItemHighlighted() || isMouseOver (true)))
    {
        g.setColour (accent.withAlpha ((juce::uint8) 128));
        g.fillRect (box);
    }

    if (ticked)
    {
        g.setColour (accent.withRotatedHue (0.15f).withAlpha ((juce::uint8) 128));
        g.fillRect (box);
    }

    // An entry too small for its icon leaves it out rather than drawing it
    // through a transform that scales to nothing.
    const auto drawIcon = [&] (juce::Rectangle<int> area, juce::RectanglePlacement placement)
    {
        if (! area.isEmpty())
            icon.drawWithin (g, area.toFloat(), placement, opacity);
    };

    if (text.isNotEmpty())
    {
        const auto side = juce::jmax (0, h - 12);
        drawIcon ({ 6, 6, side, side }, juce::RectanglePlacement::centred);

        // Centred on the icon's line, in the menu's own font.
        g.setColour (findColour (StyleSheet::textColourId).withMultipliedAlpha (opacity));
        g.setFont (getTextFont (h));
        g.drawText (text, h, 0, juce::jmax (0, w - h - 2), h, juce::Justification::centredLeft, true);
    }
    else
    {
        drawIcon ({ 10, 3, juce::jmax (0, w - 20), juce::jmax (0, h - 6) }, juce::RectanglePlacement::stretchToFit);
    }
}

bool CustomMenuItem::isEnabledItem() const
{
    const auto* menuItem = getItem();
    return menuItem == nullptr || menuItem->isEnabled;
}
