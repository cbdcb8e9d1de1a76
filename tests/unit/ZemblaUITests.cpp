/*
 * Builds the Zembla effect's editor panel through its factory and checks which parameter each
 * slider is bound to, how the views are laid out at two sizes, how the type selector reaches the
 * filter, and which pixels the group captions paint. A fixture owns the effect and the panel
 * together, and a small table type pairs slider numbers with rectangles. Those rectangles are
 * exact for a given panel size, so a change to the layout arithmetic has to be carried over here.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "controls/BrickWallChart.h"
#include "controls/WaveGeneratorGraph.h"
#include "controls/ZemblaUI.h"
#include "effect/ZozeruProcessor.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using Index = ZozeruProcessor::ParameterIndex;

/** The effect's panel as its editor factory makes it. */
struct PanelFixture
{
    PanelFixture()
    {
        ensureStyleSheetIsDefault();
        // The factory hands over ownership through a base type. Anything other than a ZemblaUI
        // leaves ui null, which the first test asserts against.
        ui.reset (dynamic_cast<ZemblaUI*> (effect.createUI()));
    }

    // The panel's sliders are bound to the effect's parameters, so the panel goes while the effect
    // still exists. The member order gives the same result, as ui is declared after effect.
    ~PanelFixture() { ui.reset(); }

    ZozeruProcessor effect;
    std::unique_ptr<ZemblaUI> ui;
};

struct Placed
{
    int slider;
    R bounds;
};

void expectBounds (ZemblaUI& ui, std::initializer_list<Placed> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (ui.getSlider (c.slider)->getBounds(), c.bounds) << "slider " << c.slider;
}
} // namespace

