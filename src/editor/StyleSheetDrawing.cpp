#include "StyleSheet.h"

#include "DrawingHelpers.h"
#include "PasswordLabels.h"

#include <cmath>

namespace
{
/** The small hue drift a widget takes from where it sits in its parent. */
float positionHue (const juce::Component& component)
{
    return (float) (component.getX() + component.getY()) / 15000.0f;
}

juce::Colour withBrightnessTimes (juce::Colour colour, float factor)
{
    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * factor));
}

/** A fill with every colour given the brightness, keeping hue, saturation
    and alpha; gradients have each stop changed. */
juce::FillType withBrightness (juce::FillType fill, float brightness)
{
    if (fill.isGradient())
    {
        auto gradient = *fill.gradient;

        for (int i = 0; i < gradient.getNumColours(); ++i)
            gradient.setColour (i, gradient.getColour (i).withBrightness (brightness));

        fill.setGradient (gradient);
    }
    else if (fill.isColour())
    {
        fill.setColour (fill.colour.withBrightness (brightness));
    }

    return fill;
}
} // namespace

//==============================================================================
void StyleSheet::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    juce::Path slot, thumb;

    if (isScrollbarVertical)
    {
        slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, (fw - 2.0f) / 2.0f);

        if (thumbSize > 0)
            thumb.addRoundedRectangle (fx + 2.0f, (float) thumbStartPosition + 2.0f, fw - 4.0f, (float) thumbSize - 4.0f, (fw - 4.0f) / 2.0f);
    }
    else
    {
        slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, (fh - 2.0f) / 2.0f);

        if (thumbSize > 0)
            thumb.addRoundedRectangle ((float) thumbStartPosition + 2.0f, fy + 2.0f, (float) thumbSize - 4.0f, fh - 4.0f, (fh - 4.0f) / 2.0f);
    }

    // The shading runs across the bar, towards its far edge.
    const auto shade = [&] (juce::Colour from, juce::Colour to)
    {
        return isScrollbarVertical ? juce::ColourGradient (from, fx + 0.6f * fw, 0.0f, to, fx + fw, 0.0f, false)
                                   : juce::ColourGradient (from, 0.0f, fy + 0.6f * fh, to, 0.0f, fy + fh, false);
    };

    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillPath (slot);
    g.setGradientFill (shade (juce::Colours::transparentBlack, juce::Colour (0x19000000)));
    g.fillPath (slot);

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (thumb);

    {
        const juce::Graphics::ScopedSaveState state (g);

        if (isScrollbarVertical)
            g.reduceClipRegion (x + width / 2, y, width, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height);

        g.setGradientFill (shade (juce::Colour (0x10000000), juce::Colours::transparentBlack));
        g.fillPath (thumb);
    }

    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

//==============================================================================
void StyleSheet::drawButtonShape (juce::Graphics& g, juce::Component& button, bool highlighted, bool down, bool on)
{
    const auto width = button.getWidth(), height = button.getHeight();

    if (width < 10 || height < 10)
        return;

    const auto c = button.findColour (down ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

    auto b = juce::jlimit (0.0f, 0.5f, c.getBrightness());
    auto s = juce::jlimit (0.0f, 0.3f, c.getSaturation());
    auto a = juce::jlimit (0.0f, 0.6f, c.getFloatAlpha());

    if (highlighted)
        b += 0.2f;

    if (button.isEnabled())
        b += 0.2f;

    const auto& properties = button.getProperties();

    if (on || properties.contains ("alwaysOn"))
    {
        s += 0.4f;
        b += 0.2f;
    }
    else
    {
        a *= 0.5f;
        b *= 0.75f;
    }

    b = juce::jlimit (0.0f, 1.0f, b);
    s = juce::jlimit (0.0f, 0.7f, s);

    const auto alpha = a <= 0.0f ? (juce::uint8) 0 : a >= 1.0f ? (juce::uint8) 0xff
                                                               : (juce::uint8) juce::roundToInt (a * 255.0f);
    const auto face = c.withBrightness (b).withSaturation (s).withAlpha (alpha).withRotatedHue (positionHue (button));
    const auto edge = withBrightnessTimes (face, 0.7f);

    const juce::Rectangle<float> body (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);
    const auto square = (bool) properties.getWithDefault ("square", false);
    const auto corner = (float) (height / 3 - 2);

    juce::ColourGradient gradient (face, 0.0f, 0.0f, edge, (float) width, (float) height, true);
    g.setGradientFill (gradient);

    if (square)
        g.fillRect (body);
    else
        g.fillRoundedRectangle (body, corner);

    gradient.setColour (1, withBrightnessTimes (face, 0.3f));
    g.setGradientFill (gradient);

    if (square)
        g.drawRect (body, 1.0f);
    else
        g.drawRoundedRectangle (body, corner, 1.0f);
}

void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawButtonShape (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.getToggleState());
}

