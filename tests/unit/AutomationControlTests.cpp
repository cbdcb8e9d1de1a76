/*
 * Drives the automation panel against a real effect and checks how the list of automated
 * parameters, the sliders and the wave graph stay in step. A change starts in the list, where a
 * parameter is switched on or a row is chosen; the selected automator then decides what the value
 * slider, the four settings and the graph are bound to. The list updates its rows within the call,
 * while the rest of the panel may follow through messages, so the tests pump the message loop
 * before they look there. Most tests share a fixture that waits for the effect to be idle before
 * binding.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "controls/AutomationControl.h"
#include "controls/NameAndValueLabel.h"
#include "editor/StyleSheet.h"
#include "effect/ZozeruProcessor.h"
#include "parameters/ParameterAutomator.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

namespace
{
/** The automation panel bound to a real effect. The panel goes first. */
struct Panel
{
    // The effect must have finished its own work before the panel binds to it, hence the wait. The
    // check is an EXPECT because a fatal ASSERT returns from the function, which a constructor
    // does not allow.
    Panel()
    {
        ensureStyleSheetIsDefault();
        EXPECT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! effect.isBusy(); }));
        control = std::make_unique<AutomationControl>();
        control->bindToPlugin (&effect);
    }

    // The control holds a pointer to the effect, so it is destroyed while the effect still exists.
    ~Panel() { control.reset(); }

    AutomationList& list() { return control->getList(); }
    MidiParam& param (int index) { return *effect.getParam (index); }

    // Compares full names, not the shortened ones shown in the rows. An unknown name records a
    // failure and gives -1, which is no valid index.
    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < effect.getNumParams(); ++i)
            if (effect.getParam (i)->getName() == name)
                return i;

        ADD_FAILURE() << "no parameter " << name;
        return -1;
    }

    /** Two parameters whose names agree in their first 10 characters. */
    std::pair<int, int> namesakes()
    {
        // The inner loop starts at i + 1, so the first index of the pair is the lower one. The
        // test for shared rows relies on that order.
        for (int i = 0; i < effect.getNumParams(); ++i)
            for (int j = i + 1; j < effect.getNumParams(); ++j)
                if (AutomationList::cutName (param (i)) == AutomationList::cutName (param (j))
                    && param (i).getName() != param (j).getName())
                    return { i, j };

        ADD_FAILURE() << "no namesakes";
        return { -1, -1 };
    }

    // Members are destroyed in reverse order, so this reference keeps the shared data alive until
    // both the control and the effect are gone.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    ZozeruProcessor effect;
    std::unique_ptr<AutomationControl> control;
};

// A parameter may have no automator yet, or have one that is switched off. Both count as not
// automated.
bool isAutomated (MidiParam& p)
{
    return p.getAutomator() != nullptr && p.getAutomator()->isEnabled();
}
} // namespace

TEST (AutomationControl, EmptyListInvitesToAddAnAutomation)
{
    Panel p;
    auto& list = p.list();
    EXPECT_EQ (p.control->getBounds(), juce::Rectangle<int> (0, 0, 620, 320));
    EXPECT_EQ (p.control->getName(), "Automation");
    EXPECT_EQ (p.control->getTooltip(), "Automation Control\nAutomate this parameter");
    ASSERT_TRUE (list.getRowNames().isEmpty());
    EXPECT_EQ (list.getSelectedAutomator(), nullptr);

    const auto w = list.getWidth();
    const auto h = list.getHeight();
    // With no rows the 15 pixel add button sits in the middle, above the text. It ends at h / 2 -
    // 8 and the band compared below starts at h / 2 - 6, so the button's move cannot cause the
    // difference measured there.
    EXPECT_EQ (list.getAddButton().getBounds(), juce::Rectangle<int> (w / 2 - 7, h / 2 - 23, 15, 15));

    // The invitation is written across the middle; it goes with the first row.
    const juce::Rectangle<int> band (20, h / 2 - 6, w - 40, 16);
    const auto empty = snapshotOf (list);
    list.setParameterAutomated (p.indexOf ("Dry"), true);
    const auto withRow = snapshotOf (list);
    EXPECT_GT (testsupport::largestDifference (empty, withRow, band), 60);
    // With one row the button moves just below it, to the right: w - 19 plus its 15 pixels leaves
    // a margin of 4.
    EXPECT_EQ (list.getAddButton().getBounds(), juce::Rectangle<int> (w - 19, list.getRowHeight() + 4, 15, 15));
}

