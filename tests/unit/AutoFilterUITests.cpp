/*
 * Builds the filter's editor panel through the processor's own factory and compares its layout,
 * names and parameter links with fixed tables. It then follows the filter type both ways: from the
 * chart's selector to the processor and the panel's last seen type, and from the processor back to
 * the selector. These changes arrive through the message loop, so the type tests pump messages
 * before they compare. The processor has to outlive the panel made from it.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "controls/AutoFilterUI.h"
#include "controls/BrickWallChart.h"
#include "controls/WaveGeneratorGraph.h"
#include "controls/ZM_Slider.h"
#include "effect/AutoFilterProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** The filter's panel as its editor factory makes it. */
struct PanelFixture
{
    PanelFixture()
    {
        // The style sheet comes first so that the panel is built under the default look. A
        // component of another type would leave ui null, which the layout test asserts against
        // before using it.
        ensureStyleSheetIsDefault();
        ui.reset (dynamic_cast<AutoFilterUI*> (filter.createUI()));
    }

    ~PanelFixture() { ui.reset(); }

    AutoFilterProcessor filter;
    std::unique_ptr<AutoFilterUI> ui;
};
} // namespace

TEST (AutoFilterUI, TheFactorysPanelMatchesItsLayoutTable)
{
    PanelFixture f;
    ASSERT_NE (f.ui, nullptr);
    auto& ui = *f.ui;

    EXPECT_EQ (ui.getName(), "tt filter control");
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 500, 312));
    EXPECT_TRUE (ui.getWantsKeyboardFocus());
    EXPECT_TRUE (ui.isFocusContainer());
    ASSERT_EQ (ui.getNumSliders(), 8);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (ui.getChart()->getBounds(), R (15, 0, 313, 297));
    EXPECT_EQ (ui.getLfoGraph()->getBounds(), R (347, 0, 153, 104));

    struct Case
    {
        int slider;
        R bounds;
    };

    // The pieces share edges: the chart ends at 297, slider 2 adds 15 and reaches the panel's 312.
    // Sliders 6 and 7 take 76 each of the graph's 153, so one pixel stays free at the right.
    for (const auto c : { Case { 3, R (0, 0, 15, 297) }, Case { 2, R (15, 297, 313, 15) }, Case { 5, R (332, 0, 15, 104) }, Case { 4, R (347, 104, 153, 15) }, Case { 6, R (347, 119, 76, 15) }, Case { 7, R (423, 119, 76, 15) }, Case { 1, R (332, 297, 168, 15) } })
    {
        EXPECT_EQ (ui.getSlider (c.slider)->getBounds(), c.bounds) << "slider " << c.slider;
        EXPECT_EQ (ui.getSlider (c.slider)->getMidiParam(), f.filter.getParam (c.slider));
        EXPECT_EQ (ui.getSlider (c.slider)->getName(), f.filter.getParam (c.slider)->getName());
    }

    // The on/off switch has no place of its own on the panel.
    EXPECT_EQ (ui.getSlider (0)->getWidth(), 0);

    // The chart's selector is the one the user sees.
    EXPECT_TRUE (ui.getChart()->getTypeSelector().isVisible());
    EXPECT_TRUE (ui.getLfoGraph()->getWaveSelector().isVisible());
    EXPECT_EQ (ui.getLfoGraph()->getWaveSelector().getSelectedIndex(), f.filter.lfo.oscillator.getWaveType());
    EXPECT_EQ (ui.getLfoGraph()->getRateParameter(), f.filter.lfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (ui.getLfoGraph()->getAmountParameter(), f.filter.lfo.getParam (WaveGenProcessor::ampIndex));

    for (auto* child : ui.getChildren())
        EXPECT_TRUE (dynamic_cast<ZM_IconComboBox*> (child) == nullptr) << "the panel's own selector is never shown";
}

TEST (AutoFilterUI, OpeningThePanelLeavesAStoredTypeAsItIs)
{
    for (const auto type : { 3, 9, 4, 1 })
    {
        ensureStyleSheetIsDefault();
        AutoFilterProcessor filter;
        filter.setFilterType (type);
        // The first wait lets the type change settle before a panel exists; the second gives the
        // new panel time to write a type back.
        testsupport::pumpMessages (50);

        std::unique_ptr<juce::Component> ui (filter.createUI());
        testsupport::pumpMessages (150);

        EXPECT_EQ (filter.filterType.load(), type);
        auto* panel = dynamic_cast<AutoFilterUI*> (ui.get());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getLastFilterType(), type);
        EXPECT_EQ (panel->getChart()->getTypeSelector().getSelectedIndex(), BrickWallChart::indexForFilterType (type));
    }
}

TEST (AutoFilterUI, AChoiceOnTheChartChangesTheTypeAndThePanelFollows)
{
    PanelFixture f;
    auto& selector = f.ui->getChart()->getTypeSelector();

    // Selector positions are not type numbers: position 3 means type 5 here, and type 7 below is
    // position 5.
    selector.setSelectedIndex (3);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return f.ui->getLastFilterType() == 5; },
                                         2000));
    EXPECT_EQ (f.filter.filterType.load(), 5);

    // A type set elsewhere (a preset load) reaches the chart's selector.
    f.filter.setFilterType (7);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return selector.getSelectedIndex() == 5; },
                                         2000));
    EXPECT_EQ (f.ui->getLastFilterType(), 7);
}