juce::Font StyleSheet::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jmin (0.7f * (float) buttonHeight, 16.0f));
}

void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto width = button.getWidth(), height = button.getHeight();

    if (width <= 11 || height <= 11)
        return;

    g.setFont (getTextButtonFont (button, height));

    auto colour = button.findColour (juce::TextButton::textColourOnId).withRotatedHue (positionHue (button));

    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x80);

    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), 4, 4, width - 8, height - 8, juce::Justification::centred, 2);
}

void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto width = (float) button.getWidth(), height = (float) button.getHeight();

    if (button.getToggleState())
    {
        g.setColour (juce::Colour (0xffffd700));
    }
    else
    {
        const auto text = button.findColour (textColourId).withAlpha ((juce::uint8) 0x54);
        g.setColour (text.withSaturation (text.getSaturation() * 0.5f));
    }

    g.drawRoundedRectangle (1.0f, 1.0f, width - 2.0f, height - 2.0f, 5.0f, 0.7f);

    g.setFont (juce::jmin (0.75f * height, 12.0f));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 10);
}

void StyleSheet::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // The caller's flags describe the images' states; the body follows the
    // pointer over the button itself.
    const auto on = button.getToggleState();
    drawButtonShape (g, button, button.isMouseOver (false), button.isMouseButtonDown (false), on);

    auto* icon = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());

    if (icon == nullptr)
        return;

    const auto ground = std::fmod (findColour (backgroundColourId).getBrightness() + 0.33f, 1.0f);
    const auto outline = on ? ground * 0.6f + 0.4f : ground * 0.8f + 0.2f;

    icon->setStrokeFill (withBrightness (icon->getStrokeFill(), outline));

    if (! juce::approximatelyEqual (icon->getStrokeType().getStrokeThickness(), 1.5f))
        icon->setStrokeThickness (1.5f);

    icon->setFill (withBrightness (icon->getFill(), std::fmod (outline + 0.5f, 1.0f) * 0.8f + 0.2f));
}

//==============================================================================
void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.fillAll (editor.isEnabled() ? editor.findColour (juce::TextEditor::backgroundColourId)
                                  : editor.findColour (panelColourId));
}

void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId).withAlpha ((juce::uint8) 0x80));
    else if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    else
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));

    g.drawRect (0, 0, width, height, 1);
}

void StyleSheet::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour rowColour, bool isOpen, bool isMouseOver)
{
    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 1.0f, isOpen ? 0.0f : 0.5f, isOpen ? 0.5f : 0.0f, 1.0f);
    triangle.scaleToFit (area.getX() + 2.0f, area.getY() + area.getHeight() / 4.0f, area.getWidth() - 4.0f, area.getHeight() / 2.0f, true);

    g.setColour (rowColour.contrasting().withAlpha (isMouseOver ? 0.8f : 0.5f).withBrightness (0.5f));
    g.fillPath (triangle);
}

//==============================================================================
void StyleSheet::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    const auto k = (w + h) * 1.1f / 15000.0f;

    g.setGradientFill (juce::ColourGradient (findColour (panelColourId), 0.0f, 0.0f, findColour (backgroundColourId).darker().withRotatedHue (k), w, h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    const auto accent = findColour (accentColourId);
    g.setGradientFill (juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (k), w, h, true));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const auto k = (float) (area.getX() / 2 + area.getY() / 2) / 15000.0f;

    g.setColour (findColour (panelColourId).withRotatedHue (k));
    g.fillRect (area);

    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withRotatedHue (k));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) (0.8f * (float) area.getHeight()), juce::Justification::bottomLeft, 1);
}

//==============================================================================
void StyleSheet::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    g.fillAll (box.findColour (deepBackgroundColourId).withAlpha ((juce::uint8) 0xa8));
    drawComboArrows (g, box);
    drawPanelBackground (g, box);
    drawBevelFrame (g, box);
}

