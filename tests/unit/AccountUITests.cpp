// The account window: its one size, the form while logged out, the pages and
// tabs once logged in, and the swaps between them without reopening.

#include "AccountFixture.h"
#include "EditorTestProcessor.h"
#include "NotificationWindows.h"
#include "TestSupport.h"
#include "account/AccountUI.h"
#include "account/NewsList.h"
#include "account/UserProfileLayout.h"
#include "editor/StyleSheet.h"
#include "presets/SearchLayout.h"
#include "shared/LibraryManager.h"

#include <gtest/gtest.h>

namespace
{
// Both the canned reply and the request count use this path, so they have to agree on it.
const char* newsPath = "/marketing/get_news/";

// A user tree that counts as logged in: a window built while it is stored opens on its tabs. The
// log-in test stores an e-mail alone and still starts from the form.
juce::ValueTree account()
{
    return juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 }, { "name", "Ann" } });
}

/** The window on the screen, as the settings window shows it. */
struct Window
{
    explicit Window (InternalPlugin* processor)
        : ui (processor)
    {
        // Style flags 0 ask JUCE for a plain native window. A component counts as showing only
        // when it is visible and has such a window behind it, and keyboard focus depends on that.
        ui.addToDesktop (0);
        ui.setVisible (true);
    }

    // The body runs before the member is destroyed, so the native window goes while the component
    // is still whole.
    ~Window() { ui.removeFromDesktop(); }

    /** A click on a tab row of the selector, at its middle. */
    void clickTab (int row)
    {
        auto& selector = ui.getSectionSelector();
        // Whole-pixel thirds: a selector 352 px high has rows of 117 px, so row 1 is clicked at y
        // = 117 + 58 = 175.
        const auto rowHeight = selector.getHeight() / 3;
        testsupport::click (selector, { 50.0f, (float) (row * rowHeight + rowHeight / 2) });
        // Lets the messages posted by the click arrive before the caller checks which page is
        // shown.
        testsupport::pumpMessages (50);
    }

    AccountUI ui;
};
} // namespace

class AccountUITest : public AccountFixture
{
protected:
    void TearDown() override
    {
        // The latest-presets page searches through the media library's web
        // client: no request of one test is answered in the next.
        testsupport::pumpUntil ([this]
                                {
                                    auto& client = shared->getLibraryManager()->api;
                                    return ! client.isThreadRunning() && ! client.isDownloading ({}); },
                                10000);
        // The base clears the user data and then takes the web service down, so the wait has to
        // come first.
        AccountFixture::TearDown();
    }

    /** Waits until the news page has had its answer. */
    void waitForNews (AccountUI& ui)
    {
        auto* news = dynamic_cast<NewsList*> (ui.getPage (AccountUI::newsSection));
        // A fatal assertion returns from this helper only; the calling test carries on after it.
        ASSERT_NE (news, nullptr);
        // Both conditions are needed. The service counts the request while the client's thread may
        // still be reading the answer, and an idle thread alone could mean that nothing was asked
        // yet. The count must be exactly one, so a second request makes the wait run out and the
        // test fail.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo (newsPath) == 1 && ! news->getWebClient().isThreadRunning(); },
                                             10000));
        // Results that the finished thread has left for the message thread are handled here.
        testsupport::pumpMessages (100);
    }

    // A fixture member, so it outlives the windows that the tests build on the stack with its
    // address.
    EditorTestProcessor processor;
};

TEST_F (AccountUITest, AnySizeGoesBackToTheWindowsOwn)
{
    AccountUI ui (&processor);
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 640, 422));

    // Too small, too wide but too low, and empty. The position is kept and only the size is
    // replaced: (5, 7, 1000, 50) becomes (5, 7, 640, 422).
    for (const auto& given : { juce::Rectangle<int> (0, 0, 100, 100), juce::Rectangle<int> (5, 7, 1000, 50), juce::Rectangle<int> (3, 3, 0, 0) })
    {
        ui.setBounds (given);
        EXPECT_EQ (ui.getBounds(), given.withSize (640, 422));
    }

    // Building the window already sends the news request, even off the desktop, so it is answered
    // here before the window goes.
    waitForNews (ui);
}

