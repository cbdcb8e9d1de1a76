#pragma once

#include "SearchCols_PackColumn.h"

#include <memory>

/** One tile of the pack column: the pack's artwork at half opacity, its
    name, and on the square (selected) tile the number of presets, the price
    ("FREE" or "$" and the price) and three buttons: explore the pack, buy it
    and download its installer (shown only when the pack has one). The tiles
    of "All" (with a dark radial overlay) and "User" show only their name.

    The artwork is downloaded on demand through the library's web client and
    loaded once it is complete, through the checked picture loader and no
    larger than the tile is ever drawn; a finished file that is refused or
    does not read as an image is deleted, so that no later paint decodes it,
    and it is fetched again by the next refreshImage.

    Administrators may drop a PNG or JPEG picture on a tile to upload it as
    the pack's image; the web service decides whether it is taken. Message
    thread. */
class SearchCols::PackColumn::PackItem : public ColorShiftingComponent,
                                         public juce::FileDragAndDropTarget
{
public:
    // The look's icons of the buttons.
    static constexpr int viewIconIndex = 18;
    static constexpr int viewOnIconIndex = 38;
    static constexpr int downloadIconIndex = 39;

    /** A tile is as wide as its column, at most half the browser's width
        (450 px): its artwork is never drawn larger than this a side, at the
        editor's scale. */
    static constexpr int largestTileSide = 225;

    static constexpr juce::uint32 viewColour = 0xffffd700;
    static constexpr juce::uint32 buyColour = 0xff008000;
    static constexpr juce::uint32 priceColour = 0xff008000;

    explicit PackItem (const juce::ValueTree& packNode);
    ~PackItem() override;

    const juce::ValueTree& getPack() const noexcept { return pack; }
    bool isSelected() const noexcept { return selected; }
    /** Only the column calls it, from setSelectedPack. */
    void setSelected (bool shouldBeSelected) noexcept { selected = shouldBeSelected; }

    /** Forgets the loaded artwork and asks for its download when it is not
        on disk (and not being downloaded). */
    void refreshImage();

    /** The "view" action: the first page of this pack's contents, its clips
        for an audio pack (one with a "producer"), else its presets. */
    void explore();

    /** The "buy" action: buys the pack (the web client tells the user how
        it went). */
    void buy();

    /** The "download" action: downloads (never opens) the installer when
        its link is a web address. */
    void downloadInstaller();

    /** The text shown: "name", else "pack_name". */
    juce::String getDisplayName() const;
    /** The number shown: "preset_count", else the rows loaded. */
    int getPresetCount() const;
    /** The price shown: "FREE" or "$" and the price. */
    juce::String getPriceText() const;
    /** True for the tiles of "All" and "User". */
    bool isSpecialPack() const;

    const juce::String& getImagePath() const noexcept { return imagePath; }
    const juce::Image& getImage() const noexcept { return image; }

    juce::DrawableButton& getViewButton() noexcept { return viewButton; }
    juce::DrawableButton& getBuyButton() noexcept { return buyButton; }
    juce::DrawableButton& getDownloadButton() noexcept { return downloadButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    bool isAudioPack() const { return pack.hasProperty ("producer"); }
    int packId() const { return (int) pack.getProperty ("id", 0); }
    void loadArtwork();
    void paintNameAndPrice (juce::Graphics&, const juce::String& name);

    std::shared_ptr<MySharedData> sharedData;
    juce::ValueTree pack;
    juce::String imagePath;
    juce::Image image;
    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton downloadButton { "download", juce::DrawableButton::ImageOnButtonBackground };
    API_Adaptor* adaptor = nullptr;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackItem)
};
