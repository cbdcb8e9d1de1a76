/*
 * Shows one item of the preset browser: it draws the title, tag chips and comments itself and
 * leaves the user's details to a child box. setPreset stores the shared node, starts the user
 * request, sets the child's visibility and repaints. paint asks showsDetails again, so it goes by
 * the node as it is at that moment. The chip layout is not kept but worked out while painting,
 * from the tag text, the title font and the current width.
 */
#include "PropertiesBox.h"

#include "editor/StyleSheet.h"

#include <cmath>

const juce::String PropertiesBox::commentsPlaceholder { "comments" };
const juce::String PropertiesBox::welcomeText { "Welcome to the Preset Browser! \n\n Search for the latest presets from Pellomar users worldwide!\n\n" };

namespace
{
constexpr int chipTop = 38;
constexpr int chipLineStep = 12;
constexpr int chipHeight = 12;
constexpr int chipGap = 5;
// Counted once per tag when the row's total width is measured; the chips themselves are placed
// chipGap apart.
constexpr int centringGap = 10;
constexpr int margin = 10;

int tagWidth (const juce::Font& font, const juce::String& tag)
{
    // Rounded up, so that a chip is not narrower than its text; measuring and placing both use
    // this width.
    return (int) std::ceil (font.getStringWidthFloat (tag));
}
} // namespace

PropertiesBox::PropertiesBox (juce::ValueTree tree)
    : preset (tree)
    , userInfo (std::make_unique<UserInfoBox>())
{
    addAndMakeVisible (*userInfo);
    setPreset (preset);
}

PropertiesBox::~PropertiesBox() = default;

bool PropertiesBox::showsDetails() const
{
    return preset.isValid() && preset.getNumProperties() > 0;
}

void PropertiesBox::setPreset (juce::ValueTree tree)
{
    preset = tree;

    if (! preset.isValid())
    {
        userInfo->setVisible (false);
        repaint();
        return;
    }

    // A missing id reads as 0 and is still asked for; a negative one sends no request.
    if (const auto id = (int) preset.getProperty ("id", 0); id >= 0)
        userInfo->getWebClient().getUserInfo (id);

    // An item without properties has nobody to show: the welcome text does.
    userInfo->setVisible (showsDetails());
    repaint();
}

juce::StringArray PropertiesBox::splitTags (const juce::String& text)
{
    juce::StringArray tags;
    tags.addTokens (text, " \n\r\t", "\"");
    tags.removeEmptyStrings (true);
    return tags;
}

std::vector<juce::Rectangle<int>> PropertiesBox::chipBounds (const juce::StringArray& tags, const juce::Font& font, int width)
{
    int x = 0;
    int sum = 0;
    bool overflows = false;

    for (const auto& tag : tags)
    {
        sum += tagWidth (font, tag) + centringGap;

        if (sum > width - 2 * margin)
        {
            overflows = true;
            break;
        }
    }

    // Tags 40 and 50 wide in a panel of 200 add up to 110 with their gaps, within the limit of
    // 180, so the first chip starts at 100 - 55 = 45 and the second at 45 + 40 + 5 = 90. After an
    // overflow the sum is incomplete, as the loop stopped early, and goes unused.
    x = overflows ? margin : width / 2 - sum / 2;

    std::vector<juce::Rectangle<int>> chips;
    int y = chipTop;

    for (const auto& tag : tags)
    {
        const auto c = tagWidth (font, tag);

        // A chip that would touch the right margin goes to the next line. A tag wider than the
        // free space moves down even when it comes first.
        if (x + c >= width - margin)
        {
            x = margin;
            y += chipLineStep;
        }

        chips.emplace_back (x, y, c, chipHeight);
        x += c + chipGap;
    }

    return chips;
}

//==============================================================================
void PropertiesBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At a height of 300 the user box starts at 220 and is 72 high, which leaves 8 below it.
    const auto y = (2 * h) / 3 + 20;
    userInfo->setBounds (4, y, (int) ((float) w - 8.0f), h - y - 8);
}

void PropertiesBox::paint (juce::Graphics& g)
{
    updateColours();
    paintBackground (g);

    if (showsDetails())
    {
        paintDetails (g);
        return;
    }

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (welcomeFontHeight));
    g.drawFittedText (welcomeText, margin, 45, getWidth() - 2 * margin, getHeight(), juce::Justification::centredTop, 10, 0.0f);
}

void PropertiesBox::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto a = (w + h) / 15000.0f;

    auto c1 = findColour (StyleSheet::panelColourId);
    auto c2 = findColour (StyleSheet::accentColourId);
    // Taken before the hover brightening, so the pointer lights up the top left end of the
    // gradients and their far end keeps its colour.
    const auto c1s = c1.withRotatedHue (a);
    const auto c2s = c2.withRotatedHue (a);

    if (isMouseOverOrDragging (true))
    {
        c1 = c1.withBrightness (juce::jmin (1.0f, c1.getBrightness() * 1.3f));
        c2 = c2.withBrightness (juce::jmin (1.0f, c2.getBrightness() * 1.3f));
    }

    g.setGradientFill (juce::ColourGradient (c1, 0.0f, 0.0f, c1s, w, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    g.setGradientFill (juce::ColourGradient (c2, 0.0f, 0.0f, c2s, w, h, false));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);
}

void PropertiesBox::paintDetails (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto text = findColour (StyleSheet::textColourId);
    const juce::Font font (titleFontHeight);

    g.setColour (text);
    g.setFont (font);

    auto title = preset["preset_name"].toString();

    if (title.isEmpty())
        title = preset["name"].toString();

    g.drawText (title, margin, 8, w - 2 * margin, 20, juce::Justification::centred, true);

    const auto tags = splitTags (preset["tags"].toString());
    const auto chips = chipBounds (tags, font, w);

    // chipBounds returns one chip per tag in tag order, so i serves both lists.
    for (size_t i = 0; i < chips.size(); ++i)
    {
        const auto& chip = chips[i];
        // The cast picks the overload that takes alpha as 0 to 255; 0x80 is about half.
        g.setColour (text.withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle (chip.toFloat().expanded (1.0f).withHeight (15.0f), 2.0f);
        g.setColour (text);
        g.drawText (tags[(int) i], chip, juce::Justification::centred, true);
    }

    const auto comments = preset["comments"].toString();

    if (comments.isNotEmpty() && comments != commentsPlaceholder)
    {
        g.setFont (juce::Font (commentsFontHeight));
        g.drawFittedText (comments, margin, 100, w - 2 * margin, h, juce::Justification::centredTop, 10, 0.0f);
    }
}
