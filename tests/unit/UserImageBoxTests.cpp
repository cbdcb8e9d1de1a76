// The profile picture box against the stand-in service: the picture a user's
// record names is downloaded and shown, finished picture downloads are taken
// from the cache, and a click on one's own picture stores and uploads the
// chosen one.

#include "EditorSketch.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "account/UserImageBox.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"

#include <gtest/gtest.h>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
const std::string userInfoPath = "/registration/get_user_info/";
const std::string uploadPath = "/registration/upload_profile_image/";

// The last argument skips blanking the new image, as clear() fills every pixel anyway.
juce::Image flat (juce::Colour colour, int w = 40, int h = 40)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// PNG keeps pixels exactly, which is why tests can compare downloaded pictures with ==. The check
// is an EXPECT because ASSERT can't be used in a function that returns a value.
std::string pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// The name's extension need not suit the bytes, and one test relies on that. With no bytes at all
// no file is left, since replaceWithData() then deletes it.
juce::File writePicture (const juce::String& name, const std::string& bytes)
{
    const auto file = testsupport::sandboxFolder().getChildFile ("chosen").getChildFile (name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return file;
}

/** The download file of an address, removed so that the box must fetch it. */
juce::File freshTarget (const std::string& address)
{
    const juce::File target (downloadFileFor (juce::URL (juce::String (address))));
    target.deleteFile();
    return target;
}

// JPEG changes colours slightly, so stored pictures can't be compared exactly. Each channel may be
// off by up to 12: a green of 128 matches 116 but not 115. Alpha is ignored.
bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Records the choosers the box opens and answers them with a file. */
struct RecordingChooser
{
    // The launcher is one setting for all boxes and here captures this object, so the destructor
    // has to take it back; otherwise a later click would call into a destroyed recorder.
    RecordingChooser()
    {
        UserImageBox::setChooserLauncher ([this] (const juce::String& title, const juce::String& patterns, std::function<void (const juce::File&)> onChosen)
                                          {
            titles.add (title);
            lastPatterns = patterns;
            // The answer comes within the launching call, so a test can look at the outcome right
            // after its click. Unless a test sets one, the answer is an empty File, which stands
            // for a cancelled chooser.
            onChosen (answer); });
    }

    ~RecordingChooser() { UserImageBox::setChooserLauncher ({}); }

    juce::StringArray titles;
    juce::String lastPatterns;
    juce::File answer;
};

// The id is stored under both names, so the two can't disagree.
juce::ValueTree account (int id)
{
    return juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", id }, { "userId", id } });
}
} // namespace

class UserImageBoxTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
    }
};

TEST_F (UserImageBoxTest, WithoutAUserItShowsTheProfileIconAndAsksNothing)
{
    // An earlier test may have left a user in the shared data, which the box would otherwise pick
    // up when it is made.
    MySharedData::getInstance()->clearUserData();
    UserImageBox box;
    box.setSize (80, 80);
    EXPECT_EQ (box.getShownUserId(), -1);

    const auto shot = snapshotOf (box);
    const auto grey = juce::Colour (UserImageBox::emptyColour);
    // The point near the lower left corner must be bare background, while the middle square from
    // 20 to 60 must hold something drawn on it.
    EXPECT_EQ (shot.getPixelAt (10, 70), grey);
    EXPECT_TRUE (hasInk (shot, { 20, 20, 40, 40 }, grey));

    // Messages run for a while first, so a request sent late would still be counted.
    pumpMessages (200);
    EXPECT_EQ (service.requestCountTo (userInfoPath), 0u);
}

TEST_F (UserImageBoxTest, ThePictureOfTheUsersRecordIsDownloadedAndShown)
{
    const auto pictureAddress = service.baseAddress() + "faces/seven.png";
    // A copy left by an earlier run would let the picture appear without a download, so the target
    // is deleted first.
    const auto target = freshTarget (pictureAddress);
    service.setReply ("/faces/seven.png", Reply::bytes (pngBytes (flat (juce::Colours::red)), "image/png"));
    // The pieces join to {"id": 7, "profile_image": "..."} with the address between the last
    // quotes; the fixture's address isn't known until the service runs.
    service.setReply (userInfoPath, Reply::json (R"({"id": 7, "profile_image": ")" + pictureAddress + R"("})"));

    UserImageBox box;
    box.setSize (60, 60);
    box.setUserId (7);

    // Two requests lie behind this one wait: the box asks for the record, downloads the picture
    // named there and loads the file. The long limit is just an upper bound, as the wait ends once
    // the colour is there.
    ASSERT_TRUE (pumpUntil ([&]
                            { return box.getImage().getPixelAt (5, 5) == juce::Colours::red; },
                            20000));

    const auto asked = service.requestsTo (userInfoPath);
    ASSERT_FALSE (asked.empty());
    EXPECT_EQ (asked.front().formField ("user_id"), "7");
    EXPECT_TRUE (target.existsAsFile());

    // Taken from the cache once loaded.
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! finishedDownloads (box.getWebClient()).contains (target.getFullPathName()); }));

    const auto shot = snapshotOf (box);
    EXPECT_EQ (shot.getPixelAt (30, 30), juce::Colours::red);

    // The same id again asks nothing more.
    const auto before = service.requestCountTo (userInfoPath);
    box.setUserId (7);
    // The count is compared with the one taken before the second setUserId(), after time for a
    // request to go out.
    pumpMessages (200);
    EXPECT_EQ (service.requestCountTo (userInfoPath), before);
}

