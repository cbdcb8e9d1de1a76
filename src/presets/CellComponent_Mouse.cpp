// The result cell's mouse handling: selection, loading on a double click,
// dragging the item's file or link, and the administrators' item menu.

#include "CellComponent.h"

#include "BrowserTrees.h"
#include "FetchJsonTree.h"
#include "ValueTreeTable.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor.h"
#include "online/JsonToJuceReader.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

namespace
{
juce::String propertyEntryText (const juce::ValueTree& item, int index)
{
    const auto name = item.getPropertyName (index);
    return name.toString() + ": " + item[name].toString();
}

/** Deletes the preset from the store; true when the service took it. The
    user is told why when it did not. */
bool deleteFromStore (const juce::var& id, const juce::String& name)
{
    const auto url = API_Adaptor::apiUrl ("presets/delete/")
                         .withParameter ("id", id.toString())
                         .withParameter ("preset_name", name)
                         .withParameter ("email", MySharedData::getInstance()->getUserEmail());

    API_Adaptor client;
    const auto answer = client.sendRequest (url, true);

    // Without a JSON answer nothing says the preset went.
    if (! answer.hasAnswer() || ! JsonToJuceReader().parse (answer.text, juce::ValueTree ("response")))
    {
        postNotification ("connection error");
        return false;
    }

    if (answer.tree.hasProperty ("error_message"))
    {
        const auto message = answer.tree["error_message"].toString();
        postNotification (message.isNotEmpty() ? message : juce::String ("connection error"));
        return false;
    }

    return true;
}
} // namespace

void CellComponent::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void CellComponent::mouseDown (const juce::MouseEvent& e)
{
    owner->selectItem (item, false);

    // Only a gate of the interface, asked at the moment of use: the web
    // service checks the account on every request the menu makes.
    if (sharedData->isAdministrator() && e.mods.isRightButtonDown())
        showAdminMenu();
}

void CellComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    owner->selectItem (item, true);
}

//==============================================================================
juce::PopupMenu CellComponent::buildAdminMenu (const juce::ValueTree& item, const juce::ValueTree& packList)
{
    const auto current = item["pack"].toString();
    juce::PopupMenu packs;

    for (const auto& pack : packList)
    {
        const auto name = pack["name"].toString();
        const auto id = (int) pack["id"];

        // Only ids 0 to 999 have results of their own; any other would
        // stand for another entry ("Delete" among them), so it is only shown.
        if (id >= 0 && id < firstPropertyResult - firstPackResult)
            packs.addItem (id + firstPackResult, name, true, name == current);
        else
            packs.addItem (-1, name, false, name == current);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Packs", packs, true);
    menu.addItem (deleteResult, "Delete", true, false);

    if (item.isValid())
    {
        menu.addSeparator();

        for (int i = 0; i < item.getNumProperties(); ++i)
            menu.addItem (firstPropertyResult + i, propertyEntryText (item, i), true, false);
    }

    return menu;
}

void CellComponent::showAdminMenu()
{
    const auto url = API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", MySharedData::getProductName());
    const auto answer = fetchJsonTree (url);

    const MenuSubject subject { item, item["id"], item["name"].toString() };
    juce::Component::SafePointer<CellComponent> safe (this);

    buildAdminMenu (item, answer.tree.getChildWithName ("packs"))
        .showMenuAsync (juce::PopupMenu::Options().withMousePosition().withTargetComponent (this),
                        [safe, subject] (int result)
                        { onAdminMenuResult (result, safe, subject); });
}

void CellComponent::onAdminMenuResult (int result, juce::Component::SafePointer<CellComponent> cell, const MenuSubject& subject)
{
    // The account may have changed while the menu was open.
    if (! MySharedData::getInstance()->isAdministrator())
        return;

    if (result == deleteResult)
    {
        if (! deleteFromStore (subject.id, subject.name))
            return;

        // The row stays in the results; its cell no longer shows the item,
        // unless the table has given the cell another row meanwhile.
        if (cell != nullptr && cell->item == subject.item)
        {
            cell->item = juce::ValueTree();
            cell->repaint();
        }
    }
    else if (result >= firstPackResult && result < firstPropertyResult)
    {
        const auto presetId = subject.id.isVoid() ? -1 : (int) subject.id;
        API_Adaptor().addPresetToPack (presetId, result - firstPackResult);
    }
}

//==============================================================================
juce::String CellComponent::getDragDescription() const
{
    return BrowserTrees::firstSourceOf (item);
}

juce::Image CellComponent::createDragImage() const
{
    const auto title = item["title"].toString();
    const auto label = title.isNotEmpty() ? title : item["name"].toString();

    juce::Image image (juce::Image::RGB, 200, 20, true);
    juce::Graphics g (image);
    drawBevelledBox (g, image.getBounds().toFloat(), findColour (StyleSheet::panelColourId));
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText (label, juce::Rectangle<int> (4, 4, 192, 12), juce::Justification::left, true);
    g.setColour (findColour (StyleSheet::raisedPanelColourId));
    g.drawRect (image.getBounds(), 1);
    return image;
}

void CellComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (owner->isDragAndDropActive() || juce::roundToInt (e.getDistanceFromDragStart()) < dragThreshold || isDragAndDropActive())
        return;

    startDragging (getDragDescription(), this, juce::ScaledImage (createDragImage(), 1.0), true);
}
