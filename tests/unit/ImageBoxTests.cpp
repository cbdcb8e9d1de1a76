/*
 * Checks a box that shows a picture tiled over its area, from a local file or from a web address.
 * Local files are loaded within setImageSource, after their declared size has been checked. Web
 * pictures go through the box's web client into a download file and are loaded once a message
 * reports them finished. The tests compare rendered pixels with sketches drawn independently, and
 * use a local service that can hold or delay replies to catch the box in the middle of a transfer.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "editor/DrawingHelpers.h"
#include "editor/ImageBox.h"
#include "editor/PictureFiles.h"

#include <gtest/gtest.h>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
// Opaque and far apart from each other, so a pixel belongs clearly to one quarter.
const juce::Colour topLeft (0xffff0000), topRight (0xff0000ff), bottomLeft (0xff00ff00), bottomRight (0xffffff00);

/** A picture of four flat quarters, so that where each lands after scaling
    can be read from single pixels. */
juce::Image quarters (int w, int h)
{
    // The memory is not cleared, so the four rectangles have to cover it all. The right and lower
    // parts take the remainder: a width of 37 splits into 18 and 19, and a width of 1 leaves the
    // left quarters empty.
    juce::Image image (juce::Image::RGB, w, h, false);
    juce::Graphics g (image);
    g.setColour (topLeft);
    g.fillRect (0, 0, w / 2, h / 2);
    g.setColour (topRight);
    g.fillRect (w / 2, 0, w - w / 2, h / 2);
    g.setColour (bottomLeft);
    g.fillRect (0, h / 2, w / 2, h - h / 2);
    g.setColour (bottomRight);
    g.fillRect (w / 2, h / 2, w - w / 2, h - h / 2);
    return image;
}

