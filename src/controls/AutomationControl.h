#pragma once

#include "AutomationList.h"
#include "WaveGeneratorGraph.h"
#include "ZM_Slider.h"
#include "editor/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class MidiParam;

/** The automation panel: the list of a processor's automated parameters on
    the right and, on the left, the selected automator's oscillator as a
    graph with sliders for the automated parameter's base value ("Value") and
    the automator's depth, rate, skew and phase.

    The four setting sliders are bound to parameters of the panel's own that
    share the selected automator's value objects, so they edit the automator
    directly; with no automator selected those parameters hold no value
    object and the graph shows no oscillator. Message thread only. */
class AutomationControl : public ColorShiftingComponent,
                          public juce::ChangeListener,
                          public juce::TooltipClient,
                          public juce::DeletedAtShutdown
{
public:
    AutomationControl();
    ~AutomationControl() override;

    /** Lists the processor's automations and edits the selected one. */
    void bindToPlugin (InternalPlugin* processor);

    /** Binds the graph and the sliders to the list's selected automator. */
    void setTarget();

    /** The editor's window draws its own background: it turns this off. */
    void setDrawBackground (bool shouldDraw);

    AutomationList& getList() noexcept { return list; }
    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    ZM_Slider& getValueSlider() noexcept { return valueSlider; }
    ZM_Slider& getRangeSlider() noexcept { return rangeSlider; }
    ZM_Slider& getFrequencySlider() noexcept { return freqSlider; }
    ZM_Slider& getSkewSlider() noexcept { return skewSlider; }
    ZM_Slider& getPhaseSlider() noexcept { return phaseSlider; }

    /** The parameter the "Value" slider edits. */
    MidiParam* getBaseTarget() const noexcept { return baseTarget; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::String getTooltip() override;

private:
    WaveGeneratorGraph graph { nullptr };
    std::unique_ptr<MidiParam> base;
    MidiParam* baseTarget = nullptr;
    std::unique_ptr<MidiParam> freq, skew, phase, range;
    ZM_Slider valueSlider, rangeSlider, freqSlider, skewSlider, phaseSlider;
    AutomationList list;
    bool drawBackground = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationControl)
};
