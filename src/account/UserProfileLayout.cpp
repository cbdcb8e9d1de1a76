/*
 * Keeps three text editors, a picture and a log-in button in step with the shared account tree, in
 * both directions. Writes to the tree come back through valueTreePropertyChanged, which runs
 * refreshLoginState, so code here that sets a property must expect the name editor to be refilled
 * before the call returns. Answers from the web service arrive as change messages and are copied
 * into the tree. Edits go the other way when an editor loses focus: first into the tree and the
 * saved user data, then to the service.
 */
#include "UserProfileLayout.h"

#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <tuple>

namespace
{
const juce::String logInText { "Login" };
const juce::String logOutText { "Logout" };
} // namespace

UserProfileLayout::UserProfileLayout()
    : sharedData (MySharedData::getInstance())
    , userData (sharedData->getUserData())
{
    userData.addListener (this);

    const auto email = sharedData->getUserEmail();
    const auto name = userData["name"].toString();
    const auto headline = userData["headline"].toString();
    const auto url = userData["url"].toString();

    // Either an empty address or the loggedOutEmail placeholder counts as logged out here.
    loginButton.setButtonText (email.isNotEmpty() && email != MySharedData::loggedOutEmail ? logOutText : logInText);
    addAndMakeVisible (loginButton);
    loginButton.addListener (this);
    loginButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible (imageBox);
    imageBox.loadImageFile();
    imageBox.setUserId (sharedData->getUserId());

    const auto hintColour = findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 128);

    for (auto [editor, hint, text] : { std::tuple (&nameEditor, "Your Name", name),
                                       std::tuple (&headlineEditor, "Your headline!", headline),
                                       std::tuple (&urlEditor, "Your Website!", url) })
    {
        addAndMakeVisible (*editor);
        editor->setTextToShowWhenEmpty (hint, hintColour);
        // Filling an editor from code sends nothing to the service, because the page acts on loss
        // of focus and not on text changes.
        editor->setText (text, true);
        editor->addListener (this);
    }

    setRepaintsOnMouseActivity (true);

    // The listener is in place before the request goes out, so the answer's change message finds
    // the page registered.
    adaptor.addChangeListener (this);
    adaptor.getUserInfo (sharedData->getUserId());

    refreshLoginState();
}

UserProfileLayout::~UserProfileLayout()
{
    userData.removeListener (this);
    adaptor.removeChangeListener (this);
    loginButton.removeListener (this);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->removeListener (this);
}

//==============================================================================
void UserProfileLayout::refreshLoginState()
{
    // The picture gets user id -1 when nobody is logged in, and the name is emptied and locked so
    // that it cannot be edited without an account.
    if (! sharedData->isLoggedIn())
    {
        nameEditor.setText ({}, true);
        nameEditor.setEnabled (false);
        loginButton.setButtonText (logInText);
        imageBox.setUserId (-1);
    }
    else
    {
        nameEditor.setEnabled (true);
        nameEditor.setText (sharedData->getUserName(), true);
        imageBox.setUserId (sharedData->getUserId());
        loginButton.setButtonText (logOutText);
    }

    // Called directly because the bounds have not changed, so JUCE would not run the layout by
    // itself after a log-in.
    resized();
    repaint();
}

void UserProfileLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    refreshLoginState();
}

void UserProfileLayout::buttonClicked (juce::Button* button)
{
    if (button != &loginButton)
        return;

    // Logging out forgets the account at once; the user file keeps it until
    // the account is next saved. Either way the window decides what to show.
    if (sharedData->isLoggedIn())
        sharedData->clearUserData();

    refreshLoginState();
    // The message is delivered later from the message loop, so listeners react after this click
    // handler has returned.
    sendChangeMessage();
}

void UserProfileLayout::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // With the limit at 9, a tenth stored answer sets off the purge, before the list is taken for
    // reading.
    if (adaptor.responses.size() > purgeAboveAnswers)
        adaptor.purgeResponses();

    const API_ResponseList answers (adaptor.responses);

    // Runs from the last entry to the first, so where two answers carry the same property, the one
    // with the lower index is written last and stands.
    for (int i = answers.size(); --i >= 0;)
    {
        const auto entry = answers.getValueWithDefault (i);

        // Without an answer nothing changes.
        if (! API_Adaptor::isAnswerTo (entry, "registration/get_user_info/") || entry.tree.getNumProperties() == 0)
            continue;

        for (int p = 0; p < entry.tree.getNumProperties(); ++p)
        {
            const auto key = entry.tree.getPropertyName (p);
            // Properties the answer lacks keep their value in the account. Each write that changes
            // a value runs refreshLoginState at once; the null undo manager means that it cannot
            // be undone.
            userData.setProperty (key, entry.tree[key], nullptr);
        }

        nameEditor.setText (userData["user_name"].toString(), true);
        headlineEditor.setText (userData["userHeadline"].toString(), true);
    }

    resized();
    repaint();
}

void UserProfileLayout::textEditorFocusLost (juce::TextEditor& editor)
{
    if (! sharedData->isLoggedIn())
        return;

    juce::ValueTree info ("userInfo");
    // Taken before any write, because a write to the tree makes refreshLoginState refill the name
    // editor while this method is still running.
    const auto text = editor.getText();

    // One edit goes under two keys: a headline "Hi" is stored in the account as "userHeadline" and
    // sent to the service as "headline". The account is saved before the request is made.
    const auto store = [&] (const char* accountKey, const char* sentKey)
    {
        userData.setProperty (accountKey, text, nullptr);
        sharedData->saveUserData();
        info.setProperty (sentKey, text, nullptr);
    };

    if (&editor == &nameEditor)
    {
        // The account's "name" is the name shown everywhere (and what the
        // service gets as "name"): it takes the edit too, so that the
        // refresh this write sets off shows the new name, not the old one.
        if (userData.hasProperty ("name"))
            userData.setProperty ("name", text, nullptr);

        store ("user_name", "name");
    }
    else if (&editor == &headlineEditor)
    {
        store ("userHeadline", "headline");
    }
    else if (&editor == &urlEditor)
    {
        store ("userURL", "url");
    }
    else
    {
        return;
    }

    // The request carries just the field that was edited.
    adaptor.setUserInfo (info);
}

//==============================================================================
void UserProfileLayout::resized()
{
    if (getHeight() < minimumHeight)
    {
        // setBounds runs this method again with the new height, so this pass stops here: a height
        // of 150 becomes 200 and the second pass does the layout.
        setBounds (getX(), getY(), getWidth(), minimumHeight);
        return;
    }

    if (! sharedData->isLoggedIn())
        return;

    const auto w = getWidth();
    // At a width of 400 the picture is 100 square at x 10, and the column starts at 266 and is 123
    // wide, ending at 389. The editors sit at y 20, 45 and 70, and the button at 100, level with
    // the picture's bottom edge at 120.
    const auto side = (int) (w * 0.25);
    const auto column = 2 * w / 3;
    const auto columnWidth = w / 3 - 10;

    imageBox.setVisible (true);
    nameEditor.setVisible (true);
    imageBox.setBounds (10, 20, side, side);
    nameEditor.setBounds (column, imageBox.getY(), columnWidth, 20);
    headlineEditor.setBounds (column, imageBox.getY() + 25, columnWidth, 20);
    urlEditor.setBounds (column, imageBox.getY() + 50, columnWidth, 20);
    loginButton.setBounds (column, imageBox.getBottom() - 20, columnWidth, 20);
}

void UserProfileLayout::paint (juce::Graphics& g)
{
    updateColours();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}
