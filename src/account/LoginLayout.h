#pragma once

#include "editor/ColorShiftingComponent.h"

#include <memory>

class MySharedData;

/** The log-in and sign-up form of the account window. Two tabs switch it
    between signing up ("Sign Up": e-mail address, user name, password and
    its confirmation, submitted by "Register") and logging in ("Login": user
    name or e-mail address and password). A returning user, whose address is
    stored, starts in log-in mode.

    Fields are labels edited in place; an empty field shows its hint in
    italics. The form marks a field that shows its hint, and the look masks
    every password field that does not: typed passwords are never drawn.

    Submitting checks the sign-up fields (mistakes are shown by a fading
    message inside the form and go nowhere), then waits on the message thread
    for the web service: its "error_message" is shown as it came; a missing
    or empty answer is a "Network Error" and stores nothing; an accepted one
    ("Success!!") goes into the shared account tree, the user's record is
    fetched into it too, and a change message tells the account window. The
    typed password is sent to the service and kept nowhere else: not in the
    account tree, not in the user file, and not in the form once accepted.
    Message thread only. */
class LoginLayout : public ColorShiftingComponent,
                    public juce::ChangeBroadcaster,
                    private juce::Button::Listener,
                    private juce::Label::Listener
{
public:
    static constexpr int rowHeight = 20;
    static constexpr int messageFadeMs = 2500;

    LoginLayout();
    ~LoginLayout() override;

    /** Shows the fields and texts of the current mode, then lays them out. */
    void setSignUpMode();

    /** Gives each field the hint look (italic, half-transparent text) while
        it shows its hint, else the look of typed text. */
    void refreshFieldLook();

    /** Shows a short message in the middle of the form that fades away. */
    void showMessage (const juce::String& text);

    /** True in sign-up mode, false in log-in mode. */
    bool isSignUpMode() const;

    /** The text the user typed into a field; empty while it shows its hint. */
    static juce::String typedText (const juce::Label& field);

    /** Whether the texts pass the sign-up checks. */
    static bool isValidEmail (const juce::String& email);
    static bool isValidUserName (const juce::String& userName);

    juce::Label& getEmailField() noexcept { return emailField; }
    juce::Label& getUserField() noexcept { return userField; }
    juce::Label& getPasswordField() noexcept { return passwordField; }
    juce::Label& getConfirmField() noexcept { return confirmField; }
    juce::TextButton& getSignUpTab() noexcept { return signUpTab; }
    juce::TextButton& getLoginTab() noexcept { return loginTab; }
    juce::TextButton& getSubmitButton() noexcept { return submitButton; }

    void resized() override;
    void visibilityChanged() override;

private:
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;

    void submit();
    /** Handles the service's answer to a log-in or sign-up; true when it was
        accepted. */
    bool acceptReply (const juce::ValueTree& reply);
    void fetchUserRecord();
    void clearPasswords();

    /** The hint of a field in the current mode. */
    juce::String hintFor (const juce::Label& field) const;

    juce::Label emailField, userField, passwordField, confirmField;
    juce::TextButton signUpTab, loginTab, submitButton;
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginLayout)
};
