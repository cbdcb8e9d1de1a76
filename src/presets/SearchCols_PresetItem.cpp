/*
 * Draws one preset or clip as a row whose colour and marks tell whether its file is on disk, and
 * starts drags from it. The file's state is not cached: paint resolves the remote address and
 * calls findLocalFile each time, so a finished download shows at the next repaint. paint also
 * drives the fade, resetting the counter and starting the timer under the pointer, while
 * timerCallback counts up and asks for the next paint.
 */
#include "SearchCols_PresetItem.h"

#include "BrowserTrees.h"
#include "core/DownloadTargets.h"
#include "core/PresetFiles.h"
#include "core/SharedHeader.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

namespace
{
// The look's icons that rows show.
constexpr int playIconIndex = 8;
constexpr int cloudIconIndex = 64;

// Brightness is capped at 1: 0.8 times 1.5 gives 1, not 1.2. Alpha is kept, and black stays black
// whatever the factor.
juce::Colour scaledBrightness (juce::Colour colour, float factor)
{
    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * factor));
}

/** The preset file <user presets>/product/pack/name.fx, built from plain
    file-name components; a default file when a part is refused or the path
    would leave the preset folder. */
juce::File presetFileOf (const juce::String& product, const juce::String& pack, const juce::String& name)
{
    // Each part is checked by itself, so an empty one cannot drop a level from the path; isInside
    // then judges the path as a whole.
    const auto productPart = PresetFiles::fileNameComponent (product);
    const auto packPart = PresetFiles::fileNameComponent (pack);
    const auto namePart = PresetFiles::fileNameComponent (name);

    if (productPart.isEmpty() || packPart.isEmpty() || namePart.isEmpty())
        return {};

    const auto file = userPresetsFolder.getChildFile (productPart).getChildFile (packPart).getChildFile (namePart + PresetFiles::extension);
    return PresetFiles::isInside (file, userPresetsFolder) ? file : juce::File();
}
} // namespace

SearchCols::PresetColumn::PresetItem::PresetItem (const juce::ValueTree& itemToShow)
    : sharedData (MySharedData::getInstance())
{
    item = itemToShow;
}

SearchCols::PresetColumn::PresetItem::~PresetItem()
{
    stopTimer();
}

// Does not repaint: the column's setSelectedItem repaints once, after it has set all rows.
void SearchCols::PresetColumn::PresetItem::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
}

// An empty title falls back on the name, whereas paint takes the row for a clip as soon as the
// "title" property exists.
juce::String SearchCols::PresetColumn::PresetItem::getRowText() const
{
    const auto title = item["title"].toString();
    return title.isNotEmpty() ? title : item["name"].toString();
}

// Later finds replace earlier ones. The loop over the local keys does not stop at a hit, so an
// existing "originalFile" wins over an existing "path". A preset file found in the user's folder
// overrides them all, the download included.
juce::File SearchCols::PresetColumn::PresetItem::findLocalFile() const
{
    const auto url = resolveItemFile (item);
    juce::File resolved;

    if (! url.isEmpty())
        resolved = BrowserTrees::localFileOf (downloadFileFor (url));

    if (url.isEmpty() && item.hasProperty ("path"))
        for (const auto* key : { "path", "source", "originalFile" })
            if (const auto file = BrowserTrees::localFileOf (item[key]); file.existsAsFile())
                resolved = file;

    const auto product = item["product_name"].toString();
    const auto pack = item["pack"].toString();
    const auto text = getRowText();

    if (product.isNotEmpty() && pack.isNotEmpty() && text.isNotEmpty())
        if (const auto presetFile = presetFileOf (product, pack, text); presetFile.existsAsFile())
            resolved = presetFile;

    // The download's target has not been tested for existence until here; it may not have been
    // fetched yet.
    return resolved.existsAsFile() ? resolved : juce::File();
}

juce::var SearchCols::PresetColumn::PresetItem::getDragDescription() const
{
    return BrowserTrees::firstSourceOf (item);
}

void SearchCols::PresetColumn::PresetItem::timerCallback()
{
    if (fadeStep >= fadeSteps)
    {
        stopTimer();
        return;
    }

    ++fadeStep;
    repaint();
}

