/*
 * Draws one pack as a tile and turns its buttons and file drops into requests to the web client.
 * The constructor wires the buttons, fetches adaptor and calls refreshImage, which clears the
 * cached picture and requests a missing file. Nothing waits for the transfer: paint calls
 * loadArtwork for as long as imagePath is empty, and loadArtwork fills it once the finished file
 * is on disk. Name, price and installer button are read from the pack node at each paint, so a
 * changed node shows at the next repaint.
 */
#include "SearchCols_PackItem.h"

#include "BrowserTrees.h"
#include "core/DownloadTargets.h"
#include "editor/DrawingHelpers.h"
#include "editor/PictureFiles.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

namespace
{
// Falls back to an empty path when there is no default look, so callers can use the result without
// a null test.
std::unique_ptr<juce::Drawable> iconCopy (int index)
{
    if (auto* look = StyleSheet::getDefault())
        return look->getIcon (index).createCopy();

    return std::make_unique<juce::DrawablePath>();
}

std::unique_ptr<juce::Drawable> copyOf (const juce::Drawable& drawable) { return drawable.createCopy(); }

juce::URL urlOf (const juce::String& link) { return juce::URL (link); }
} // namespace

SearchCols::PackColumn::PackItem::PackItem (const juce::ValueTree& packNode)
    : sharedData (MySharedData::getInstance())
    , pack (packNode)
{
    // The button makes its own copies of the drawables, so these temporaries may end with the
    // statement.
    viewButton.setImages (iconCopy (viewIconIndex).get(), nullptr, nullptr, nullptr, iconCopy (viewOnIconIndex).get());
    viewButton.setColour (juce::TextButton::buttonColourId, juce::Colour (viewColour));
    viewButton.setColour (StyleSheet::raisedPanelColourId, juce::Colour (viewColour));
    viewButton.setTooltip ("Explore");

    if (auto* look = StyleSheet::getDefault())
    {
        const auto buy = copyOf (look->buyIcon());
        buyButton.setImages (buy.get(), copyOf (look->dollarIcon()).get(), nullptr, nullptr, buy.get());
    }

    buyButton.setColour (juce::TextButton::buttonColourId, juce::Colour (buyColour));
    buyButton.setColour (StyleSheet::raisedPanelColourId, juce::Colour (buyColour));
    buyButton.setTooltip ("Unlock");

    downloadButton.setImages (iconCopy (downloadIconIndex).get());
    downloadButton.setTooltip ("Download");

    addAndMakeVisible (viewButton);
    addAndMakeVisible (buyButton);
    addAndMakeVisible (downloadButton);

    // Owns nothing: it points at a member of the library manager reached through sharedData. It
    // must be set before the refreshImage call below, which may use it at once.
    adaptor = &sharedData->getLibraryManager()->api;

    viewButton.onClick = [this]
    { explore(); };
    buyButton.onClick = [this]
    { buy(); };
    downloadButton.onClick = [this]
    { downloadInstaller(); };

    refreshImage();
}

SearchCols::PackColumn::PackItem::~PackItem() = default;

juce::String SearchCols::PackColumn::PackItem::getDisplayName() const
{
    const auto name = pack["name"].toString();
    return name.isNotEmpty() ? name : pack["pack_name"].toString();
}

// Compares "name" alone, not the "pack_name" that getDisplayName falls back on.
bool SearchCols::PackColumn::PackItem::isSpecialPack() const
{
    const auto name = pack["name"].toString();
    return name == BrowserTrees::allPackName || name == BrowserTrees::userPackName;
}

// A stored count of 0 is treated like a missing one: the children of the presets node are counted
// instead, which gives 0 when there is no such node.
int SearchCols::PackColumn::PackItem::getPresetCount() const
{
    const auto count = (int) pack.getProperty ("preset_count", 0);

    if (count != 0)
        return count;

    return pack.getChildWithName (BrowserTrees::presetsType).getNumChildren();
}

// A missing price reads as 0 and so shows "FREE"; 12 shows "$12".
juce::String SearchCols::PackColumn::PackItem::getPriceText() const
{
    const auto price = (int) pack["price"];
    return price == 0 ? juce::String ("FREE") : "$" + juce::String (price);
}

