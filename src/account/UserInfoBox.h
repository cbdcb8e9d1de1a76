#pragma once

#include "UserImageBox.h"
#include "editor/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <array>
#include <memory>

class MySharedData;

/** A user's or a producer's public information: picture, name, headline and
    website. The owner hands it a tree with setUserInfo ("label_name" wins
    over "name"; a missing text shows "-"), or queues a user-info request on
    the box's own web client, whose answer the box shows by itself.

    The three editors can be changed only while the box shows the logged-in
    user; a changed text is written into the account, saved, and sent to the
    web service when its editor loses the focus. The editors only decide what
    the interface offers: the web service decides whose profile a request may
    change. Message thread only. */
class UserInfoBox : public ColorShiftingComponent,
                    public juce::TextEditor::Listener,
                    public juce::ChangeListener
{
public:
    static constexpr int purgeAboveAnswers = 9;

    UserInfoBox();
    ~UserInfoBox() override;

    /** Shows the tree (any tree; every key optional). */
    void setUserInfo (juce::ValueTree info);

    /** The editors are enabled, and the headline and website shown, as the
        shown user is the logged-in one. */
    void updateEditability();

    /** True when the box shows the logged-in user. */
    bool showsOwnInfo() const;

    const juce::ValueTree& getInfoTree() const noexcept { return infoTree; }
    API_Adaptor& getWebClient() noexcept { return adaptor; }
    UserImageBox& getImageBox() noexcept { return imageBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getHeadlineEditor() noexcept { return headlineEditor; }
    juce::TextEditor& getUrlEditor() noexcept { return urlEditor; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    API_Adaptor adaptor;
    std::shared_ptr<MySharedData> sharedData;
    juce::ValueTree infoTree;
    UserImageBox imageBox;
    juce::TextEditor nameEditor { "userName" }, headlineEditor { "userHeadline" }, urlEditor { "userURL" };

    /** The texts setUserInfo put into the three editors, so that leaving an
        editor unchanged sends nothing. */
    std::array<juce::String, 3> shownTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoBox)
};