void SearchCols::PresetColumn::PresetItem::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = getWidth();
    const auto h = getHeight();

    auto colour = scaledBrightness (findColour (StyleSheet::panelColourId), 0.75f);

    const auto url = resolveItemFile (item);
    const auto present = findLocalFile() != juce::File();

    if (! present)
        colour = url.isEmpty() ? juce::Colour (0x40ff0000) : juce::Colour (0x40000000);

    const auto mouseOver = isMouseOver (false);

    // Selection is tested first, so a selected row does not restart the fade under the pointer.
    if (selected)
    {
        colour = scaledBrightness (colour, 2.0f);
    }
    else if (mouseOver)
    {
        // Each paint under the pointer puts the counter back to 0 and each tick asks for another
        // paint, so the fade advances only once the pointer has left.
        fadeStep = 0;
        startTimer (fadeIntervalMs);
        colour = scaledBrightness (colour, 1.5f);
    }
    else if (fadeStep < fadeSteps)
    {
        // The factor falls from 1.5 at step 0 through 1.25 at step 25 to 1.01 at step 49; from
        // step 50 the plain colour is used.
        colour = scaledBrightness (colour, 1.5f - (float) fadeStep * 0.5f / (float) fadeSteps);
    }

    g.fillAll (colour);

    auto* look = StyleSheet::getDefault();
    const auto isClip = item.hasProperty ("title");
    const auto asset = item.getChildWithName (BrowserTrees::assetType);

    if (look != nullptr)
    {
        const juce::Drawable* mark = nullptr;

        // The first match wins, so a missing file that can be fetched shows the cloud even on an
        // owned clip. A preset that is on disk gets no mark.
        if (! present && ! url.isEmpty())
            mark = &look->getIcon (cloudIconIndex);
        else if (isClip && asset.hasProperty ("download_link"))
            mark = &look->tickIcon();
        else if (isClip && mouseOver && getMouseXYRelative().x > w - actionAreaWidth)
            mark = &look->dollarIcon();
        else if (isClip)
            mark = &look->buyIcon();

        const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

        if (mark != nullptr)
            mark->drawWithin (g, { (float) (w - h), 0.1f * (float) h, 0.8f * (float) h, 0.8f * (float) h }, placement, 0.5f);
    }

    const auto previewable = (isClip && (item.hasProperty ("path") || item.hasProperty ("preview_link")))
                             || asset.hasProperty ("preview_link");
    // Both text boxes end before the mark at the right. In a 200 by 20 row the text spans 2 to
    // 177, or 20 to 175 beside a play icon, and the mark starts at 180.
    juce::Rectangle<int> textBox (2, 0, w - 25, h);

    if (previewable)
    {
        if (look != nullptr)
            look->getIcon (playIconIndex)
                .drawWithin (g, { 4.0f, 4.0f, (float) (h - 8), (float) (h - 8) }, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 0.5f);

        textBox = { h, 0, w - 25 - h, h };
    }

    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText (getRowText(), textBox, juce::Justification::centredLeft, true);
}

void SearchCols::PresetColumn::PresetItem::mouseDrag (const juce::MouseEvent& e)
{
    // mouseDrag arrives again with further moves, so a drag already running must not be started a
    // second time. A distance of 9 pixels does nothing yet; 10 starts the drag.
    if (e.getDistanceFromDragStart() < dragThreshold || isDragAndDropActive())
        return;

    juce::Image image (juce::Image::RGB, 200, 20, true);

    {
        // The scope ends the drawing context before the finished image is handed to the drag.
        juce::Graphics g (image);
        drawBevelledBox (g, image.getBounds().toFloat(), findColour (StyleSheet::panelColourId));
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText (getRowText(), juce::Rectangle<int> (4, 4, 192, 12), juce::Justification::centredLeft, true);
        g.setColour (findColour (StyleSheet::raisedPanelColourId));
        g.drawRect (image.getBounds().toFloat(), 1.0f);
    }

    startDragging (getDragDescription(), this, juce::ScaledImage (image, 1.0), true);
}
