// The log-in and sign-up form, driven as a user drives it: fields edited in
// place, tabs and the submit button clicked, the web service played by the
// stand-in.

#include "AccountFixture.h"
#include "NotificationWindows.h"
#include "TestSupport.h"
#include "account/LoginLayout.h"
#include "editor/DisplayWindow.h"
#include "editor/PasswordLabels.h"
#include "editor/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
const char* registerPath = "/customer/register/";
const char* loginPath = "/customer/login/";
const char* infoPath = "/registration/get_user_info/";
const char* setInfoPath = "/registration/set_user_info/";

/** Types into a field as a user does: the field's editor opens (a click
    does that) with its text selected, the keys replace it, Return ends.
    Empty text clears the field. */
void typeInto (juce::Label& field, const juce::String& text)
{
    field.showEditor();
    auto* editor = field.getCurrentTextEditor();
    // A fatal assertion in a helper ends only the helper. The calling test goes on, with the field
    // left unedited.
    ASSERT_NE (editor, nullptr);

    // Typing an empty text presses no key and would leave the selected text standing, so clearing
    // takes the delete key, which removes the selection.
    if (text.isEmpty())
        testsupport::pressKey (*editor, juce::KeyPress::deleteKey);
    else
        testsupport::typeText (*editor, text);

    // The editor hands Return on as a message.
    testsupport::pressKey (*editor, juce::KeyPress::returnKey);
    // The label takes over the text only when its editor closes, so a caller that read the field
    // or submitted before that would still meet the old text.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! field.isBeingEdited(); },
                                         1000));
}

/** The texts of the fading messages the form shows now. */
juce::StringArray formMessages (LoginLayout& form)
{
    juce::StringArray texts;

    // The messages are ordinary children of the form, found by their type and listed in child
    // order. With none showing the list is empty.
    for (auto* child : form.getChildren())
        if (auto* message = dynamic_cast<DisplayWindow*> (child))
            texts.add (message->getText());

    return texts;
}

// Both signs must hold: italics and a text colour at half opacity, 128 of 255. A false result
// therefore means only that at least one of them is missing.
bool looksLikeHint (const juce::Label& field)
{
    return field.getFont().isItalic() && field.findColour (juce::Label::textColourId).getAlpha() == 128;
}

/** A form on the screen in a window of the account window's size, as the
    user sees it (a field's editor takes the keyboard focus). */
struct Form
{
    Form()
    {
        ensureStyleSheetIsDefault();
        parent.setSize (640, 422);
        parent.addAndMakeVisible (form);
        // The expected bounds in the tests rest on this width of 200: two tabs of 100 side by side
        // and rows of 200.
        form.setBounds (20, 140, 200, 322);
        // JUCE gives the keyboard focus only to a component that is showing, which takes a window
        // on the desktop and every parent visible.
        parent.addToDesktop (0);
        parent.setVisible (true);
    }

    ~Form()
    {
        // The form is declared after its parent and so is destroyed first. Detaching it here means
        // the parent lists no child by then.
        parent.removeFromDesktop();
        parent.removeAllChildren();
    }

    void submit()
    {
        // triggerClick only posts a message, so the click happens while the messages are pumped.
        // The tests that read the recorded requests straight after submitting count on the request
        // having gone out in that time.
        form.getSubmitButton().triggerClick();
        testsupport::pumpMessages (100);
    }

    juce::Component parent;
    LoginLayout form;
};
} // namespace

class LoginLayoutTest : public AccountFixture
{
};

