// The profile page: what it asks for and when, the answer that fills it, the
// edits it stores and sends, its least height and logging out.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "account/UserProfileLayout.h"
#include "editor/StyleSheet.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
const char* infoPath = "/registration/get_user_info/";
const char* setInfoPath = "/registration/set_user_info/";

juce::ValueTree account()
{
    return juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 }, { "name", "Ann" } });
}

/** The user file as a tree (invalid when unreadable). */
juce::ValueTree storedUserFile()
{
    // A missing or unreadable file gives an invalid tree, whose properties read as void. A
    // comparison with an expected text then fails in the ordinary way instead of crashing.
    juce::FileInputStream in (MySharedData::getUserFile());
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}
} // namespace

class UserProfileLayoutTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        shared->clearUserData();
        // An edit gets a valid answer without any properties, so the reply brings no text that
        // could replace the edited one.
        service.setReply (setInfoPath, standin::Reply::json ("{}"));
    }

    /** Waits until the page's and its picture's web clients are idle, so
        that no answer of this test reaches the next one. */
    static void waitUntilIdle (UserProfileLayout& page)
    {
        // The picture has a web client of its own, so both threads must have stopped.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! page.getWebClient().isThreadRunning() && ! page.getImageBox().getWebClient().isThreadRunning(); }));
        // A thread may have posted its result just before it ended; this lets such messages arrive
        // while the page still exists.
        testsupport::pumpMessages (100);
    }

    // Holding the pointer keeps the shared data alive for the whole test, even before a page is
    // built and after it is gone.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
};

TEST_F (UserProfileLayoutTest, BuiltLoggedOutItAsksNothingAndLaysOutNothing)
{
    UserProfileLayout page;
    page.setBounds (0, 0, 380, 382);
    // The page could ask later than in its constructor, so it is given time before the requests
    // are counted.
    testsupport::pumpMessages (400);

    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_TRUE (page.getNameEditor().isEmpty());
    EXPECT_FALSE (page.getNameEditor().isEnabled());
    EXPECT_EQ (page.getLoginButton().getButtonText(), "Login");
    EXPECT_EQ (page.getImageBox().getShownUserId(), -1);
    // The page itself has a full size here, yet its editors get no bounds as long as nobody is
    // logged in.
    EXPECT_TRUE (page.getNameEditor().getBounds().isEmpty());

    // An edit while logged out is neither stored nor sent.
    page.getNameEditor().setText ("Nobody", true);
    page.textEditorFocusLost (page.getNameEditor());
    EXPECT_EQ (service.requestCountTo (setInfoPath), 0u);
    EXPECT_FALSE (shared->getUserData().hasProperty ("user_name"));
    EXPECT_FALSE (shared->isLoggedIn());
}

TEST_F (UserProfileLayoutTest, TheUsersRecordFillsTheEditors)
{
    // The answer must be ready before the page is built, because the page asks without being told
    // to. Its "ann_k" differs from the account's "Ann", so the editor's text shows which of the
    // two was used.
    service.setReply (infoPath, standin::Reply::json (R"({"userId": 12, "user_name": "ann_k", "userHeadline": "Glitch all day", "profile_image": ""})"));
    ScopedUserData user (account());

    UserProfileLayout page;
    page.setBounds (0, 0, 380, 382);

    EXPECT_TRUE (page.getNameEditor().isEnabled());
    EXPECT_EQ (page.getLoginButton().getButtonText(), "Logout");

    // The account holds no headline, so this text can come only from the answer. The name is then
    // checked without more waiting.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return page.getHeadlineEditor().getText() == "Glitch all day"; }));
    EXPECT_EQ (page.getNameEditor().getText(), "ann_k");
    // The answer goes into the shared user data as well as into the editors.
    EXPECT_EQ (user.data->getUserData()["userHeadline"].toString(), "Glitch all day");

    bool askedForTheUser = false;

    // Several requests may go to this path, so it is enough that one of them names user 12.
    for (const auto& request : service.requestsTo (infoPath))
        askedForTheUser = askedForTheUser || request.formField ("user_id") == "12";

    EXPECT_TRUE (askedForTheUser);

    // The picture, name, headline, website and button in the right-hand
    // third beside it.
    EXPECT_EQ (page.getImageBox().getBounds(), juce::Rectangle<int> (10, 20, 95, 95));
    // The column starts at two thirds of the width: 380 * 2 / 3 is 253 in whole pixels.
    EXPECT_EQ (page.getNameEditor().getBounds(), juce::Rectangle<int> (253, 20, 116, 20));
    EXPECT_EQ (page.getLoginButton().getBounds(), juce::Rectangle<int> (253, 95, 116, 20));
    EXPECT_FALSE (page.getHeadlineEditor().getBounds().isEmpty());
    EXPECT_FALSE (page.getUrlEditor().getBounds().isEmpty());

    waitUntilIdle (page);
}

