// The top bar's preset selector: the menu it builds from the preset folder,
// what picking a row does, the text it shows, its size rule, the programs of
// a foreign processor, and what it draws.

#include "BareProcessor.h"
#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "editor/StyleSheet.h"
#include "presets/PresetMenuItem.h"
#include "presets/PresetsComboBox.h"
#include "shared/EngineLook.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

using statetest::setReal;
using statetest::settle;

namespace
{
// The file carries no pack attribute, so in these tests the folder alone decides which submenu a
// preset lands in. An empty pack puts it directly into the preset folder.
juce::File writePresetFile (InternalPlugin& processor, const juce::String& pack, const juce::String& name)
{
    const auto folder = pack.isEmpty() ? processor.getPresetFolder() : processor.getPresetFolder().getChildFile (pack);
    const auto file = folder.getChildFile (name + ".fx");
    folder.createDirectory();
    file.replaceWithText ("<Preset name=\"" + name + "\" product_name=\"State Test!\"/>");
    return file;
}

// The comparison lets whole menus be checked as vectors, with id, text and order in one
// expectation.
struct Row
{
    int id;
    juce::String text;
    bool operator== (const Row& other) const { return id == other.id && text == other.text; }
};

// The iterator does not descend unless told to, so this gives the top level in menu order.
std::vector<juce::String> submenuTitles (const juce::PopupMenu& menu)
{
    std::vector<juce::String> titles;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        titles.push_back (it.getItem().text);

    return titles;
}

// Gives the id and text of each row in the submenu with that title. An unknown title gives an
// empty vector, so a missing submenu shows up as a failed comparison, not a crash.
std::vector<Row> rowsOf (const juce::PopupMenu& menu, const juce::String& title)
{
    std::vector<Row> rows;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == title && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                rows.push_back ({ sub.getItem().itemID, sub.getItem().text });

    return rows;
}

/** A host's processor that is not one of ours, with three programs. */
class ProgramsProcessor final : public testsupport::BareProcessor
{
public:
    int getNumPrograms() override { return names.size(); }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram (int index) override { current = index; }
    // StringArray returns an empty string for an index out of range, so an odd index does no harm
    // here.
    const juce::String getProgramName (int index) override { return names[index]; }

    juce::StringArray names { "", "Lead", "" };
    int current = 1;
};

float hueDistance (float a, float b)
{
    const auto d = std::abs (a - b);
    return juce::jmin (d, 1.0f - d);
}
} // namespace

// The processor is constructed before SetUp empties its folder, so tests that write files rescan
// before they build a box. The debug flag is shared state and is reset on both sides, so that it
// cannot leak into another test.
class PresetsComboBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureStyleSheetIsDefault();
        processor.getPresetFolder().deleteRecursively();
        MySharedData::getInstance()->showDebug = false;
    }

    void TearDown() override
    {
        MySharedData::getInstance()->showDebug = false;
        processor.getPresetFolder().deleteRecursively();
    }

    StateTestEffect processor;
};

TEST_F (PresetsComboBoxTest, PacksGiveOneSubmenuEachWithLooseFilesLastUnderNoPack)
{
    // Written out of order, so the sorted packs and rows expected below cannot come from the order
    // of creation.
    writePresetFile (processor, "B", "Bass");
    writePresetFile (processor, "A", "Lead");
    writePresetFile (processor, "A", "Arp");
    writePresetFile (processor, "", "Loose");
    processor.rescanPresetFiles (true);

    PresetsComboBox box (&processor);
    const auto names = processor.getPresetNames();

    EXPECT_EQ (submenuTitles (box.getMenu()), (std::vector<juce::String> { "A", "B", "No Pack" }));
    // A row's id is the preset's index in getPresetNames() plus one. That leaves 0 free for a menu
    // that was dismissed.
    EXPECT_EQ (rowsOf (box.getMenu(), "A"),
               (std::vector<Row> { { names.indexOf ("Arp") + 1, "Arp" }, { names.indexOf ("Lead") + 1, "Lead" } }));
    EXPECT_EQ (rowsOf (box.getMenu(), "B"), (std::vector<Row> { { names.indexOf ("Bass") + 1, "Bass" } }));
    EXPECT_EQ (rowsOf (box.getMenu(), "No Pack"), (std::vector<Row> { { names.indexOf ("Loose") + 1, "Loose" } }));

    // Every row is drawn by a preset row on the processor's own node.
    for (juce::PopupMenu::MenuItemIterator it (box.getMenu(), true); it.next();)
        if (it.getItem().subMenu == nullptr)
        {
            auto* row = dynamic_cast<PresetMenuItem*> (it.getItem().customComponent.get());
            ASSERT_NE (row, nullptr);
            // Being a child of presetsTree means the row shares the processor's node and does not
            // work on a copy of it.
            EXPECT_TRUE (row->getNode().isAChildOf (processor.presetsTree));
        }
}