TEST (AutomationControl, NamesakesShareARowAndNoParameterGetsTwo)
{
    Panel p;
    auto& list = p.list();
    const auto [first, second] = p.namesakes();

    // The later parameter is added first and then again at the end, so the result can depend
    // neither on the order of the calls nor on a repeated call.
    list.setParameterAutomated (second, true);
    list.setParameterAutomated (first, true);
    list.setParameterAutomated (second, true);
    EXPECT_EQ (list.getRowNames(), juce::StringArray (AutomationList::cutName (p.param (first))));
    EXPECT_TRUE (isAutomated (p.param (first)));
    EXPECT_TRUE (isAutomated (p.param (second)));

    // The row stands for the first of them.
    ASSERT_NE (list.getSelectedAutomator(), nullptr);
    EXPECT_EQ (list.getSelectedAutomator()->target, &p.param (first));

    // A rebuild from the processor keeps the shared row while either is automated.
    p.param (second).getAutomator()->setEnabled (false);
    p.effect.sendChangeMessage();
    testsupport::pumpMessages (50);
    EXPECT_EQ (list.getRowNames().size(), 1);
}

TEST (AutomationControl, FirstAutomationIsSelectedAndDeleteOnlySwitchesItOff)
{
    Panel p;
    auto& list = p.list();
    const auto length = p.indexOf ("Length");
    const auto dry = p.indexOf ("Dry");

    // Menu ids are the parameter index plus one, because a popup menu reports 0 when it is
    // dismissed.
    list.handleAddMenuResult (length + 1);
    list.setParameterAutomated (dry, true);
    // Adding the second parameter does not take the selection away from the first.
    ASSERT_NE (list.getSelectedAutomator(), nullptr);
    EXPECT_EQ (list.getSelectedAutomator()->target, &p.param (length));
    EXPECT_TRUE (testsupport::pumpUntil ([&p, length]
                                         { return p.control->getBaseTarget() == &p.param (length); }));
    EXPECT_EQ (p.control->getValueSlider().getMidiParam(), &p.param (length));

    list.handleAddMenuResult (0); // dismissed
    EXPECT_EQ (list.getRowNames().size(), 2);

    // Deleting removes the row and disables the automator, but the automator object stays. That is
    // why the list can have no selected row and still return Length as its selected automator
    // below.
    list.deleteKeyPressed (list.getRowNames().indexOf ("Length"));
    EXPECT_FALSE (isAutomated (p.param (length)));
    EXPECT_TRUE (isAutomated (p.param (dry)));
    EXPECT_EQ (list.getRowNames(), juce::StringArray ("Dry"));
    EXPECT_EQ (list.getSelectedRowIndex(), -1);

    // A fixed wait, not a wait for a condition: the binding is already right at this point, and
    // the check is that pending messages do not change it.
    testsupport::pumpMessages (100);
    ASSERT_NE (list.getSelectedAutomator(), nullptr);
    EXPECT_EQ (list.getSelectedAutomator()->target, &p.param (length));
    EXPECT_EQ (p.control->getBaseTarget(), &p.param (length));
    EXPECT_EQ (p.control->getValueSlider().getMidiParam(), &p.param (length));
}

