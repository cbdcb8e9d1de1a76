// The knob's right-click menu: re-linking, MIDI learn, quantisation, the
// base key, inversion and the parameter editor.

#include "ZM_Slider.h"

#include "ParameterEditor.h"
#include "core/InternalPlugin.h"
#include "editor/CustomMenuItem.h"
#include "editor/Screen.h"
#include "editor/SettingsWindow.h"
#include "editor/StyleSheet.h"
#include "parameters/MidiParam.h"
#include "parameters/ObjectWithParamArray.h"
#include "parameters/Quantisers.h"

namespace
{
// Icons of the look that mark the menu's parts.
constexpr int linkIconIndex = 34;
constexpr int learnIconIndex = 51;
constexpr int quantizationIconIndex = 41;
constexpr int invertIconIndex = 32;

// Indexed by semitone from C = 0, the same numbering as baseKey. One-letter names are padded to
// two characters.
const char* const keyNames[] { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };

std::unique_ptr<juce::Drawable> lookIcon (int index)
{
    // The icons exist only in a StyleSheet look; under any other default look the submenus go
    // without one. A copy is handed out because the menu takes ownership of its picture.
    if (auto* look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return look->getIcon (index).createCopy();

    return nullptr;
}

bool hasRealItem (const juce::PopupMenu& menu)
{
    // Separators do not count, so a link menu made of nothing else is left out by
    // buildContextMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;

    return false;
}

bool inRange (int id, int base)
{
    // Each block of ids is half open and 10000 wide: 40000 belongs to the pitch block and not to
    // the link block below it. The largest 12-bit scale mask, 4095, fits in.
    return id >= base && id < base + 10000;
}
} // namespace

juce::PopupMenu buildQuantizationMenu (int current, bool pitch)
{
    // Ids carry the value itself rather than the position in the list, so popupMenuResult only
    // subtracts the base and does not depend on the order of the entries.
    juce::PopupMenu menu;

    if (pitch)
    {
        // "none" is the mask 1: the base key alone, which quantises nothing.
        for (const auto& scale : MusicalScales::scales)
            menu.addItem (ZM_Slider::pitchItemBase + scale.value, scale.name, true, current == scale.value);
    }
    else
    {
        // "none" is division 0, and ticked for any index below it too.
        for (const auto& division : MusicalScales::beatDivisions)
            menu.addItem (ZM_Slider::beatItemBase + division.value,
                          division.name,
                          true,
                          division.value == 0 ? current <= 0 : current == division.value);
    }

    return menu;
}

juce::PopupMenu ZM_Slider::buildContextMenu()
{
    juce::PopupMenu menu;
    auto* object = param->getValueObject();

    if (linkTarget != nullptr)
    {
        juce::PopupMenu links;
        buildParameterLinkMenu (*linkTarget, links, param);

        if (hasRealItem (links))
            menu.addSubMenu ("Parameter", links, true, lookIcon (linkIconIndex));
    }

    juce::PopupMenu learn;
    param->addLearnMenuItems (learn, mappedItemBase);
    menu.addSubMenu ("Midi Learn", learn, true, lookIcon (learnIconIndex));

    // These two also decide the titles: a submenu that stands alone is called "Quantization", and
    // only when both are offered do they say "Beat" and "Pitch".
    const auto beatAvailable = object != nullptr && object->beatRecord.available;
    const auto pitchAvailable = object != nullptr && object->pitchRecord.available;

    if (beatAvailable)
        menu.addSubMenu (pitchAvailable ? "Beat Quantization" : "Quantization",
                         buildQuantizationMenu (object->QIndex.load(), false),
                         true,
                         lookIcon (quantizationIconIndex));

    if (pitchAvailable)
        menu.addSubMenu (beatAvailable ? "Pitch Quantization" : "Quantization",
                         buildQuantizationMenu (object->pitch_QIndex.load(), true),
                         true,
                         lookIcon (quantizationIconIndex));

    // The twelve ids follow the semitones, so the id minus the base is the key. The hue moves by
    // 0.02 a step, up to 0.22 of the colour circle for B.
    if (pitchAvailable && object->pitchRecord.baseKeySelectable)
    {
        juce::PopupMenu keys;

        for (int i = 0; i < 12; ++i)
            keys.addColouredItem (baseKeyItemBase + i, keyNames[i], juce::Colour (0xffadd8e6).withRotatedHue (0.02f * (float) i), true, object->pitchRecord.baseKey == i);

        menu.addSubMenu ("Base Key", keys);
    }

    const auto inverted = param->isOrientationInverted();

    // The control's own name decides here, in any letter case. Both variants use the same id, so
    // the handler need not tell them apart.
    if (getName().equalsIgnoreCase ("Crossfade"))
    {
        menu.addItem (invertItemId, "Hamster Style (inverted)", true, inverted);
    }
    else
    {
        juce::PopupMenu::Item item ("Invert");
        item.itemID = invertItemId;
        item.isTicked = inverted;

        // The custom component is told the state itself; under another look the plain item with
        // its text and tick remains.
        if (auto* look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
            item.customComponent = new CustomMenuItem (look->getIcon (invertIconIndex), "Invert", inverted);

        menu.addItem (item);
    }

    menu.addItem (editParameterItemId, "Edit Parameter...");
    return menu;
}

void ZM_Slider::showContextMenu (const juce::MouseEvent&)
{
    // Default options open the menu at the mouse. forComponent watches the slider and passes null
    // once it has been deleted.
    buildContextMenu().showMenuAsync (juce::PopupMenu::Options(),
                                      juce::ModalCallbackFunction::forComponent (popupMenuResult, this));
}

void ZM_Slider::popupMenuResult (int id, ZM_Slider* slider)
{
    if (id <= 0 || slider == nullptr || slider->param == nullptr)
        return;

    // Read when the result arrives: the slider may have been bound to another parameter while the
    // menu was open, and the choice then applies to the new one.
    auto* param = slider->param;
    auto* object = param->getValueObject();

    if (id == MidiLearner::learnItemId || id == MidiLearner::clearItemId)
    {
        param->handleLearnMenuResult (id);
    }
    else if (id == invertItemId)
    {
        param->setInverted (! param->isInverted());
        slider->repaint();
    }
    else if (id == editParameterItemId)
    {
        slider->openParameterEditor();
    }
    else if (inRange (id, linkItemBase))
    {
        // Checked again because the link target may have been cleared since the menu was built.
        if (slider->linkTarget == nullptr)
            return;

        if (auto* other = slider->linkTarget->getOrCreateParam (id - linkItemBase))
        {
            param->linkTo (other, ! param->getName().startsWith ("Mod"));
            slider->refreshFromParameter();
        }
    }
    else if (inRange (id, beatItemBase))
    {
        if (object != nullptr)
        {
            object->setBeatQuantization (id - beatItemBase);
            slider->refreshFromParameter();
        }
    }
    else if (inRange (id, pitchItemBase))
    {
        param->setPitchQuantization (id - pitchItemBase);
        slider->refreshFromParameter();
    }
    else if (inRange (id, baseKeyItemBase))
    {
        if (object != nullptr)
            object->setBaseKey ((id - 59988) % 12);
    }
}

void ZM_Slider::openParameterEditor()
{
    // The window belongs to the processor of the editor the knob sits in, so
    // that it goes with that processor: the panel points at its parameter.
    const void* owner = nullptr;

    // The owner stays null when the knob sits in no plug-in editor or the processor is not an
    // InternalPlugin.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        owner = dynamic_cast<InternalPlugin*> (editor->getAudioProcessor());

    new Screen (new SettingsWindow ("Parameter", new ParameterEditor (param), owner));
}
