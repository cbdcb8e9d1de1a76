/*
 * Checks a search field by its picture and by what its listeners hear. While its text counts as a
 * placeholder it shows an icon and a word; with a real text it shows that text and a clear mark
 * instead. Field joins the box to a log of the listener calls and fixes the colours, so tests can
 * find ink by colour within parts of the image. Tests that click or open the editor put the box on
 * the desktop first. The last test is apart from this and covers how a file link is chosen from an
 * item's tree.
 */
#include "TestSupport.h"
#include "editor/StyleSheet.h"
#include "presets/BrowserTrees.h"
#include "presets/SearchBox.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 background = 0xff204080;

/** The field on a window of its own, in fixed colours: the ink of the
    placeholder and the text is colour 10000 at brightness 0.8. */
struct Field : juce::Label::Listener
{
    Field()
    {
        box.setColour (StyleSheet::backgroundColourId, juce::Colour (background));
        box.setColour (StyleSheet::deepBackgroundColourId, juce::Colours::black);
        box.setColour (StyleSheet::raisedPanelColourId, juce::Colours::black);
        box.setBounds (0, 0, 240, 30);
        // Field listens to its own member, so the destructor has to undo this: heard is destroyed
        // before box, and a late call would write to a dead array.
        box.addListener (this);
    }

    ~Field() override { box.removeListener (this); }

    // Notes the text as it stands during the call, so the log shows both the number of calls and
    // what each listener could see.
    void labelTextChanged (juce::Label* label) override { heard.add (label->getText()); }

    juce::Image render() { return box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f); }

    // Keeps the background's hue and raises its brightness: 204080 at about 0.5 becomes roughly
    // 3366cc at 0.8.
    static juce::Colour ink() { return juce::Colour (background).withBrightness (0.8f); }

    static bool isNear (juce::Colour a, juce::Colour b)
    {
        // The tolerance takes in blended edges yet leaves out the background, whose blue is some
        // 76 steps below the ink's. The brightness floor drops dark pixels whatever colour is
        // sought.
        return std::abs (a.getRed() - b.getRed()) < 24 && std::abs (a.getGreen() - b.getGreen()) < 24
               && std::abs (a.getBlue() - b.getBlue()) < 24 && a.getBrightness() > 0.3f;
    }

    juce::Rectangle<int> inkIn (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
    {
        // Positions in the clipped image start at 0, so the result is moved back to the field's
        // coordinates. An empty result stays empty.
        return testsupport::inkBounds (image.getClippedImage (area), [colour] (juce::Colour c)
                                       { return isNear (c, colour); })
            .translated (area.getX(), area.getY());
    }

    // The field takes its text colour from the look when it is made.
    const bool lookIsDefault = (ensureStyleSheetIsDefault(), true);
    // Has to stay below lookIsDefault: members are initialised in the order of declaration, and
    // the look must be in place before the box is made.
    SearchBox box { "search", "search" };
    juce::StringArray heard;
};
} // namespace

TEST (SearchBox, AFreshFieldShowsTheIconAndTheWordSearchNotItsText)
{
    Field field;
    EXPECT_EQ (field.box.getText(), "search");
    EXPECT_EQ (field.box.getName(), "search");
    EXPECT_TRUE (field.box.isShowingPlaceholder());

    const auto image = field.render();

    // The icon in the square 5 pixels from the top and right edges.
    const juce::Rectangle<int> iconSquare (240 - 20 - 5, 5, 20, 20);
    // The square spans x 215 to 234. More than 10 pixels each way rules out a stray dot or a thin
    // line.
    const auto icon = field.inkIn (image, Field::ink(), iconSquare);
    EXPECT_GT (icon.getWidth(), 10);
    EXPECT_GT (icon.getHeight(), 10);

    // "Search", left-aligned.
    const auto word = field.inkIn (image, Field::ink(), { 0, 0, 150, 30 });
    // Stops here if there is no ink, since the position of an empty rectangle would pass the next
    // check for nothing.
    ASSERT_FALSE (word.isEmpty());
    EXPECT_LE (word.getX(), 8);

    // No "X".
    EXPECT_TRUE (field.inkIn (image, SearchBox::getClearMarkColour(), { 200, 0, 40, 30 }).isEmpty());
}

TEST (SearchBox, ATextHoldingSearchIsDrawnAsThePlaceholder)
{
    Field reference;
    const auto placeholder = reference.render();

    // The placeholder applies to text that contains the word in either case, and to blank or empty
    // text. So a query such as "research" is drawn as if nothing had been typed.
    for (const auto* text : { "research", "SEARCH", "   ", "" })
    {
        Field field;
        field.box.setText (text, juce::dontSendNotification);
        EXPECT_TRUE (field.box.isShowingPlaceholder()) << text;
        EXPECT_EQ (testsupport::largestDifference (field.render(), placeholder, { 0, 0, 240, 30 }), 0) << text;
    }
}

