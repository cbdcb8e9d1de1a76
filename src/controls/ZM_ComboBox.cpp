/*
 * Hands the colours set on a combo box on to its child components. The caption label is not added
 * as a child, so it keeps the text colour it takes in the constructor.
 */
#include "ZM_ComboBox.h"

#include "editor/StyleSheet.h"

ZM_ComboBox::ZM_ComboBox (const juce::String& text)
    : juce::ComboBox (text)
    , captionLabel ("SliderName-nameLabel", text)
{
    captionLabel.setJustificationType (juce::Justification::centred);
    captionLabel.setFont (juce::Font (11.0f, juce::Font::italic));
    captionLabel.setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));
    captionLabel.setBounds (getX(), getY(), getWidth(), 10);
    captionLabel.setVisible (false);
    captionLabel.setWantsKeyboardFocus (false);
    captionLabel.setName ("namelabel");

    setName ("LT combobox");
}

ZM_ComboBox::~ZM_ComboBox() = default;

void ZM_ComboBox::colourChanged()
{
    // The base class goes first, so that its own handling cannot overwrite the colours copied to
    // the children.
    juce::ComboBox::colourChanged();

    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}
