/*
 * Draws one property of a result item and, in the price column, lets the user buy the item. The
 * text comes from cellTextFor, which reads the column's property and then applies fallbacks or
 * formatting by key. The colour comes from getTextColour, which looks for the item's file on disk
 * and may write its "path" while doing so, so painting can change the item. A successful purchase
 * sets "owned" on the item, and the next paint picks that up for both the price text and the
 * button.
 */
#include "CellComponent.h"

#include "ValueTreeTable.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor.h"
#include "shared/MySharedData.h"

namespace
{
/** The value of the first of the keys that the item has, or nothing. */
std::optional<juce::var> firstPropertyOf (const juce::ValueTree& item, std::initializer_list<const char*> keys)
{
    // Presence counts, not content: an empty property ends the search and hides the later keys.
    for (const auto* key : keys)
        if (item.hasProperty (key))
            return item[key];

    return std::nullopt;
}

bool isKey (const juce::String& key, const char* name)
{
    return key.equalsIgnoreCase (name);
}

juce::String twoDigits (int value)
{
    const juce::String text (value);
    return text.length() == 1 ? "0" + text : text;
}

juce::String priceText (const juce::ValueTree& item, const juce::var& value)
{
    const auto price = (float) value;
    const auto owned = (bool) item.getProperty ("owned", false);

    // A missing price arrives as "-" and reads as owned, just like a price of zero.
    if (owned || value.toString() == "-" || price == 0.0f)
        return "Owned";

    // Whole prices drop the cents: 5 shows as "$5", while 4.5 shows as "$4.50".
    if (price == std::floor (price))
        return "$" + juce::String ((juce::int64) price);

    return "$" + juce::String (price, 2);
}

juce::String lengthText (const juce::var& value)
{
    // 3725 seconds give 1 hour, 62 - 60 = 2 minutes and 5 seconds, shown as "1:02:05"; 75 seconds
    // show as "01:15". A missing length converts to 0 and shows as "00:00".
    const auto s = (int) value;
    const auto hours = juce::String (s / 3600);
    const auto minutes = twoDigits (s / 60 - (s / 3600) * 60);
    const auto seconds = twoDigits (s % 60);

    return hours != "0" ? hours + ":" + minutes + ":" + seconds : minutes + ":" + seconds;
}

juce::Colour timesBrightness (juce::Colour c, float factor)
{
    // Brightness runs from 0 to 1, so a factor above 1 is capped.
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor));
}

std::unique_ptr<juce::Drawable> copyOf (const juce::Drawable& drawable)
{
    return drawable.createCopy();
}
} // namespace

CellComponent::CellComponent (ValueTreeTable& ownerTable, const juce::ValueTree& itemToShow, const juce::String& column)
    : item (itemToShow)
    , columnName (column)
    , owner (&ownerTable)
    , sharedData (MySharedData::getInstance())
{
    // The text colour depends on the pointer being over the cell, so entering and leaving must
    // repaint it.
    setRepaintsOnMouseActivity (true);
    setInterceptsMouseClicks (true, true);

    // In other columns the button is never made visible, and paint relies on that to decide where
    // the text starts.
    if (! columnName.equalsIgnoreCase ("price"))
        return;

    addAndMakeVisible (buyButton);

    if (auto* look = StyleSheet::getDefault())
    {
        // The button makes its own copies of the drawables, so these need to live only until
        // setImages returns.
        const auto buy = copyOf (look->buyIcon());
        buyButton.setImages (buy.get(), copyOf (look->dollarIcon()).get(), nullptr, copyOf (look->tickIcon()).get(), buy.get());
    }

    buyButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    buyButton.setColour (StyleSheet::raisedPanelColourId, juce::Colours::transparentBlack);
    buyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    buyButton.addListener (this);
}

CellComponent::~CellComponent()
{
    buyButton.removeListener (this);
}

//==============================================================================
juce::String CellComponent::propertyKeyOf (const juce::String& column)
{
    return column.equalsIgnoreCase ("user") ? juce::String ("user_name") : column;
}

