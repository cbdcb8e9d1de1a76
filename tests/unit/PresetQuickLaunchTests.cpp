// The quick-launch strip: slots filled from the processor's favourites and
// written back, what a click does where, how many slots a width shows, and
// the colour of the slot holding the current preset.

#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "editor/StyleSheet.h"
#include "presets/PresetQuickLaunch.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

using statetest::setReal;
using statetest::settle;

namespace
{
// Reads all slots, hidden ones included, so the list always has numSlots entries with empty
// strings for free slots.
juce::StringArray slotNames (PresetQuickLaunch& strip)
{
    juce::StringArray names;

    for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
        names.add (strip.getSlot (i).getPresetName());

    return names;
}

/** The strip in a window of its own on the (virtual) display. */
struct StripWindow
{
    // Clicks go through a native window, so the strip is put on the desktop, and messages are
    // pumped briefly before a test uses it.
    explicit StripWindow (InternalPlugin& processor, int width = 400)
        : strip (&processor)
    {
        ensureStyleSheetIsDefault();
        strip.setBounds (0, 0, width, 35);
        strip.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        strip.setVisible (true);
        testsupport::pumpMessages (20);
    }

    ~StripWindow()
    {
        if (strip.isOnDesktop())
            strip.removeFromDesktop();
    }

    /** A click through the window at a point of the slot. */
    void clickSlot (int index, int x)
    {
        auto& slot = strip.getSlot (index);
        const juce::Point<int> where (x, slot.getHeight() / 2);
        // Press and release at the same point, so it counts as a click and not a drag. The second
        // event has no button down, which is the release.
        testsupport::sendMouseThroughPeer (slot, where, juce::ModifierKeys::leftButtonModifier);
        testsupport::sendMouseThroughPeer (slot, where, juce::ModifierKeys());
    }

    PresetQuickLaunch strip;
};

} // namespace

class PresetQuickLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Presets left by another run could otherwise be found by name.
        processor.getPresetFolder().deleteRecursively();

        // The settings load fills the favourites on the load/save thread.
        ASSERT_TRUE (settle (processor));
        // The favourites are shared with the load/save thread, hence the lock. Clearing before the
        // load had settled would let it fill them again.
        const juce::ScopedLock sl (processor.settingsLock);
        processor.favourites.clear();
    }

    void TearDown() override { processor.getPresetFolder().deleteRecursively(); }

    StateTestEffect processor;
};

TEST_F (PresetQuickLaunchTest, SlotsComeFromTheFavouritesAndAllTenGoBack)
{
    {
        // The lock is held only for the assignment and released before the strip is built. Three
        // names are given on purpose, to see the rest filled up with empty slots.
        const juce::ScopedLock sl (processor.settingsLock);
        processor.favourites = { "Lead", "", "Bass" };
    }

    {
        // The strip is destroyed at the end of this block, before the favourites are read back.
        PresetQuickLaunch strip (&processor);
        EXPECT_EQ (slotNames (strip), juce::StringArray ({ "Lead", "", "Bass", "", "", "", "", "", "", "" }));
        strip.getSlot (5).setPresetName ("Pad");
        strip.getSlot (0).setPresetName ({});
    }

    const juce::ScopedLock sl (processor.settingsLock);
    // Empty entries are kept, so a name's index remains its slot: "Pad" is at 5 and "Bass" still
    // at 2.
    EXPECT_EQ (processor.favourites, juce::StringArray ({ "", "", "Bass", "", "", "Pad", "", "", "", "" }));
}