// The format is taken as an rvalue reference so that callers can pass a temporary, although
// writing needs a non-const object.
juce::MemoryBlock encoded (const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

juce::MemoryBlock png (const juce::Image& image)
{
    return encoded (image, juce::PNGImageFormat());
}

juce::File writeFile (const juce::String& name, const juce::MemoryBlock& data)
{
    // The same name is overwritten on each call, so tests can reuse a file name for new content.
    const auto file = testsupport::sandboxFolder().getChildFile ("pictures").getChildFile (name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

std::string bytesOf (const juce::MemoryBlock& data)
{
    // The size is passed explicitly, since picture data contains zero bytes that would end a C
    // string early.
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

/** A box of 200 x 100 in the default look. */
struct Box
{
    Box()
    {
        ensureStyleSheetIsDefault();
        box.setSize (200, 100);
    }

    juce::Colour background() const { return box.findColour (StyleSheet::panelColourId); }

    /** The box with nothing in it: its background and the bevel frame. */
    juce::Image bare()
    {
        EditorSketch sketch (box.getLocalBounds(), [] (juce::Graphics& g, juce::Component& c)
                             {
                                 g.fillAll (c.findColour (StyleSheet::panelColourId));
                                 drawBevelFrame (g, c); });
        // The sketch is a separate component, so it is given the box's colours to make findColour
        // return the same values in both.
        sketch.withColoursOf (box, { StyleSheet::panelColourId, StyleSheet::textColourId });
        return sketch.render();
    }

    bool showsNothing()
    {
        const auto image = snapshotOf (box);
        // The limit is zero over the whole area, so a single differing pixel counts as showing
        // something.
        return testsupport::largestDifference (image, bare(), image.getBounds()) == 0;
    }

    ImageBox box;
};

/** The download file of an address, removed so that the address is fetched
    again (a file on disk is never fetched twice). */
juce::File freshTarget (const juce::String& address)
{
    const juce::File target (downloadFileFor (juce::URL (address)));
    target.deleteFile();
    return target;
}

using ImageBoxDownloads = WebServiceFixture;
} // namespace

TEST (ImageBox, ScalesTheShorterSideToTheBoxAndRepeatsFromTheTopLeft)
{
    Box b;
    const auto file = writeFile ("quarters.png", png (quarters (400, 300)));
    b.box.setImageSource (file.getFullPathName());

    // 100 / 300 of 400 x 300: about 133 x 100.
    ASSERT_TRUE (b.box.getImage().isValid());
    EXPECT_EQ (b.box.getDisplayImage().getBounds(), juce::Rectangle<int> (0, 0, 133, 100));

    const auto image = snapshotOf (b.box);
    // The probes lie well inside the quarters, away from blended edges. In the second copy, x =
    // 160 is 27 pixels in and x = 195 is 62, both left of its middle at 66.5.
    struct Probe
    {
        int x, y;
        juce::Colour colour;
    };

    // Quarters of 66.5 x 50, then the picture again from x = 133.
    for (const auto p : { Probe { 30, 25, topLeft }, Probe { 100, 25, topRight }, Probe { 30, 75, bottomLeft }, Probe { 100, 75, bottomRight }, Probe { 160, 25, topLeft }, Probe { 195, 75, bottomLeft } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), p.colour) << p.x << ", " << p.y;

    // Both start as true, so the false values must have been written by the box.
    bool clicks = true, childClicks = true;
    b.box.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
}

TEST (ImageBox, AScaledPictureIsNeverLargerThanTheBoxAndLooksTheSame)
{
    struct Case
    {
        int w, h;
        // The size of the whole picture once its shorter side is scaled to 100. For 30 x 20 the
        // factor is 100 / 20 = 5, giving 150 x 100.
        juce::Rectangle<int> scaled;
        // The part that is really made: the scaled size cut to the box of 200 x 100.
        juce::Rectangle<int> shown;
    };

    // A 1 x 4000 picture scales to 100 x 400000: only the part the box shows is made.
    const Case cases[] = { { 1, 4000, { 0, 0, 100, 400000 }, { 0, 0, 100, 100 } },
                           { 4000, 1, { 0, 0, 400000, 100 }, { 0, 0, 200, 100 } },
                           { 10, 400, { 0, 0, 100, 4000 }, { 0, 0, 100, 100 } },
                           { 30, 20, { 0, 0, 150, 100 }, { 0, 0, 150, 100 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        Box b;
        // Long pictures: read only by a box that may be drawn that large.
        b.box.setLargestBoxSide (4000);
        const auto picture = quarters (c.w, c.h);
        b.box.setImageSource (writeFile ("odd.png", png (picture)).getFullPathName());

        EXPECT_EQ (ImageBox::scaledSize (picture.getBounds(), b.box.getLocalBounds()), c.scaled);
        EXPECT_EQ (b.box.getDisplayImage().getBounds(), c.shown);

        // The reference below needs the whole scaled picture in memory. That is fine for 100 x
        // 4000, but the two cases of 40 million pixels are checked by their sizes alone.
        if (c.scaled.getWidth() * c.scaled.getHeight() > 1000000)
            continue;

        // The whole picture scaled, tiled over the box: what must show.
        EditorSketch whole (b.box.getLocalBounds(), [&] (juce::Graphics& g, juce::Component& sketch)
                            {
                                g.fillAll (b.background());
                                // Tiles from the top left corner as the box does, but from the
                                // uncut picture, so a wrong cut would show as a difference.
                                g.setTiledImageFill (picture.rescaled (c.scaled.getWidth(), c.scaled.getHeight()), 0, 0, 1.0f);
                                g.fillAll();
                                drawBevelFrame (g, sketch); });
        whole.withColoursOf (b.box, { StyleSheet::textColourId });
        const auto expected = whole.render();
        const auto image = snapshotOf (b.box);

        // The framework's resampler blends the last column and row of a
        // scaled picture with what lies past its edge, slightly differently
        // from one run to the next: a small tolerance there, none elsewhere.
        const auto tileWidth = b.box.getDisplayImage().getWidth();
        const auto tileHeight = b.box.getDisplayImage().getHeight();

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto atEdge = x % tileWidth == tileWidth - 1 || y % tileHeight == tileHeight - 1;
                ASSERT_LE (testsupport::largestDifference (image, expected, { x, y, 1, 1 }), atEdge ? 3 : 0) << x << ", " << y;
            }
        }
    }
}

TEST (ImageBox, AnEmptySourceLeavesTheBackgroundAndTheFrame)
{
    Box b;
    // Starts with a visible picture, so that the empty source has something to remove.
    b.box.setImageSource (writeFile ("shown.png", png (quarters (40, 30))).getFullPathName());
    ASSERT_FALSE (b.showsNothing());

    b.box.setImageSource ({});
    EXPECT_TRUE (b.box.getImage().isNull());
    EXPECT_TRUE (b.box.getDisplayImage().isNull());
    EXPECT_TRUE (b.showsNothing());

    const auto image = snapshotOf (b.box);
    EXPECT_EQ (image.getPixelAt (100, 50), b.background());
}

TEST (ImageBox, UnreadableFilesShowNothingAndOtherTextChangesNothing)
{
    Box b;
    const auto shown = writeFile ("shown.png", png (quarters (40, 30)));

    // A file that declares more pixels a side than the box is ever drawn is
    // refused before it is decoded; that size itself is read.
    const auto most = b.box.getMaxPictureSide();
    EXPECT_EQ (most, ImageBox::defaultLargestBoxSide * largestEditorScale);
    // One pixel over the limit must be refused, while the file below is exactly at the limit and
    // must load.
    const auto tooWide = writeFile ("wide.png", png (juce::Image (juce::Image::RGB, most + 1, 1, true)));
    const auto widest = writeFile ("widest.png", png (juce::Image (juce::Image::RGB, most, 1, true)));
    // A picture's file name with text inside: the content has to decide, not the extension.
    const auto text = writeFile ("notes.png", juce::MemoryBlock ("not a picture", 13));

    const juce::String unreadable[] = { tooWide.getFullPathName(), text.getFullPathName(), shown.getSiblingFile ("missing.png").getFullPathName() };

    for (const auto& path : unreadable)
    {
        // Loads a good picture again in every round. The null image afterwards then comes from the
        // unreadable file and is not left over from the round before.
        b.box.setImageSource (shown.getFullPathName());
        ASSERT_TRUE (b.box.getImage().isValid());
        b.box.setImageSource (path);
        EXPECT_TRUE (b.box.getImage().isNull()) << path;
        EXPECT_TRUE (b.showsNothing()) << path;
    }

    b.box.setImageSource (widest.getFullPathName());
    EXPECT_EQ (b.box.getImage().getWidth(), most);

    // Neither a web address nor an absolute path: the picture stays.
    b.box.setImageSource (shown.getFullPathName());
    for (const auto* other : { "relative/picture.png", "ftp://127.0.0.1/picture.png", "file:///tmp/picture.png", "www.example.com/a.png" })
    {
        b.box.setImageSource (other);
        // A width of 40 identifies the picture loaded before the loop, which must survive each of
        // these texts.
        EXPECT_EQ (b.box.getImage().getWidth(), 40) << other;
        // No worker thread may start either, so the text was not passed on as a download.
        EXPECT_FALSE (b.box.getWebClient().isThreadRunning());
    }
}

TEST (PictureFiles, ReadsTheDeclaredSizeBeforeDecoding)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        // Without a value when no size can be read from the data.
        std::optional<juce::Point<int>> size;
    };

    // Complete headers are paired with the size they declare. Data that is cut short, broken,
    // without a frame or in another format must give no size.
    const std::vector<Case> cases {
        { "PNG header", { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0 }, juce::Point<int> (100000, 100000) },
        { "PNG cut short", { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H' }, std::nullopt },
        { "JPEG after an APP0 segment", { 0xff, 0xd8, 0xff, 0xe0, 0, 4, 1, 2, 0xff, 0xff, 0xc2, 0, 11, 8, 0x01, 0x2c, 0x23, 0x28, 3 }, juce::Point<int> (9000, 300) },
        { "JPEG without a frame", { 0xff, 0xd8, 0xff, 0xda, 0, 2 }, std::nullopt },
        { "JPEG with a broken segment", { 0xff, 0xd8, 0xff, 0xe1, 0, 1 }, std::nullopt },
        { "GIF frame larger than its screen", { 'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0, 0, 0, '!', 0xf9, 4, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0x28, 0x23, 5, 0, 0 }, juce::Point<int> (9000, 10) },
        { "GIF without a frame", { 'G', 'I', 'F', '8', '7', 'a', 10, 0, 10, 0, 0, 0, 0, ';' }, std::nullopt },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, std::nullopt },
        { "nothing", {}, std::nullopt },
    };

    for (const auto& c : cases)
    {
        // The stream refers to the bytes without copying them, which works because the case
        // outlives it.
        juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ (readDeclaredPictureSize (in), c.size) << c.name;
    }

    // What the framework's own encoders write.
    const auto picture = quarters (37, 21);

    // Unequal sides, 37 and 21, would reveal width and height being swapped.
    for (auto data : { png (picture), encoded (picture, juce::JPEGImageFormat()) })
    {
        juce::MemoryInputStream in (data, false);
        EXPECT_EQ (readDeclaredPictureSize (in), juce::Point<int> (37, 21));
    }

    // A huge declared size is refused without decoding anything.
    const auto& huge = cases.front().bytes;
    // Uses the first case, so the oversized PNG header has to stay at the front of the list.
    const auto file = writeFile ("huge.png", juce::MemoryBlock (huge.data(), huge.size()));
    EXPECT_TRUE (loadPictureWithin (file, 8192).isNull());
}

TEST_F (ImageBoxDownloads, AWebPictureIsDownloadedOnceAndShownWhenItHasArrived)
{
    auto reply = Reply::bytes (bytesOf (png (quarters (400, 300))), "image/png");
    // Holds the reply back part way until releaseAll, so the box can be examined while the
    // download is unfinished.
    reply.holdAfter = 10;
    service.setReply ("/art/cover.png", reply);

    Box b;
    const auto address = service.baseAddress() + "art/cover.png";
    // Removes a file left by an earlier run, which would be shown at once without any request.
    const auto target = freshTarget (address);
    ASSERT_TRUE (target.isAChildOf (downloadsFolder));

    ChangeCounter changes (b.box.getWebClient());
    b.box.setImageSource (address);
    // Setting the same address a second time must not start a second transfer; the request count
    // below has to be 1.
    b.box.setImageSource (address);
    EXPECT_TRUE (b.box.getImage().isNull());

    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; },
                            20000));
    EXPECT_TRUE (b.box.getDisplayImage().isNull());

    service.releaseAll();
    // The message loop has to run while waiting, because the box learns of the finished download
    // through a message.
    ASSERT_TRUE (pumpUntil ([&]
                            { return b.box.getImage().isValid(); },
                            20000));
    EXPECT_GE (changes.count, 1);
    EXPECT_EQ (service.requestCountTo ("/art/cover.png"), 1u);
    EXPECT_TRUE (target.existsAsFile());
    // The box takes the entry off the client's list of finished downloads once it has dealt with
    // it.
    EXPECT_FALSE (finishedDownloads (b.box.getWebClient()).contains (target.getFullPathName()));

    const auto image = snapshotOf (b.box);
    EXPECT_EQ (image.getPixelAt (30, 75), bottomLeft);
    EXPECT_EQ (image.getPixelAt (160, 25), topLeft);

    // On disk now: another box reads it without asking the service again.
    Box again;
    again.box.setImageSource (address);
    EXPECT_TRUE (again.box.getImage().isValid());
    // Gives an unwanted second request time to reach the service before the count is checked
    // again.
    pumpMessages (200);
    EXPECT_EQ (service.requestCountTo ("/art/cover.png"), 1u);
}

TEST_F (ImageBoxDownloads, OnlyFinishedPicturesOfTheCurrentSourceAreLoaded)
{
    service.setReply ("/art/LOUD.PNG", Reply::bytes (bytesOf (png (quarters (40, 30))), "image/png"));
    service.setReply ("/art/moving.gif", Reply::bytes ("GIF89a", "image/gif"));

    // Clears all three download files first, so that each address is really fetched.
    for (const auto* name : { "art/LOUD.PNG", "art/moving.gif", "art/late.png" })
        freshTarget (service.baseAddress() + name);

    Box b;
    auto& client = b.box.getWebClient();

    // The extension test ignores case.
    b.box.setImageSource (service.baseAddress() + "art/LOUD.PNG");
    ASSERT_TRUE (pumpUntil ([&]
                            { return b.box.getImage().isValid(); },
                            20000));
    EXPECT_EQ (b.box.getImage().getWidth(), 40);

    // A finished ".gif" is not a picture the box reads: its entry stays.
    const auto gif = downloadFileFor (juce::URL (service.baseAddress() + "art/moving.gif"));
    b.box.setImageSource (service.baseAddress() + "art/moving.gif");
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (client).contains (gif); },
                            20000));
    // The entry is already in the list here. The extra time lets the box react to it, so the next
    // check shows that the box left it alone.
    pumpMessages (100);
    EXPECT_TRUE (finishedDownloads (client).contains (gif));
    // The picture from the previous source must be gone as well, although nothing replaces it.
    EXPECT_TRUE (b.box.getImage().isNull());

    // A picture for an earlier source that arrives late is dropped.
    auto late = Reply::bytes (bytesOf (png (quarters (60, 60))), "image/png");
    late.holdAfter = 10;
    service.setReply ("/art/late.png", late);
    // The widths tell the pictures apart: 20 for this one and 60 for the late one.
    const auto current = writeFile ("current.png", png (quarters (20, 10)));

    b.box.setImageSource (service.baseAddress() + "art/late.png");
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; },
                            20000));
    // Changes the source while the reply is held. The transfer itself goes on, as its file is
    // expected on disk below.
    b.box.setImageSource (current.getFullPathName());
    service.releaseAll();

    const auto latePath = downloadFileFor (juce::URL (service.baseAddress() + "art/late.png"));
    ASSERT_TRUE (pumpUntil ([&]
                            { return juce::File (latePath).existsAsFile() && ! client.isDownloading ({}); },
                            20000));
    pumpMessages (200);
    EXPECT_EQ (b.box.getImage().getWidth(), 20);
    // The late picture is not shown, but its entry is still taken off the list, unlike the entry
    // of the GIF above.
    EXPECT_FALSE (finishedDownloads (client).contains (latePath));
}