TEST (AutomationControl, AddMenuTintsEachGroupOneHueStepFurther)
{
    Panel p;
    p.effect.addNamedGroup (1, 2, "Levels");
    p.effect.addNamedGroup (3, 5, "Slices");

    const auto menu = p.list().buildAddMenu();
    // The expected tints start from the list's text colour at half saturation, and each group
    // moves the hue on by 0.1.
    const auto base = p.list().findColour (StyleSheet::textColourId).withSaturation (0.5f);
    juce::StringArray headers;
    std::vector<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
        {
            headers.add (item.text);
            continue;
        }

        ids.push_back (item.itemID);
        const auto index = item.itemID - 1;
        EXPECT_EQ (item.text, AutomationList::cutName (p.param (index)));

        // The groups cover indices 1 to 5. Index 0 and those above 5 belong to no group and keep
        // the default colour, which means no tint.
        if (index == 0 || index > 5)
        {
            EXPECT_EQ (item.colour, juce::Colour()) << index;
            continue;
        }

        const auto step = index <= 2 ? 0.1f : 0.2f;
        // Hue is a circle from 0 to 1, so the sum wraps: a base of 0.95 gives 0.05 for the first
        // group. The tolerances below absorb the rounding to 8-bit colour channels.
        const auto expectedHue = std::fmod (base.getHue() + step, 1.0f);
        EXPECT_NEAR (item.colour.getHue(), expectedHue, 0.01f) << index;
        EXPECT_NEAR (item.colour.getSaturation(), 0.5f, 0.02f) << index;
    }

    EXPECT_EQ (headers, juce::StringArray ({ "Levels", "Slices" }));
    ASSERT_EQ ((int) ids.size(), p.effect.getNumParams());

    // Ids run 1, 2, 3 and so on without gaps, so section headers take no id and the index can be
    // recovered by subtracting one.
    for (int i = 0; i < (int) ids.size(); ++i)
        EXPECT_EQ (ids[(size_t) i], i + 1);
}

TEST (AutomationControl, ChoosingARowRebindsTheValueSlider)
{
    Panel p;
    auto& list = p.list();
    const auto length = p.indexOf ("Length");
    const auto dry = p.indexOf ("Dry");
    // Set before the parameter is automated, so that the caption has a recognisable value to show
    // after the rebinding.
    p.param (dry).setValueFromReal (-12.0);
    list.setParameterAutomated (length, true);
    list.setParameterAutomated (dry, true);
    testsupport::pumpMessages (50);
    EXPECT_EQ (p.control->getValueSlider().getMidiParam(), &p.param (length));

    list.selectRow (list.getRowNames().indexOf ("Dry"));
    ASSERT_TRUE (testsupport::pumpUntil ([&p, dry]
                                         { return p.control->getValueSlider().getMidiParam() == &p.param (dry); }));
    auto& slider = p.control->getValueSlider();
    EXPECT_EQ (slider.getName(), "Dry");

    // The caption shows the new parameter's value, then its name.
    auto* caption = slider.getNameLabel();
    ASSERT_NE (caption, nullptr);
    // Must be checked as soon as the slider is rebound, since the caption changes to the name
    // after a while. Pumping more messages before this line could miss the value.
    EXPECT_TRUE (caption->getText().startsWith ("-12")) << caption->getText();
    EXPECT_TRUE (testsupport::pumpUntil ([caption]
                                         { return caption->getText() == "Dry"; },
                                         3000))
        << caption->getText();

    // The four settings edit the chosen automator.
    auto* automator = p.param (dry).getAutomator();
    ASSERT_NE (automator, nullptr);
    // Compares the value objects by address: the sliders work on the automator's own values, not
    // on copies.
    EXPECT_EQ (p.control->getRangeSlider().getMidiParam()->getValueObject(), automator->rangeValue.get());
    EXPECT_EQ (p.control->getFrequencySlider().getMidiParam()->getValueObject(), automator->freqValue.get());
    EXPECT_EQ (p.control->getSkewSlider().getMidiParam()->getValueObject(), automator->skewValue.get());
    EXPECT_EQ (p.control->getPhaseSlider().getMidiParam()->getValueObject(), automator->phaseValue.get());
}