TEST_F (UserImageBoxTest, AnAnswerWithoutAWebAddressLeavesThePicture)
{
    service.setReply (userInfoPath, Reply::json (R"({"id": 8, "profile_image": "not a picture"})"));

    UserImageBox box;
    box.setUserId (8);
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo (userInfoPath) == 1; },
                            10000));
    // The wait above ends when the request arrives, not when its answer has been handled. This
    // gives the box time to act on the bad address, if it were going to.
    pumpMessages (300);

    EXPECT_EQ (box.getImage().getPixelAt (10, 10), juce::Colour (UserImageBox::emptyColour));
    // This counts requests to all paths, so nothing was fetched for "not a picture".
    EXPECT_EQ (service.requestCount(), 1u);
}

TEST_F (UserImageBoxTest, FinishedPictureDownloadsAreLoadedAndOthersLeft)
{
    // The upper-case extension checks that pictures are recognised whatever the case of their
    // ending.
    const auto picture = service.baseAddress() + "finished/LOUD.PNG";
    const auto sound = service.baseAddress() + "finished/beat.wav";
    const auto pictureFile = freshTarget (picture);
    const auto soundFile = freshTarget (sound);
    service.setReply ("/finished/LOUD.PNG", Reply::bytes (pngBytes (flat (juce::Colours::blue)), "image/png"));
    service.setReply ("/finished/beat.wav", Reply::bytes ("RIFF0000WAVE", "audio/wav"));

    UserImageBox box;
    box.setUserId (9);
    box.getWebClient().downloadUrl (juce::URL (juce::String (picture)));
    box.getWebClient().downloadUrl (juce::URL (juce::String (sound)));

    // The two downloads may finish in either order, so both results are awaited: the sound in the
    // finished list, the picture on show.
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (box.getWebClient()).contains (soundFile.getFullPathName())
                                     && box.getImage().getPixelAt (3, 3) == juce::Colours::blue; },
                            20000));
    pumpMessages (100);

    const auto left = finishedDownloads (box.getWebClient());
    // Loading a picture takes it off the client's finished list. The sound must stay there, since
    // this box has no use for it.
    EXPECT_FALSE (left.contains (pictureFile.getFullPathName()));
    EXPECT_TRUE (left.contains (soundFile.getFullPathName()));
}

TEST_F (UserImageBoxTest, OnlyAClickOnOnesOwnPictureOpensTheChooser)
{
    // The account must be in place before the box is made, because the box takes its first user
    // id, 12, from there.
    ScopedUserData user (account (12));
    RecordingChooser chooser;

    UserImageBox box;
    box.setSize (50, 50);
    EXPECT_EQ (box.getShownUserId(), 12);

    // The account is still 12 while the box shows 13, so this click must do nothing.
    box.setUserId (13);
    testsupport::click (box);
    EXPECT_TRUE (chooser.titles.isEmpty());

    box.setUserId (12);
    testsupport::click (box);
    EXPECT_EQ (chooser.titles, juce::StringArray ("Set Profile Image"));
    EXPECT_EQ (chooser.lastPatterns, "*.jpg, *.jpeg, *.png");

    // Cancelled: nothing stored or sent.
    pumpMessages (200);
    EXPECT_EQ (service.requestCountTo (uploadPath), 0u);

    // Logged out, the same picture is nobody's own.
    user.data->clearUserData();
    // The box isn't told about the logout, so it has to look at the current account when clicked.
    // The count stays at the one chooser opened before.
    testsupport::click (box);
    EXPECT_EQ (chooser.titles.size(), 1);
}