TEST_F (ImageBoxDownloads, DotsShowWhileTheWorkerIsBusy)
{
    auto slow = Reply::json ("{}");
    // Long enough to keep the worker busy while all the cases below are drawn.
    slow.delayMs = 20000;
    service.setReply ("/slow/", slow);

    Box b;
    double now = 0.0;
    // Replaces the box's clock with a variable, so each case picks its moment and does not depend
    // on real time.
    b.box.setClock ([&]
                    { return now; });
    // No picture comes from this path, which leaves the area free for the dots.
    b.box.setImageSource ("/nowhere/picture.png");
    ASSERT_TRUE (b.box.getDisplayImage().isNull());
    b.box.getWebClient().sendRequest (juce::URL (service.baseAddress() + "slow/"), false);
    // Waits until the request has reached the service, so the worker is certainly running when the
    // box is drawn.
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo ("/slow/") == 1; },
                            20000));
    ASSERT_TRUE (b.box.getWebClient().isThreadRunning());

    struct Case
    {
        double time;
        const char* dots;
    };

    // By the millisecond within the second: thirds of 334 ms.
    for (const auto c : { Case { 1000.0, ".." }, Case { 2333.0, ".." }, Case { 334.0, "..." }, Case { 667.0, "..." }, Case { 668.0, "...." }, Case { 999.0, "...." } })
    {
        SCOPED_TRACE (c.dots);
        now = c.time;
        // Two dots are the base, so this gives 0, 1 or 2. For 2333 the part within the second is
        // 333, still in the first third; 667 is the last millisecond of the second third and 668
        // the first of the last.
        const auto n = (int) juce::String (c.dots).length() - 2;
        EXPECT_EQ (ImageBox::extraDotsAt (c.time), n);

        EditorSketch expected (b.box.getLocalBounds(), [&] (juce::Graphics& g, juce::Component& c2)
                               {
                                   g.fillAll (c2.findColour (StyleSheet::panelColourId));
                                   // The text gets brighter with each added dot: the factors are
                                   // 0.7, about 0.77 and about 0.83.
                                   g.setColour (c2.findColour (StyleSheet::textColourId).withMultipliedBrightness (0.7f + (float) n * 0.2f / 3.0f));
                                   g.setFont (juce::Font (20.0f));
                                   // The dots are centred in the upper 66 of the box's 100 pixels,
                                   // not in the whole box.
                                   g.drawText (c.dots, 0, 0, 200, 66, juce::Justification::centred, true);
                                   drawBevelFrame (g, c2); });
        expected.withColoursOf (b.box, { StyleSheet::panelColourId, StyleSheet::textColourId });

        const auto image = snapshotOf (b.box);
        // Makes sure that something is drawn in the middle, so the comparison below cannot pass on
        // two empty pictures.
        EXPECT_TRUE (hasInk (image, { 30, 20, 140, 40 }, b.background()));
        EXPECT_EQ (testsupport::largestDifference (image, expected.render(), image.getBounds()), 0);
    }
}

