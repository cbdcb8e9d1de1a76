/*
 * Checks the icon selector, the waveform selector built from oscillator traces, and the captioned
 * combo box. Choices are made through setSelectedIndex or handlePopupResult, and the tests pump
 * the message loop before they count the announcements. Icons are judged by the bounds, strokes
 * and points of their paths, or by rendering the control. The helpers at the top build
 * recognisable icons and reduce a path to heights, sub-paths and zero crossings.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "controls/WaveformComboBox.h"
#include "controls/ZM_ComboBox.h"
#include "controls/ZM_IconComboBox.h"
#include "editor/CustomMenuItem.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the change messages a broadcaster delivers. */
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

juce::DrawablePath iconOf (juce::Rectangle<float> area)
{
    juce::Path path;
    path.addRectangle (area);
    juce::DrawablePath icon;
    icon.setPath (path);
    return icon;
}

/** A selector with three square icons, in the default look. */
struct ThreeIcons
{
    ThreeIcons()
    {
        ensureStyleSheetIsDefault();

        // The widths are 10, 11 and 12, so every icon can be told apart by its bounds.
        for (int i = 0; i < 3; ++i)
            selector.addIcon (iconOf ({ 0.0f, 0.0f, 10.0f + (float) i, 10.0f }));

        selector.addChangeListener (&changes);
    }

    // Members are destroyed in reverse order, changes before selector. The listener has to be
    // removed here, or the selector would be left with a pointer to a destroyed object.
    ~ThreeIcons() { selector.removeChangeListener (&changes); }

    // Declared first, so it is created before the selector and outlives it.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    ZM_IconComboBox selector { "filter" };
    ChangeCounter changes;
};

/** The y of every point of a path, in order. */
std::vector<float> pointHeights (const juce::Path& path)
{
    std::vector<float> ys;

    // Curves and closing segments add no height. The result therefore has one entry per plotted
    // point only for paths made of straight lines.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            ys.push_back (it.y1);

    return ys;
}

int countSubPaths (const juce::Path& path)
{
    int n = 0;

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++n;

    return n;
}

/** Sign changes along the heights, zeros skipped. */
int zeroCrossings (const std::vector<float>& ys)
{
    int crossings = 0;
    // Zero means that no sign has been seen yet, so the first non-zero height is not counted as a
    // crossing. For example 1, 0, -1, -1, 2 gives two crossings.
    int lastSign = 0;

    for (const auto y : ys)
    {
        const auto sign = y > 0.0f ? 1 : (y < 0.0f ? -1 : 0);

        if (sign != 0)
        {
            if (lastSign != 0 && sign != lastSign)
                ++crossings;

            lastSign = sign;
        }
    }

    return crossings;
}
} // namespace

TEST (IconSelector, NeverTallerThanHalfItsWidth)
{
    ThreeIcons t;
    // A width of 200 allows a height of 100, so 150 is cut down and the position stays. The 41 x
    // 15 below is within its limit and is kept.
    t.selector.setSize (200, 150);
    EXPECT_EQ (t.selector.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    t.selector.setSize (41, 15);
    EXPECT_EQ (t.selector.getHeight(), 15);
}

TEST (IconSelector, OnlyAChangedChoiceIsAnnounced)
{
    ThreeIcons t;
    EXPECT_EQ (t.selector.getSelectedIndex(), -1);

    t.selector.setSelectedIndex (1);
    // Change messages are delivered later through the message loop, so the count is only
    // meaningful after pumping.
    testsupport::pumpMessages (50);
    EXPECT_EQ (t.changes.count, 1);

    t.selector.setSelectedIndex (1);
    testsupport::pumpMessages (50);
    EXPECT_EQ (t.changes.count, 1);

    t.selector.setSelectedIndex (2);
    testsupport::pumpMessages (50);
    EXPECT_EQ (t.changes.count, 2);
    EXPECT_EQ (t.selector.getSelectedIndex(), 2);
}

TEST (IconSelector, PopupResultSelectsAndDismissalDoesNothing)
{
    ThreeIcons t;
    t.selector.setSelectedIndex (0);
    testsupport::pumpMessages (50);
    // Forgets the announcement caused by the setup above.
    t.changes.count = 0;

    // A popup menu returns 0 when it is dismissed. Entries are numbered from 1, so result 1 means
    // index 0 and result 3 means index 2.
    t.selector.handlePopupResult (0);
    testsupport::pumpMessages (50);
    EXPECT_EQ (t.selector.getSelectedIndex(), 0);
    EXPECT_EQ (t.changes.count, 0);

    t.selector.handlePopupResult (1); // the entry already chosen
    testsupport::pumpMessages (50);
    EXPECT_EQ (t.changes.count, 0);

    t.selector.handlePopupResult (3);
    testsupport::pumpMessages (50);
    EXPECT_EQ (t.selector.getSelectedIndex(), 2);
    EXPECT_EQ (t.changes.count, 1);
}

TEST (IconSelector, PopupListsEveryIconInOneColumn)
{
    struct Case
    {
        int width, height, itemHeight;
    };

    // The entry height follows the control's height between two limits: 100 is held down to 24, 20
    // is used as it is, and 8 is raised to 12.
    for (const auto& c : { Case { 200, 100, 24 }, Case { 60, 20, 20 }, Case { 40, 8, 12 } })
    {
        ThreeIcons t;
        t.selector.setSize (c.width, c.height);

        const auto menu = t.selector.buildPopupMenu();
        std::vector<int> ids;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            ids.push_back (item.itemID);
            auto* entry = dynamic_cast<CustomMenuItem*> (item.customComponent.get());
            // Stops the test here, because the lines below use the pointer.
            ASSERT_NE (entry, nullptr);
            EXPECT_TRUE (entry->getText().isEmpty());
            EXPECT_FALSE (entry->isTicked());
            // Item IDs start at 1 and icon indices at 0. Comparing bounds is enough, as the three
            // icons differ in width.
            EXPECT_EQ (entry->getIcon().getPath().getBounds(), t.selector.getIcon (item.itemID - 1)->getPath().getBounds());
        }

        EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3 }));

        const auto options = t.selector.getPopupOptions();
        EXPECT_EQ (options.getTargetComponent(), &t.selector);
        EXPECT_EQ (options.getMinimumWidth(), c.width);
        EXPECT_EQ (options.getMaximumNumColumns(), 1);
        EXPECT_EQ (options.getStandardItemHeight(), c.itemHeight) << c.width << " x " << c.height;
    }
}