TEST_F (AccountUITest, LoggedOutOnlyTheFormShows)
{
    Window w (&processor);
    auto& ui = w.ui;

    // SetUp cleared the user data, so the window is built logged out.
    EXPECT_TRUE (ui.getLoginLayout().isVisible());
    EXPECT_EQ (ui.getLoginLayout().getBounds(), juce::Rectangle<int> (20, 140, 200, 322));
    EXPECT_FALSE (ui.getSectionSelector().isVisible());
    EXPECT_FALSE (ui.getPageViewport().isVisible());

    // The window's pages: the news (which asks at once), the profile and the
    // store's latest presets.
    EXPECT_NE (dynamic_cast<NewsList*> (ui.getPage (AccountUI::newsSection)), nullptr);
    EXPECT_NE (dynamic_cast<UserProfileLayout*> (ui.getPage (AccountUI::profileSection)), nullptr);
    EXPECT_NE (dynamic_cast<SearchLayout*> (ui.getPage (AccountUI::latestPresetsSection)), nullptr);

    waitForNews (ui);
}

TEST_F (AccountUITest, ALogInSwapsTheFormForTheNewsWithoutReopening)
{
    // The replies must be in place before the window is built, because its news page asks straight
    // away.
    service.setReply (newsPath, standin::Reply::json (R"([{"headline": "One"}, {"headline": "Two"}])"));
    service.setReply ("/customer/login/", standin::Reply::json (R"({"id": 12, "email": "ann@example.com"})"));
    service.setReply ("/registration/get_user_info/", standin::Reply::json (R"({"userId": 12, "email": "ann@example.com", "name": "Ann"})"));

    ScopedUserData stored (juce::ValueTree ("userData", { { "email", "ann@example.com" } }));
    Window w (&processor);
    auto& ui = w.ui;
    // The news arrives while its page is still hidden; the two items counted at the end show that
    // the page kept them through the log-in.
    waitForNews (ui);

    auto& form = ui.getLoginLayout();
    // The field has a text editor only while it is being edited, so one has to be opened before
    // anything can be typed.
    form.getPasswordField().showEditor();
    ASSERT_NE (form.getPasswordField().getCurrentTextEditor(), nullptr);
    testsupport::typeText (*form.getPasswordField().getCurrentTextEditor(), "pw");
    // Return ends the editing and can close the editor, so the editor is fetched anew for each
    // call and no pointer to it is kept.
    testsupport::pressKey (*form.getPasswordField().getCurrentTextEditor(), juce::KeyPress::returnKey);
    testsupport::pumpMessages (50);

    // In JUCE triggerClick only posts the click, and the log-in then waits for the service, so the
    // result is polled for.
    form.getSubmitButton().triggerClick();

    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ui.getSectionSelector().isVisible(); }));
    EXPECT_FALSE (form.isVisible());
    EXPECT_TRUE (ui.getPageViewport().isVisible());
    // The right edge is 250 + 380 = 630 and the bottom 40 + 372 = 412, which leaves 10 px to the
    // window's 640 x 422 on both sides.
    EXPECT_EQ (ui.getPageViewport().getBounds(), juce::Rectangle<int> (250, 40, 380, 372));
    EXPECT_EQ (ui.getSectionSelector().getBounds(), juce::Rectangle<int> (20, 50, 200, 352));

    auto* news = dynamic_cast<NewsList*> (ui.getPage (AccountUI::newsSection));
    EXPECT_EQ (ui.getPageViewport().getViewedComponent(), news);
    EXPECT_TRUE (news->isVisible());
    EXPECT_EQ (news->getWidth(), 380);
    EXPECT_EQ (news->getNumItems(), 2);
}