TEST_F (ImageBoxDownloads, AnAddressWithoutADownloadFileIsNeitherFetchedNorInterrupting)
{
    auto slow = Reply::json (R"({"done": 1})");
    // The delay keeps this request in flight while the source is changed, yet lets it finish soon
    // when nothing interrupts it.
    slow.delayMs = 400;
    service.setReply ("/slow/", slow);

    struct Case
    {
        juce::String address;
        // Whether setting the address cuts short the request that is already running.
        bool interrupts;
    };

    // With the file on disk the box would read it and send no request, and the second case would
    // wait in vain.
    freshTarget (service.baseAddress() + "art/fresh.png");

    // The first address climbs out of its folder with escaped dots and gets no download file, so
    // it must cause no transfer. The second is an ordinary address, and its download replaces the
    // running request.
    const Case cases[] = { { service.baseAddress() + "%2E%2E/%2E%2E/outside.png", false },
                           { service.baseAddress() + "art/fresh.png", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        Box b;
        auto& client = b.box.getWebClient();
        const auto slowUrl = juce::URL (service.baseAddress() + "slow/");
        // The counts are checked per case, so requests from the case before must not be included.
        service.clearRequests();

        client.sendRequest (slowUrl, false);
        ASSERT_TRUE (pumpUntil ([&]
                                { return service.requestCountTo ("/slow/") == 1; },
                                20000));
        b.box.setImageSource (c.address);
        // Waits for the client to be idle and for the expected number of picture requests. In the
        // first case that number is zero from the start, so the idle client is what ends the wait.
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! client.isThreadRunning() && ! client.isDownloading ({})
                                         && service.requestCountTo ("/art/fresh.png") == (c.interrupts ? 1u : 0u); },
                                20000));
        // Leaves time for an unexpected late request, which the count below would then show.
        pumpMessages (300);

        // The request in flight leaves its reply only when nothing cut it short.
        bool answered = false;
        // The loop runs over its own copy and not over the client's list.
        const API_ResponseList copy (client.responses);
        for (const auto& entry : copy)
            answered = answered || entry.url.toString (false) == slowUrl.toString (false);

        EXPECT_EQ (answered, ! c.interrupts);
        EXPECT_EQ (service.requestCountTo ("/art/fresh.png"), c.interrupts ? 1u : 0u);
        // Holds for both cases: one address is not fetched, and for the other this test sets up no
        // picture at the service.
        EXPECT_TRUE (b.box.getImage().isNull());
    }

    // The first address must not have created a file above the downloads folder either.
    EXPECT_FALSE (userDataFolder.getChildFile ("outside.png").exists());
}