TEST_F (LoginLayoutTest, AFreshUserSeesTheSignUpLookWithItsHints)
{
    Form f;
    auto& form = f.form;

    EXPECT_TRUE (form.isSignUpMode());
    EXPECT_TRUE (form.getSignUpTab().getToggleState());
    EXPECT_FALSE (form.getLoginTab().getToggleState());
    EXPECT_EQ (form.getSubmitButton().getButtonText(), "Register");

    // Each field is paired with the hint it must show in sign-up mode. The user field's hint
    // depends on the mode and is checked again after the change of tab.
    const std::pair<juce::Label*, const char*> hints[] = {
        { &form.getEmailField(), "email" },
        { &form.getUserField(), "username" },
        { &form.getPasswordField(), "password" },
        { &form.getConfirmField(), "password (confirm)" },
    };

    for (const auto& [field, hint] : hints)
    {
        SCOPED_TRACE (hint);
        EXPECT_TRUE (field->isVisible());
        // The hint is the field's own text, so getText alone can't tell it from something typed.
        // The style, and isShowingPlaceholder in later tests, make the difference.
        EXPECT_EQ (field->getText(), hint);
        EXPECT_TRUE (looksLikeHint (*field));
        // Hints are drawn as they are, the password hints too.
        EXPECT_EQ (getDrawnText (*field), hint);
    }

    // The tabs split the width of 200 into halves. The lower rows are 20 high and 30 apart: the
    // password at 90, the confirmation at 120, the button at 150.
    EXPECT_EQ (form.getSignUpTab().getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    EXPECT_EQ (form.getLoginTab().getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
    EXPECT_EQ (form.getConfirmField().getBounds(), juce::Rectangle<int> (0, 120, 200, 20));
    EXPECT_EQ (form.getSubmitButton().getBounds(), juce::Rectangle<int> (0, 150, 200, 20));

    // The log-in tab hides the sign-up fields; the rows stay where they are.
    form.getLoginTab().triggerClick();
    // The tab's click is a posted message too, so the mode changes only while messages are pumped.
    testsupport::pumpMessages (50);
    EXPECT_FALSE (form.isSignUpMode());
    EXPECT_FALSE (form.getEmailField().isVisible());
    EXPECT_FALSE (form.getConfirmField().isVisible());
    EXPECT_EQ (form.getUserField().getText(), "username or email");
    EXPECT_EQ (form.getSubmitButton().getButtonText(), "Login");
    // Still at 90 although the email row is hidden: the rows don't close up.
    EXPECT_EQ (form.getPasswordField().getBounds(), juce::Rectangle<int> (0, 90, 200, 20));
}

TEST_F (LoginLayoutTest, AStoredAddressStartsInLogInModeWithTheAddress)
{
    // Set before the form is made, because the form must open with the address already in place.
    // Being declared first, it also outlives the form.
    ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" } }));
    Form f;

    EXPECT_FALSE (f.form.isSignUpMode());
    EXPECT_TRUE (f.form.getLoginTab().getToggleState());
    EXPECT_EQ (f.form.getUserField().getText(), "ann@example.com");
    // The address goes into the hidden sign-up field as well as the visible user field.
    EXPECT_EQ (f.form.getEmailField().getText(), "ann@example.com");
    EXPECT_FALSE (looksLikeHint (f.form.getUserField()));
    EXPECT_FALSE (f.form.getEmailField().isVisible());
    EXPECT_EQ (f.form.getSubmitButton().getButtonText(), "Login");
}

TEST_F (LoginLayoutTest, TypedPasswordsAreAlwaysMaskedAndAClearedFieldGetsItsHintBackInItalics)
{
    Form f;
    auto& form = f.form;

    // The samples come close to the hints: "password" equals this field's hint and "PASSWORD
    // (confirm)" differs from the confirmation's hint only in case. Deciding by the text whether
    // to mask would draw such a password in the open.
    for (const auto* typed : { "secret", "mypassword1", "password", "PASSWORD (confirm)" })
    {
        SCOPED_TRACE (typed);
        typeInto (form.getPasswordField(), typed);
        EXPECT_EQ (form.getPasswordField().getText(), typed);
        // One star for each character, so "secret" is drawn as six stars and "PASSWORD (confirm)"
        // as eighteen.
        EXPECT_EQ (getDrawnText (form.getPasswordField()), juce::String::repeatedString ("*", juce::String (typed).length()));
        EXPECT_FALSE (looksLikeHint (form.getPasswordField()));
    }

    // The in-place editor masks as well.
    form.getConfirmField().showEditor();
    ASSERT_NE (form.getConfirmField().getCurrentTextEditor(), nullptr);
    EXPECT_EQ (form.getConfirmField().getCurrentTextEditor()->getPasswordCharacter(), (juce::juce_wchar) '*');
    // Escape gives up the edit, so the confirmation field keeps what it had and no editor is open
    // when the next field is typed into.
    testsupport::pressKey (*form.getConfirmField().getCurrentTextEditor(), juce::KeyPress::escapeKey);
    testsupport::pumpMessages (50);

    typeInto (form.getUserField(), "ann");
    EXPECT_FALSE (looksLikeHint (form.getUserField()));
    // looksLikeHint needs both signs to say yes, so it would miss a field that got its full colour
    // back but stayed in italics. This line catches that.
    EXPECT_EQ (form.getUserField().getFont().isItalic(), false);

    // The first two fields hold typed text, while the email field has not been touched. Clearing a
    // field that still shows its hint must bring the hint back as well.
    for (auto* field : { &form.getUserField(), &form.getPasswordField(), &form.getEmailField() })
    {
        typeInto (*field, {});
        EXPECT_TRUE (isShowingPlaceholder (*field));
        EXPECT_TRUE (looksLikeHint (*field));
    }

    EXPECT_EQ (form.getUserField().getText(), "username");
    EXPECT_EQ (form.getPasswordField().getText(), "password");
    // The mask has to go along with the typed text, or the returned hint would be drawn as eight
    // stars.
    EXPECT_EQ (getDrawnText (form.getPasswordField()), "password");
    EXPECT_EQ (form.getEmailField().getText(), "email");
}

TEST_F (LoginLayoutTest, SignUpMistakesAreShownInTheFormAndNeverReachTheService)
{
    struct Case
    {
        const char* email;
        const char* user; // null: left at its hint
        const char* password;
        // Null here also leaves the field at its hint. An empty text is different: it opens the
        // field and clears it, as the fourth row does with the email.
        const char* confirm;
        const char* message;
    };

    // Each row breaks one rule and keeps those checked before it. The addresses lack a dot after
    // the @, lack the @, hold a space or are empty. The names hold a space or a letter outside
    // ASCII, are left at the hint, or equal one of the two hints. "ann_2" shows that digits and
    // underscores are accepted, since its rows get as far as the passwords.
    const Case cases[] = {
        { "a@b", "ann", "pw1", "pw1", "Invalid Email" },
        { "ann.example.com", "ann", "pw1", "pw1", "Invalid Email" },
        { "ann@example com", "ann", "pw1", "pw1", "Invalid Email" },
        { "", "ann", "pw1", "pw1", "Invalid Email" },
        { "ann@example.com", "bad name", "pw1", "pw1", "User Name Invalid" },
        { "ann@example.com", "b\xc3\xa4r", "pw1", "pw1", "User Name Invalid" },
        { "ann@example.com", nullptr, "pw1", "pw1", "User Name Invalid" },
        { "ann@example.com", "username", "pw1", "pw1", "User Name Invalid" },
        { "ann@example.com", "username or email", "pw1", "pw1", "User Name Invalid" },
        { "ann@example.com", "ann_2", "pw1", "pw2", "Passwords Don't Match" },
        { "ann@example.com", "ann_2", "pw1", nullptr, "Passwords Don't Match" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.email) + " / " + (c.user != nullptr ? c.user : "(hint)") + " / " + c.message);
        // A new form for each row, so that a message still fading from the row before isn't
        // counted with this one's.
        Form f;

        typeInto (f.form.getEmailField(), juce::CharPointer_UTF8 (c.email));

        // The name may hold bytes outside ASCII. A juce::String made from a plain char pointer
        // expects ASCII, so the text is marked as UTF-8.
        if (c.user != nullptr)
            typeInto (f.form.getUserField(), juce::CharPointer_UTF8 (c.user));

        typeInto (f.form.getPasswordField(), c.password);

        if (c.confirm != nullptr)
            typeInto (f.form.getConfirmField(), c.confirm);

        f.submit();

        // The whole list is compared, so a second message beside the expected one fails as well.
        EXPECT_EQ (formMessages (f.form), juce::StringArray (c.message));
        // The count runs on over all rows, so a request sent by one row makes the rows after it
        // fail too.
        EXPECT_EQ (service.requestCount(), 0u);
        EXPECT_FALSE (shared->isLoggedIn());
    }

    // The message is centred in the form and fades away by itself.
    Form f;
    f.form.showMessage ("Invalid Email");
    // The newest child is the last one. The safe pointer turns null when the message is deleted,
    // which is how the wait below notices that it has gone.
    juce::Component::SafePointer<juce::Component> message (f.form.getChildComponent (f.form.getNumChildComponents() - 1));
    ASSERT_NE (dynamic_cast<DisplayWindow*> (message.getComponent()), nullptr);
    EXPECT_EQ (message->getBounds().getCentre(), f.form.getLocalBounds().getCentre());
    // The message is a child of the form and not a window of its own, which is why formMessages
    // can find it.
    EXPECT_FALSE (message->isOnDesktop());
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return message == nullptr; },
                                         5000));
}

