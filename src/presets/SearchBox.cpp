/*
 * Keeps the search text and the placeholder state in one label text, with no separate flag. A
 * press on the default text swaps it for a blank, textWasChanged turns an empty text back into the
 * default, and paint chooses its drawing through isShowingPlaceholder. The in-place editor takes
 * its text colour from what the last paint stored on this component.
 */
#include "SearchBox.h"

#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"

SearchBox::SearchBox (const juce::String& name, const juce::String& defaultTextToUse)
    : juce::Label (name, defaultTextToUse)
    , defaultText (defaultTextToUse)
{
    setJustificationType (juce::Justification::centred);
    // Editing starts on a single click, and losing the focus keeps what was typed.
    setEditable (true, false, false);
    setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));
    setText (defaultText, juce::dontSendNotification);
}

SearchBox::~SearchBox() = default;

juce::Colour SearchBox::getClearMarkColour()
{
    // Comes to about 103, 56, 56: red falls from 139 towards 85, green and blue rise from 0
    // towards 85.
    return juce::Colour (0xff8b0000).interpolatedWith (juce::Colour (0xff555555), 0.66f);
}

bool SearchBox::isShowingPlaceholder() const
{
    const auto text = getText();
    return text.containsIgnoreCase ("Search") || text.trim().isEmpty();
}

void SearchBox::textWasChanged()
{
    // Runs for setText as well, so the clearing in mouseDown ends here; the nested call carries
    // the default text and stops there.
    if (getText().isEmpty())
        setText (defaultText, juce::sendNotification);
}

void SearchBox::editorShown (juce::TextEditor* inPlaceEditor)
{
    inPlaceEditor->setColour (juce::TextEditor::backgroundColourId, findColour (StyleSheet::backgroundColourId));
    inPlaceEditor->setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));
}

void SearchBox::mouseDown (const juce::MouseEvent& e)
{
    // A blank and not an empty text, which textWasChanged would turn straight back into the
    // default.
    if (getText() == defaultText)
        setText (" ", juce::dontSendNotification);

    if (e.x > getWidth() - getHeight())
        setText ({}, juce::sendNotification);
}

void SearchBox::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The next in-place editor writes in the scheme's text colour.
    setColour (juce::TextEditor::textColourId, findColour (StyleSheet::textColourId));

    const auto ink = findColour (StyleSheet::backgroundColourId).withBrightness (0.8f);

    g.setColour (findColour (StyleSheet::deepBackgroundColourId));
    g.fillRect (1, 1, w - 2, h - 2);

    g.setColour (ink);
    g.setFont (getFont());
    const juce::Rectangle<int> textArea (4, 2, w - 8, h - 4);

    if (isShowingPlaceholder())
    {
        if (auto* look = StyleSheet::getDefault())
        {
            auto icon = look->getBrowseIconPath();
            // In a field of 200 by 24 the icon gets 14 by 14 pixels at x = 181. A height of 10 or
            // less leaves an empty square, and the icon is skipped.
            const juce::Rectangle<float> square ((float) (w - (h - 10) - 5), 5.0f, (float) (h - 10), (float) (h - 10));

            if (! icon.isEmpty() && ! square.isEmpty())
            {
                icon.applyTransform (icon.getTransformToScaleToFit (square, true));
                g.strokePath (icon, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            }
        }

        g.drawText ("Search", textArea, juce::Justification::centredLeft, false);
    }
    else
    {
        g.drawText (getText(), textArea, juce::Justification::centredLeft, false);

        g.setColour (getClearMarkColour());
        g.setFont (juce::Font ((float) (h - 4)));
        g.drawText ("X", juce::Rectangle<int> (w - h, 0, h, h), juce::Justification::centred, false);
    }

    drawPanelBackground (g, *this);
}