juce::String CellComponent::cellTextFor (const juce::ValueTree& item, const juce::String& column)
{
    const auto key = propertyKeyOf (column);
    // "-" stands for a missing value throughout this method; the fallbacks below test for it.
    juce::var value = juce::String ("-");

    if (item.hasProperty (key))
    {
        value = item[key];
    }
    else if (const auto child = item.getChildWithName (key); child.isValid())
    {
        // A property kept as a child node instead is represented by the first property of that
        // child.
        if (child.getNumProperties() > 0)
            value = child[child.getPropertyName (0)];
    }

    const auto missing = [&value]
    { return value.toString() == "-"; };

    // Names, presets and creators use their fallback keys only when the value is missing. Pack and
    // group do the reverse: an item with both "pack" and "pack_name" shows "pack_name". A missing
    // bpm converts to 0 and shows as "0".
    if (isKey (key, "name") && missing())
        value = item["title"];
    else if (isKey (key, "preset") && missing())
        value = firstPropertyOf (item, { "preset", "preset_name", "presetName" }).value_or (value);
    else if (isKey (key, "bpm"))
        value = juce::String ((int) value);
    else if (isKey (key, "price"))
        value = priceText (item, value);
    else if (isKey (key, "length"))
        value = lengthText (value);
    else if ((isKey (key, "creator") || isKey (key, "user_name") || isKey (key, "producer") || isKey (key, "artist")) && missing())
        value = firstPropertyOf (item, { "producer", "artist", "producer_name", "username", "user_name" }).value_or (value);
    else if (isKey (key, "pack"))
        value = firstPropertyOf (item, { "pack_name", "pack_subdir" }).value_or (value);
    else if (isKey (key, "group"))
        value = firstPropertyOf (item, { "group_subdir", "group_name", "group" }).value_or (value);

    return capitalizeFirstLetter (value.toString());
}

juce::String CellComponent::getSourceText() const
{
    return firstPropertyOf (item, { "path", "download_link", "preview_link" }).value_or (juce::var()).toString();
}

juce::String CellComponent::getSourceUrl() const
{
    juce::String value;

    // Web links come before "path" here, the opposite of getSourceText, because the caller needs
    // an address to look up a download. An entry that is not a web address is passed over.
    for (const auto* key : { "download_link", "preview_link", "path" })
    {
        value = item[key].toString();

        if (juce::URL::isProbablyAWebsiteURL (value))
            return value;
    }

    if (item.hasProperty ("id") && (int) item["id"] > 0)
        return API_Adaptor::apiUrl ("audioclip/download/" + juce::String ((int) item["id"])).toString (false);

    // The loop ended on "path", so value holds that text, which may be empty.
    return value;
}

juce::File CellComponent::downloadsFileFor (const juce::String& address)
{
    // Escapes are decoded before the checks, so "a%2Fb.wav" is seen as "a/b.wav" and rejected for
    // its separator.
    const auto name = juce::URL::removeEscapeChars (Utf8::addressFrom (address).getFileName());

    // A server's name may hold escaped separators or dot steps; only one
    // plain file name may stand for a file of the user's.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || name.containsChar (0))
        return {};

    const auto file = downloadsFolder.getChildFile (name);
    // Besides the checks on the name, the resulting file must sit directly in the folder, not
    // deeper.
    return file.isAChildOf (downloadsFolder) && file.getParentDirectory() == downloadsFolder ? file : juce::File();
}