TEST (AutomationControl, GraphShowsTheAutomatorsOscillator)
{
    Panel p;
    auto& graph = p.control->getGraph();
    EXPECT_EQ (graph.getOscillator(), nullptr);
    EXPECT_EQ (graph.getRateParameter(), nullptr);

    const auto dry = p.indexOf ("Dry");
    p.list().setParameterAutomated (dry, true);
    auto* automator = p.param (dry).getAutomator();
    ASSERT_NE (automator, nullptr);
    // The graph is bound to the oscillator inside the automator itself, so the pointers must
    // match.
    ASSERT_TRUE (testsupport::pumpUntil ([&graph, automator]
                                         { return graph.getOscillator() == &automator->oscillator; }));

    // The selector's index is used directly as the wave type, so its entries have to keep the
    // order of the oscillator's enum.
    EXPECT_EQ (graph.getWaveSelector().getSelectedIndex(), automator->oscillator.getWaveType());
    EXPECT_TRUE (graph.getWaveSelector().isVisible());
    ASSERT_NE (graph.getRateParameter(), nullptr);
    ASSERT_NE (graph.getAmountParameter(), nullptr);
    // The graph's two parameters are shared with the settings: rate is the frequency value and
    // amount is the range value.
    EXPECT_EQ (graph.getRateParameter()->getValueObject(), automator->freqValue.get());
    EXPECT_EQ (graph.getAmountParameter()->getValueObject(), automator->rangeValue.get());

    graph.getWaveSelector().setSelectedIndex (BlepOscillator::triangle);
    EXPECT_TRUE (testsupport::pumpUntil ([automator]
                                         { return automator->oscillator.getWaveType() == BlepOscillator::triangle; }));
}

TEST (AutomationControl, LayoutKeepsItsProportionsAndAMinimumSize)
{
    Panel p;
    auto& c = *p.control;

    c.setSize (620, 500);
    // The height is capped in proportion to the width: 620 * 0.66 = 409.2, cut to 409.
    EXPECT_EQ (c.getHeight(), 409); // 0.66 of the width

    c.setSize (620, 320);
    // Here d is 306, the left half less its margin, and m is 312, the height less 4 pixels at top
    // and bottom. The graph thus gets 288 by 192 pixels, as 640 / 3 is cut to 213 before 21 is
    // taken off.
    const auto d = 620 / 2 - 4;
    const auto m = 320 - 8;
    EXPECT_EQ (c.getGraph().getBounds(), juce::Rectangle<int> (17, 4, d - 18, 2 * 320 / 3 - 21));
    const auto graph = c.getGraph().getBounds();

    // A bar is never lower than 14 pixels, whatever its place asks for.
    const auto freq = c.getFrequencySlider().getBounds();
    // Replacing the height with 13 on both sides leaves position and width to be compared; the
    // height has its own check on the next line.
    EXPECT_EQ (freq.withHeight (13), juce::Rectangle<int> (17, graph.getBottom(), graph.getWidth(), 13));
    EXPECT_LE (freq.getHeight(), 14);
    EXPECT_EQ (c.getRangeSlider().getBounds(), juce::Rectangle<int> (4, 4, 13, graph.getHeight()));
    EXPECT_EQ (c.getValueSlider().getBounds(), juce::Rectangle<int> (4, freq.getBottom() + 4, d - 4, m / 6));
    const auto valueBottom = c.getValueSlider().getBottom();
    // Skew and phase split the width under the value slider: (306 - 4) / 2 = 151 each, so phase
    // starts at x = 155.
    EXPECT_EQ (c.getSkewSlider().getBounds(), juce::Rectangle<int> (4, valueBottom, (d - 4) / 2, m / 6));
    EXPECT_EQ (c.getPhaseSlider().getBounds(), juce::Rectangle<int> (4 + (d - 4) / 2, valueBottom, (d - 4) / 2, m / 6));
    // The list takes what remains to the right of the graph. The graph ends at 305, so the list
    // starts at 309, is 303 wide and ends at 612.
    EXPECT_EQ (c.getList().getBounds(), juce::Rectangle<int> (graph.getRight() + 4, 4, 620 - graph.getRight() - 12, 312));

    // Below 30 usable pixels nothing moves.
    const auto listBefore = c.getList().getBounds();
    const auto graphBefore = c.getGraph().getBounds();
    // A height of 30 leaves 22 usable pixels, below the limit. It is also under the cap for this
    // width, 70 * 0.66 = 46, so the height itself is kept while the children stay where they were.
    c.setSize (70, 30);
    EXPECT_EQ (c.getHeight(), 30);
    EXPECT_EQ (c.getList().getBounds(), listBefore);
    EXPECT_EQ (c.getGraph().getBounds(), graphBefore);
}