TEST_F (LoginLayoutTest, ASignUpSendsItsFieldsStoresTheAccountWithoutThePasswordAndNamesIt)
{
    // One sign-up leads to three requests: the registration, the fetch of the user record by
    // address and, because the record's name is empty, the sending of a name. The replies have to
    // stand before the form is submitted.
    service.setReply (registerPath, standin::Reply::json (R"({"id": 7, "email": "ann@example.com"})"));
    service.setReply (infoPath, standin::Reply::json (R"({"userId": 7, "email": "ann@example.com", "name": "", "balance": 10, "owned": [1, 2]})"));
    service.setReply (setInfoPath, standin::Reply::json ("{}"));

    Form f;
    // Made after the form it listens to, and so destroyed before it.
    ChangeCounter changes (f.form);

    typeInto (f.form.getEmailField(), "ann@example.com");
    typeInto (f.form.getUserField(), "ann_k");
    typeInto (f.form.getPasswordField(), "s3cret password");
    typeInto (f.form.getConfirmField(), "s3cret password");
    f.submit();

    const auto sent = service.requestsTo (registerPath);
    // Fatal, because reading the first element of an empty list below would be undefined.
    ASSERT_EQ (sent.size(), 1u);
    // All the fields are compared at once, so sending the confirmation along would fail. The
    // password's space must arrive unchanged.
    EXPECT_EQ (fieldsOf (sent[0]), (Fields { { "email", "ann@example.com" }, { "password", "s3cret password" }, { "user_name", "ann_k" } }));

    EXPECT_TRUE (notificationwindows::showsSoon ("Success!!"));
    EXPECT_EQ (shared->getUserId(), 7);
    // The stored key is the one from the user record. The registration answers with "id" instead.
    EXPECT_EQ ((int) shared->getUserData()["userId"], 7);
    EXPECT_FALSE (shared->getUserData().hasProperty ("password"));
    // The file is searched for a part of the password, which also finds it under a property of
    // another name.
    EXPECT_FALSE (MySharedData::getUserFile().loadFileAsString().contains ("s3cret"));

    const auto fetched = service.requestsTo (infoPath);
    ASSERT_EQ (fetched.size(), 1u);
    EXPECT_EQ (fieldsOf (fetched[0]), (Fields { { "user_email", "ann@example.com" } }));

    // An account without a name takes the typed user name, and only that
    // goes back.
    const auto named = service.requestsTo (setInfoPath);
    ASSERT_EQ (named.size(), 1u);
    EXPECT_EQ (fieldsOf (named[0]), (Fields { { "user_email", "ann@example.com" }, { "name", "ann_k" } }));

    // The change message is delivered later by the message thread, so it is waited for and not
    // read at once.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count == 1; }));

    // The typed password is gone from the form too.
    EXPECT_TRUE (isShowingPlaceholder (f.form.getPasswordField()));
    EXPECT_TRUE (isShowingPlaceholder (f.form.getConfirmField()));
}