TEST_F (AccountUITest, TabClicksSelectThePagesThatExist)
{
    // Stored before the window is built, so the tabs are there without a log-in.
    ScopedUserData user (account());
    Window w (&processor);
    auto& ui = w.ui;
    auto& viewport = ui.getPageViewport();
    auto& selector = ui.getSectionSelector();

    ASSERT_TRUE (selector.isVisible());
    EXPECT_EQ (selector.getSelectedSection(), AccountUI::newsSection);
    EXPECT_EQ (viewport.getViewedComponent(), ui.getPage (AccountUI::newsSection));

    w.clickTab (1);
    EXPECT_EQ (selector.getSelectedSection(), AccountUI::profileSection);
    EXPECT_EQ (viewport.getViewedComponent(), ui.getPage (AccountUI::profileSection));
    // The page is 10 px taller than the 372 px viewport, yet its width is not reduced for a scroll
    // bar.
    EXPECT_EQ (ui.getPage (AccountUI::profileSection)->getBounds(), juce::Rectangle<int> (0, 0, 380, 382));

    w.clickTab (2);
    EXPECT_EQ (selector.getSelectedSection(), AccountUI::latestPresetsSection);
    EXPECT_EQ (viewport.getViewedComponent(), ui.getPage (AccountUI::latestPresetsSection));
    EXPECT_EQ (ui.getPage (AccountUI::latestPresetsSection)->getBounds(), juce::Rectangle<int> (0, 0, 380, 382));

    // The rows below the three tabs select nothing: the page stays.
    testsupport::click (selector, { 50.0f, (float) selector.getHeight() - 1.0f });
    testsupport::pumpMessages (50);
    // Three rows of 117 px cover y = 0 to 350, so the click at y = 351 hits the single pixel row
    // left over from 352.
    EXPECT_EQ (selector.getSelectedSection(), AccountUI::latestPresetsSection);
    EXPECT_EQ (viewport.getViewedComponent(), ui.getPage (AccountUI::latestPresetsSection));

    w.clickTab (0);
    EXPECT_EQ (selector.getSelectedSection(), AccountUI::newsSection);
    EXPECT_EQ (viewport.getViewedComponent(), ui.getPage (AccountUI::newsSection));

    waitForNews (ui);
}

TEST_F (AccountUITest, TheSelectedTabIsMarkedAndATooLowColumnTakesNoClick)
{
    // A selector on its own, without window or user data. Its rows are 100 px high, so the click
    // at y = 150 lands in the middle of row 1.
    AccountUI::SectionSelector selector;
    selector.setSize (200, 300);
    ChangeCounter changes (selector);

    testsupport::click (selector, { 50.0f, 150.0f });
    EXPECT_EQ (selector.getSelectedSection(), 1);
    // The selection changes within the click, but the change message is only counted once the
    // message loop has run.
    testsupport::pumpMessages (50);
    EXPECT_EQ (changes.count, 1);

    // The selected row's bar in the complementary colour at its left edge.
    juce::Component parent;
    parent.setSize (200, 300);
    parent.addAndMakeVisible (selector);
    const auto image = selector.createComponentSnapshot (selector.getLocalBounds());
    const auto bar = selector.findColour (StyleSheet::complementColourId);
    // Sampled in the selected row and then in row 0, so the bar must be present in the one and
    // missing from the other.
    EXPECT_LT (testsupport::colourDistance (image.getPixelAt (5, 150), bar), 8);
    EXPECT_GT (testsupport::colourDistance (image.getPixelAt (5, 50), bar), 8);
    // The parent is declared later and so destroyed first; the selector leaves it here and is used
    // alone from now on.
    parent.removeAllChildren();

    // A third of 0, 1 or 2 px is 0 in whole pixels, so there is no row to hit: sectionAt gives -1
    // and section 1 stays selected.
    for (const int height : { 0, 1, 2 })
    {
        SCOPED_TRACE (height);
        selector.setSize (200, height);
        testsupport::click (selector, { 50.0f, 0.0f });
        EXPECT_EQ (selector.getSelectedSection(), 1);
        EXPECT_EQ (selector.sectionAt (0), -1);
    }

    // Pumped before the count is read, so that a change message sent by one of these clicks would
    // show up.
    testsupport::pumpMessages (50);
    EXPECT_EQ (changes.count, 1);
}

TEST_F (AccountUITest, LogoutOnTheProfilePageBringsTheFormBack)
{
    ScopedUserData user (account());
    Window w (&processor);
    auto& ui = w.ui;
    w.clickTab (1);

    auto* profile = dynamic_cast<UserProfileLayout*> (ui.getPage (AccountUI::profileSection));
    ASSERT_NE (profile, nullptr);
    // While a user is logged in, this button logs out. The click is posted, hence the polling
    // below.
    profile->getLoginButton().triggerClick();

    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ui.getLoginLayout().isVisible(); }));
    EXPECT_FALSE (ui.getSectionSelector().isVisible());
    EXPECT_FALSE (ui.getPageViewport().isVisible());
    EXPECT_FALSE (shared->isLoggedIn());

    // The tab chosen before stays chosen for the next log-in.
    EXPECT_EQ (ui.getSectionSelector().getSelectedSection(), AccountUI::profileSection);

    // Since exactly one request is accepted, this also shows that the log-out did not ask for the
    // news again.
    waitForNews (ui);
}