// No plugin is bound here, so the sliders must already have parameters of their own with sensible
// ranges.
TEST (AutomationControl, SettingsAreRangedLikeTheAutomatorsBeforeBinding)
{
    ensureStyleSheetIsDefault();
    auto shared = MySharedData::getInstance();
    AutomationControl c;
    EXPECT_EQ (c.getRangeSlider().getName(), "%");
    EXPECT_EQ (c.getFrequencySlider().getName(), "Freq");
    EXPECT_EQ (c.getValueSlider().getName(), "Value");

    auto* range = c.getRangeSlider().getMidiParam()->getValueObject();
    ASSERT_NE (range, nullptr);
    EXPECT_EQ (range->getColour(), juce::Colour (0xff0000ff));
    EXPECT_EQ (range->getCurrentRange().end, 100.0f);

    auto* freq = c.getFrequencySlider().getMidiParam()->getValueObject();
    ASSERT_NE (freq, nullptr);
    EXPECT_TRUE (freq->isBeatMode());
    EXPECT_EQ (freq->units, "meas");
    // The middle of the slider's travel maps to 0.5.
    EXPECT_NEAR (freq->getCurrentRange().convertFrom0to1 (0.5f), 0.5f, 0.001f);

    auto* phase = c.getPhaseSlider().getMidiParam()->getValueObject();
    ASSERT_NE (phase, nullptr);
    EXPECT_EQ (phase->getCurrentRange().start, -180.0f);
    EXPECT_EQ (phase->getValue(), 0.0f);
}

TEST (AutomationList, ForgetsAGoneProcessorAndWaitsForNoLockWhenToldToStop)
{
    ensureStyleSheetIsDefault();
    auto shared = MySharedData::getInstance();
    AutomationList list;
    auto effect = std::make_unique<ZozeruProcessor>();
    EXPECT_TRUE (testsupport::pumpUntil ([&effect]
                                         { return ! effect->isBusy(); }));
    // Enabled directly on the parameter before the list knows the processor, so a row can appear
    // just by binding.
    effect->getParam (1)->getOrCreateAutomator().setEnabled (true);

    // A thread told to exit before it has the message manager's lock leaves
    // the list alone.
    struct Binder final : juce::Thread
    {
        Binder (AutomationList& l, InternalPlugin* p)
            : juce::Thread ("binder")
            , list (l)
            , processor (p)
        {
        }

        void run() override
        {
            // Raised before the call, so setPlugin already finds the exit request when it would
            // have to wait for the lock.
            signalThreadShouldExit();
            list.setPlugin (processor);
            done = true;
        }

        AutomationList& list;
        InternalPlugin* processor;
        // Atomic because the binder thread writes it and the test thread reads it.
        std::atomic<bool> done { false };
    } binder (list, effect.get());

    binder.startThread();
    // The test thread blocks here without running the message loop. If setPlugin insisted on the
    // message manager's lock, it could not get it and this wait would time out after 5 seconds.
    EXPECT_TRUE (binder.waitForThreadToExit (5000));
    EXPECT_TRUE (binder.done);
    // Parameter 1 is already automated, so an empty list shows that the binding did not take
    // place.
    EXPECT_TRUE (list.getRowNames().isEmpty());

    // The same call from the test's own thread does take effect: it builds the row and selects its
    // automator.
    list.setPlugin (effect.get());
    EXPECT_EQ (list.getRowNames().size(), 1);
    EXPECT_NE (list.getSelectedAutomator(), nullptr);

    // The list is not told to unbind, yet it must drop its pointers when the processor is
    // destroyed. Afterwards adding a parameter does nothing and the menu has no entries.
    effect.reset();
    EXPECT_EQ (list.getSelectedAutomator(), nullptr);
    list.setParameterAutomated (1, true);
    EXPECT_TRUE (list.getRowNames().isEmpty());
    EXPECT_TRUE (list.buildAddMenu().getNumItems() == 0);
}
