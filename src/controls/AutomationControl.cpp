/*
 * Edits whichever automator is selected in the list, using one fixed set of sliders. The range,
 * frequency, skew and phase sliders keep their own parameters for life; selecting an automator
 * swaps the value objects beneath those parameters, while the value slider moves to the automated
 * parameter itself. The list's change messages lead to setTarget, which does this binding, and the
 * wave selector's messages write the shape into the selected oscillator. With no automator or no
 * target, the settings and the graph are detached.
 */
#include "AutomationControl.h"

#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"

namespace
{
std::unique_ptr<MidiParam> makeSetting (const juce::String& name)
{
    // Starts as a continuous, linear 0 to 1 range; the constructor gives the settings that need it
    // their real range.
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f));
}

void nameSlider (ZM_Slider& slider, const juce::String& name)
{
    slider.setName (name);
    slider.updateNameLabel();
}

// The text is outside ASCII, so it has to be passed as UTF-8 explicitly.
const juce::String degrees (juce::CharPointer_UTF8 ("\xc2\xb0"));
} // namespace

AutomationControl::AutomationControl()
    : base (makeSetting ("Base"))
    , baseTarget (base.get())
    , freq (makeSetting ("Freq"))
    , skew (makeSetting ("Skew"))
    , phase (makeSetting ("Phase"))
    , range (makeSetting ("Range"))
    , valueSlider (baseTarget)
    , rangeSlider (range.get())
    , freqSlider (freq.get())
    , skewSlider (skew.get())
    , phaseSlider (phase.get())
{
    setName ("Automation");
    copyAllExplicitColoursTo (graph);
    graph.getWaveSelector().setVisible (true);

    addAndMakeVisible (rangeSlider);
    nameSlider (rangeSlider, "%");
    range->setStateIdentifier ("Spectrum");
    range->setRange (0.0f, 100.0f);
    range->getValueObject()->setColour (juce::Colour (0xff0000ff));

    addAndMakeVisible (freqSlider);
    nameSlider (freqSlider, "Freq");
    freq->setStateIdentifier ("Freq");
    freq->setUnits ("Hz");
    freq->setRange (0.1f, 10.0f);
    useMeasuresPerCycle (*freq->getValueObject());

    addAndMakeVisible (valueSlider);
    nameSlider (valueSlider, "Value");
    baseTarget->setStateIdentifier ("Base");

    addAndMakeVisible (skewSlider);
    skew->setRange (-100.0f, 100.0f);
    skew->setUnits ("%");
    skew->setStateIdentifier ("Skew");
    // The default is placed at a real value of 0, so it has to come after setRange, which decides
    // where 0 lies between -100 and 100.
    setSliderDefaultFromReal (&skewSlider, 0.0);
    skew->setValueFromReal (0.0);

    addAndMakeVisible (phaseSlider);
    phase->setStateIdentifier ("Phase");
    phase->setRange (-180.0f, 180.0f);
    phase->setUnits (degrees);
    setSliderDefaultFromReal (&phaseSlider, 0.0);
    phase->setValueFromReal (0.0);

    addAndMakeVisible (list);
    addAndMakeVisible (graph);
    graph.setParameters (freq.get(), range.get());

    list.addChangeListener (this);
    graph.getWaveSelector().addChangeListener (this);

    setShift (-0.1f, 1.05f);
    // Comes last because it runs resized, which places the children set up above.
    setSize (620, 320);
}

AutomationControl::~AutomationControl()
{
    graph.getWaveSelector().removeChangeListener (this);
    list.removeChangeListener (this);
}

void AutomationControl::bindToPlugin (InternalPlugin* processor)
{
    // The list gets its processor first, since setTarget then reads the selection from it.
    list.setPlugin (processor);
    setTarget();
}

