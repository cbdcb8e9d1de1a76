#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain text combo box in the look's colours: the colours set on it are
    handed on to its inner text label. It also keeps a caption label (named
    "namelabel", the combo's text in small italics) that is never shown.
    Everything else is juce::ComboBox. Message thread only. */
class ZM_ComboBox : public juce::ComboBox
{
public:
    explicit ZM_ComboBox (const juce::String& text);
    ~ZM_ComboBox() override;

    const juce::Label& getCaptionLabel() const noexcept { return captionLabel; }

    void colourChanged() override;

private:
    juce::Label captionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZM_ComboBox)
};
