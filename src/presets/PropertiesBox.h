#pragma once

#include "account/UserInfoBox.h"
#include "editor/ColorShiftingComponent.h"

#include <vector>

/** The preset browser's detail panel: the chosen result's title, its tags as
    small chips and its comments, and below them the box of the user whose id
    the item carries. With nothing to show it greets the user instead.

    It shares the node it is given (no copy), so changes to the item show at
    the next paint. Message thread only. */
class PropertiesBox : public ColorShiftingComponent
{
public:
    static constexpr float titleFontHeight = 22.0f;
    static constexpr float welcomeFontHeight = 16.0f;
    static constexpr float commentsFontHeight = 14.0f;

    /** The comments text the save panel starts with; never shown. */
    static const juce::String commentsPlaceholder; // "comments"
    static const juce::String welcomeText;

    explicit PropertiesBox (juce::ValueTree tree);
    ~PropertiesBox() override;

    /** Shows another item: asks the item's user ("id", when 0 or more) of the
        info box's web client and shows the box, unless the item is invalid or
        has no property, which shows the welcome text. */
    void setPreset (juce::ValueTree tree);

    const juce::ValueTree& getPreset() const noexcept { return preset; }
    UserInfoBox& getUserInfo() noexcept { return *userInfo; }

    /** True when the item is worth describing: valid, with a property. */
    bool showsDetails() const;

    /** The tags of a text: split at blanks, line feeds, carriage returns and
        tabs, a stretch in double quotes kept whole with its quotes; empty
        tokens dropped. */
    static juce::StringArray splitTags (const juce::String& text);

    /** Where the chips of the tags go in a panel of that width: centred in
        one row when they fit, else from the left margin, wrapping at the
        right one. */
    static std::vector<juce::Rectangle<int>> chipBounds (const juce::StringArray& tags, const juce::Font& font, int width);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void paintBackground (juce::Graphics& g);
    void paintDetails (juce::Graphics& g);

    juce::ValueTree preset;
    std::unique_ptr<UserInfoBox> userInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesBox)
};