TEST_F (LoginLayoutTest, ALogInDropsTheStoredAccountFirstAndSendsOnlyWhatWasTyped)
{
    service.setReply (loginPath, standin::Reply::json (R"({"id": 9, "email": "ann@example.com"})"));
    service.setReply (infoPath, standin::Reply::json (R"({"userId": 9, "email": "ann@example.com", "name": "Ann"})"));

    // The old account has a balance and the new record has none, so a balance found after the
    // log-in could only be left over from the old one.
    ScopedUserData user (juce::ValueTree ("userData", { { "email", "old@example.com" }, { "balance", 5 } }));
    Form f;
    ChangeCounter changes (f.form);
    // The stored address puts the form in log-in mode. In sign-up mode the submit button would not
    // send a log-in at all.
    ASSERT_FALSE (f.form.isSignUpMode());

    typeInto (f.form.getUserField(), "ann");
    typeInto (f.form.getPasswordField(), "pw");
    f.submit();

    const auto sent = service.requestsTo (loginPath);
    ASSERT_EQ (sent.size(), 1u);
    // The typed user name travels under "email" and needs no @ here: the sign-up's check of the
    // address doesn't apply to a log-in.
    EXPECT_EQ (fieldsOf (sent[0]), (Fields { { "email", "ann" }, { "password", "pw" } }));

    EXPECT_TRUE (notificationwindows::showsSoon ("Success!!"));
    EXPECT_FALSE (shared->getUserData().hasProperty ("balance"));
    EXPECT_EQ (shared->getUserId(), 9);
    EXPECT_EQ (shared->getUserName(), "Ann");
    // The record came with the name "Ann", so the typed one isn't sent, unlike after a sign-up
    // whose record has an empty name.
    EXPECT_EQ (service.requestCountTo (setInfoPath), 0u) << "the account has a name";
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count == 1; }));
}

