#pragma once

#include "UserImageBox.h"
#include "editor/ColorShiftingComponent.h"

#include <memory>

class MySharedData;

/** A compact account strip. Logged out it shows one button that opens the
    account window of the editor it sits in; logged in it shows the user's
    picture, name and balance, a log-out button "X" and a button that opens
    the account page on the web. It follows the shared account tree and lays
    itself out again whenever any of its properties changes; it keeps no
    state of its own. Message thread only. */
class UserLayoutStrip : public ColorShiftingComponent,
                        public juce::Button::Listener,
                        public juce::ValueTree::Listener
{
public:
    static constexpr int defaultWidth = 240;
    static constexpr int defaultHeight = 50;

    UserLayoutStrip();
    ~UserLayoutStrip() override;

    /** The account page on the web: the API endpoint followed by
        "customer/view". */
    static juce::URL accountPageUrl();

    UserImageBox& getUserImage() noexcept { return userImage; }
    juce::TextButton& getMainButton() noexcept { return mainButton; }
    juce::DrawableButton& getProfileButton() noexcept { return profileButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    std::shared_ptr<MySharedData> sharedData;
    UserImageBox userImage;
    juce::Label nameLabel;
    juce::TextButton mainButton;
    juce::DrawableButton profileButton { "profile", juce::DrawableButton::ImageFitted };
    juce::ValueTree userData;
    juce::TextButton spareButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserLayoutStrip)
};
