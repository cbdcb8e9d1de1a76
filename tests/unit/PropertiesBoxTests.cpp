// The browser's detail panel: its tags as chips (a quoted stretch is one
// chip, quotes included), the comments placeholder that is never drawn, the
// user it asks its info box for, and the welcome text of an item without
// properties. Drawn with a fixed look at a fixed size.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "editor/StyleSheet.h"
#include "presets/PropertiesBox.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

using testsupport::pumpMessages;

namespace
{
// The same width goes to render and to chipBounds, so the computed chip rectangles can be used
// directly as areas of the drawn image.
constexpr int width = 300;
constexpr int height = 400;

juce::Image render (PropertiesBox& box)
{
    // The snapshot covers the local bounds, which are empty until the size is set. Scale 1.0 keeps
    // one image pixel per component unit.
    box.setSize (width, height);
    return box.createComponentSnapshot (box.getLocalBounds(), false, 1.0f);
}

juce::Image renderItem (juce::ValueTree item)
{
    PropertiesBox box (item);
    return render (box);
}

bool isText (juce::Colour c)
{
    // A distance rather than equality, so that glyph edges blended towards the background still
    // count as text.
    return testsupport::colourDistance (c, juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::textColourId)) < 90;
}
} // namespace

class PropertiesBoxTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        // The shared data is a singleton that outlives each test, so user data left by an earlier
        // test would otherwise reach the next box.
        MySharedData::getInstance()->clearUserData();
    }
};

TEST_F (PropertiesBoxTest, AQuotedStretchIsOneTagWithItsQuotes)
{
    EXPECT_EQ (PropertiesBox::splitTags ("a \"b c\" d"), juce::StringArray ({ "a", "\"b c\"", "d" }));
    // A run of spaces, tabs or line breaks is one separator, and runs at either end yield no empty
    // tags.
    EXPECT_EQ (PropertiesBox::splitTags ("  x\t\ty\r\nz  "), juce::StringArray ({ "x", "y", "z" }));
    EXPECT_TRUE (PropertiesBox::splitTags ("").isEmpty());
}

TEST_F (PropertiesBoxTest, TagsAreDrawnAsOneChipEach)
{
    const auto tags = PropertiesBox::splitTags ("a \"b c\" d");
    const auto chips = PropertiesBox::chipBounds (tags, juce::Font (PropertiesBox::titleFontHeight), width);
    ASSERT_EQ (chips.size(), 3u);

    // One row, each chip as wide as its text, 5 pixels apart.
    for (const auto& chip : chips)
        EXPECT_EQ (chip.getY(), 38);

    // Five characters against one: the factor of two fails if the quoted stretch is split or
    // measured as a single letter.
    EXPECT_GT (chips[1].getWidth(), chips[0].getWidth() * 2) << "the middle chip holds b c with its quotes";
    EXPECT_EQ (chips[1].getX(), chips[0].getRight() + 5);

    // The two items differ only in their tags, so a differing pixel comes from the chips.
    const auto withTags = renderItem (juce::ValueTree ("object", { { "name", "Lead" }, { "tags", "a \"b c\" d" } }));
    const auto without = renderItem (juce::ValueTree ("object", { { "name", "Lead" } }));

    for (const auto& chip : chips)
        EXPECT_GT (testsupport::largestDifference (withTags, without, chip), 40) << chip.toString();

    // Nothing between the chips' row and the comments.
    EXPECT_EQ (testsupport::largestDifference (withTags, without, { 0, 60, width, 30 }), 0);
}

TEST_F (PropertiesBoxTest, TagsTooWideForOneRowStartAtTheMarginAndWrap)
{
    juce::StringArray tags;

    // tag0 to tag11 together are wider than 300 pixels; the last chip's y above 38 below proves
    // that a new row was begun.
    for (int i = 0; i < 12; ++i)
        tags.add ("tag" + juce::String (i));

    const auto chips = PropertiesBox::chipBounds (tags, juce::Font (PropertiesBox::titleFontHeight), width);
    ASSERT_EQ (chips.size(), (size_t) tags.size());
    EXPECT_EQ (chips.front().getX(), 10);
    EXPECT_GT (chips.back().getY(), 38);

    // A right edge is x plus the chip's width, so this amounts to x < 290: a chip has to begin
    // left of the right margin, though a wide one may run past it.
    for (const auto& chip : chips)
        EXPECT_LT (chip.getRight(), width - 10 + chip.getWidth()) << chip.toString();
}