TEST (IconSelector, AddedIconsAreStrokedTwoThickInTheTintWithoutFill)
{
    ThreeIcons t;
    juce::DrawablePath source = iconOf ({ 0.0f, 0.0f, 5.0f, 5.0f });
    // The thickness of 7 and the red fill must be replaced, while the joint and end styles must
    // survive.
    source.setStrokeType (juce::PathStrokeType (7.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    source.setFill (juce::Colours::red);
    t.selector.addIcon (source);

    // Index 3 is the icon just added, after the fixture's three. The pointer is used again after
    // the colour change, so the icon has to be recoloured in place and not replaced.
    const auto* icon = t.selector.getIcon (3);
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (icon->getStrokeType().getStrokeThickness(), 2.0f);
    EXPECT_EQ (icon->getStrokeType().getJointStyle(), juce::PathStrokeType::beveled);
    EXPECT_EQ (icon->getStrokeType().getEndStyle(), juce::PathStrokeType::rounded);
    EXPECT_EQ (icon->getStrokeFill().colour, t.selector.findColour (StyleSheet::tintColourId).withBrightness (0.8f));
    EXPECT_TRUE (icon->getFill().colour.isTransparent());

    // Once the control's colours change, the icons take the text colour.
    t.selector.setColour (StyleSheet::textColourId, juce::Colour (0xff20a040));
    EXPECT_EQ (icon->getStrokeFill().colour, juce::Colour (0xff20a040).withBrightness (0.8f));
}

TEST (IconSelector, NoChoiceShowsNoIcon)
{
    ThreeIcons t;
    t.selector.setSize (60, 30);
    const auto deep = t.selector.findColour (StyleSheet::deepBackgroundColourId);
    // The inner part of the 60 x 30 control, 10 pixels in from the sides and 6 from the top and
    // bottom, where the background is plain without an icon.
    const juce::Rectangle<int> iconArea (10, 6, 40, 18);

    EXPECT_FALSE (hasInk (snapshotOf (t.selector), iconArea, deep));

    t.selector.setSelectedIndex (7); // outside the list
    EXPECT_FALSE (hasInk (snapshotOf (t.selector), iconArea, deep));

    t.selector.setSelectedIndex (0);
    EXPECT_TRUE (hasInk (snapshotOf (t.selector), iconArea, deep));
}

TEST (WaveformSelector, IconsAreMadeAtTheFirstSizeAndKept)
{
    ensureStyleSheetIsDefault();
    WaveformComboBox selector ("wave");
    EXPECT_EQ (selector.getNumIcons(), 0);

    // The first size creates the icons; before it the list is empty.
    selector.setSize (80, 40);
    ASSERT_EQ (selector.getNumIcons(), 6);
    const auto* first = selector.getIcon (0);
    const auto firstBounds = first->getPath().getBounds();

    selector.setSize (120, 60);
    EXPECT_EQ (selector.getNumIcons(), 6);
    // The same object with the same bounds shows that the second size neither rebuilt nor rescaled
    // the icon.
    EXPECT_EQ (selector.getIcon (0), first);
    EXPECT_EQ (first->getPath().getBounds(), firstBounds);

    // Every icon is stroked 2 thick; the sixth is the look's random walk.
    auto* look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (look, nullptr);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (selector.getIcon (i)->getStrokeType().getStrokeThickness(), 2.0f);

    // The last icon is compared with the look's own path, as it does not come from the oscillator.
    EXPECT_EQ (selector.getIcon (5)->getPath().getBounds(), look->getIcon (69).getPath().getBounds());
}

TEST (WaveformSelector, ShapesFollowTheOscillatorsWaveTypes)
{
    ensureStyleSheetIsDefault();
    WaveformComboBox selector ("wave");
    selector.setSize (80, 40);

    // Returns the height of the point at position x. At this size a cycle covers 20 points, and
    // since y grows downwards, -40 is the top.
    const auto heightsAt = [&selector] (int icon, int x)
    { return pointHeights (selector.getIcon (icon)->getPath())[(size_t) x]; };

    // x = 5 of 80 lies a quarter into the first of four cycles: the top of the sine.
    EXPECT_NEAR (heightsAt (0, 5), -40.0f, 0.5f);
    EXPECT_NEAR (heightsAt (4, 5), -40.0f, 0.001f); // square high in the first half
    // Point 15 lies three quarters into the first cycle, in the low half of the square.
    EXPECT_NEAR (heightsAt (4, 15), 40.0f, 0.001f);
    EXPECT_NEAR (heightsAt (1, 5), -heightsAt (2, 5), 0.001f); // the saws mirror each other
    EXPECT_NEAR (heightsAt (3, 0), 0.0f, 0.001f);              // the triangle starts at the middle
}

TEST (WaveformSelector, PitchOffsetOfAnOctaveDoublesTheCycles)
{
    ensureStyleSheetIsDefault();
    WaveformComboBox selector ("wave");
    selector.setSize (200, 100);
    const auto plain = zeroCrossings (pointHeights (selector.getIcon (0)->getPath()));

    // Changing the oscillator alone is not relied on to redraw anything, so buildWaveIcons is
    // called explicitly afterwards.
    selector.getOscillator().setPitchOffset (12.0f);
    selector.buildWaveIcons();
    const auto octave = zeroCrossings (pointHeights (selector.getIcon (0)->getPath()));

    // Four cycles with two crossings each give 8, and an octave up gives 16. One crossing either
    // way is allowed for the ends of the trace.
    EXPECT_NEAR (plain, 8, 1);
    EXPECT_NEAR (octave, 2 * plain, 1);
}

TEST (WaveformSelector, StereoStacksAMirroredCopyBelowEachTrace)
{
    ensureStyleSheetIsDefault();
    WaveformComboBox selector ("wave");
    selector.setSize (100, 50);

    std::vector<juce::Rectangle<float>> mono;

    // Stops at five, leaving out the sixth icon, which is the random walk. The bounds are copied
    // because the stereo rebuild follows.
    for (int i = 0; i < 5; ++i)
    {
        mono.push_back (selector.getIcon (i)->getPath().getBounds());
        EXPECT_EQ (countSubPaths (selector.getIcon (i)->getPath()), 1);
    }

    selector.getOscillator().setStereo (true);
    selector.buildWaveIcons();
    // The rebuild must replace the old icons, not add six more.
    ASSERT_EQ (selector.getNumIcons(), 6);

    for (int i = 0; i < 5; ++i)
    {
        const auto& path = selector.getIcon (i)->getPath();
        EXPECT_EQ (countSubPaths (path), 2) << i;

        // The copy sits below the trace: the top stays, the bottom moves down.
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getY(), mono[(size_t) i].getY(), 0.01f) << i;
        EXPECT_GT (bounds.getBottom(), mono[(size_t) i].getBottom() + 0.9f * mono[(size_t) i].getHeight()) << i;

        // Mirrored: the copy's first point is the trace's first turned over
        // about the line halfway between them.
        const auto ys = pointHeights (path);
        // The distance comes from the first icon's height for all shapes. With a trace 100 high, d
        // is 120, and a first point at 10 has its copy at 110, or at 110.1 for icons 1 to 3. Trace
        // and copy have equally many points, so the copy starts at the middle of the list.
        const auto d = 1.2f * mono[0].getHeight();
        const auto offset = (i == 0 || i == 4) ? 0.0f : 0.1f;
        EXPECT_NEAR (ys[ys.size() / 2], d + offset - ys[0], 0.01f) << i;
    }
}

TEST (CaptionedComboBox, KeepsAHiddenCaptionAndPassesItsColoursToItsLabel)
{
    ensureStyleSheetIsDefault();
    ZM_ComboBox combo ("Pack");
    combo.setBounds (10, 20, 120, 24);

    EXPECT_EQ (combo.getName(), "LT combobox");
    // The label is created and styled but has no parent, so the combo box does not draw it as a
    // child.
    const auto& caption = combo.getCaptionLabel();
    EXPECT_EQ (caption.getName(), "namelabel");
    EXPECT_EQ (caption.getText(), "Pack");
    EXPECT_EQ (caption.getParentComponent(), nullptr);
    EXPECT_FALSE (caption.isVisible());
    EXPECT_TRUE (caption.getFont().isItalic());
    EXPECT_EQ (caption.getFont().getHeight(), 11.0f);

    combo.setColour (juce::ComboBox::textColourId, juce::Colour (0xff102030));
    // Without a child the loop below would pass without checking anything.
    ASSERT_GT (combo.getNumChildComponents(), 0);

    for (auto* child : combo.getChildren())
        EXPECT_EQ (child->findColour (juce::ComboBox::textColourId), juce::Colour (0xff102030));
}