TEST_F (PresetsComboBoxTest, WithoutAPackFolderTheMenuStaysEmpty)
{
    writePresetFile (processor, "", "Loose");
    processor.rescanPresetFiles (true);

    // The preset is known to the processor, but with no pack folder not even "No Pack" is listed.
    // The box stays enabled all the same, unlike one without a processor.
    PresetsComboBox box (&processor);
    EXPECT_EQ (box.getMenu().getNumItems(), 0);
    EXPECT_TRUE (box.isEnabled());
}

TEST_F (PresetsComboBoxTest, PickingARowLoadsThatPresetAndDismissingDoesNothing)
{
    setReal (*processor.drive, 0.7f);
    processor.metaTree.setProperty ("name", "Lead", nullptr);
    processor.savePreset();
    ASSERT_TRUE (settle (processor));
    processor.rescanPresetFiles (true);

    // Moves the name and the value away from what was saved, so that loading "Lead" has a visible
    // effect on both.
    processor.metaTree.setProperty ("name", "Other", nullptr);
    setReal (*processor.drive, 0.2f);

    PresetsComboBox box (&processor);
    // The preset was saved without a pack of its own and is found under "User".
    const auto rows = rowsOf (box.getMenu(), "User");
    ASSERT_EQ (rows.size(), 1u);

    PresetsComboBox::presetMenuResult (0, &box);
    // A load would finish later, so the processor has to settle before the unchanged value proves
    // that 0 started nothing.
    ASSERT_TRUE (settle (processor));
    EXPECT_FLOAT_EQ (processor.drive->getRawValue(), 0.2f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Other");

    PresetsComboBox::presetMenuResult (rows[0].id, &box);
    ASSERT_TRUE (settle (processor));
    EXPECT_FLOAT_EQ (processor.drive->getRawValue(), 0.7f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Lead");

    // The box follows the processor's change message.
    testsupport::pumpUntil ([&]
                            { return box.getText() == "Lead"; });
    EXPECT_EQ (box.getText(), "Lead");

    // A box that has gone takes no result.
    PresetsComboBox::presetMenuResult (rows[0].id, nullptr);
}

TEST_F (PresetsComboBoxTest, TextMarksAModifiedPresetAndShowsTheVersionInDebugMode)
{
    writePresetFile (processor, "A", "Lead");
    processor.rescanPresetFiles (true);
    processor.metaTree.setProperty ("name", "Lead", nullptr);
    processor.metaTree.setProperty ("product_version", "8.27", nullptr);
    // Box and row take their version from different places, the meta tree and the preset's node,
    // so both are set.
    processor.findOrCreatePresetNode ("Lead").setProperty ("product_version", "8.27", nullptr);

    struct Case
    {
        bool dirty, debug;
        juce::String text, row;
        int currentIndex;
    };

    // A modified preset is wrapped in stars in the box but not in its row. Debug mode adds the
    // version with " - " in the box and " : " in the row. The index is 0 just for the plain name;
    // with either addition it is -1.
    for (const auto& c : { Case { true, false, "*Lead*", "Lead", -1 },
                           Case { false, true, "Lead - 8.27", "Lead : 8.27", -1 },
                           Case { false, false, "Lead", "Lead", 0 } })
    {
        processor.setPresetDirty (c.dirty);
        // Both flags are set before the box is built, and each case builds a new one, so its text
        // and menu reflect them from the start.
        MySharedData::getInstance()->showDebug = c.debug;
        PresetsComboBox box (&processor);

        EXPECT_EQ (box.getText(), c.text);
        EXPECT_EQ (box.getCurrentIndex(), c.currentIndex) << c.text;

        juce::PopupMenu::MenuItemIterator it (box.getMenu(), true);
        // The recursive iterator gives a submenu before its content, so the first step is the pack
        // "A" and the second is its row "Lead".
        ASSERT_TRUE (it.next() && it.next());
        auto* row = dynamic_cast<PresetMenuItem*> (it.getItem().customComponent.get());
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getRowText(), c.row);
    }
}

TEST_F (PresetsComboBoxTest, ATallBoxIsCutToHalfItsWidth)
{
    PresetsComboBox box (&processor);
    // Half of the width 100 is 50, so the height 80 is cut to 50 while the position stays. The
    // height 18 below is under that limit and is kept.
    box.setBounds (3, 5, 100, 80);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (3, 5, 100, 50));

    box.setBounds (3, 5, 100, 18);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (3, 5, 100, 18));
}

TEST_F (PresetsComboBoxTest, AForeignProcessorListsItsProgramsInMovingBlue)
{
    // Declared before the box, which holds a pointer to it and so has to be destroyed first.
    ProgramsProcessor programs;
    PresetsComboBox box (&programs);
    EXPECT_EQ (box.getText(), "Lead");

    std::vector<Row> rows;
    int i = 0;

    for (juce::PopupMenu::MenuItemIterator it (box.getMenu()); it.next(); ++i)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text });
        // The hue moves on by 1/500 per row, so the three rows are turned by 0, 0.002 and 0.004.
        EXPECT_EQ (item.colour, juce::Colour (0xffadd8e6).withRotatedHue ((float) i / 500.0f));
        EXPECT_EQ (item.isTicked, i == 1);
        EXPECT_TRUE (item.isEnabled);
    }

    // Ids are the program index plus one, so picking 3 below selects program 2, and 0 leaves the
    // selection alone.
    EXPECT_EQ (rows, (std::vector<Row> { { 1, "program" }, { 2, "Lead" }, { 3, "program" } }));

    PresetsComboBox::presetMenuResult (3, &box);
    EXPECT_EQ (programs.current, 2);
    PresetsComboBox::presetMenuResult (0, &box);
    EXPECT_EQ (programs.current, 2);
}

