// The news page: its one request, the cards it stacks, answers it cannot use,
// and what a card's action button does with its address.

#include "NotificationWindows.h"
#include "RecordingLauncher.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "account/NewsList.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "shared/LibraryManager.h"

#include <gtest/gtest.h>

namespace
{
const char* newsPath = "/marketing/get_news/";

// The second entry has no action and the third has an empty one beside a valid address, so the
// text alone must decide about the button.
const char* threeEntries = R"([
    {"headline": "New pack", "body": "Forty glitch presets", "action": "Install", "action_url": "https://example.com/packs/new.zip"},
    {"headline": "Sale", "body": "Half price"},
    {"headline": "Tips", "action": "", "action_url": "https://example.com/tips"}
])";

/** A zip whose entries hold their own paths as text. */
std::string zipOf (const juce::StringArray& paths)
{
    juce::ZipFile::Builder builder;

    // The stream copies the text of each path, and the builder takes over the stream and deletes
    // it.
    for (const auto& path : paths)
        builder.addEntry (new juce::MemoryInputStream (path.toRawUTF8(), path.getNumBytesAsUTF8(), true), 9, path, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    // The size is passed along because a zip contains zero bytes, at which a plain C string would
    // end.
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
} // namespace

class NewsListTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        // Resets the style sheet, since the drawing check reads the page's background colour from
        // it.
        ensureStyleSheetIsDefault();
    }

    /** Waits until the page's request has been answered and the answer
        handed on. */
    void waitForAnswer (NewsList& news)
    {
        // The count must be exactly 1, so a caller that makes several pages has to clear the
        // recorded requests in between.
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo (newsPath) == 1 && ! news.getWebClient().isThreadRunning(); },
                                             10000));
        // The thread ending does not mean that the cards exist: the answer still has to pass
        // through the message loop.
        testsupport::pumpMessages (150);
    }
};

TEST_F (NewsListTest, OneQueuedRequestGivesOneCardPerEntryStackedDownThePage)
{
    // The reply must be in place before the page is made, because the page sends its request
    // without being told to.
    service.setReply (newsPath, standin::Reply::json (threeEntries));

    NewsList news;
    news.setBounds (0, 0, 380, 382);
    EXPECT_EQ (news.getNumItems(), 0) << "the page is empty until the answer comes";

    waitForAnswer (news);
    ASSERT_EQ (news.getNumItems(), 3);

    const auto requests = service.requestsTo (newsPath);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (fieldsOf (requests[0]), (Fields { { "OS", "Windows" } }));

    for (int i = 0; i < 3; ++i)
    {
        // Cards are 150 high with a gap of 2, so they start at y = 2, 154 and 306.
        EXPECT_EQ (news.getItem (i)->getBounds(), juce::Rectangle<int> (2, 2 + 152 * i, 366, 150)) << i;
        EXPECT_EQ (news.getItem (i)->getParentComponent(), &news);
    }

    // The last card ends at 306 + 150 = 456, so the page has to grow beyond the 382 it was given.
    EXPECT_GE (news.getHeight(), 460);
    EXPECT_EQ (news.getItem (0)->getEntry()["headline"].toString(), "New pack");
    EXPECT_EQ (news.getItem (2)->getEntry()["headline"].toString(), "Tips");

    // Only an entry with an "action" text has a button.
    EXPECT_TRUE (news.getItem (0)->getActionButton().isVisible());
    EXPECT_EQ (news.getItem (0)->getActionButton().getButtonText(), "Install");
    EXPECT_FALSE (news.getItem (1)->getActionButton().isVisible());
    EXPECT_FALSE (news.getItem (2)->getActionButton().isVisible());
    // Leaves 10 pixels to the right of the button and 5 below it, inside a card of 366 by 150.
    EXPECT_EQ (news.getItem (0)->getActionButton().getBounds(), juce::Rectangle<int> (366 - 110, 150 - 30, 100, 25));
    EXPECT_EQ (news.getItem (0)->getPicture().getBounds(), juce::Rectangle<int> (8, 8, 134, 134));

    // The page asks once.
    testsupport::pumpMessages (300);
    EXPECT_EQ (service.requestCountTo (newsPath), 1u);

    // The cards draw their text over their box.
    const auto image = news.createComponentSnapshot (news.getLocalBounds());
    const auto background = news.findColour (StyleSheet::backgroundColourId);
    // The headline's area in page coordinates: the card starts at 2, 2, its text 158 further right
    // to clear the picture, and 16 pixels stay free at the right.
    const auto headline = juce::Rectangle<int> (2 + 158, 2 + 4, 366 - 158 - 16, 46);
    EXPECT_GT (testsupport::colourDistance (testsupport::mostDistinctPixel (image, headline, background), background), 60);
}

