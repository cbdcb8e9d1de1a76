/*
 * Shows one user's profile picture and lets the logged-in user replace it. Inward, setUserId asks
 * for the user's record, and handleAnswers shows a copy already on disk, starts the download and
 * later reads the finished file. Outward, a click opens the chooser, and the choice is decoded,
 * stored locally and uploaded from the stored file. Both ways end in the same image member, and a
 * picture that can't be read leaves it as it was.
 */
#include "UserImageBox.h"

#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "editor/DrawingHelpers.h"
#include "editor/PictureFiles.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

namespace
{
const juce::String chooserTitle { "Set Profile Image" };
const juce::String chooserPatterns { "*.jpg, *.jpeg, *.png" };
const juce::String profileImageName { "Profile Image.jpeg" };

// One launcher for all boxes, created at first use. It is returned by reference so that
// setChooserLauncher can assign to it.
UserImageBox::ChooserLauncher& chooserLauncher()
{
    static UserImageBox::ChooserLauncher launcher;
    return launcher;
}
} // namespace

// The shared data is declared before the account tree in the class, so it is ready when the tree
// is fetched from it. Keep that order.
UserImageBox::UserImageBox()
    : sharedData (MySharedData::getInstance())
    , image (juce::Image::ARGB, 200, 200, true)
    , imageFile (settingsFolder.getChildFile (profileImageName))
    , userData (sharedData->getUserData())
{
    adaptor.addChangeListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // An id of -1 equals the starting value, so nothing is requested then.
    setUserId (sharedData->getUserId());
    userData.addListener (this);
}

UserImageBox::~UserImageBox()
{
    userData.removeListener (this);
    adaptor.removeChangeListener (this);
    // Takes down a chooser that is still open while the rest of the box exists.
    chooser.reset();
}

void UserImageBox::setChooserLauncher (ChooserLauncher launcher)
{
    chooserLauncher() = std::move (launcher);
}

//==============================================================================
void UserImageBox::setUserId (int id)
{
    // UserLayoutStrip calls this at every change of an account property; without this test each
    // one would blank the picture and send a request.
    if (id == shownUserId)
        return;

    shownUserId = id;
    // Blanked at once, so that the former user's picture isn't shown under the new id while the
    // answer is awaited.
    image.clear (image.getBounds(), juce::Colour (emptyColour));
    adaptor.getUserInfo (id);
    repaint();
}

void UserImageBox::requestUserInfo (int id)
{
    if (id >= 0)
        adaptor.getUserInfo (id);
}

bool UserImageBox::showsOwnPicture() const
{
    if (shownUserId == -1 || ! sharedData->isLoggedIn())
        return false;

    // The user-info reply names the account "userId"; before it has come the
    // log-in's "id" is all there is.
    const auto own = userData.hasProperty ("userId") ? (int) userData["userId"] : sharedData->getUserId();
    return own == shownUserId;
}

//==============================================================================
juce::Image UserImageBox::readPicture (const juce::File& file)
{
    // Both tests come before any decoding. A folder named "me.png" passes the first and fails the
    // second.
    if (! hasPictureExtension (file) || ! file.existsAsFile())
        return {};

    return loadPictureWithin (file, maxPictureSide);
}

juce::Image UserImageBox::readDownloadedPicture (const juce::File& file) const
{
    if (! hasPictureExtension (file) || ! file.existsAsFile())
        return {};

    // A file still being written is only read: its download may yet
    // complete it.
    if (adaptor.isDownloading (file.getFullPathName()))
        return loadPictureWithin (file, maxDownloadedSide);

    return loadDownloadedPicture (file, maxDownloadedSide);
}

void UserImageBox::loadImageFile()
{
    if (const auto picture = readPicture (imageFile); picture.isValid())
        image = picture;
}