TEST (ZemblaUI, TheFactorysPanelHoldsEveryViewOfTheEffect)
{
    PanelFixture f;
    ASSERT_NE (f.ui, nullptr);
    auto& ui = *f.ui;

    EXPECT_EQ (ui.getBounds(), R (0, 0, 900, 380));
    EXPECT_EQ (ui.getTooltip(), "Zembla\nA simple glitch effect, used to stutter short portions of the audio");
    EXPECT_TRUE (ui.getWantsKeyboardFocus());
    EXPECT_TRUE (ui.isFocusContainer());
    EXPECT_EQ (ui.getChanceSequenceUI().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    // One slider per parameter, slider i on parameter i.
    ASSERT_EQ (ui.getNumSliders(), f.effect.getParameters().size());
    // The fixed count catches a parameter and its slider being added together, which the
    // comparison above would let through.
    ASSERT_EQ (ui.getNumSliders(), 19);

    for (int i = 0; i < ui.getNumSliders(); ++i)
        EXPECT_EQ (ui.getSlider (i)->getMidiParam(), f.effect.getParam (i)) << i;

    // This is a second slider on the length parameter, not slider 3: that one has a place in the
    // knob row, (44, 269, 67, 110) at this size, while this one has empty bounds although it is
    // visible.
    EXPECT_EQ (ui.getLengthSlider().getMidiParam(), f.effect.getParam (Index::lengthIndex));
    EXPECT_TRUE (ui.getLengthSlider().isVisible());
    EXPECT_TRUE (ui.getLengthSlider().getBounds().isEmpty());

    struct Caption
    {
        int slider;
        const char* name;
    };

    for (const auto c : { Caption { 1, "Thru" }, Caption { 2, "Wet" }, Caption { 3, "Length" }, Caption { 4, "Repeats" }, Caption { 5, "Decay" }, Caption { 6, "Pan" }, Caption { 7, "Reverse" }, Caption { 8, "Chance" }, Caption { 9, "Amount" }, Caption { 10, "Ramp" }, Caption { 13, "Freq" }, Caption { 14, "Res" }, Caption { 15, "Freq" }, Caption { 16, "%" }, Caption { 17, "Skew" } })
        EXPECT_EQ (ui.getSlider (c.slider)->getName(), c.name) << "slider " << c.slider;

    // The eight knobs stay rotary whatever their shape; nothing else is forced.
    for (int i = 0; i < ui.getNumSliders(); ++i)
        EXPECT_EQ (ui.getSlider (i)->forceRotary, i >= Index::lengthIndex && i <= Index::pitchRampIndex) << i;

    // The meters carry the dry and wet gains.
    ASSERT_NE (ui.getThruMeter().getVolumeSlider(), nullptr);
    ASSERT_NE (ui.getWetMeter().getVolumeSlider(), nullptr);
    EXPECT_EQ (ui.getThruMeter().getVolumeSlider()->getMidiParam(), f.effect.getParam (Index::dryIndex));
    EXPECT_EQ (ui.getThruMeter().getVolumeSlider()->getName(), "Thru");
    EXPECT_EQ (ui.getWetMeter().getVolumeSlider()->getMidiParam(), f.effect.getParam (Index::wetIndex));
    EXPECT_EQ (ui.getWetMeter().getVolumeSlider()->getName(), "Zozerues");
    EXPECT_EQ (f.effect.getParam (Index::dryIndex)->getName(), "Thru");
    // Shown name and state identifier are separate strings, so renaming one must leave the other
    // alone.
    EXPECT_EQ (f.effect.getParam (Index::dryIndex)->getStateIdentifier().toString(), "Dry");

    // The chart's selector is the one shown; the panel's own stays hidden
    // and outside the panel.
    ASSERT_NE (ui.getChart(), nullptr);
    EXPECT_TRUE (ui.getChart()->getTypeSelector().isVisible());
    EXPECT_EQ (ui.getTypeSelector().getName(), "Type");
    EXPECT_EQ (ui.getTypeSelector().getNumIcons(), 7);
    EXPECT_FALSE (ui.getTypeSelector().isVisible());
    // It works without a parent: TheThirdTypeIconSetsTypeFour sets the filter type through this
    // selector.
    EXPECT_EQ (ui.getTypeSelector().getParentComponent(), nullptr);

    ASSERT_NE (ui.getLfoGraph(), nullptr);
    // Pointers are compared, so the graph must use the LFO's own oscillator and parameters, not
    // copies with equal values.
    EXPECT_EQ (ui.getLfoGraph()->getOscillator(), &f.effect.autoFilter.lfo.oscillator);
    EXPECT_EQ (ui.getLfoGraph()->getRateParameter(), f.effect.autoFilter.lfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (ui.getLfoGraph()->getAmountParameter(), f.effect.autoFilter.lfo.getParam (WaveGenProcessor::ampIndex));
    EXPECT_TRUE (ui.getLfoGraph()->getWaveSelector().isVisible());
    EXPECT_TRUE (ui.getLfoGraph()->isAutoHidingSelector());
    EXPECT_EQ (ui.getLfoGraph()->getWaveSelector().getSelectedIndex(), f.effect.autoFilter.lfo.oscillator.getWaveType());
}

TEST (ZemblaUI, LaysOutItsViewsAt720By300)
{
    PanelFixture f;
    auto& ui = *f.ui;
    ui.setSize (720, 300);

    // A meter of 40 px and a gap of 4 px take up either side, so the views run from x = 44 to 720
    // - 44 = 676, where the chart ends (481 + 195).
    EXPECT_EQ (ui.getThruMeter().getBounds(), R (0, 0, 40, 201));
    EXPECT_EQ (ui.getWetMeter().getBounds(), R (680, 0, 40, 201));
    EXPECT_EQ (ui.getStutterViewer().getBounds(), R (44, 0, 421, 46));
    EXPECT_EQ (ui.getChanceSequenceUI().getBounds(), R (44, 50, 421, 150));
    EXPECT_EQ (ui.getChart()->getBounds(), R (481, 0, 195, 188));
    EXPECT_EQ (ui.getLfoGraph()->getBounds(), R (481, 204, 195, 80));

    // Knob 3 of the second group lies at 361 only when the positions are
    // worked out in single precision. The bars given 12 px grow to the
    // 14 px a bar with its caption needs.
    expectBounds (ui, { { 3, R (44, 216, 52, 84) }, { 4, R (96, 216, 52, 84) }, { 5, R (148, 216, 52, 84) }, { 6, R (200, 216, 52, 84) }, { 8, R (256, 216, 52, 84) }, { 9, R (308, 216, 52, 84) }, { 10, R (361, 216, 52, 84) }, { 7, R (413, 216, 52, 84) }, { 13, R (481, 188, 195, 14) }, { 14, R (469, 0, 12, 188) }, { 15, R (481, 284, 97, 14) }, { 17, R (578, 284, 97, 14) }, { 16, R (469, 204, 12, 80) } });

    // Not placed: never seen.
    for (const auto i : { 0, 1, 2, 11, 12, 18 })
        EXPECT_TRUE (ui.getSlider (i)->getBounds().isEmpty()) << i;
}

TEST (ZemblaUI, LaysOutItsViewsAt900By380)
{
    PanelFixture f;
    auto& ui = *f.ui;

    EXPECT_EQ (ui.getChart()->getBounds(), R (601, 0, 255, 241));
    EXPECT_EQ (ui.getLfoGraph()->getBounds(), R (601, 257, 255, 107));
    EXPECT_EQ (ui.getChanceSequenceUI().getBounds(), R (44, 63, 541, 190));

    const int grain[] = { 3, 4, 5, 6 };
    // Screen order differs from index order: Reverse, slider 7, sits last in its group, after
    // Chance, Amount and Ramp.
    const int pitch[] = { 8, 9, 10, 7 };
    const int grainX[] = { 44, 111, 178, 245 };
    // The second group starts 4 px after the first: 44 + 4 * 67 + 4 = 316. Its steps are 67, 68
    // and 67 px, as fractional positions become whole pixels.
    const int pitchX[] = { 316, 383, 451, 518 };

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (ui.getSlider (grain[k])->getBounds(), R (grainX[k], 269, 67, 110)) << "slider " << grain[k];
        EXPECT_EQ (ui.getSlider (pitch[k])->getBounds(), R (pitchX[k], 269, 67, 110)) << "slider " << pitch[k];
    }
}

TEST (ZemblaUI, BelowFiftyPixelsNothingMoves)
{
    PanelFixture f;
    auto& ui = *f.ui;
    ui.setSize (720, 300);

    std::vector<R> before;

    // Bounds are remembered by position, so the comparison by index also needs the child order to
    // stay the same.
    for (auto* child : ui.getChildren())
        before.push_back (child->getBounds());

    for (const auto size : { juce::Point<int> (49, 300), juce::Point<int> (720, 49), juce::Point<int> (49, 49) })
    {
        // The sizes are tried in turn on one panel, so the 720 by 300 layout has to outlast the
        // whole sequence. One side of 49 is enough to stop the layout.
        ui.setSize (size.x, size.y);

        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ (ui.getChildComponent ((int) i)->getBounds(), before[i]) << size.toString() << ", child " << i;
    }
}

TEST (ZemblaUI, TheThirdTypeIconSetsTypeFour)
{
    PanelFixture f;

    // Index i gives type i + 1, skipping type 3, which has no icon.
    for (const auto& [index, expectedType] : { std::pair { 2, 4 }, std::pair { 0, 1 }, std::pair { 3, 5 }, std::pair { 6, 8 }, std::pair { 1, 2 } })
    {
        const auto type = expectedType; // a lambda may not capture a structured binding
        f.ui->getTypeSelector().setSelectedIndex (index);
        // The type is awaited rather than read at once, so the test holds whether the selector
        // reports straight away or through a message.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return f.effect.autoFilter.filterType.load() == type; },
                                             2000))
            << "index " << index << " gave " << f.effect.autoFilter.filterType.load();
    }
}

