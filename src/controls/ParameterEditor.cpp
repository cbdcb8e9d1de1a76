/*
 * Ties a range slider, a MIDI monitor and a mapping list to one MidiParam, which must not be null
 * and must outlive the panel. A drag of a thumb ends in setRange, after limiting and snapping; the
 * learn button turns the message picked in the monitor into a map entry. The list keeps no copy of
 * the mappings but asks the parameter at each paint and press, so a repaint is enough to bring it
 * up to date.
 */
#include "ParameterEditor.h"

#include "editor/StyleSheet.h"
#include "parameters/MidiParam.h"

namespace
{
const juce::Colour fineColour { 0xff008000 };
} // namespace

ParameterEditor::ParameterEditor (MidiParam* parameter)
    : param (parameter)
    , mapList (parameter)
{
    jassert (param != nullptr);

    addAndMakeVisible (rangeSlider);
    rangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    rangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (auto* object = param->getValueObject())
    {
        const auto& full = object->getFullRange();
        const auto& current = object->getCurrentRange();
        rangeSlider.setRange (full.start, full.end, 0.0);
        rangeSlider.setMinAndMaxValues (current.start, current.end, juce::dontSendNotification);
    }

    rangeSlider.onValueChange = [this]
    { rangeChanged(); };

    addAndMakeVisible (learnButton);
    addAndMakeVisible (monitor);
    addAndMakeVisible (mapList);

    learnButton.onClick = [this]
    { learnSelectedMessage(); };

    setSize (420, 400);
}

ParameterEditor::~ParameterEditor() = default;

// Looks at every pointer, touches included, for one that is pressed on the panel or a child of it.
// With no component under the pointer, isParentOf gives false.
bool ParameterEditor::isButtonHeldOverPanel() const
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;

        if (auto* under = source.getComponentUnderMouse(); under == this || isParentOf (under))
            return true;
    }

    return false;
}

void ParameterEditor::rangeChanged()
{
    // Only a drag changes the range: values set by code (the set-up above
    // included) do not.
    if (! isButtonHeldOverPanel())
        return;

    const auto& full = param->getNormalisableRange();

    // The thumbs sit in the parameter's units; the limits below are
    // proportions of its full range.
    auto low = full.convertTo0to1 (juce::jlimit (full.start, full.end, (float) rangeSlider.getMinValue()));
    auto high = full.convertTo0to1 (juce::jlimit (full.start, full.end, (float) rangeSlider.getMaxValue()));

    // These limits keep the range from closing: both thumbs at the bottom give 0 to 0.1, both at
    // 0.5 give 0.5 to 0.51, both at the top 0.99 to 1.
    low = juce::jlimit (0.0f, 0.99f, low);
    high = juce::jlimit (0.1f, 1.0f, high);

    if (high <= low)
        high = low + 0.01f;

    const auto a = full.snapToLegalValue (full.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, low)));
    const auto b = full.snapToLegalValue (full.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, high)));

    // Snapping can merge the two ends: with a range of 0 to 10 in steps of 1, 0.5 and 0.51 both
    // snap to 5, and the parameter then keeps its former range.
    if (a < b)
        param->setRange (a, b);

    repaint();
}

void ParameterEditor::learnSelectedMessage()
{
    // Until a row is pressed this is the two-byte default message, which the size test below
    // drops.
    const auto message = monitor.selectedMessage;

    // Notes and controllers only: the learner matches nothing else.
    if (message.getRawDataSize() < 3 || ! (message.isController() || message.isNoteOnOrOff()))
        return;

    param->addMapEntry (MidiMapEntry (message));
    mapList.repaint();
}

void ParameterEditor::resized()
{
    const auto half = getWidth() / 2;
    rangeSlider.setBounds (10, 10, 100, 20);
    learnButton.setBounds (10, 100, 60, 20);
    // 200 pixels hold the monitor's ten rows of 20, but only nine of the list's rows of 22.
    monitor.setBounds (4, 120, half - 8, 200);
    mapList.setBounds (half, 120, half - 8, 200);
}

//==============================================================================
ParameterEditor::MidiMapUI::MidiMapUI (MidiParam* parameter)
    : param (parameter)
{
}

void ParameterEditor::MidiMapUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::deepBackgroundColourId));

    for (int i = 0; i < param->getNumMapEntries(); ++i)
    {
        const auto entry = param->getMapEntry (i);
        g.setColour (entry.fine ? fineColour : juce::Colours::white);
        g.drawText (entry.message.getDescription(), 4, 2 + rowPitch * i, getWidth() - 8, 20, juce::Justification::centredLeft, true);
    }
}

void ParameterEditor::MidiMapUI::mouseDown (const juce::MouseEvent& e)
{
    const auto y = juce::roundToInt (e.position.y);

    // Tested before the division, which rounds towards zero and would turn -5 into row 0.
    if (y < 0)
        return;

    const auto row = y / rowPitch;

    if (row >= param->getNumMapEntries())
        return;

    const auto entry = param->getMapEntry (row);
    // The mapping is named by its message, not by its row.
    param->setFine (entry.message, ! entry.fine);
    repaint();
}
