#pragma once

#include "UserImageBox.h"
#include "editor/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <memory>

class MySharedData;

/** The account window's profile page: the logged-in user's picture (which
    also lets the user pick a new one), an editable name, headline and
    website, and a "Login" / "Logout" button. It follows the shared account
    tree, asks the web service for the user's record when it is built, and
    sends an edited value to the service when its editor loses the keyboard
    focus.

    "Logout" forgets the account at once (nothing is saved) and tells the
    page's listeners, so that the account window shows its log-in form;
    "Login" only tells them. The window that shows the page owns it.
    Message thread only. */
class UserProfileLayout : public ColorShiftingComponent,
                          public juce::ChangeBroadcaster,
                          private juce::TextEditor::Listener,
                          private juce::Button::Listener,
                          private juce::ChangeListener,
                          private juce::ValueTree::Listener
{
public:
    static constexpr int minimumHeight = 200;
    static constexpr int purgeAboveAnswers = 9;

    UserProfileLayout();
    ~UserProfileLayout() override;

    /** Shows the logged-in or logged-out state of the account. */
    void refreshLoginState();

    UserImageBox& getImageBox() noexcept { return imageBox; }
    juce::TextButton& getLoginButton() noexcept { return loginButton; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getHeadlineEditor() noexcept { return headlineEditor; }
    juce::TextEditor& getUrlEditor() noexcept { return urlEditor; }
    API_Adaptor& getWebClient() noexcept { return adaptor; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Stores and sends the edited value of one of the three editors. */
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    API_Adaptor adaptor;
    std::shared_ptr<MySharedData> sharedData;
    UserImageBox imageBox;
    juce::TextButton loginButton;
    juce::ValueTree userData;
    juce::TextEditor nameEditor { "userName" };
    juce::TextEditor headlineEditor { "userHeadline" };
    juce::TextEditor urlEditor { "userURL" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserProfileLayout)
};
