/*
 * Runs the account form, whose mode is held only in the toggle state of the two tabs.
 * setSignUpMode() turns that state and the stored account into visible fields, hints and the
 * button text; refreshFieldLook() must follow whenever a field may have gained or lost its hint. A
 * click on the submit button reads the fields through typedText(), so hints never count as input,
 * and asks the web service. acceptReply() then stores the account, which has to happen before
 * submit() can use the stored address to fetch the full record.
 */
#include "LoginLayout.h"

#include "editor/DisplayWindow.h"
#include "editor/PasswordLabels.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

#include <tuple>

namespace
{
const juce::String emailHint { "email" };
const juce::String signUpUserHint { "username" };
const juce::String logInUserHint { "username or email" };
const juce::String passwordHint { "password" };
const juce::String confirmHint { "password (confirm)" };

const juce::String userNameCharacters { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_" };

const juce::Colour tabColour (0xff800080);
} // namespace

LoginLayout::LoginLayout()
    : sharedData (MySharedData::getInstance())
{
    passwordField.setName ("password");
    confirmField.setName ("password2");

    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
    {
        field->setColour (juce::TextEditor::textColourId, findColour (StyleSheet::textColourId));
        field->setColour (juce::Label::outlineColourId, findColour (StyleSheet::textColourId));
        addAndMakeVisible (*field);
        // One click opens the editor, and the last argument keeps the typed text when the focus
        // moves to another field.
        field->setEditable (true, true, false);
        field->addListener (this);
    }

    auto stored = sharedData->getUserEmail();

    // The logged-out marker counts as no address, so it is never shown in the field and does not
    // select log-in mode.
    if (stored.isEmpty() || stored == MySharedData::loggedOutEmail)
        stored = {};

    if (stored.isEmpty())
        showPlaceholder (emailField, emailHint);
    else
        emailField.setText (stored, juce::dontSendNotification);

    showPlaceholder (userField, logInUserHint);
    showPlaceholder (passwordField, passwordHint);
    showPlaceholder (confirmField, confirmHint);

    // Each entry is a button, its text and its first toggle state. Just one of the two tabs starts
    // switched on, since isSignUpMode() reads only the sign-up tab.
    for (auto [button, text, on] : { std::tuple (&signUpTab, "Sign Up", true),
                                     std::tuple (&loginTab, "Login", false),
                                     std::tuple (&submitButton, "Login", false) })
    {
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->setButtonText (text);
        button->setToggleState (on, juce::dontSendNotification);
        button->addListener (this);
        button->setColour (juce::TextButton::buttonColourId, tabColour);
        addAndMakeVisible (*button);
    }

    // A returning user logs in.
    if (stored.isNotEmpty())
    {
        loginTab.setToggleState (true, juce::dontSendNotification);
        signUpTab.setToggleState (false, juce::dontSendNotification);
    }

    // Runs after the tabs have their final state, because the visible fields, the user field's
    // hint and the submit text all follow from it.
    setSignUpMode();
    refreshFieldLook();
}

LoginLayout::~LoginLayout()
{
    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
        field->removeListener (this);

    for (auto* button : { &signUpTab, &loginTab, &submitButton })
        button->removeListener (this);
}

//==============================================================================
bool LoginLayout::isSignUpMode() const
{
    return signUpTab.getToggleState();
}

juce::String LoginLayout::typedText (const juce::Label& field)
{
    return isShowingPlaceholder (field) ? juce::String() : field.getText();
}

bool LoginLayout::isValidEmail (const juce::String& email)
{
    return email.isNotEmpty() && email.contains ("@") && email.contains (".") && ! email.containsAnyOf (" \t\r\n");
}

bool LoginLayout::isValidUserName (const juce::String& userName)
{
    // The hints are no names, even when a field holds them as text.
    return userName.isNotEmpty() && userName != logInUserHint && userName != signUpUserHint
           && userName.containsOnly (userNameCharacters);
}

juce::String LoginLayout::hintFor (const juce::Label& field) const
{
    // Fields are told apart by address, so this works only for the form's own labels; one that
    // matches none of the three tests gets the confirmation hint. Only the user field's hint
    // depends on the mode.
    if (&field == &emailField)
        return emailHint;

    if (&field == &userField)
        return isSignUpMode() ? signUpUserHint : logInUserHint;

    if (&field == &passwordField)
        return passwordHint;

    return confirmHint;
}

//==============================================================================
void LoginLayout::setSignUpMode()
{
    // A logged-in user gets the sign-up branch whichever tab is on. Both branches set the user
    // field anew, so a name typed there does not survive a change of mode.
    if (sharedData->isLoggedIn() || isSignUpMode())
    {
        confirmField.setVisible (true);
        emailField.setVisible (true);
        showPlaceholder (userField, signUpUserHint);
        submitButton.setButtonText ("Register");
    }
    else
    {
        confirmField.setVisible (false);
        emailField.setVisible (false);

        // In log-in mode the stored address goes into the user field, because the service takes a
        // name or an address there and the e-mail field is hidden.
        const auto email = sharedData->getUserEmail();

        if (email.isEmpty() || email == MySharedData::loggedOutEmail)
            showPlaceholder (userField, logInUserHint);
        else
            userField.setText (email, juce::dontSendNotification);

        submitButton.setButtonText ("Login");
    }

    resized();
}

void LoginLayout::refreshFieldLook()
{
    const juce::Font regular (12.0f), italic (12.0f, juce::Font::italic);
    const auto text = findColour (StyleSheet::textColourId);

    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
    {
        // The look depends on the hint mark, not on the text, so a typed word that equals a hint
        // still gets the regular font and full opacity.
        const auto hint = isShowingPlaceholder (*field);
        field->setFont (hint ? italic : regular);
        field->setColour (juce::Label::textColourId, hint ? text.withAlpha ((juce::uint8) 128) : text.withAlpha ((juce::uint8) 255));
    }
}

void LoginLayout::showMessage (const juce::String& text)
{
    DisplayWindow::showInside (*this, text, messageFadeMs);
}

//==============================================================================
void LoginLayout::resized()
{
    if (sharedData->isLoggedIn())
        return;

    const auto w = getWidth();
    const auto half = w / 2;

    signUpTab.setBounds (0, 0, half, rowHeight);
    loginTab.setBounds (half, 0, half, rowHeight);
    // Rows are 20 high and start 30 apart. The places are the same in both modes: in log-in mode
    // the rows at 30 and 120 stay empty, and the user field remains at 60.
    emailField.setBounds (0, 30, w, rowHeight);
    userField.setBounds (0, 60, w, rowHeight);
    passwordField.setBounds (0, 90, w, rowHeight);
    confirmField.setBounds (0, 120, w, rowHeight);
    submitButton.setVisible (true);
    submitButton.setBounds (0, 150, w, rowHeight);
}

void LoginLayout::visibilityChanged()
{
    // The account may have changed while the form was hidden, for example by a log-out, so the
    // fields are filled again from the stored data.
    setSignUpMode();
    refreshFieldLook();
    resized();
}

//==============================================================================
void LoginLayout::labelTextChanged (juce::Label* label)
{
    // A field left empty gets back the hint of the current mode, and with it the mark that makes
    // typedText() return an empty string.
    if (label->getText().isEmpty())
        showPlaceholder (*label, hintFor (*label));

    refreshFieldLook();
}

void LoginLayout::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // The editor is a component of its own that draws the text while it is being typed, so it
    // needs its own password character.
    if (label == &passwordField || label == &confirmField)
        if (editor.getPasswordCharacter() != '*')
            editor.setPasswordCharacter ('*');

