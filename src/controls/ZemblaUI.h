#pragma once

#include "AudioLevelIndicator.h"
#include "ChanceSequenceUI.h"
#include "StutterViewer.h"
#include "ZM_IconComboBox.h"
#include "ZM_Slider.h"
#include "editor/ColorShiftingComponent.h"

#include <memory>

class BrickWallChart;
class WaveGeneratorGraph;
class ZozeruProcessor;

/** The glitch effect's own editor panel: the capture view and the chance
    grid on the left, two groups of four knobs under them ("Grain" and
    "Pitch Shift"), the dry and wet meters at the outer edges, the filter's
    response chart with its cut-off and resonance sliders on the right and
    the filter LFO's graph with its sliders under the chart.

    It keeps no state beyond its children: every value lives in the processor
    and its parameters. One slider per processor parameter, slider i on
    parameter i; those the layout does not place keep empty bounds and are
    never seen. Message thread only; it reads no audio-thread data itself. */
class ZemblaUI : public ColorShiftingComponent,
                 public juce::SettableTooltipClient,
                 public juce::ChangeListener
{
public:
    explicit ZemblaUI (ZozeruProcessor* processorToEdit);
    ~ZemblaUI() override;

    ZM_Slider* getSlider (int index) const noexcept { return sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    ZM_Slider& getLengthSlider() noexcept { return lengthSlider; }
    StutterViewer& getStutterViewer() noexcept { return stutterViewer; }
    ChanceSequenceUI& getChanceSequenceUI() noexcept { return chanceSequenceUI; }
    AudioLevelIndicator& getThruMeter() noexcept { return thruMeter; }
    AudioLevelIndicator& getWetMeter() noexcept { return wetMeter; }
    BrickWallChart* getChart() const noexcept { return filterChart.get(); }
    WaveGeneratorGraph* getLfoGraph() const noexcept { return lfoGraph.get(); }
    ZM_IconComboBox& getTypeSelector() noexcept { return typeSelector; }

    /** Where the two group captions are drawn: above the first and the
        second group of knobs. */
    juce::Rectangle<float> getGrainCaptionArea() const;
    juce::Rectangle<float> getPitchCaptionArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The number of sliders the panel relies on: one per parameter of the
        effect, 0 to 18. */
    static constexpr int requiredSliders = 19;

private:
    ZozeruProcessor* processor = nullptr;
    ZM_Slider lengthSlider;
    StutterViewer stutterViewer;
    ChanceSequenceUI chanceSequenceUI;
    juce::OwnedArray<ZM_Slider> sliders;
    AudioLevelIndicator thruMeter;
    AudioLevelIndicator wetMeter;
    std::unique_ptr<BrickWallChart> filterChart;

    // Filled and listened to but never shown: the chart's own selector is the
    // one the user sees.
    ZM_IconComboBox typeSelector { "Type" };
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZemblaUI)
};