void SearchCols::PackColumn::PackItem::refreshImage()
{
    // The empty imagePath is what makes the next paint call loadArtwork again.
    imagePath = {};
    image = {};

    const auto link = pack["image_link"].toString();

    if (link.isEmpty())
        return;

    const auto url = urlOf (link);
    const auto local = downloadFileFor (url);

    // A download in flight writes the file already: asking again would only
    // queue a second transfer of the same file.
    if (local.isEmpty() || (! juce::File (local).existsAsFile() && ! adaptor->isDownloading (local)))
        adaptor->downloadUrl (url);
}

// Audio packs are recognised first and ask for page 1 of their clips. Another pack needs an "id"
// property; without one no request is sent.
void SearchCols::PackColumn::PackItem::explore()
{
    const auto id = packId();

    if (isAudioPack())
        adaptor->searchPackAudio (id, 1);
    else if (pack.hasProperty ("id"))
        adaptor->getPackPresets (id);
}

void SearchCols::PackColumn::PackItem::buy()
{
    adaptor->purchasePresetPack (packId());
}

void SearchCols::PackColumn::PackItem::downloadInstaller()
{
    if (! pack.hasProperty ("installer_link_win"))
        return;

    // The test below sees the address without its query parameters, while the download keeps them.
    const auto url = urlOf (pack["installer_link_win"].toString());

    // Only fetched into the downloads folder: the user decides what to do
    // with an installer, the browser never opens or runs it.
    if (juce::URL::isProbablyAWebsiteURL (url.toString (false)))
        adaptor->downloadUrl (url);
}

// Reads the picture from disk, or requests it and leaves the reading to a later paint. Unlike
// refreshImage, it falls back on "artwork_link".
void SearchCols::PackColumn::PackItem::loadArtwork()
{
    auto link = pack["image_link"].toString();

    if (link.isEmpty())
        link = pack["artwork_link"].toString();

    if (link.isEmpty())
        return;

    const auto url = urlOf (link);
    const auto local = downloadFileFor (url);

    // Still being written: neither read nor deleted until the transfer ends.
    if (local.isNotEmpty() && adaptor->isDownloading (local))
        return;

    const juce::File file (local);

    if (local.isEmpty() || ! file.existsAsFile())
    {
        adaptor->downloadUrl (url);
        return;
    }

    // Judged by the file extension alone, before any content is read.
    if (juce::ImageFileFormat::findImageFormatForFileExtension (file) == nullptr)
        return;

    // Set before decoding, so that a picture that fails to load is not tried again at each paint;
    // refreshImage clears it.
    imagePath = local;
    // A finished file that is refused is deleted by the loader and fetched
    // again by the next refreshImage.
    image = loadDownloadedPicture (file, largestTileSide * largestEditorScale);

    if (! image.isValid())
        return;

    // multiplyAllAlphas needs an alpha channel, which an RGB picture lacks. The opacity is halved
    // once here, so paint can draw the image as it is.
    image = image.convertedToFormat (juce::Image::ARGB);
    image.multiplyAllAlphas (0.5f);
}

void SearchCols::PackColumn::PackItem::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = getWidth();
    const auto h = getHeight();

    auto background = findColour (StyleSheet::panelColourId);
    // The argument true counts the child buttons too, so the tile stays lit while the pointer is
    // on one of them.
    const auto hovered = isMouseOver (true);

    if (selected)
        background = background.withBrightness (juce::jmin (1.0f, background.getBrightness() * 1.25f));
    else if (! hovered)
        background = background.withBrightness (background.getBrightness() * 0.66f);

    g.fillAll (background);

    if (imagePath.isEmpty())
        loadArtwork();

    // The picture box is a w by w square centred on the tile, whatever the tile's height. At 225
    // by 112 its top is (112 - 225) / 2 = -56, so an unselected tile shows the middle strip of the
    // artwork.
    if (image.isValid())
        g.drawImageWithin (image, 0, (h - w) / 2, w, w, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    const auto name = getDisplayName();

    if (name == BrowserTrees::allPackName)
    {
        // The radial fill has alpha 0xcc (80 %) at its centre, just past the middle of the tile,
        // and thins out to 0x73 (45 %) at the second point.
        const auto deep = findColour (StyleSheet::deepBackgroundColourId);
        g.setGradientFill (juce::ColourGradient (deep.withAlpha ((juce::uint8) 0xcc),
                                                 0.52f * (float) w,
                                                 0.52f * (float) h,
                                                 deep.withAlpha ((juce::uint8) 0x73),
                                                 0.85f * (float) w,
                                                 0.85f * (float) h,
                                                 true));
        g.fillAll();
    }

    paintNameAndPrice (g, name);

    // Decided at each paint, so an installer link that reaches the node later still brings the
    // button up. The special tiles are tested here too, or this call would undo the hiding done in
    // resized.
    downloadButton.setVisible (pack.hasProperty ("installer_link_win") && ! isSpecialPack());

    drawPanelBackground (g, *this);
    drawBevelFrame (g, *this);

    if (selected)
    {
        g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.33f));
        g.drawRect (juce::Rectangle<int> (1, 1, juce::jmax (w - 2, 0), juce::jmax (h - 2, 0)).toFloat(), 2.0f);
    }
}