TEST_F (PropertiesBoxTest, TheSavePanelsCommentsPlaceholderIsNotDrawnOtherCommentsAre)
{
    const juce::Rectangle<int> commentsArea (10, 100, width - 20, 60);
    const auto none = renderItem (juce::ValueTree ("object", { { "name", "Lead" } }));
    const auto placeholder = renderItem (juce::ValueTree ("object", { { "name", "Lead" }, { "comments", "comments" } }));
    const auto capital = renderItem (juce::ValueTree ("object", { { "name", "Lead" }, { "comments", "Comments" } }));

    // The placeholder is matched by case: "comments" leaves the area as if the property were
    // absent, while "Comments" is drawn like other text.
    EXPECT_EQ (testsupport::largestDifference (none, placeholder, commentsArea), 0);
    EXPECT_GT (testsupport::largestDifference (none, capital, commentsArea), 40);
}

TEST_F (PropertiesBoxTest, AnIdOfMinusOneAsksForNobodyAndStillShowsTheInfoBox)
{
    PropertiesBox box (juce::ValueTree ("object", { { "name", "Lead" }, { "id", -1 } }));
    EXPECT_TRUE (box.getUserInfo().isVisible());
    // Nothing signals a request that is not made, so the test waits a fixed time in which a
    // wrongly sent one would arrive.
    pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/registration/get_user_info/"), 0u);

    // The box is reused: the count going from 0 to 1 shows that setPreset itself asks, not just
    // the constructor.
    box.setPreset (juce::ValueTree ("object", { { "name", "Lead" }, { "id", 5 } }));
    EXPECT_TRUE (testsupport::pumpUntil ([this]
                                         { return service.requestCountTo ("/registration/get_user_info/") == 1; }));
    EXPECT_EQ (service.requestsTo ("/registration/get_user_info/")[0].formField ("user_id"), "5");
    // The client belongs to the box, so its thread is given time to finish before the box goes out
    // of scope.
    EXPECT_TRUE (testsupport::pumpUntil ([&box]
                                         { return ! box.getUserInfo().getWebClient().isThreadRunning(); }));
}

TEST_F (PropertiesBoxTest, ATreeWithoutPropertiesShowsTheWelcomeTextAndHidesTheInfoBox)
{
    juce::ValueTree item ("object", { { "name", "Lead" } });
    PropertiesBox box (item);
    // Visible to begin with, so the hidden state checked later is the work of setPreset.
    ASSERT_TRUE (box.getUserInfo().isVisible());
    const auto details = render (box);

    // This tree is valid but has no properties; the invalid tree at the end must lead to the same
    // picture.
    box.setPreset (juce::ValueTree ("focusedItem"));
    EXPECT_FALSE (box.getUserInfo().isVisible());
    const auto welcome = render (box);

    // The welcome text's lines from y 45 down, centred; the title row above
    // stays clear.
    // Inside the panel's frame.
    const auto ink = testsupport::inkBounds (welcome.getClippedImage ({ 0, 4, width, 200 }), isText) + juce::Point<int> (0, 4);
    // The 4 pixels cut off at the top were added back, so these are panel coordinates: the first
    // line of text starts between y 45 and 69.
    EXPECT_GE (ink.getY(), 45);
    EXPECT_LT (ink.getY(), 70);
    EXPECT_GT (ink.getHeight(), 40) << "several lines";
    EXPECT_NEAR (ink.getCentreX(), width / 2, 12);

    // Counterpart to the check above: the same search does find ink in rows 4 to 35 when there is
    // a title, so an empty title row in the welcome picture means something.
    const auto titleInk = testsupport::inkBounds (details.getClippedImage ({ 0, 4, width, 32 }), isText);
    EXPECT_FALSE (titleInk.isEmpty()) << "the title of an item with properties";

    // An invalid tree greets too.
    box.setPreset ({});
    EXPECT_FALSE (box.getUserInfo().isVisible());
    EXPECT_EQ (testsupport::largestDifference (welcome, render (box), { 0, 0, width, height }), 0);
}
