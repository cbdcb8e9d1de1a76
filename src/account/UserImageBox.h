#pragma once

#include "editor/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <functional>
#include <memory>

class MySharedData;

/** The profile picture of one user. The box asks the web service for that
    user's record through its own web client, downloads the picture the
    record names ("profile_image") and shows it. On the logged-in user's own
    picture a click opens a picture chooser; the chosen picture becomes the
    local profile picture ("Profile Image.jpeg" in the settings folder) and is
    uploaded. Without a user it shows the look's profile icon.

    Pictures come from outside (downloads, files the user picks): only PNG and
    JPEG files of at most maxPictureSide pixels a side are read, downloaded
    ones no larger than the box is ever drawn (maxDownloadedSide; a refused
    download is deleted), and the local picture is replaced only by a
    complete new file. Message thread only. */
class UserImageBox : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::ValueTree::Listener
{
public:
    static constexpr int maxPictureSide = 4096;
    /** The largest box showing a profile picture is the profile page's, a
        quarter of its 380 px width; at the editor's largest scale (twice)
        this bounds it with room to spare. */
    static constexpr int maxDownloadedSide = 256;
    static constexpr int purgeAboveAnswers = 9;
    static constexpr juce::uint32 emptyColour = 0xff555555;

    /** Shows a picture chooser titled title for the patterns and hands the
        choice (an empty file when cancelled) to the callback on the message
        thread. */
    using ChooserLauncher = std::function<void (const juce::String& title,
                                                const juce::String& patterns,
                                                std::function<void (const juce::File&)> onChosen)>;

    UserImageBox();
    ~UserImageBox() override;

    /** Shows the picture of that user (-1: nobody); the same id again does
        nothing. */
    void setUserId (int id);
    int getShownUserId() const noexcept { return shownUserId; }

    /** Asks the web service for the user's record (nothing for negative ids). */
    void requestUserInfo (int id);

    /** Reads the local profile picture into the box, when it is a picture. */
    void loadImageFile();

    /** Writes the shown picture as the local profile picture: into a
        temporary file first, renamed into place only when complete, so that
        a failed write keeps the old picture. Returns whether it was written. */
    bool saveImageFile();

    /** Makes a chosen picture the profile picture: stored locally and then
        uploaded. A choice that is no readable PNG or JPEG picture (a folder, a
        corrupt file, another kind) changes and uploads nothing. */
    void uploadImage (const juce::File& chosen);

    /** True when the box shows the logged-in user's own picture. */
    bool showsOwnPicture() const;

    const juce::Image& getImage() const noexcept { return image; }
    const juce::File& getImageFile() const noexcept { return imageFile; }
    API_Adaptor& getWebClient() noexcept { return adaptor; }

    /** Replaces how the chooser is shown (tests); an empty launcher restores
        the framework's file chooser. */
    static void setChooserLauncher (ChooserLauncher launcher);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

private:
    void handleAnswers();
    void openChooser();

    /** The picture in a file of a picture kind by its extension; null for
        anything else. */
    static juce::Image readPicture (const juce::File& file);
    /** A downloaded picture, refused (and deleted once its download is over)
        when larger than the box is ever drawn. */
    juce::Image readDownloadedPicture (const juce::File& file) const;

    std::shared_ptr<MySharedData> sharedData;
    API_Adaptor adaptor;
    juce::Image image;
    juce::File imageFile;
    int shownUserId = -1;
    juce::ValueTree userData;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserImageBox)
};