TEST (SearchBox, ARealTextIsDrawnLeftAlignedWithTheClearMark)
{
    Field field;
    field.box.setText ("drum", juce::dontSendNotification);
    EXPECT_FALSE (field.box.isShowingPlaceholder());

    const auto image = field.render();

    const auto text = field.inkIn (image, Field::ink(), { 0, 0, 150, 30 });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_LE (text.getX(), 8);

    // The "X" sits in the square at the right end; there is no icon.
    const auto mark = field.inkIn (image, SearchBox::getClearMarkColour(), { 210, 0, 30, 30 });
    ASSERT_FALSE (mark.isEmpty());
    // The mark's square is as wide as the field is high, 30 pixels, so its centre lies at 240 - 15
    // = 225.
    EXPECT_NEAR (mark.getCentreX(), 225, 3);
    EXPECT_NEAR (mark.getCentreY(), 15, 3);
    // Icon and mark share this corner, so only one of them may be drawn at a time.
    EXPECT_TRUE (field.inkIn (image, Field::ink(), { 210, 0, 30, 30 }).isEmpty());
}

TEST (SearchBox, AClickOnTheClearMarkResetsTheTextAndTellsTheListenersTwice)
{
    Field field;
    // A component without a desktop window does not count as showing, and the editor needs that to
    // take the keyboard focus.
    field.box.addToDesktop (0);
    field.box.setVisible (true);
    field.box.setText ("drum", juce::sendNotification);
    // Setting the text told the listener too; clearing the log leaves only the calls made by the
    // click.
    field.heard.clear();

    testsupport::click (field.box, { 235.0f, 15.0f });

    // Both calls already carry the reset text, so a listener never hears an empty one in between,
    // but it has to cope with the repeat.
    EXPECT_EQ (field.heard, juce::StringArray ({ "search", "search" }));
    EXPECT_EQ (field.box.getText(), "search");
    // True discards what the editor holds, so closing it commits no text while the test ends.
    field.box.hideEditor (true);
}

TEST (SearchBox, AClickOnTheFreshFieldLeavesABlankWithoutTellingTheListeners)
{
    Field field;
    field.box.addToDesktop (0);
    field.box.setVisible (true);

    // x 40 is far from the clear mark's square, so this is a plain click into the text.
    testsupport::click (field.box, { 40.0f, 15.0f });

    EXPECT_TRUE (field.heard.isEmpty());
    // The single blank replaces the word so that typing starts clean, and as blank text it still
    // counts as a placeholder. The silent listeners mean that no search is set off.
    EXPECT_EQ (field.box.getText(), " ");
    EXPECT_TRUE (field.box.isShowingPlaceholder());
    EXPECT_NE (field.box.getCurrentTextEditor(), nullptr);
    field.box.hideEditor (true);
}

TEST (SearchBox, CommittingAnEmptyTextActsLikeTheClearMark)
{
    Field field;
    field.box.setText ("drum", juce::sendNotification);
    field.heard.clear();

    // An empty text never stays in the field when it is committed with a notification: it turns
    // back into "search", with the same two calls as a click on the mark.
    field.box.setText ({}, juce::sendNotification);

    EXPECT_EQ (field.heard, juce::StringArray ({ "search", "search" }));
    EXPECT_EQ (field.box.getText(), "search");
}

TEST (SearchBox, TheEditorTakesTheFieldsColours)
{
    Field field;
    field.box.addToDesktop (0);
    field.box.setVisible (true);
    // A colour set on this box alone, so finding it in the editor shows that it was taken from the
    // field.
    field.box.setColour (StyleSheet::textColourId, juce::Colour (0xffe0e0a0));
    juce::ignoreUnused (field.render());

    field.box.showEditor();
    auto* editor = field.box.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (background));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xffe0e0a0));
    field.box.hideEditor (true);
}

//==============================================================================
TEST (ResolveItemFile, TheAssetsLinksComeFirstAndPresenceDecides)
{
    // The flag is separate from the list because an asset without any links is a case of its own,
    // which an empty list could not tell from no asset.
    const auto item = [] (std::initializer_list<juce::NamedValueSet::NamedValue> own,
                          std::initializer_list<juce::NamedValueSet::NamedValue> asset,
                          bool withAsset)
    {
        juce::ValueTree tree ("object", own);

        if (withAsset)
            tree.appendChild (juce::ValueTree ("asset", asset), nullptr);

        return tree;
    };

    // An asset child decides alone: if it has no links the result is empty, even though the item
    // has its own. Within one node download_link beats preview_link by being present, so an empty
    // full link hides a usable preview.
    const struct
    {
        const char* what;
        juce::ValueTree tree;
        const char* expected;
    } cases[] = {
        { "own full link", item ({ { "download_link", "https://a/full.wav" }, { "preview_link", "https://a/p.mp3" } }, {}, false), "https://a/full.wav" },
        { "own preview", item ({ { "preview_link", "https://a/p.mp3" } }, {}, false), "https://a/p.mp3" },
        { "an empty full link wins", item ({ { "download_link", "" }, { "preview_link", "https://a/p.mp3" } }, {}, false), "" },
        { "the asset first", item ({ { "download_link", "https://a/own.wav" } }, { { "preview_link", "https://b/asset_p.mp3" } }, true), "https://b/asset_p.mp3" },
        { "an asset without links", item ({ { "download_link", "https://a/own.wav" } }, {}, true), "" },
        { "no links", item ({ { "name", "x" } }, {}, false), "" },
    };

    // The flag true keeps the query part of the address in the compared text.
    for (const auto& c : cases)
        EXPECT_EQ (resolveItemFile (c.tree).toString (true), c.expected) << c.what;
}
