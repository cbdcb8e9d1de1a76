/*
 * Drives the loading and download display by calling its timerCallback by hand, then reads its
 * visibility, its dot count and the pixels it draws. LoadingProcessor supplies the loading state,
 * and Editor gives the screen a 600 by 400 parent, so the pixel positions in the tests are offsets
 * from the centre at (300, 200). The download test has a web service stop halfway through a file,
 * so that the progress stands still while the bar is measured.
 */
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/InternalPlugin.h"
#include "editor/NotificationScreen.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

namespace
{
/** A processor whose loading the test switches by hand. */
class LoadingProcessor final : public InternalPlugin
{
public:
    // Called from the body of the final class's constructor, so a virtual call made from here
    // reaches the overrides below.
    LoadingProcessor() { finishConstruction(); }

    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }
    bool isLoading() const override { return loading; }

    bool loading = false;
};

/** An editor-sized parent holding the screen. */
struct Editor
{
    explicit Editor (InternalPlugin* processor)
        : screen (processor)
    {
        parent.setBounds (0, 0, 600, 400);
        // Adds the screen without showing it, so a test that finds it visible knows that a timer
        // tick or render() did it.
        parent.addChildComponent (screen);
    }

    juce::Image render()
    {
        // A snapshot leaves out hidden children. Forcing the screen visible means the picture says
        // nothing about whether the timer had shown it.
        screen.setVisible (true);
        return parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
    }

    // Destroyed after the screen, which is declared later; the screen leaves its parent as it
    // goes.
    juce::Component parent;
    NotificationScreen screen;
};

/** The run of pixels equal to the first one, along a row. */
int runLength (const juce::Image& image, int x, int y)
{
    // For an x inside the image the result is at least 1, and a run that reaches the right edge
    // ends there.
    const auto colour = image.getPixelAt (x, y);
    int length = 0;

    while (x + length < image.getWidth() && image.getPixelAt (x + length, y) == colour)
        ++length;

    return length;
}

// The range is half open: toX itself is not looked at. One pixel that differs at all from the
// background is enough.
bool rowHasInk (const juce::Image& image, int y, int fromX, int toX, juce::Colour background)
{
    for (int x = fromX; x < toX; ++x)
        if (image.getPixelAt (x, y) != background)
            return true;

    return false;
}
} // namespace

TEST (NotificationScreen, LetsClicksThroughAndStaysHiddenWithoutWork)
{
    LoadingProcessor processor;
    Editor editor (&processor);

    // Both start as true, so the checks pass only if the call really writes false.
    bool clicks = true, childClicks = true;
    editor.screen.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    EXPECT_TRUE (editor.screen.isAlwaysOnTop());

    for (int i = 0; i < 5; ++i)
        editor.screen.timerCallback();

    EXPECT_FALSE (editor.screen.isVisible());
    EXPECT_EQ (editor.screen.getDotCount(), 0);
}

TEST (NotificationScreen, ShowsLoadingWithCyclingDots)
{
    LoadingProcessor processor;
    Editor editor (&processor);
    processor.loading = true;

    // The count goes up by one per tick and wraps to 0 after 3; the fifth tick shows that the
    // cycle starts again.
    const int expected[] = { 1, 2, 3, 0, 1 };
    for (const auto dots : expected)
    {
        editor.screen.timerCallback();
        EXPECT_TRUE (editor.screen.isVisible());
        EXPECT_EQ (editor.screen.getDotCount(), dots);
    }

    const auto image = editor.render();
    // Editor sets no bounds on the screen, so it has to take its parent's size by itself.
    EXPECT_EQ (editor.screen.getBounds(), editor.parent.getLocalBounds());

    // The text line sits in the middle of the box; the box and veil around it.
    const auto boxFill = image.getPixelAt (300 - 105 + 8, 200 - 45 + 8);
    EXPECT_TRUE (rowHasInk (image, 200, 200, 400, boxFill));
    EXPECT_FALSE (rowHasInk (image, 200 - 30, 220, 380, boxFill));

    processor.loading = false;
    editor.screen.timerCallback();
    EXPECT_FALSE (editor.screen.isVisible());
    // The tick that hides the screen leaves the count at the 1 reached by the fifth tick.
    EXPECT_EQ (editor.screen.getDotCount(), 1);
}

TEST (NotificationScreen, AGoneProcessorLeavesItBlank)
{
    auto processor = std::make_unique<LoadingProcessor>();
    processor->loading = true;
    Editor editor (processor.get());
    processor.reset();

    editor.screen.timerCallback();
    // The processor was loading when it was deleted, so a count of 0 shows that the tick no longer
    // acts on it.
    EXPECT_EQ (editor.screen.getDotCount(), 0);

    const auto image = editor.render();
    // The parent paints nothing and render() forces the screen visible, so a transparent centre
    // means that the screen itself drew nothing there.
    EXPECT_EQ (image.getPixelAt (300, 200).getAlpha(), 0);
}

TEST (NotificationScreen, ProgressBarGrowsFromEighteenToAHundredAndSixteenPixels)
{
    // The width is 18 + 0.98 * percent, so 50 gives 18 + 49 = 67. The left edge, 242, is 300 minus
    // half of the full 116.
    EXPECT_EQ (NotificationScreen::getProgressBarFill (600, 400, 0), juce::Rectangle<float> (242.0f, 206.0f, 18.0f, 8.0f));
    EXPECT_EQ (NotificationScreen::getProgressBarFill (600, 400, 50).getWidth(), 67.0f);
    EXPECT_EQ (NotificationScreen::getProgressBarFill (600, 400, 100).getWidth(), 116.0f);
}

using DownloadingScreen = WebServiceFixture;

TEST_F (DownloadingScreen, ShowsTheDownloadWithItsProgressBar)
{
    // Half the file arrives, then the service holds the rest back.
    standin::Reply held = standin::Reply::bytes (std::string (200000, 'x'));
    held.holdAfter = 100000;
    service.setReply ("/pack.zip", held);

    LoadingProcessor processor;
    Editor editor (&processor);
    processor.apiAdaptor.downloadUrl (juce::URL (service.baseAddress() + "pack.zip"));
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return processor.apiAdaptor.isDownloading ({}) && service.heldCount() == 1
                                                  && processor.apiAdaptor.downloadProgress > 0; },
                                         20000));

    editor.screen.timerCallback();
    EXPECT_TRUE (editor.screen.isVisible());

    // The client may still be reading what was sent before the hold: keep a
    // picture drawn while the progress stood still.
    int percent = 0;
    juce::Image image;
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         {
                                             percent = processor.apiAdaptor.downloadProgress.load();
                                             image = editor.render();
                                             return processor.apiAdaptor.downloadProgress.load() == percent; },
                                         30000));

    // The bar starts 58 pixels left of the middle: 18 pixels at 0 %, 98 more at 100 %.
    EXPECT_NEAR (runLength (image, 300 - 58, 200 + 10), 18.0 + 0.98 * percent, 1.0) << percent << " %";
    // Row 192 lies above the bar, whose top is at 206, so what differs here from the fill at x =
    // 200 is not the bar.
    EXPECT_TRUE (rowHasInk (image, 200 - 8, 200, 400, image.getPixelAt (300 - 100, 200 - 8)));

    // Lets the rest of the file through, so that the last tick finds neither a download nor
    // loading.
    service.releaseAll();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! processor.apiAdaptor.isDownloading ({}); },
                                         20000));
    editor.screen.timerCallback();
    EXPECT_FALSE (editor.screen.isVisible());
}
