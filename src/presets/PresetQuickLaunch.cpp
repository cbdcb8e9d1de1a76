/*
 * Keeps a row of remembered preset names and turns clicks on them into storing, loading or
 * clearing. The strip fills its slots from the processor's favourites when built and writes them
 * back only in its destructor, so in between the slots hold the current names. Each slot also
 * listens to the processor, so that its highlight follows the current preset.
 */
#include "PresetQuickLaunch.h"

#include "core/InternalPlugin.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"

PresetQuickLaunch::PresetQuickLaunch (InternalPlugin* processorToUse)
    : processor (processorToUse)
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto* slot = buttons.add (new PresetButton (processor));

        // An empty favourite stays an empty slot: the processor names its
        // programs after its presets, which are no favourites.
        if (processor != nullptr)
            slot->setPresetName (processor->getFavourite (i));

        addAndMakeVisible (slot);
    }
}

// The names live in the slots, so they are written back before the slots are deleted.
PresetQuickLaunch::~PresetQuickLaunch()
{
    if (processor != nullptr)
        for (int i = 0; i < numSlots; ++i)
            processor->setFavourite (i, buttons[i]->getPresetName());

    buttons.clear();
}

void PresetQuickLaunch::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (StyleSheet::panelColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (StyleSheet::raisedPanelColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void PresetQuickLaunch::resized()
{
    // A 650 pixel strip shows 6 slots of 107 pixels, at x = 4, 111 and so on. At 300 pixels the
    // minimum of 4 applies, each 73 wide. Hidden slots keep their names and are still written
    // back.
    const auto count = juce::jlimit (4, numSlots, getWidth() / 100);
    const auto slotWidth = (float) (getWidth() - 8.0) / (float) count;

    for (int j = 0; j < numSlots; ++j)
    {
        auto* slot = buttons[j];
        slot->setVisible (j < count);

        if (j < count)
            slot->setBounds ((int) ((float) j * slotWidth + 4.0f), 4, (int) slotWidth, (int) (getHeight() - 8.0));
    }
}

//==============================================================================
PresetQuickLaunch::PresetButton::PresetButton (InternalPlugin* processorToUse)
    : processor (processorToUse)
{
    if (processor != nullptr)
        processor->addListener (this);

    // mouseDown changes the name without calling repaint itself; this setting redraws the slot on
    // clicks and hovering.
    setRepaintsOnMouseActivity (true);
}

PresetQuickLaunch::PresetButton::~PresetButton()
{
    repaintWork.stop();

    if (processor != nullptr)
        processor->removeListener (this);
}

// Without a processor the current name counts as empty, so an empty slot matches.
bool PresetQuickLaunch::PresetButton::showsCurrentPreset() const
{
    const auto current = processor != nullptr ? processor->getCurrentPresetName() : juce::String();
    return presetName == current;
}

void PresetQuickLaunch::PresetButton::mouseDown (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;

    // Emptiness is tested before the position, so a click on the "+" of an empty slot stores as
    // well. In a filled slot 107 wide, x from 83 up clears and anything further left loads.
    if (presetName.isEmpty())
        presetName = processor->getCurrentPresetName();
    else if (e.x > getWidth() - clearZone)
        presetName.clear();
    else
        processor->loadPreset (presetName);
}

void PresetQuickLaunch::PresetButton::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = getWidth();
    const auto h = getHeight();

    auto fill = findColour (StyleSheet::raisedPanelColourId);

    if (isMouseOver (true))
        fill = fill.withBrightness (juce::jmin (1.0f, fill.getBrightness() * 1.5f));

    // The factors multiply: a brightness of 0.4 becomes 0.6 under the mouse and 0.72 if the slot
    // is also filled, with 1.0 as the ceiling.
    if (presetName.isNotEmpty())
        fill = fill.withBrightness (juce::jmin (1.0f, fill.getBrightness() * 1.2f));

    g.setColour (fill);
    g.fillRoundedRectangle (juce::Rectangle<float> (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f), (float) (h / 4));

    g.setColour (findColour (showsCurrentPreset() ? StyleSheet::complementColourId : StyleSheet::textColourId));
    g.drawText (presetName.isEmpty() ? juce::String (" - set - ") : presetName,
                juce::Rectangle<int> (10, 4, (int) (w - 35 - 4.0), (int) (h - 8.0)),
                juce::Justification::centredLeft,
                true);

    g.setFont (juce::Font (15.0f));
    g.setColour (juce::Colour (0xffd3d3d3));
    // The mark spans w - 23 to w - 8, inside the 25 pixel clear zone, and the name's box ends
    // before it at w - 29.
    const juce::Rectangle<int> markBox (w - 15 - 8, (int) (h / 2 - 7.5), 15, 15);

    if (presetName.isNotEmpty())
    {
        // Matches the zone mouseDown clears, but in screen coordinates, because paint gets no
        // mouse event.
        const auto overClearZone = isMouseOver()
                                   && juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().x
                                          > (float) (getScreenX() + w - clearZone);

        if (overClearZone)
            g.setColour (juce::Colour (0xff8b0000));

        g.drawText ("x", markBox, juce::Justification::centred, false);
    }
    else
    {
        g.drawText ("+", markBox, juce::Justification::centred, false);
    }

    drawBevelFrame (g, *this);
}

// May be called off the message thread, so it only posts the repaint and touches no component.
void PresetQuickLaunch::PresetButton::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    repaintWork.postFromAnyThread();
}