TEST_F (UserImageBoxTest, AChosenPictureIsStoredAsJpegAndUploaded)
{
    ScopedUserData user (account (12));
    service.setReply (uploadPath, Reply::json (R"({"ok": 1})"));
    RecordingChooser chooser;
    // The source is a PNG, so finding a JPEG afterwards proves that the picture was converted and
    // not merely copied.
    chooser.answer = writePicture ("me.png", pngBytes (flat (juce::Colours::green, 64, 64)));

    UserImageBox box;
    // With the old file gone, whatever is found below was written by this click.
    box.getImageFile().deleteFile();
    testsupport::click (box);

    // Nothing is pumped in between, here or before the uploads are read: both the file and the
    // request are expected to be complete when click() returns.
    ASSERT_TRUE (box.getImageFile().existsAsFile());
    EXPECT_EQ (box.getImageFile().getFileName(), "Profile Image.jpeg");
    EXPECT_EQ (box.getImageFile().getParentDirectory(), settingsFolder);

    const auto stored = juce::ImageFileFormat::loadFrom (box.getImageFile());
    ASSERT_TRUE (stored.isValid());
    EXPECT_TRUE (near (stored.getPixelAt (32, 32), juce::Colours::green));
    juce::FileInputStream in (box.getImageFile());
    // This looks at the content, as the .jpeg ending alone would say nothing about the format.
    EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (in));

    const auto uploads = service.requestsTo (uploadPath);
    ASSERT_EQ (uploads.size(), 1u);
    EXPECT_EQ (uploads.front().formField ("user_email"), "ann@example.com");

    bool sentPicture = false;

    // The form also carries ordinary fields, so only a file part named "profile_image" counts, and
    // it must have the stored file's name and some bytes.
    for (const auto& part : uploads.front().parts)
        if (part.isFile && part.name == "profile_image")
            sentPicture = part.fileName == "Profile Image.jpeg" && ! part.bytes.empty();

    EXPECT_TRUE (sentPicture);
    EXPECT_TRUE (near (box.getImage().getPixelAt (5, 5), juce::Colours::green));
}

TEST_F (UserImageBoxTest, ABadChoiceKeepsTheOldPictureAndUploadsNothing)
{
    ScopedUserData user (account (12));
    UserImageBox box;
    const auto old = flat (juce::Colours::yellow);
    box.getImageFile().getParentDirectory().createDirectory();
    {
        // The stream would append to an existing file, so that one is removed first. The inner
        // block closes the stream before the bytes are read back.
        box.getImageFile().deleteFile();
        juce::FileOutputStream out (box.getImageFile());
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (old, out));
    }

    // The file is compared byte for byte, so even storing the same picture again with other bytes
    // would show.
    juce::MemoryBlock before;
    ASSERT_TRUE (box.getImageFile().loadFileAsData (before));

    // It has a picture's ending and starts like a PNG, so only decoding can show that it is
    // unusable.
    const auto corrupt = writePicture ("broken.png", "\x89PNG not really");
    const auto folder = testsupport::sandboxFolder().getChildFile ("picked folder.png");
    folder.createDirectory();
    // This is the reverse case: good PNG bytes under a .txt name, refused for the name.
    const auto text = writePicture ("notes.txt", pngBytes (flat (juce::Colours::red)));

    // The last two entries are an empty File, as after cancelling, and a path with an accepted
    // ending where no file was ever written.
    for (const auto& chosen : { corrupt, folder, text, juce::File(), writePicture ("missing.jpg", "").getSiblingFile ("gone.jpg") })
    {
        // Called directly, without click or chooser, so the checks have to be in uploadImage()
        // itself.
        box.uploadImage (chosen);

        juce::MemoryBlock after;
        ASSERT_TRUE (box.getImageFile().loadFileAsData (after)) << chosen.getFullPathName();
        EXPECT_EQ (after, before) << chosen.getFullPathName();
    }

    pumpMessages (100);
    EXPECT_EQ (service.requestCountTo (uploadPath), 0u);
}

TEST_F (UserImageBoxTest, AnAnswerAboutAUserShownEarlierIsNotThisUsersPicture)
{
    const auto pictureAddress = service.baseAddress() + "faces/twenty-one.png";
    freshTarget (pictureAddress);
    service.setReply ("/faces/twenty-one.png", Reply::bytes (pngBytes (flat (juce::Colours::orange)), "image/png"));
    // The replies are given out in order, the first for user 21 and the second for user 22, whose
    // record names no picture.
    service.setReplies (userInfoPath, { Reply::json (R"({"id": 21, "profile_image": ")" + pictureAddress + R"("})"), Reply::json (R"({"id": 22})") });

    UserImageBox box;
    box.setUserId (21);
    ASSERT_TRUE (pumpUntil ([&]
                            { return box.getImage().getPixelAt (5, 5) == juce::Colours::orange; },
                            20000));

    // The first answer is still in the cache when the second arrives.
    box.setUserId (22);
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo (userInfoPath) == 2; },
                            10000));
    // Time is allowed for a wrong picture to appear. If the box took the cached answer about user
    // 21 for the current one, it would turn orange again instead of staying empty.
    pumpMessages (300);
    EXPECT_EQ (box.getImage().getPixelAt (5, 5), juce::Colour (UserImageBox::emptyColour));
}
