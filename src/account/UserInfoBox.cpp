/*
 * Shows a user's or producer's details and sends the logged-in user's edits back. Answers reach
 * setUserInfo through changeListenerCallback; it keeps the tree, fills the editors, points the
 * picture box at the user and then settles what may be edited. An edit is handled when its editor
 * loses the focus: it goes into the account, is saved, and is then sent alone to the web service.
 * The name, headline and website keep the same positions 0, 1 and 2 in the shown texts, the key
 * table and the editor list.
 */
#include "UserInfoBox.h"

#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

namespace
{
const juce::String missingText { "-" };

// Only a missing key gives "-"; a key with an empty text stays empty. The difference counts in
// updateEditability, which hides an empty headline of another user but shows one reading "-".
juce::String textOf (const juce::ValueTree& info, const juce::Identifier& key)
{
    return info.hasProperty (key) ? info[key].toString() : missingText;
}

/** Per editor: the account key it writes and the key the web service takes. */
struct EditorKeys
{
    const char* userDataKey;
    const char* infoKey;
};

// The order must match the editor list in textEditorFocusLost and the texts in setUserInfo, or an
// edit would be stored and sent under another field's key.
constexpr std::array<EditorKeys, 3> editorKeys { { { "user_name", "name" },
                                                   { "userHeadline", "headline" },
                                                   { "userURL", "url" } } };
} // namespace

UserInfoBox::UserInfoBox()
    : sharedData (MySharedData::getInstance())
{
    // The picture box starts out with the logged-in user by itself; this empties it until a tree
    // says who is shown.
    imageBox.setUserId (-1);
    addAndMakeVisible (imageBox);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
    {
        addAndMakeVisible (*editor);
        editor->setTextToShowWhenEmpty ({}, findColour (StyleSheet::textColourId).withMultipliedAlpha (0.5f));
        editor->setText ({}, true);
        editor->addListener (this);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    }

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);

    // Listening starts before the request, so its answer can't be missed.
    adaptor.addChangeListener (this);
    adaptor.getUserInfo (-1);

    setVisible (true);
    // No tree has been set yet, so this disables the editors and hides the empty headline and
    // website.
    updateEditability();
}

UserInfoBox::~UserInfoBox()
{
    adaptor.removeChangeListener (this);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->removeListener (this);
}

//==============================================================================
void UserInfoBox::setUserInfo (juce::ValueTree info)
{
    infoTree = info;

    const auto hasLabel = info.hasProperty ("label_name");
    // These are the texts textEditorFocusLost compares with, so they must be renewed together with
    // the editors.
    shownTexts = { textOf (info, hasLabel ? "label_name" : "name"), textOf (info, "headline"), textOf (info, "url") };

    nameEditor.setText (shownTexts[0], true);
    headlineEditor.setText (shownTexts[1], true);
    urlEditor.setText (shownTexts[2], true);

    // The picture goes by "id", while showsOwnInfo goes by "userId". Without an "id" the picture
    // box shows the profile icon.
    imageBox.setUserId (info.hasProperty ("id") ? (int) info["id"] : -1);
    // Comes last because it reads both the new tree and the new editor texts.
    updateEditability();
}

bool UserInfoBox::showsOwnInfo() const
{
    const auto userId = sharedData->getUserId();
    const auto shown = infoTree.hasProperty ("userId") ? (int) infoTree["userId"] : -1;
    // The test against -1 matters: with nobody logged in and a tree without "userId" both sides
    // are -1 and would otherwise match.
    return userId != -1 && shown == userId;
}

void UserInfoBox::updateEditability()
{
    const auto own = showsOwnInfo();

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->setEnabled (own);

    // The user's own fields stay visible even when empty, as there would be no place to type a
    // first text.
    headlineEditor.setVisible (own || headlineEditor.getText().isNotEmpty());
    urlEditor.setVisible (own || urlEditor.getText().isNotEmpty());
}

//==============================================================================
void UserInfoBox::textEditorFocusLost (juce::TextEditor& editor)
{
    const std::array<juce::TextEditor*, 3> editors { &nameEditor, &headlineEditor, &urlEditor };
    // An editor that isn't in the list gives 3, the size of the array, which the test below turns
    // away.
    const auto index = (size_t) std::distance (editors.begin(), std::find (editors.begin(), editors.end(), &editor));

    // Only the logged-in user's own box can be edited, and an editor left as
    // it was shown has nothing to send.
    if (index >= editors.size() || ! showsOwnInfo())
        return;

    const auto text = editor.getText();

    if (text == shownTexts[index])
        return;

    // Noted before sending, so that leaving the editor again with the same text sends nothing
    // more.
    shownTexts[index] = text;

    // The account is changed and saved first, so the local copy doesn't depend on the request's
    // outcome.
    auto userData = sharedData->getUserData();
    userData.setProperty (editorKeys[index].userDataKey, text, nullptr);
    sharedData->saveUserData();

    // Only the edited field travels: a new headline gives a tree with "headline" and nothing else.
    juce::ValueTree info ("userInfo");
    info.setProperty (editorKeys[index].infoKey, text, nullptr);
    adaptor.setUserInfo (info);
}

void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &adaptor)
    {
        if (adaptor.responses.size() > purgeAboveAnswers)
            adaptor.purgeResponses();

        const API_ResponseList answers (adaptor.responses);

        // Runs from the end of the list. A user-info answer ends the search, a producer answer
        // doesn't: with a user at 0 and a producer at 1, the producer is set first and the user
        // then replaces it.
        for (int i = answers.size(); --i >= 0;)
        {
            const auto entry = answers.getValueWithDefault (i);

            if (API_Adaptor::isAnswerTo (entry, "registration/get_user_info/"))
            {
                setUserInfo (entry.tree);
                break;
            }

            if (API_Adaptor::isAnswerTo (entry, "producer/get_producer_info/"))
                setUserInfo (entry.tree);
        }
    }

    repaint();
}

//==============================================================================
void UserInfoBox::resized()
{
    const auto h = getHeight();

    // The tall layout puts the texts in rows beside the picture. At a height of 100 the picture is
    // 92 wide, and the rows start at x 100 and at y 4, 29 and 54.
    if (h >= 90)
    {
        imageBox.setBounds (4, 4, h - 8, h - 8);
        const auto x = imageBox.getRight() + 4;
        const auto w = getWidth() - imageBox.getX() - imageBox.getWidth() - 5 - 4;
        const auto top = imageBox.getY();
        nameEditor.setBounds (x, top, w, 20);
        headlineEditor.setBounds (x, top + 25, w, 20);
        urlEditor.setBounds (x, top + 50, w, 20);
        urlEditor.setVisible (false);
    }
    else
    {
        // The low layout has room for the name only: at a height of 30 the picture fills the left
        // 30 pixels and the name starts at 34.
        imageBox.setBounds (0, 0, h, h);
        const auto x = imageBox.getRight() + 4;
        nameEditor.setBounds (x, 4, getWidth() - x - 4, h - 8);
    }
}

void UserInfoBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::panelColourId));
}