TEST_F (NewsListTest, AnAnswerItCannotUseLeavesThePageEmpty)
{
    // The server hangs up without replying, so the page gets no body and no status at all.
    auto closed = standin::Reply::json ("");
    closed.closeWithoutAnswer = true;

    const std::pair<const char*, standin::Reply> cases[] = {
        { "empty", standin::Reply::json ("") },
        { "blank", standin::Reply::json ("  \n") },
        { "not JSON", standin::Reply::json ("<html>busy</html>", 503) },
        { "cut short", standin::Reply::json (R"([{"headline": "half)") },
        { "closed", closed },
        { "no entries", standin::Reply::json ("{}") },
    };

    for (const auto& [name, reply] : cases)
    {
        SCOPED_TRACE (name);
        // Without this, the requests of earlier cases would add up and waitForAnswer would time
        // out from the second case on.
        service.clearRequests();
        service.setReply (newsPath, reply);

        NewsList news;
        news.setBounds (0, 0, 380, 382);
        waitForAnswer (news);

        EXPECT_EQ (news.getNumItems(), 0);
        EXPECT_EQ (news.getNumChildComponents(), 0);
        // Still the height set above: without cards the page does not resize itself.
        EXPECT_EQ (news.getHeight(), 382);
    }
}

TEST_F (NewsListTest, AWebPageGoesToTheDesktopsBrowserAndNothingElseDoes)
{
    // Records the commands that would start another program, so no browser opens during the test.
    RecordingLauncher launcher;

    // Each address is paired with the command expected for it; nullptr means that nothing may be
    // started.
    const std::pair<const char*, const char*> cases[] = {
        { "https://example.com/tips", "xdg-open|https://example.com/tips" },
        { "http://example.com/page?a=1", "xdg-open|http://example.com/page?a=1" },
        // Only the exact lower-case extension is a pack.
        { "https://example.com/packs/UPPER.ZIP", "xdg-open|https://example.com/packs/UPPER.ZIP" },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "; rm -rf ~", nullptr },
        { "", nullptr },
    };

    for (const auto& [address, opened] : cases)
    {
        SCOPED_TRACE (address);
        launcher.calls.clear();

        juce::ValueTree entry ("object", { { "headline", "x" }, { "action", "Go" }, { "action_url", address } });
        NewsList::NewsItem card (entry);
        card.setBounds (0, 0, 366, 150);
        // triggerClick only posts the click, so the action runs while the messages are pumped
        // below.
        card.getActionButton().triggerClick();
        testsupport::pumpMessages (50);

        EXPECT_EQ (launcher.calls, opened != nullptr ? juce::StringArray (opened) : juce::StringArray());
    }
}

TEST_F (NewsListTest, AZipIsFetchedOnlyOverAnAuthenticatedLinkAndInstalledByTheLibrary)
{
    RecordingLauncher launcher;
    const auto shared = MySharedData::getInstance();
    auto* library = shared->getLibraryManager();
    ASSERT_NE (library, nullptr);

    // The entry "Presets/Zembla/News Pack/Lead.fx" ends up here: the leading "Presets" stands for
    // the user's preset folder.
    const auto installed = userPresetsFolder.getChildFile ("Zembla/News Pack/Lead.fx");
    // A file left by an earlier run would end the wait for the installation before anything was
    // fetched.
    installed.getParentDirectory().deleteRecursively();
    // Older notices are closed for the same reason, as the text waited for below could already be
    // on screen.
    notificationwindows::closeAll();

    // Plain http to a host that is not this machine arrives unauthenticated:
    // nothing is fetched, and the address is no page for the browser either.
    const juce::URL unsafe ("http://example.com/packs/news.zip");
    NewsList::NewsItem::runAction (unsafe.toString (true));
    EXPECT_TRUE (launcher.calls.isEmpty());
    EXPECT_FALSE (library->api.isDownloading ({}));

    // Loopback stands in for an authenticated address.
    service.setReply ("/packs/news.zip", standin::Reply::bytes (zipOf ({ "Presets/Zembla/News Pack/Lead.fx" })));
    const auto address = juce::String (service.baseAddress()) + "packs/news.zip";
    const juce::File zip (downloadFileFor (juce::URL (address)));
    // Makes sure that the zip seen to vanish at the end is not one left over from before.
    zip.deleteFile();

    juce::ValueTree entry ("object", { { "headline", "Pack" }, { "action", "Install" }, { "action_url", address } });
    NewsList::NewsItem card (entry);
    card.getActionButton().triggerClick();

    // Download and installation run on after the click, so the result is polled for up to 20
    // seconds.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return installed.existsAsFile(); },
                                         20000));
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return notificationwindows::shownTexts().contains (LibraryManager::packsInstalledText); }));
    // The downloaded zip is only a means of transport and is removed once the pack is installed.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! zip.exists(); }));
    EXPECT_EQ (service.requestCountTo ("/packs/news.zip"), 1u);
    // A pack goes to the library alone: the address must not be opened in the browser as well.
    EXPECT_TRUE (launcher.calls.isEmpty());

    // The preset folder and the notices outlive this test, so both are cleared for whatever runs
    // next.
    installed.getParentDirectory().deleteRecursively();
    notificationwindows::closeAll();
}