TEST_F (LoginLayoutTest, TheServicesRefusalIsShownAsItCameAndNothingIsStored)
{
    service.setReply (loginPath, standin::Reply::json (R"({"error_message": "Wrong password \u2013 try again"})"));

    ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" } }));
    Form f;
    ChangeCounter changes (f.form);

    // Only the password is typed, as the user field already holds the stored address.
    typeInto (f.form.getPasswordField(), "nope");
    f.submit();

    EXPECT_TRUE (notificationwindows::showsSoon (juce::CharPointer_UTF8 ("Wrong password \xe2\x80\x93 try again")));
    // The stored account was dropped before the request went out, and a refusal doesn't bring it
    // back.
    EXPECT_EQ (shared->getUserData().getNumProperties(), 0);
    EXPECT_EQ (service.requestCountTo (infoPath), 0u);
    // Gives a wrongly sent change message the time to arrive, since a count of 0 read at once
    // would prove little.
    testsupport::pumpMessages (100);
    EXPECT_EQ (changes.count, 0);
}

TEST_F (LoginLayoutTest, AMissingOrEmptyAnswerIsANetworkErrorAndStoresNothing)
{
    // The record request would succeed. If the form went on after a bad answer, the id would be
    // stored and the checks below would fail.
    service.setReply (infoPath, standin::Reply::json (R"({"userId": 9})"));
    auto closed = standin::Reply::json ("");
    closed.closeWithoutAnswer = true;

    const std::pair<const char*, standin::Reply> cases[] = {
        { "empty", standin::Reply::json ("") },
        { "blank", standin::Reply::json (" \r\n") },
        { "no properties", standin::Reply::json ("{}") },
        { "not JSON", standin::Reply::json ("<html>Bad gateway</html>", 502) },
        { "closed", closed },
    };

    // Both modes have to treat each bad answer alike, so every reply is played once as a log-in
    // and once as a sign-up.
    for (const bool signUp : { false, true })
    {
        for (const auto& [name, reply] : cases)
        {
            SCOPED_TRACE (juce::String (signUp ? "sign-up " : "log-in ") + name);
            // Notifications and recorded requests outlast the form. Without this a "Network Error"
            // from the row before would satisfy the wait, and the count of one request would be
            // wrong.
            notificationwindows::closeAll();
            service.clearRequests();
            service.setReply (signUp ? registerPath : loginPath, reply);

            Form f;
            ChangeCounter changes (f.form);

            // With no stored address a new form opens in sign-up mode, so the log-in rows have to
            // change the tab first.
            if (! signUp)
                f.form.getLoginTab().triggerClick();

            testsupport::pumpMessages (20);

            if (signUp)
                typeInto (f.form.getEmailField(), "ann@example.com");

            typeInto (f.form.getUserField(), "ann");
            typeInto (f.form.getPasswordField(), "pw");

            if (signUp)
                typeInto (f.form.getConfirmField(), "pw");

            f.submit();

            // Exactly one: a failed request isn't sent again.
            EXPECT_EQ (service.requestCountTo (signUp ? registerPath : loginPath), 1u);
            EXPECT_TRUE (notificationwindows::showsSoon ("Network Error"));
            EXPECT_FALSE (notificationwindows::shownTexts().contains ("Success!!"));
            EXPECT_EQ (shared->getUserData().getNumProperties(), 0);
            EXPECT_EQ (service.requestCountTo (infoPath), 0u);
            testsupport::pumpMessages (50);
            EXPECT_EQ (changes.count, 0);
        }
    }
}

TEST_F (LoginLayoutTest, AUserRecordWithoutItsIdIsANetworkError)
{
    service.setReply (loginPath, standin::Reply::json (R"({"id": 9, "email": "ann@example.com"})"));
    // The record has an address and a name but no "userId", and that alone makes it unusable.
    service.setReply (infoPath, standin::Reply::json (R"({"email": "ann@example.com", "name": "Ann"})"));

    Form f;
    f.form.getLoginTab().triggerClick();
    testsupport::pumpMessages (20);
    typeInto (f.form.getUserField(), "ann@example.com");
    typeInto (f.form.getPasswordField(), "pw");
    f.submit();

    // Both texts appear: the log-in itself is answered properly and reported, then the record that
    // follows fails.
    EXPECT_TRUE (notificationwindows::showsSoon ("Success!!"));
    EXPECT_TRUE (notificationwindows::showsSoon ("Network Error"));
    EXPECT_EQ (service.requestCountTo (infoPath), 1u);
    // A record that is turned down isn't stored in part either.
    EXPECT_FALSE (shared->getUserData().hasProperty ("name"));
    EXPECT_EQ (service.requestCountTo (setInfoPath), 0u);
}