TEST_F (UserProfileLayoutTest, AnEditIsStoredSavedAndSentUnderItsOwnName)
{
    struct Case
    {
        int editor;
        const char* userDataKey;
        const char* field;
    };

    for (const auto& c : { Case { 0, "user_name", "name" }, Case { 1, "userHeadline", "headline" }, Case { 2, "userURL", "url" } })
    {
        SCOPED_TRACE (c.field);
        ScopedUserData user (account());
        const auto savedClock = user.data->uptimeClock;
        // The clock stands still during the edit, so the outcome does not depend on how long the
        // program has been running.
        user.data->uptimeClock = []
        { return 3600000.0; };
        // What is read back below must have been written in this pass, not in the one before.
        MySharedData::getUserFile().deleteFile();

        UserProfileLayout page;
        page.setBounds (0, 0, 380, 382);
        // The page's opening requests have to be finished before the list is cleared. Otherwise
        // one could be counted with the edit, or its answer could arrive in the middle of it.
        waitUntilIdle (page);
        service.clearRequests();

        std::array<juce::TextEditor*, 3> editors { &page.getNameEditor(), &page.getHeadlineEditor(), &page.getUrlEditor() };
        auto& editor = *editors[(size_t) c.editor];

        editor.setText ("Ann Example", true);
        page.textEditorFocusLost (editor);

        EXPECT_EQ (user.data->getUserData()[c.userDataKey].toString(), "Ann Example");
        // The file is read straight after the focus is lost, so saving must be complete when
        // textEditorFocusLost returns.
        EXPECT_EQ (storedUserFile()[c.userDataKey].toString(), "Ann Example");

        const auto sent = service.requestsTo (setInfoPath);
        ASSERT_EQ (sent.size(), 1u);
        // The account's e-mail address says whose record changes, and the edited field is the one
        // text sent with it.
        EXPECT_EQ (fieldsOf (sent.front()), (Fields { { "user_email", "ann@example.com" }, { c.field, "Ann Example" } }));

        // The edited name stays in its editor (the account's "name" follows
        // the edit), and the other editors keep their texts.
        EXPECT_EQ (editor.getText(), "Ann Example");

        if (c.editor == 0)
        {
            EXPECT_EQ (user.data->getUserName(), "Ann Example");
        }

        // Puts back the clock that was taken at the start of this pass.
        user.data->uptimeClock = savedClock;
    }
}

TEST_F (UserProfileLayoutTest, APageLowerThanItsLeastHeightGrowsToIt)
{
    UserProfileLayout page;

    // Heights below 200 are raised to it, while the position and the width stay as given; 382 is
    // left alone. One page takes the sizes in turn, so having grown once must not affect the next
    // size.
    for (const auto& [given, expected] : { std::pair (juce::Rectangle<int> (5, 6, 380, 150), juce::Rectangle<int> (5, 6, 380, 200)),
                                           std::pair (juce::Rectangle<int> (0, 0, 300, 0), juce::Rectangle<int> (0, 0, 300, 200)),
                                           std::pair (juce::Rectangle<int> (0, 0, 380, 382), juce::Rectangle<int> (0, 0, 380, 382)) })
    {
        page.setBounds (given);
        EXPECT_EQ (page.getBounds(), expected);
    }
}

TEST_F (UserProfileLayoutTest, LogoutForgetsTheAccountAndTellsTheWindow)
{
    ScopedUserData user (account());
    UserProfileLayout page;
    page.setBounds (0, 0, 380, 382);
    // The counter has to listen before the click, or the page's message could be missed.
    ChangeCounter changes (page);

    // The click is posted, so logging out happens while pumping. The wait ends at the page's
    // change message and the checks follow at once: the account must be forgotten by the time the
    // window is told.
    page.getLoginButton().triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count > 0; }));

    EXPECT_EQ (user.data->getUserData().getNumProperties(), 0);
    EXPECT_FALSE (user.data->isLoggedIn());
    EXPECT_EQ (page.getLoginButton().getButtonText(), "Login");
    EXPECT_FALSE (page.getNameEditor().isEnabled());
    EXPECT_EQ (page.getImageBox().getShownUserId(), -1);

    // The page was built with an account, so requests for it may still be under way.
    waitUntilIdle (page);
}