void AutomationControl::setTarget()
{
    auto* automator = list.getSelectedAutomator();

    if (automator == nullptr || automator->target == nullptr)
    {
        baseTarget = base.get();

        // Lets go of the automator's value objects, so that the settings no longer refer to an
        // automator that is not selected. Settings already detached are skipped.
        for (auto* setting : { range.get(), freq.get(), skew.get(), phase.get() })
            if (setting->getValueObject() != nullptr)
                setting->setValueObject (nullptr);

        // The graph gives up the oscillator for the same reason, as it belongs to the automator.
        graph.setOscillator (nullptr);
        graph.setParameters (nullptr, nullptr);
        return;
    }

    baseTarget = automator->target;

    // The slider is re-bound and renamed just when the target differs, so repeated announcements
    // of the same selection leave it alone.
    if (valueSlider.getMidiParam() != baseTarget)
    {
        valueSlider.setMidiParam (baseTarget);
        nameSlider (valueSlider, AutomationList::cutName (*baseTarget));
    }

    // The list re-announces its selection on every change of the processor:
    // only a new automator re-binds the settings.
    const std::pair<ZM_Slider*, ParameterValueObject*> settings[] {
        { &rangeSlider, automator->rangeValue.get() },
        { &freqSlider, automator->freqValue.get() },
        { &skewSlider, automator->skewValue.get() },
        { &phaseSlider, automator->phaseValue.get() }
    };

    for (const auto& [slider, object] : settings)
    {
        // Comparing the value objects shows whether the automator is a new one. The slider still
        // holds the same parameter after the swap, so it must be told to read the value again.
        if (slider->getMidiParam()->getValueObject() != object)
        {
            slider->getMidiParam()->setValueObject (object);
            slider->refreshFromParameter();
        }
    }

    graph.setOscillator (&automator->oscillator);
    // If this sets off a change message, the callback finds the shape equal to the oscillator's
    // and writes nothing.
    graph.getWaveSelector().setSelectedIndex (automator->oscillator.getWaveType());
    // Needed again after a detached spell, in which the graph was given null parameters.
    graph.setParameters (freq.get(), range.get());
    resized();
}

void AutomationControl::setDrawBackground (bool shouldDraw)
{
    drawBackground = shouldDraw;
    repaint();
}

void AutomationControl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &graph.getWaveSelector())
    {
        if (auto* automator = list.getSelectedAutomator())
        {
            const auto type = graph.getWaveSelector().getSelectedIndex();

            // Accepts 0 to 5, which shuts out the -1 of an empty selection, and skips a shape that
            // is already set.
            if (juce::isPositiveAndBelow (type, 6) && type != automator->oscillator.getWaveType())
                automator->oscillator.setWaveType (type);
        }
    }
    else if (dynamic_cast<AutomationList*> (source) != nullptr)
    {
        setTarget();
    }
}

juce::String AutomationControl::getTooltip()
{
    return "Automation Control\nAutomate this parameter";
}

void AutomationControl::paint (juce::Graphics& g)
{
    copyAllExplicitColoursTo (list);

    if (drawBackground)
        drawBevelledBox (g, getLocalBounds().toFloat(), findColour (StyleSheet::panelColourId));
}

void AutomationControl::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if ((double) h > (double) w * 0.66)
    {
        // setSize runs this method again, so this pass ends: 620 x 500 becomes 620 x 409. Rounding
        // down keeps the new height within the limit, so the second pass goes on to the layout.
        setSize (w, (int) ((double) w * 0.66));
        return;
    }

    const auto m = juce::jmin (h - 8, w - 8);
    const auto d = w / 2 - 4;

    // Below this size the children keep their last bounds, as the subtractions below could give
    // negative widths.
    if (m < 30 || d < 30)
        return;

    // At 620 x 320, m is 312 and d is 306: the graph is 288 x 192 at x 17, with the 13-pixel range
    // slider on its left at x 4 and the frequency slider below it, ending at 209.
    graph.setBounds (17, 4, d - 18, 2 * h / 3 - 21);
    const auto g = graph.getBounds();
    freqSlider.setBounds (g.getX(), g.getBottom(), g.getWidth(), 13);
    rangeSlider.setBounds (g.getX() - 13, g.getY(), 13, g.getHeight());
    // In the same example the value row is 52 high from 213, and skew and phase share the row from
    // 265 to 317, inside the height of 320.
    valueSlider.setBounds (4, freqSlider.getBottom() + 4, d - 4, m / 6);
    skewSlider.setBounds (4, valueSlider.getBottom(), (d - 4) / 2, m / 6);
    phaseSlider.setBounds (skewSlider.getRight(), valueSlider.getBottom(), (d - 4) / 2, m / 6);
    // Takes what is left on the right: from x 309, 303 wide, which leaves 8 pixels free at the
    // edge.
    list.setBounds (g.getRight() + 4, 4, w - (g.getRight() + 4) - 8, h - 8);
}