void StyleSheet::drawComboArrows (juce::Graphics& g, juce::Component& component)
{
    const auto c = (float) juce::jmin (component.getWidth(), component.getHeight());
    const auto x0 = (float) component.getWidth() - c;

    juce::Path arrows;
    arrows.addTriangle (x0 + 0.5f * c, 0.25f * c, x0 + 0.7f * c, 0.45f * c, x0 + 0.3f * c, 0.45f * c);
    arrows.addTriangle (x0 + 0.5f * c, 0.75f * c, x0 + 0.7f * c, 0.55f * c, x0 + 0.3f * c, 0.55f * c);

    const auto colour = component.findColour (textColourId);
    g.setColour (component.isEnabled() ? colour : colour.withMultipliedAlpha (0.3f));
    g.fillPath (arrows);
}

//==============================================================================
void StyleSheet::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The label's in-place editor follows the scheme.
    label.setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));

    const auto width = label.getWidth(), height = label.getHeight();

    if (width <= 9)
        return;

    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    if (label.isBeingEdited())
        return;

    const auto ink = label.findColour (juce::Label::textColourId);
    g.setColour (label.isEnabled() ? ink : ink.withMultipliedAlpha (0.25f));
    g.setFont (getLabelFont (label));
    g.drawFittedText (getDrawnText (label), 3, 3, width - 6, height - 6, label.getJustificationType(), juce::jmax (1, height - 6), label.getMinimumHorizontalScale());
}

//==============================================================================
void StyleSheet::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::TwoValueHorizontal && style != juce::Slider::TwoValueVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // Both two-value styles take the horizontal layout: the program has no
    // vertical range slider.
    const auto top = (float) (y + height / 4), half = (float) (height / 2);

    g.setColour (findColour (deepBackgroundColourId).withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle ((float) x, top, (float) width, half, 4.0f);

    const auto text = findColour (textColourId);
    auto range = text.withAlpha ((juce::uint8) 0x80);
    auto line = text;

    if (! slider.isEnabled())
    {
        range = range.withAlpha ((juce::uint8) 0x40);
        line = withBrightnessTimes (line, 0.5f);
    }

    g.setColour (range);
    g.fillRoundedRectangle (minSliderPos, top, maxSliderPos - minSliderPos, half, 4.0f);

    g.setColour (line);
    g.drawLine (minSliderPos, (float) y, minSliderPos, (float) (y + height), 3.0f);
    g.drawLine (maxSliderPos, (float) y, maxSliderPos, (float) (y + height), 3.0f);
}

void StyleSheet::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto r = (float) (getSliderThumbRadius (slider) - 2);
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto c1 = track.overlaidWith (juce::Colours::black.withAlpha (slider.isEnabled() ? 0.5f : 0.13f));
    const auto c2 = track.overlaidWith (juce::Colour (0x14000000));

    const auto horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    juce::Path groove;

    if (horizontal)
    {
        const auto iy = (float) y + (float) height / 2.0f - r / 2.0f;
        g.setGradientFill (juce::ColourGradient (c1, 0.0f, iy, c2, 0.0f, iy + r, false));
        groove.addRoundedRectangle ((float) x - r / 2.0f, iy, (float) width + r, r, 5.0f);
    }
    else
    {
        const auto ix = (float) x + (float) width / 2.0f - r / 2.0f;
        g.setGradientFill (juce::ColourGradient (c1, ix, 0.0f, c2, ix + r, 0.0f, false));
        groove.addRoundedRectangle (ix, (float) y - r / 2.0f, r, (float) height + r, 5.0f);
    }

    g.fillPath (groove);
    g.setColour (slider.findColour (accentColourId));
    g.strokePath (groove, juce::PathStrokeType (0.5f));
}