TEST (ZemblaUI, TheGroupCaptionsSitOnTheKnobs)
{
    PanelFixture f;
    auto& ui = *f.ui;
    ui.setSize (720, 300);

    // The captions span their knobs exactly: 4 * 52 = 208 from x = 44, and 413 + 52 - 256 = 209
    // for the second group. They end at y = 216, where the knobs begin.
    EXPECT_EQ (ui.getGrainCaptionArea(), juce::Rectangle<float> (44, 206, 208, 10));
    EXPECT_EQ (ui.getPitchCaptionArea(), juce::Rectangle<float> (256, 206, 209, 10));

    // A fixed caption colour, so that the plates can be found by their fill.
    const auto plate = juce::Colour (0xff12c456);
    ui.setColour (StyleSheet::captionFillColourId, plate);
    // The text search below takes pixels brighter than 0.8, and brightness is the largest channel:
    // 240 / 255 = 0.94 for this text, 196 / 255 = 0.77 for the plate. New colours must stay on
    // these two sides of the limit, or the plate itself would count as text.
    ui.setColour (StyleSheet::captionTextColourId, juce::Colour (0xfff0f0f0));

    const auto image = snapshotOf (ui);

    for (const auto area : { R (44, 206, 208, 10), R (256, 206, 209, 10) })
    {
        // Away from the rounded corners and the text: the fill itself.
        for (const auto p : { juce::Point<int> (area.getX() + 5, area.getY() + 1), juce::Point<int> (area.getRight() - 6, area.getBottom() - 2), juce::Point<int> (area.getX() + 3, area.getCentreY()), juce::Point<int> (area.getRight() - 4, area.getCentreY()) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), plate) << area.toString() << " at " << p.toString();

        // The text lies inside the plate.
        const auto textInk = testsupport::inkBounds (image.getClippedImage (area), [] (juce::Colour c)
                                                     { return c.getBrightness() > 0.8f; });
        EXPECT_FALSE (textInk.isEmpty()) << area.toString();
    }

    // Nothing of the plate colour just above the plates.
    for (int x = 44; x < 465; ++x)
        EXPECT_NE (image.getPixelAt (x, 204), plate) << x;
}