void SearchCols::PackColumn::PackItem::paintNameAndPrice (juce::Graphics& g, const juce::String& name)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawFittedText (name, getLocalBounds(), juce::Justification::centred, 1, 0.0f);

    if (isSpecialPack())
        return;

    // The count and price sit at the top of the square the buttons close, so
    // they show on the selected (square) tile only.
    const auto y = (int) ((double) (h / 2 - w / 2) + 4.0);
    // With w = 225, the square tile gives y = 112 - 112 + 4 = 4. A height of 112 gives 56 - 112 +
    // 4 = -52, so the line falls above the tile and is clipped away.
    g.setFont (juce::Font (14.0f));
    g.drawText (juce::String (getPresetCount()) + " presets", juce::Rectangle<int> (4, y, w / 2, 10), juce::Justification::left, true);

    g.setColour (juce::Colour (priceColour));
    g.drawText (getPriceText(), juce::Rectangle<int> (w / 2, y, (int) ((double) (w / 2) - 8.0), 10), juce::Justification::right, true);
}

// Places three buttons, each a sixth of the width, between four equal gaps near the bottom of the
// centred w by w square. At 225 by 225, s is 37, gap 28.5 and y 183, and the buttons start at x =
// 28, 94 and 159. At height 112, y becomes 56 + 112 - 37 - 4 = 127, below the tile's edge, so an
// unselected tile shows none of them.
void SearchCols::PackColumn::PackItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = w / 6;
    const auto gap = (float) (w - 3 * s) * 0.25f;
    const auto y = (int) ((double) (h / 2 + w / 2) - s - 4.0);

    viewButton.setBounds ((int) gap, y, s, s);
    downloadButton.setBounds ((int) (2.0f * gap + (float) s), y, s, s);
    buyButton.setBounds ((int) (3.0f * gap + 2.0f * (float) s), y, s, s);

    if (isSpecialPack())
    {
        viewButton.setVisible (false);
        buyButton.setVisible (false);
        downloadButton.setVisible (false);
    }
}

// The files themselves are not looked at until the drop.
bool SearchCols::PackColumn::PackItem::isInterestedInFileDrag (const juce::StringArray&)
{
    return sharedData->isAdministrator();
}

void SearchCols::PackColumn::PackItem::filesDropped (const juce::StringArray& files, int, int)
{
    // Only a gate of the interface: the web service checks the account.
    if (! sharedData->isAdministrator() || files.isEmpty())
        return;

    // Only the first dropped file is considered; the others are ignored.
    const auto path = files[0];
    const juce::File file (path);

    if (! (path.endsWith ("png") || path.endsWith ("jpeg")) || ! file.existsAsFile())
        return;

    const auto id = juce::String (packId());
    const auto url = API_Adaptor::apiUrl (isAudioPack() ? "clips/pack/update/" : "presets/pack/update/")
                         .withParameter ("id", id)
                         .withFileToUpload ("pack_image", file, "image");

    adaptor->queueRequest (url, 1, {});

    // Asks for the pack anew once the upload is queued, with the call that matches its kind.
    if (isAudioPack())
        adaptor->getPackInfoById (packId());
    else
        adaptor->getPresetPackById (packId());
}