void StyleSheet::drawLinearSliderThumb (juce::Graphics& g, int, int, int width, int height, float sliderPos, float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto k = (float) slider.getX() * 1.1f / 15000.0f;
    const auto c0 = slider.findColour (backgroundColourId).withRotatedHue (k);
    const auto c20 = slider.findColour (raisedPanelColourId).withRotatedHue (k);
    const auto c1 = slider.findColour (panelColourId).withRotatedHue (k);
    const auto c6 = slider.findColour (textColourId).withRotatedHue (k);

    if (style == juce::Slider::LinearHorizontal)
    {
        // A fader cap across the full height, centred on the value but kept
        // whole inside the slider.
        const auto q = height / 4;
        const auto p = juce::jlimit ((float) q, (float) (slider.getWidth() - q), sliderPos);
        const auto fh = (float) height;
        const juce::Rectangle<float> cap ((float) ((int) p - q), 0.0f, (float) (height / 2), fh);

        juce::ColourGradient body (c20, p, 0.0f, c1, p, fh, false);
        body.addColour (0.3, c0);
        body.addColour (0.6, c0);
        g.setGradientFill (body);
        g.fillRoundedRectangle (cap, 6.0f);

        g.setGradientFill (juce::ColourGradient (c0, 0.0f, 0.0f, c20, 0.0f, fh, false));
        const auto d = (float) (height / 12);

        for (int i = -2; i <= 2; ++i)
            g.drawLine (p + (float) i * d, 4.0f, p + (float) i * d, fh - 4.0f, 0.7f);

        g.setGradientFill (juce::ColourGradient (c6, p + (float) q, 0.0f, c0, p + (float) q, fh, true));
        g.drawRoundedRectangle ((float) ((int) p - q), 1.0f, (float) (height / 2), fh - 2.0f, 6.0f, 0.5f);
        return;
    }

    // A vertical fader: a two-part cap centred on the value.
    const auto b = juce::jmin (width, 35);
    const auto q = b / 4;
    const auto sliderHeight = slider.getHeight();

    if (q >= sliderHeight - q)
        return;

    const auto proportion = slider.valueToProportionOfLength (slider.getValue());
    const auto v = (float) (int) juce::jlimit ((double) q, (double) (sliderHeight - q), (1.0 - proportion) * sliderHeight);
    const auto hx = (float) (width / 2 - b / 2);
    const auto fq = (float) q, fb = (float) b;

    g.setGradientFill (juce::ColourGradient (c6, 0.0f, v - fq, c0, 0.0f, v, false));
    g.fillRoundedRectangle (hx, v - fq, fb, fq, 4.0f);

    g.setGradientFill (juce::ColourGradient (c0, 0.0f, v, c1, 0.0f, v + fq, false));
    g.fillRoundedRectangle (hx, v, fb, fq, 4.0f);

    g.setColour (c0);
    g.drawRoundedRectangle (hx + 3.0f, v - fq / 2.0f, fb - 6.0f, fq, 4.0f, 1.0f);
}

//==============================================================================
void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    g.setColour (findColour (textColourId));
    g.drawLine ((float) (w / 2), 0.0f, (float) (w / 2), (float) (h / 2 - 2), 0.5f);
    g.drawLine (0.0f, (float) (h / 2), (float) (w / 2 - 2), (float) (h / 2), 0.5f);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);

    const auto contentWidth = w - border.getLeftAndRight();
    const auto contentHeight = h - border.getTopAndBottom();

    g.excludeClipRegion ({ border.getLeft(), border.getTop(), contentWidth, contentHeight });
    g.setColour (findColour (backgroundColourId));
    g.drawRect (border.getLeft() - 1, border.getTop() - 1, juce::jmax (0, contentWidth + 2), juce::jmax (0, contentHeight + 2), 1);
}

int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const juce::Font font ((float) tabDepth * 0.6f);
    const auto n = (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + 2 * getTabButtonOverlap (tabDepth);

    if (n < 2 * tabDepth)
        return 2 * tabDepth + 20;

    return juce::jmin (n, 8 * tabDepth) + 20;
}

//==============================================================================
void StyleSheet::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = (float) header.getWidth(), h = (float) header.getHeight();

    g.setGradientFill (juce::ColourGradient (findColour (panelColourId), 0.0f, 0.0f, findColour (raisedPanelColourId), 0.0f, h, false));
    g.fillAll();

    g.setColour (findColour (panelColourId));
    g.drawLine (0.0f, h, w, h);
}

void StyleSheet::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName, int, int width, int height, bool, bool, int columnFlags)
{
    auto name = capitalizeFirstLetter (columnName);

    if (name == "User_Name")
        name = "User";

    g.setFont (13.0f);
    g.setColour (textColour.withMultipliedAlpha (0.5f));
    g.drawText (name, 4, 4, width - 8, height - 8, juce::Justification::centredLeft, false);

    const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (forwards || backwards)
    {
        const auto w = (float) width, h = (float) height;
        const auto u = h * (forwards ? 0.35f : 0.65f);
        const auto d = h - u;

        juce::Path mark;
        mark.addTriangle (w - h, d, w - h + h / 4.0f, u, w - h / 2.0f, d);
        g.setColour (complementColour);
        g.fillPath (mark);
    }

    g.setColour (findColour (panelColourId));

    if (height - 3 > 3)
        g.fillRect (width - 1, 3, 1, height - 6);
}
