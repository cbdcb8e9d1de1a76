/*
 * Shows the current preset or program and a pop-up menu for choosing another. An InternalPlugin
 * gets its presets grouped by pack; a different juce::AudioProcessor gets a flat list of its
 * programs. refreshPresetMenu prepares the text and the menu ahead of time, so mouseDown opens
 * what is already built and paint draws the stored text. The choice comes back through
 * presetMenuResult, which relies on both row builders using index plus 1 as the item ID.
 */
#include "PresetsComboBox.h"

#include "PresetMenuItem.h"
#include "core/InternalPlugin.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

PresetsComboBox::PresetsComboBox (juce::AudioProcessor* processorToShow)
    : processor (processorToShow)
    , plugin (dynamic_cast<InternalPlugin*> (processorToShow))
    , sharedData (MySharedData::getInstance())
{
    if (processor != nullptr)
        processor->addListener (this);

    if (plugin != nullptr)
        plugin->addChangeListener (this);

    refreshPresetMenu();
}

// The processor keeps plain pointers to its listeners, so both registrations have to end before
// the component is gone.
PresetsComboBox::~PresetsComboBox()
{
    refreshWork.stop();

    if (plugin != nullptr)
        plugin->removeChangeListener (this);

    if (processor != nullptr)
        processor->removeListener (this);
}

void PresetsComboBox::refreshPresetMenu()
{
    if (processor == nullptr)
    {
        setEnabled (false);
        return;
    }

    // The row builders append, so without this a refresh would list the rows twice.
    menu.clear();
    setEnabled (true);

    if (plugin != nullptr)
        buildPresetRows (*plugin);
    else
        buildProgramRows (*processor);

    repaint();
}

void PresetsComboBox::buildPresetRows (InternalPlugin& p)
{
    text = p.getCurrentPresetName();

    // The stars also make paint() shift the hue of the text.
    if (p.isPresetDirty())
        text = "*" + text + "*";

    if (sharedData->showDebug)
        text << " - " << p.getPresetMeta()["product_version"].toString();

    const auto names = p.getPresetNames();
    currentIndex = names.indexOf (text);

    auto packs = p.listPacks();
    packs.add ({});

    // Loose files alone make no menu: they are listed under "No Pack" only
    // beside at least one real pack.
    if (packs.size() <= 1)
        return;

    for (const auto& pack : packs)
    {
        const auto title = pack.isEmpty() ? juce::String ("No Pack") : pack;
        const auto files = p.listPresetFiles (pack);
        juce::PopupMenu submenu;

        for (const auto& file : files)
        {
            // The row's ID comes from the position in getPresetNames(), not from the one in the
            // pack: position 4 becomes ID 5 and later loadPresetByIndex (4), since 0 means that
            // nothing was chosen. A file missing from that list gets no row.
            const auto index = names.indexOf (file, true);

            if (index < 0)
                continue;

            juce::PopupMenu::Item item (file);
            item.itemID = index + 1;
            item.customComponent = new PresetMenuItem (p.findOrCreatePresetNode (file));
            submenu.addItem (std::move (item));
        }

        if (! files.isEmpty())
        {
            std::unique_ptr<juce::Drawable> icon;

            if (auto* look = StyleSheet::getDefault())
                icon = look->packIcon().createCopy();

            menu.addSubMenu (title, submenu, true, std::move (icon));
        }
    }
}

void PresetsComboBox::buildProgramRows (juce::AudioProcessor& other)
{
    const auto current = other.getCurrentProgram();
    text = other.getProgramName (current);
    currentIndex = current;

    for (int i = 0; i < other.getNumPrograms(); ++i)
    {
        auto name = other.getProgramName (i);

        if (name.isEmpty())
            name = "program";

        // The hue moves by 1/500 of the colour circle per program, so index 50 is a tenth of the
        // way round.
        const auto colour = juce::Colour (0xffadd8e6).withRotatedHue ((float) i / 500.0f);
        menu.addColouredItem (i + 1, name, colour, true, i == current);
    }
}

void PresetsComboBox::presetMenuResult (int result, PresetsComboBox* box)
{
    // The box is null when the component was deleted while the menu was open; a result of 0 means
    // the menu was dismissed.
    if (box == nullptr || result <= 0)
        return;

    if (box->plugin != nullptr)
        box->plugin->loadPresetByIndex (result - 1);
    else if (box->processor != nullptr)
        box->processor->setCurrentProgram (result - 1);

    box->repaint();
}

void PresetsComboBox::mouseDown (const juce::MouseEvent&)
{
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (getWidth())
                            .withMaximumNumColumns (1)
                            .withStandardItemHeight (juce::jlimit (12, 24, getHeight())),
                        juce::ModalCallbackFunction::forComponent (presetMenuResult, this));
}

void PresetsComboBox::resized()
{
    // Limits the height to half the width: 100 by 80 becomes 100 by 50. setBounds leads to
    // resized() again, but the new height no longer passes this test, so it ends there.
    if (getHeight() > getWidth() / 2)
        setBounds (getX(), getY(), getWidth(), (int) (getWidth() * 0.5));
}

void PresetsComboBox::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (findColour (StyleSheet::deepBackgroundColourId).withAlpha ((juce::uint8) 0xa8));

    auto ink = findColour (StyleSheet::textColourId);
    const juce::Rectangle<int> textArea (4, 3, (int) (w - 8.0f), getHeight() - 6);

    if (processor != nullptr)
    {
        if (text.isEmpty())
        {
            g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::italic));
            text = emptyHint;
        }

        if (text.contains ("*"))
            ink = ink.withRotatedHue (0.3f);

        g.setColour (ink);
        g.drawText (text, textArea, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (ink.withAlpha ((juce::uint8) 0x4c));
        g.drawText (emptyHint, textArea, juce::Justification::centredLeft, true);
    }

    juce::Path arrow;
    // Both triangles scale with the height alone: at height 20 the upper one has its tip at y = 5
    // and its base at y = 9, from 14 to 6 pixels before the right edge.
    arrow.addTriangle (w - 0.5f * h, 0.25f * h, w - 0.3f * h, 0.45f * h, w - 0.7f * h, 0.45f * h);
    arrow.addTriangle (w - 0.5f * h, 0.75f * h, w - 0.3f * h, 0.55f * h, w - 0.7f * h, 0.55f * h);
    g.setColour (findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);

    drawPanelBackground (g, *this);
    drawBevelFrame (g, *this);
}

void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // This callback may arrive on a thread other than the message thread, where the menu must not
    // be rebuilt, so the work is posted.
    refreshWork.postFromAnyThread();
}

void PresetsComboBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Change broadcasters call their listeners on the message thread, so the rebuild can run at
    // once.
    refreshPresetMenu();
}
