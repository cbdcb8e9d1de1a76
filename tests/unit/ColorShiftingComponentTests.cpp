/*
 * Feeds colours and placements to a component that derives its palette from its parent's, and
 * checks the arithmetic of each step. Shifting is tested first on a bare instance, then inside a
 * parent that fills the primary display's work area. Bounds are set before updateColours is
 * called, because the hue shift read back afterwards depends on where the component sits. Nested
 * components are updated from the outside in, so that the inner one builds on colours already
 * shifted.
 */
#include "editor/ColorShiftingComponent.h"
#include "editor/MonitorArea.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

namespace
{
/** Within one step of 8-bit rounding per derivation. */
void expectNear (juce::Colour actual, float hue, float saturation, float brightness, juce::uint8 alpha, float tolerance = 0.012f)
{
    // Hue is circular, so the shorter way round counts: 0.995 against 0.005 differs by 0.99
    // directly but by 0.01 through the wrap, which passes the 0.02 limit.
    auto hueDistance = std::abs (actual.getHue() - hue);
    hueDistance = juce::jmin (hueDistance, 1.0f - hueDistance);
    EXPECT_LT (hueDistance, 0.02f) << actual.getHue() << " against " << hue;
    EXPECT_NEAR (actual.getSaturation(), saturation, tolerance);
    EXPECT_NEAR (actual.getBrightness(), brightness, tolerance);
    EXPECT_EQ (actual.getAlpha(), alpha);
}

/** A parent the size of the test display's monitor (1280 x 1024 at the origin). */
struct Fixture
{
    // The default look is set up first because a parent without colours of its own falls back to
    // it. The parent is not on the desktop and sits at the display's origin, so the child's bounds
    // serve as screen positions too.
    Fixture()
    {
        ensureStyleSheetIsDefault();
        parent.setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
        parent.addAndMakeVisible (child);
    }

    juce::Component parent;
    ColorShiftingComponent child;
};
} // namespace

TEST (ColorShiftingComponent, ShiftRotatesHueRaisesSaturationAndDims)
{
    ColorShiftingComponent c;
    ASSERT_EQ (c.getHueShift(), 0.01f);

    // The half-transparent alpha shows that shifting leaves alpha alone. Expected are hue 0.3 +
    // 0.01 = 0.31, saturation 0.505 and brightness 0.76.
    const juce::Colour source (0.3f, 0.5f, 0.8f, (juce::uint8) 0x80);
    expectNear (c.shiftColour (source, 0.0f, 1.0f), 0.31f, 0.5f * 1.01f, 0.8f * 0.95f, 0x80);

    // Saturation already full stays full; brightness never passes 1.
    const auto full = c.shiftColour (juce::Colour (0xffff0000), 0.0f, 1.0f);
    EXPECT_EQ (full.getSaturation(), 1.0f);
    EXPECT_LE (c.shiftColour (juce::Colours::white, 0.0f, 1.0f).getBrightness(), 1.0f);

    // The hue wraps through 1.
    expectNear (c.shiftColour (juce::Colour (0.995f, 0.8f, 0.8f, 1.0f), 0.0f, 1.0f), 0.005f, 0.808f, 0.76f, 0xff);
}

TEST (ColorShiftingComponent, HueShiftGrowsWithTheDistanceFromTheMonitorCentre)
{
    Fixture f;
    const auto monitor = f.parent.getBounds();

    // At the very centre the distance term is zero, which leaves only the base of 0.02 that
    // replaces the initial 0.01.
    f.child.setBounds (juce::Rectangle<int> (100, 100).withCentre (monitor.getCentre()));
    f.child.updateColours();
    EXPECT_FLOAT_EQ (f.child.getHueShift(), 0.02f);

    f.child.setBounds (0, 0, 100, 100);
    f.child.updateColours();
    // Distance between the two centres. On a 1280 x 1024 display it is hypot (590, 462), about
    // 749.4, which adds 749.4 * 0.15 / 1280 = 0.088 to the base.
    const auto d = std::hypot (50.0 - monitor.getWidth() / 2, 50.0 - monitor.getHeight() / 2);
    EXPECT_NEAR (f.child.getHueShift(), d * 0.15 / monitor.getWidth() + 0.02, 1.0e-5);

    f.child.setShift (0.1f, 1.0f);
    f.child.updateColours();
    EXPECT_NEAR (f.child.getHueShift(), d * 0.15 / monitor.getWidth() + 0.1, 1.0e-5);
}

TEST (ColorShiftingComponent, ColoursComeFromTheParentAndShiftsAccumulate)
{
    Fixture f;
    ColorShiftingComponent grandChild;
    f.child.setBounds (juce::Rectangle<int> (200, 200).withCentre (f.parent.getLocalBounds().getCentre()));
    f.child.addAndMakeVisible (grandChild);
    grandChild.setBounds (50, 50, 100, 100);

    // A colour of the table set by the component itself is replaced; one
    // outside the table is kept.
    grandChild.setColour (juce::ListBox::textColourId, juce::Colours::red);
    grandChild.setColour (juce::Slider::thumbColourId, juce::Colours::red);

    // The order matters: the grandchild reads its parent's colours, so its brightness only reaches
    // 0.95 * 0.95 = 0.9025 of the look's once the child has been updated.
    f.child.updateColours();
    grandChild.updateColours();

    const auto look = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::textColourId);
    const auto once = f.child.findColour (StyleSheet::textColourId);
    const auto twice = grandChild.findColour (StyleSheet::textColourId);

    EXPECT_NEAR (once.getBrightness(), look.getBrightness() * 0.95f, 0.006f);
    EXPECT_NEAR (twice.getBrightness(), look.getBrightness() * 0.95f * 0.95f, 0.01f);
    EXPECT_EQ (twice.getAlpha(), look.getAlpha());

    EXPECT_NE (grandChild.findColour (juce::ListBox::textColourId), juce::Colours::red);
    EXPECT_EQ (grandChild.findColour (juce::Slider::thumbColourId), juce::Colours::red);

    // Each colour of the table must be set on the component itself, not merely inherited through
    // the lookup.
    for (const auto id : ColorShiftingComponent::shiftedColourIds)
        EXPECT_TRUE (grandChild.isColourSpecified (id)) << id;
}

TEST (ColorShiftingComponent, WithoutAParentNothingChanges)
{
    // With no parent there is no source of colours, so even the hue shift keeps its initial 0.01
    // instead of moving to the base of 0.02.
    ColorShiftingComponent lonely;
    lonely.setSize (10, 10);
    lonely.updateColours();

    EXPECT_EQ (lonely.getHueShift(), 0.01f);
    EXPECT_FALSE (lonely.isColourSpecified (StyleSheet::textColourId));
}

TEST (MonitorArea, IsTheWorkAreaOfTheDisplayHoldingTheComponent)
{
    const auto primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (getMonitorArea(), primary);

    juce::Component c;
    c.setBounds (100, 100, 50, 50);
    EXPECT_EQ (getMonitorArea (&c), primary);

    // Far off every display, the nearest one still answers.
    c.setBounds (-50000, -50000, 10, 10);
    EXPECT_FALSE (getMonitorArea (&c).isEmpty());
}