TEST_F (PresetQuickLaunchTest, AClickStoresLoadsOrClearsBySlotAndPlace)
{
    // The preset is saved with 0.7 and the parameter later set to 0.2, so reading 0.7 again proves
    // that a load took place.
    setReal (*processor.drive, 0.7f);
    processor.metaTree.setProperty ("name", "Lead", nullptr);
    processor.savePreset();
    // The save has to finish before the rescan, or the new preset might not be found.
    ASSERT_TRUE (settle (processor));
    processor.rescanPresetFiles (true);

    StripWindow window (processor);
    auto& slot = window.strip.getSlot (0);
    const auto w = slot.getWidth();

    // An empty slot takes the current name: none, then "Lead".
    for (const auto* key : { "name", "preset_name", "presetName" })
        processor.metaTree.removeProperty (key, nullptr);

    // With no current name in any of the three properties, the click has nothing to store and the
    // slot stays empty.
    window.clickSlot (0, w / 2);
    EXPECT_EQ (slot.getPresetName(), "");

    processor.metaTree.setProperty ("name", "Lead", nullptr);
    window.clickSlot (0, w / 2);
    EXPECT_EQ (slot.getPresetName(), "Lead");

    // A click just left of the clear zone loads the preset.
    processor.metaTree.setProperty ("name", "Other", nullptr);
    setReal (*processor.drive, 0.2f);
    // The boundary pixel itself still loads; clearing needs x greater than width minus clearZone.
    window.clickSlot (0, w - PresetQuickLaunch::clearZone);
    // Loading isn't complete when the click returns, so name and parameter are checked only after
    // settling.
    ASSERT_TRUE (settle (processor));
    EXPECT_EQ (processor.getCurrentPresetName(), "Lead");
    EXPECT_FLOAT_EQ (processor.drive->getRawValue(), 0.7f);
    EXPECT_EQ (slot.getPresetName(), "Lead");

    // One pixel further it empties the slot.
    window.clickSlot (0, w - PresetQuickLaunch::clearZone + 1);
    EXPECT_EQ (slot.getPresetName(), "");
}

TEST_F (PresetQuickLaunchTest, TheWidthDecidesHowManySlotsShow)
{
    PresetQuickLaunch strip (&processor);

    struct Case
    {
        int width, visible;
    };

    // The count stays between 4 and 10: width 200 still shows 4, and 2000 shows no more than 1200
    // does.
    for (const auto& c : { Case { 350, 4 }, Case { 200, 4 }, Case { 760, 7 }, Case { 1200, 10 }, Case { 2000, 10 } })
    {
        strip.setSize (c.width, 35);
        int visible = 0;

        for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
            visible += strip.getSlot (i).isVisible() ? 1 : 0;

        EXPECT_EQ (visible, c.visible) << c.width;
    }

    strip.setSize (350, 35);
    juce::Array<int> xs;

    for (int i = 0; i < 4; ++i)
        xs.add (strip.getSlot (i).getX());

    // A margin of 4 on each side leaves 342 pixels, or 85.5 per slot. The edges 4, 89.5, 175 and
    // 260.5 are cut to whole pixels, so the steps alternate between 85 and 86.
    EXPECT_EQ (xs, juce::Array<int> ({ 4, 89, 175, 260 }));
    EXPECT_EQ (strip.getSlot (0).getBounds(), juce::Rectangle<int> (4, 4, 85, 27));
}

TEST_F (PresetQuickLaunchTest, TheCurrentPresetsSlotIsDrawnInTheComplementColour)
{
    ensureStyleSheetIsDefault();
    processor.metaTree.setProperty ("name", "MMMMMM", nullptr);

    juce::Component parent;
    parent.setSize (400, 35);
    PresetQuickLaunch strip (&processor);
    parent.addAndMakeVisible (strip);
    strip.setBounds (0, 0, 400, 35);
    strip.getSlot (0).setPresetName ("MMMMMM");
    strip.getSlot (1).setPresetName ("WWWWWW");

    for (int i = 0; i < 2; ++i)
    {
        auto& slot = strip.getSlot (i);
        EXPECT_EQ (slot.showsCurrentPreset(), i == 0);

        const auto image = slot.createComponentSnapshot (slot.getLocalBounds(), true, 1.0f);
        const auto complement = slot.findColour (StyleSheet::complementColourId);
        const auto text = slot.findColour (StyleSheet::textColourId);
        // Deciding which colour the ink is nearer to means little if the two are almost alike, so
        // the test stops here in that case.
        ASSERT_GT (testsupport::colourDistance (complement, text), 60);

        // Text edges are blended with the background, so the pixel furthest from a background
        // sample near the top edge is taken as the true text colour. The search area stays inside
        // the slot, away from its border.
        const auto ink = testsupport::mostDistinctPixel (image, { 12, 8, 40, slot.getHeight() - 16 }, image.getPixelAt (slot.getWidth() / 2, 3));
        const auto nearer = testsupport::colourDistance (ink, complement) < testsupport::colourDistance (ink, text);
        // Only slot 0 holds the current name, so its ink must be nearer the complement colour and
        // slot 1's must not.
        EXPECT_EQ (nearer, i == 0) << ink.toString();
    }

    parent.removeAllChildren();
}