TEST_F (PresetsComboBoxTest, WithoutAProcessorTheBoxIsDisabledAndShowsADimHint)
{
    PresetsComboBox box (nullptr);
    EXPECT_FALSE (box.isEnabled());
    // There is nothing to compare afterwards: the test passes if a result for a box without a
    // processor is simply ignored.
    PresetsComboBox::presetMenuResult (1, &box);
}

TEST_F (PresetsComboBoxTest, DrawsTheHintForNoNameAndAModifiedNameInAShiftedHue)
{
    juce::Component parent;
    parent.setSize (200, 40);
    PresetsComboBox box (&processor);
    parent.addAndMakeVisible (box);
    box.setBounds (0, 0, 100, 18);

    const auto text = box.findColour (StyleSheet::textColourId);
    const juce::Rectangle<int> textArea (6, 6, 60, 8);

    // The name can come from any of these keys, so all three have to go before the preset counts
    // as unnamed.
    for (const auto* key : { "name", "preset_name", "presetName" })
        processor.metaTree.removeProperty (key, nullptr);

    processor.setPresetDirty (false);
    // Refreshes the box by hand after a change to the tree, so the snapshot does not depend on a
    // message arriving first.
    box.refreshPresetMenu();
    const auto hint = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (box.getText(), PresetsComboBox::emptyHint);
    const auto background = hint.getPixelAt (50, 9);
    // The hint counts as drawn if some pixel in the text area differs from the background by more
    // than 0.2 in brightness.
    EXPECT_FALSE (testsupport::inkBounds (hint.getClippedImage (textArea), [&] (juce::Colour c)
                                          { return std::abs (c.getBrightness() - background.getBrightness()) > 0.2f; })
                      .isEmpty());

    // Wide letters fill the text area with strokes, which gives pixels close to the full text
    // colour.
    processor.metaTree.setProperty ("name", "WWWWW", nullptr);
    processor.setPresetDirty (true);
    box.refreshPresetMenu();
    const auto dirty = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
    // The reference pixel at x = 80 lies outside the text area, which ends at x = 66, so it shows
    // the background.
    const auto ink = testsupport::mostDistinctPixel (dirty, textArea, dirty.getPixelAt (80, 9));
    const auto shifted = text.withRotatedHue (0.3f);
    // Smoothed edges mix the text with the background, so the hue is not compared exactly. It must
    // lie nearer to the shifted colour than to the normal one.
    EXPECT_LT (hueDistance (ink.getHue(), shifted.getHue()), hueDistance (ink.getHue(), text.getHue()));
    parent.removeAllChildren();
}

TEST_F (PresetsComboBoxTest, RowsOfOwnedOrFreeStorePresetsLeanTowardsGreen)
{
    juce::Component parent;
    parent.setSize (200, 40);

    struct Case
    {
        juce::NamedValueSet properties;
        bool green;
    };

    juce::Colour plainColour;

    // A preset without a price is not a free one: the first case stays plain, while a price of 0
    // turns green. With a price of 5 it takes "owned" to do so.
    for (const auto& c : { Case { {}, false },
                           Case { { { "price", 5 } }, false },
                           Case { { { "price", 5 }, { "owned", true } }, true },
                           Case { { { "price", 0 } }, true } })
    {
        juce::ValueTree node ("Preset");
        node.setProperty ("name", "Lead", nullptr);

        for (const auto& p : c.properties)
            node.setProperty (p.name, p.value, nullptr);

        PresetMenuItem row (node);
        parent.addAndMakeVisible (row);
        row.setBounds (0, 0, PresetMenuItem::idealWidth, PresetMenuItem::idealHeight);

        const auto colour = row.getRowColour();

        // The case without properties comes first and supplies the colour that is checked after
        // the loop.
        if (c.properties.isEmpty())
            plainColour = colour;

        // Green has to lead red by more than 10 of 255 steps, so a slight tint does not count.
        EXPECT_EQ (colour.getGreen() > colour.getRed() + 10, c.green) << colour.toString();

        // The background is the row colour darkened to a fifth of its lightness.
        const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);
        // The corner is clear of the row's text, so it shows the background alone. A row colour of
        // lightness 0.5 should give 0.1 here, within 0.02.
        const auto corner = image.getPixelAt (1, 1);
        EXPECT_NEAR (corner.getLightness(), colour.getLightness() * 0.2f, 0.02f);
        EXPECT_EQ (corner.getAlpha(), 255);
        parent.removeChildComponent (&row);
    }

    // The plain colour must be close to grey, or the green of the other rows would not stand out
    // as a mark.
    EXPECT_LT (plainColour.getSaturation(), 0.15f);
}