bool UserImageBox::saveImageFile()
{
    // The folder is created when missing. A directory standing under the picture's own name can't
    // be replaced by a file, so it ends the attempt here.
    if (! image.isValid() || ! imageFile.getParentDirectory().createDirectory().wasOk() || imageFile.isDirectory())
        return false;

    // The format follows the target's name, not the chosen file's: a chosen PNG is stored as JPEG
    // too.
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (imageFile);

    if (format == nullptr)
        return false;

    // Its destructor deletes the temporary file, so the early returns below leave no partial file
    // behind.
    juce::TemporaryFile temporary (imageFile);

    {
        // The inner block closes the stream before the rename, since Windows won't move a file
        // that is still open for writing.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk() || ! format->writeImageToStream (image, out))
            return false;

        // Flushed first, because an error in writing the buffered rest, such as a full disk, shows
        // in the status only afterwards.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

void UserImageBox::uploadImage (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // Decoded before anything changes, so a refused choice keeps both the shown and the stored
    // picture.
    const auto picture = readPicture (chosen);

    if (! picture.isValid())
        return;

    image = picture;
    repaint();

    // What is uploaded is the stored copy, never the chosen file, so a failed save also means no
    // upload.
    if (saveImageFile())
        adaptor.uploadProfileImage (imageFile.getFullPathName());
}

//==============================================================================
void UserImageBox::mouseDown (const juce::MouseEvent&)
{
    if (showsOwnPicture())
        openChooser();
}

void UserImageBox::openChooser()
{
    // The choice may come after the box is gone; the safe pointer is null by then and the choice
    // is dropped.
    auto onChosen = [safe = juce::Component::SafePointer<UserImageBox> (this)] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->uploadImage (file);
    };

    if (chooserLauncher())
    {
        chooserLauncher() (chooserTitle, chooserPatterns, std::move (onChosen));
        return;
    }

    // Kept as a member because the chooser must outlive this call: destroying it would close the
    // dialog before a choice is made.
    chooser = std::make_unique<juce::FileChooser> (chooserTitle, juce::File(), chooserPatterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [onChosen] (const juce::FileChooser& fc)
                          { onChosen (fc.getResult()); });
}

//==============================================================================
void UserImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &adaptor)
        handleAnswers();

    repaint();
}

void UserImageBox::handleAnswers()
{
    if (adaptor.responses.size() > purgeAboveAnswers)
        adaptor.purgeResponses();

    const API_ResponseList answers (adaptor.responses);

    // Counting down keeps the indices still to visit valid when an entry is removed on the way.
    for (int i = answers.size(); --i >= 0;)
    {
        const auto entry = answers.getValueWithDefault (i);

        if (entry.isDownload())
        {
            const juce::File file (entry.text);

            if (! juce::File::isAbsolutePath (entry.text) || ! hasPictureExtension (file))
                continue;

            if (const auto picture = readDownloadedPicture (file); picture.isValid())
                image = picture;

            // Removed whether or not the picture could be read, so that the next change message
            // doesn't take up the same download again.
            adaptor.removeResponse (entry);
        }
        else if (API_Adaptor::isAnswerTo (entry, "registration/get_user_info/"))
        {
            // An answer about a user shown earlier is not this one's picture.
            const auto asked = entry.url.getParameterNames().indexOf ("user_id");

            // An answer whose address has no "user_id" passes. While the box shows user 7, an
            // answer for user 12 is skipped.
            if (asked >= 0 && entry.url.getParameterValues()[asked] != juce::String (shownUserId))
                continue;

            const auto address = entry.tree["profile_image"].toString();

            if (! juce::URL::isProbablyAWebsiteURL (address))
                continue;

            const juce::URL url (address);
            const auto local = downloadFileFor (url);

            if (local.isEmpty())
                continue;

            // A copy from an earlier download is shown straight away, and the download below still
            // runs to bring it up to date.
            if (const auto picture = readDownloadedPicture (juce::File (local)); picture.isValid())
                image = picture;

            // The same record can be seen at several change messages; this keeps a running
            // download from being started twice.
            if (! adaptor.isDownloading (local))
                adaptor.downloadUrl (url);
        }
    }
}

//==============================================================================
void UserImageBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (emptyColour));

    if (shownUserId == -1)
    {
        if (auto* look = StyleSheet::getDefault())
        {
            const auto w = getWidth(), h = getHeight();
            // A square of half the width around the centre: in a box of 100 by 100 it starts at
            // 25, 25 and is 50 wide.
            look->profileIcon().drawWithin (g,
                                            juce::Rectangle<int> (w / 4, h / 2 - w / 4, w / 2, w / 2).toFloat(),
                                            juce::RectanglePlacement::centred,
                                            1.0f);
        }
    }
    else if (image.isValid())
    {
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
    }

    drawPanelBackground (g, *this);
}