//==============================================================================
juce::Colour CellComponent::getTextColour()
{
    // The steps below build on each other, so their order matters: link type first, then where the
    // source is, then the pointer, and last the finished download, which replaces the colour
    // outright.
    auto c = findColour (StyleSheet::textColourId);

    if (item.hasProperty ("download_link"))
        c = timesBrightness (c, 1.2f).withRotatedHue (-0.15f);
    else
        c = c.withSaturation (juce::jmin (1.0f, c.getSaturation() * 0.5f));

    const auto source = getSourceText();

    // The literal text "null" counts as having no source.
    if (source.isEmpty() || source == "null")
    {
        c = juce::Colour (0xffff0000).withSaturation (0.3f);
    }
    else if (juce::File::isAbsolutePath (source))
    {
        // A local file: the colour stays.
    }
    else if (juce::URL::isProbablyAWebsiteURL (source))
    {
        const auto local = downloadsFileFor (source);

        if (item.hasProperty ("download_link") && local != juce::File() && local.existsAsFile())
        {
            // getSourceText looks at "path" first, so from the next call on it returns this local
            // file and the web branch is no longer taken.
            item.setProperty ("path", local.getFullPathName(), nullptr);
            c = timesBrightness (c, 1.2f);
        }
        else
        {
            c = timesBrightness (c, 0.66f);
        }
    }

    if (isMouseOverOrDragging (true))
        c = timesBrightness (c.withRotatedHue (0.125f), 1.25f);

    // This lookup starts from the web address even when "path" is already local. Its colour also
    // overrides the shift under the pointer.
    if (const auto download = downloadFileFor (Utf8::addressFrom (getSourceUrl())); download.isNotEmpty() && juce::File::isAbsolutePath (download)
                                                                                    && juce::File (download).existsAsFile())
        c = juce::Colour (0xffadff2f);

    return c;
}

void CellComponent::paint (juce::Graphics& g)
{
    // Called before the text is read, because it may set "path"; a cell showing that property then
    // draws the new value in the same paint.
    const auto colour = getTextColour();

    auto text = getCellText();

    if (juce::File::isAbsolutePath (text))
    {
        // Only the containing folder is shown: "/a/Drums/kick.wav" becomes "../Drums". Paths with
        // backslashes are cut by hand at the last one.
        const auto parent = juce::File (text).getParentDirectory().getFullPathName();
        const auto folder = parent.containsChar ('\\') ? parent.fromLastOccurrenceOf ("\\", false, false)
                                                       : juce::File (text).getParentDirectory().getFileName();
        text = "../" + folder;
    }

    // The button is a square as wide as the cell is high, so in a cell 24 pixels high the text
    // starts at 28.
    const auto x = buyButton.isVisible() ? getHeight() + 4 : 4;

    // Anything with a price is for sale, a price below one too.
    if (columnName.equalsIgnoreCase ("price"))
        buyButton.setEnabled (! (bool) item.getProperty ("owned", false) && (double) item.getProperty ("price", 0) != 0.0);

    g.setColour (colour);
    g.setFont (juce::Font ((float) fontHeight, juce::Font::plain));
    g.drawText (text, juce::Rectangle<int> (x, 4, getWidth() - x - 4, getHeight() - 8), juce::Justification::centredLeft, true);

    if (getHeight() > 0)
    {
        // A one-pixel line along the right edge separates this cell from the next column.
        g.setColour (findColour (StyleSheet::panelColourId).withAlpha ((juce::uint8) 0xcc));
        g.fillRect (getWidth() - 1, 0, 1, getHeight());
    }
}

void CellComponent::resized()
{
    buyButton.setBounds (0, 0, getHeight(), getHeight());
}

//==============================================================================
void CellComponent::buttonClicked (juce::Button*)
{
    if (! columnName.equalsIgnoreCase ("price"))
        return;

    const auto id = (int) item.getProperty ("id", -1);
    bool bought = false;

    // "searchtype" decides which purchase is made, and a type other than these two buys nothing.
    // Without that property, an item that has an "id" is bought as a clip.
    if (item.hasProperty ("searchtype"))
    {
        const auto type = item["searchtype"].toString();

        if (type == "presets")
            bought = owner->getAdaptor().purchasePreset (id);
        else if (type == "clips")
            bought = owner->purchaseClip (id);
    }
    else if (item.hasProperty ("id"))
    {
        bought = owner->purchaseClip (id);
    }

    if (bought)
    {
        // Set only after the purchase succeeded. The tree node is shared, so other holders of this
        // item see it as owned too, and the next paint disables the button.
        item.setProperty ("owned", true, nullptr);
        repaint();
    }
}
