// The user info box: what it shows of a tree, when its editors can be
// changed, the answers of its own web client, and a changed text written to
// the account, saved and sent to the stand-in service.

#include "EditorSketch.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "account/UserInfoBox.h"

#include <gtest/gtest.h>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
const std::string setInfoPath = "/registration/set_user_info/";

// The id 12 is what the cases below set against a tree's "userId". The keys "user_name",
// "userHeadline" and "userURL" are left out on purpose: an edit is what adds them, so their
// absence shows that nothing was written.
juce::ValueTree account()
{
    return juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 }, { "name", "Ann" } });
}

// The order is name, headline, website, and the expected arrays follow it.
juce::StringArray textsOf (UserInfoBox& box)
{
    return { box.getNameEditor().getText(), box.getHeadlineEditor().getText(), box.getUrlEditor().getText() };
}
} // namespace

class UserInfoBoxTest : public WebServiceFixture
{
protected:
    // The base set-up runs first; emptying the user data then makes a test start logged out unless
    // it brings its own account.
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        MySharedData::getInstance()->clearUserData();
    }
};

TEST_F (UserInfoBoxTest, StartsEmptyAndDisabled)
{
    UserInfoBox box;
    EXPECT_EQ (textsOf (box), juce::StringArray ({ "", "", "" }));
    EXPECT_FALSE (box.getNameEditor().isEnabled());
    EXPECT_EQ (box.getImageBox().getShownUserId(), -1);
    EXPECT_EQ (box.getNameEditor().getName(), "userName");
    EXPECT_EQ (box.getHeadlineEditor().getName(), "userHeadline");
    EXPECT_EQ (box.getUrlEditor().getName(), "userURL");

    // A request could still be waiting on the message loop, so the count of zero means something
    // only after some pumping.
    pumpMessages (100);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (UserInfoBoxTest, ShowsTheLabelNameFirstAndADashForWhatIsMissing)
{
    struct Case
    {
        juce::ValueTree info;
        juce::StringArray shown;
    };

    // A dash stands for a missing property, not for an empty one. In the last case "label_name"
    // exists but is empty, so the name shows "" and neither "-" nor "Person".
    const std::vector<Case> cases {
        { juce::ValueTree ("info", { { "label_name", "Label" }, { "name", "Person" }, { "headline", "Hi" }, { "url", "x.org" } }), { "Label", "Hi", "x.org" } },
        { juce::ValueTree ("info", { { "name", "Person" } }), { "Person", "-", "-" } },
        { juce::ValueTree ("info"), { "-", "-", "-" } },
        { juce::ValueTree ("info", { { "label_name", "" }, { "name", "Person" } }), { "", "-", "-" } },
    };

    // One box goes through the cases in turn, so a text left over from an earlier tree would be
    // noticed: after "x.org" the second case has to show "-".
    UserInfoBox box;

    for (const auto& c : cases)
    {
        box.setUserInfo (c.info);
        EXPECT_EQ (textsOf (box), c.shown) << c.info.toXmlString();
    }
}

TEST_F (UserInfoBoxTest, TheEditorsCanBeChangedOnlyForTheLoggedInUser)
{
    ScopedUserData user (account());
    UserInfoBox box;
    box.setSize (300, 100);

    struct Case
    {
        juce::var shownUserId;
        bool own;
    };

    // The void id leaves the tree without a "userId", which must count as somebody else's tree,
    // just as 13 does against the account's 12.
    for (const auto& c : { Case { 12, true }, Case { 13, false }, Case { juce::var(), false } })
    {
        juce::ValueTree info ("info", { { "name", "N" }, { "headline", "" }, { "url", "" } });

        if (! c.shownUserId.isVoid())
            info.setProperty ("userId", c.shownUserId, nullptr);

        // Laying out first hides the website editor, so its visibility below comes from
        // setUserInfo in this pass.
        box.resized();
        box.setUserInfo (info);

        for (auto* editor : { &box.getNameEditor(), &box.getHeadlineEditor(), &box.getUrlEditor() })
            EXPECT_EQ (editor->isEnabled(), c.own) << c.shownUserId.toString();

        // Empty texts are shown only where they can be filled in; a layout
        // hides the website until the next update.
        EXPECT_EQ (box.getHeadlineEditor().isVisible(), c.own);
        EXPECT_EQ (box.getUrlEditor().isVisible(), c.own);
        box.resized();
        EXPECT_FALSE (box.getUrlEditor().isVisible());
    }

    // Logged out, no tree is one's own.
    user.data->clearUserData();
    // Logged out, the user id reads as -1 too, so a bare comparison of the two ids would match
    // here; the editor has to stay disabled all the same.
    box.setUserInfo (juce::ValueTree ("info", { { "userId", -1 } }));
    EXPECT_FALSE (box.getNameEditor().isEnabled());
}

TEST_F (UserInfoBoxTest, LaysOutByItsHeight)
{
    UserInfoBox box;
    // At a height of 100 the picture is 100 - 8 = 92 square. The editors start at 4 + 92 + 4 =
    // 100, are 195 wide and follow each other 25 pixels apart, at 4, 29 and 54.
    box.setSize (300, 100);
    EXPECT_EQ (box.getImageBox().getBounds(), juce::Rectangle<int> (4, 4, 92, 92));
    EXPECT_EQ (box.getNameEditor().getBounds(), juce::Rectangle<int> (100, 4, 300 - 4 - 92 - 9, 20));
    EXPECT_EQ (box.getHeadlineEditor().getBounds(), juce::Rectangle<int> (100, 29, 300 - 4 - 92 - 9, 20));
    EXPECT_EQ (box.getUrlEditor().getBounds(), juce::Rectangle<int> (100, 54, 300 - 4 - 92 - 9, 20));

    // At a height of 40 the picture fills the height without a margin, and the name starts 4
    // pixels after it and ends at 296.
    box.setSize (300, 40);
    EXPECT_EQ (box.getImageBox().getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (box.getNameEditor().getBounds(), juce::Rectangle<int> (44, 4, 252, 32));

    const auto shot = snapshotOf (box);
    // The bottom right pixel lies outside both the picture and the name editor, so it shows the
    // box's own background.
    EXPECT_EQ (shot.getPixelAt (299, 39), box.findColour (StyleSheet::panelColourId));
}

TEST_F (UserInfoBoxTest, ShowsAUserInfoAnswerOfItsOwnWebClient)
{
    // The answer gives the user as "id", while the trees above use "userId"; the picture must
    // still end up showing user 5.
    service.setReply ("/registration/get_user_info/", Reply::json (R"({"name": "Bo", "headline": "Beats", "url": "bo.example", "id": 5})"));

    UserInfoBox box;
    box.getWebClient().getUserInfo (5);

    // The answer arrives through the message loop. A timeout ends the test here, because front()
    // below needs a recorded request.
    ASSERT_TRUE (pumpUntil ([&]
                            { return box.getNameEditor().getText() == "Bo"; },
                            10000));
    EXPECT_EQ (textsOf (box), juce::StringArray ({ "Bo", "Beats", "bo.example" }));
    EXPECT_EQ (box.getImageBox().getShownUserId(), 5);
    EXPECT_EQ (service.requestsTo ("/registration/get_user_info/").front().formField ("user_id"), "5");
}

TEST_F (UserInfoBoxTest, AChangedTextIsWrittenSavedAndSent)
{
    struct Case
    {
        int editor;
        const char* userDataKey;
        const char* field;
    };

    // The key in the user data and the field sent to the service differ, for example "user_name"
    // and "name", so both are checked per editor.
    for (const auto& c : { Case { 0, "user_name", "name" }, Case { 1, "userHeadline", "headline" }, Case { 2, "userURL", "url" } })
    {
        ScopedUserData user (account());
        const auto savedClock = user.data->uptimeClock;
        user.data->uptimeClock = []
        { return 3600000.0; };
        // Without the old file, finding one after the edit proves that this pass saved it.
        MySharedData::getUserFile().deleteFile();
        service.clearRequests();

        UserInfoBox box;
        box.setUserInfo (juce::ValueTree ("info", { { "userId", 12 }, { "name", "Ann" }, { "headline", "Old" }, { "url", "old.example" } }));

        std::array<juce::TextEditor*, 3> editors { &box.getNameEditor(), &box.getHeadlineEditor(), &box.getUrlEditor() };
        auto& editor = *editors[(size_t) c.editor];

        // Left unchanged: nothing is written or sent.
        box.textEditorFocusLost (editor);
        EXPECT_EQ (service.requestCountTo (setInfoPath), 0u);
        EXPECT_FALSE (user.data->getUserData().hasProperty (c.userDataKey));

        editor.setText ("New text", true);
        box.textEditorFocusLost (editor);

        EXPECT_EQ (user.data->getUserData()[c.userDataKey].toString(), "New text") << c.field;
        EXPECT_TRUE (MySharedData::getUserFile().existsAsFile());

        // Nothing is pumped in between, so the request must have reached the service by the time
        // textEditorFocusLost returns.
        const auto sent = service.requestsTo (setInfoPath);
        ASSERT_EQ (sent.size(), 1u) << c.field;
        // The comparison covers the whole form: the two texts that were not edited must not be
        // sent along.
        EXPECT_EQ (fieldsOf (sent.front()), (Fields { { "user_email", "ann@example.com" }, { c.field, "New text" } }));

        // The fixed time must not outlast this case.
        user.data->uptimeClock = savedClock;
    }
}

TEST_F (UserInfoBoxTest, AnotherUsersBoxSendsNothing)
{
    ScopedUserData user (account());
    UserInfoBox box;
    // User 13 is not the account's 12, so the box belongs to somebody else.
    box.setUserInfo (juce::ValueTree ("info", { { "userId", 13 }, { "name", "Bo" } }));

    // Setting the text from code works on a disabled editor as well, so the box itself has to
    // refuse the edit when the focus is lost.
    box.getNameEditor().setText ("Mine now", true);
    box.textEditorFocusLost (box.getNameEditor());

    pumpMessages (100);
    EXPECT_EQ (service.requestCountTo (setInfoPath), 0u);
    EXPECT_FALSE (user.data->getUserData().hasProperty ("user_name"));
}