    refreshFieldLook();
}

void LoginLayout::buttonClicked (juce::Button* button)
{
    if (button == &signUpTab || button == &loginTab)
    {
        // Both states come from the same click, so one tab is on and the other off. Clicking the
        // tab that is already on keeps the mode but sets up the fields again.
        signUpTab.setToggleState (button == &signUpTab, juce::dontSendNotification);
        loginTab.setToggleState (button == &loginTab, juce::dontSendNotification);
        setSignUpMode();
        refreshFieldLook();
        return;
    }

    if (button == &submitButton)
        submit();
}

void LoginLayout::submit()
{
    // Read once at the start: acceptReply() puts the hint back into the password fields, and the
    // user name is needed again after the record has arrived.
    const auto userText = typedText (userField);
    const auto password = typedText (passwordField);
    juce::ValueTree reply;

    if (isSignUpMode())
    {
        const auto email = typedText (emailField);

        // The checks run from the top field down and stop at the first mistake, so one message is
        // shown at a time and nothing is sent.
        if (! isValidEmail (email))
            return showMessage ("Invalid Email");

        if (! isValidUserName (userText))
            return showMessage ("User Name Invalid");

        // A field that shows its hint holds no password, and two hints never
        // match.
        if (password.isEmpty() || password != typedText (confirmField))
            return showMessage ("Passwords Don't Match");

        API_Adaptor client;
        reply = client.signUp (email, userText, password);
    }
    else
    {
        // The stored account goes before asking: a refused log-in leaves
        // nobody logged in.
        sharedData->clearUserData();

        API_Adaptor client;
        reply = client.logIn (userText, password);
    }

    if (! acceptReply (reply))
        return;

    API_Adaptor client;
    // Relies on acceptReply() having stored the account, which is where this address comes from.
    const auto record = client.fetchUserData (sharedData->getUserEmail(), true);

    // A record without "userId" is not stored; the account taken from the first reply stays as it
    // is.
    if (! record.hasProperty ("userId"))
    {
        postNotification ("Network Error");
        return;
    }

    sharedData->setUserData (record);

    // An account without a name takes the user name typed here (never an
    // e-mail address), and only the name goes back to the service.
    if (record["name"].toString().isEmpty() && isValidUserName (userText))
    {
        juce::ValueTree info ("userInfo");
        info.setProperty ("name", userText, nullptr);
        client.setUserInfo (info);
    }

    // The form now follows the new account; if the user counts as logged in, this takes the
    // sign-up branch and resized() leaves the bounds alone.
    setSignUpMode();
    refreshFieldLook();
}

bool LoginLayout::acceptReply (const juce::ValueTree& reply)
{
    // Tested before the check for an empty reply, because an error reply has a property too and
    // would otherwise pass as accepted.
    if (reply.hasProperty ("error_message"))
    {
        postNotification (reply["error_message"].toString());
        return false;
    }

    // No answer, an empty one or one that is not JSON: nothing was accepted.
    if (reply.getNumProperties() == 0 && reply.getNumChildren() == 0)
    {
        postNotification ("Network Error");
        return false;
    }

    postNotification ("Success!!");

    // Whatever the answer holds, no password goes into the account.
    auto account = reply.createCopy();
    // Removed from a deep copy, since a ValueTree is a shared handle and the change would
    // otherwise show in the caller's reply.
    account.removeProperty ("password", nullptr);
    sharedData->setUserData (account);
    clearPasswords();
    // The message is only queued, so listeners hear of it when the message loop runs again, not in
    // the middle of this call.
    sendChangeMessage();
    return true;
}

void LoginLayout::clearPasswords()
{
    // Putting the hints back replaces the typed text in both fields, and the look is refreshed
    // because both now show a hint.
    showPlaceholder (passwordField, passwordHint);
    showPlaceholder (confirmField, confirmHint);
    refreshFieldLook();
}
