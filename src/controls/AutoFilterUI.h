#pragma once

#include "ZM_IconComboBox.h"
#include "editor/ColorShiftingComponent.h"

#include <memory>

class AutoFilterProcessor;
class BrickWallChart;
class WaveGeneratorGraph;
class ZM_Slider;

/** The filter's own panel: its response chart with the type selector, its
    LFO's graph, and one slider per filter parameter arranged around them
    (resonance left of the chart, frequency under it, the LFO's amount left
    of its graph, rate, warp and phase under it, the mix along the bottom).

    It follows the filter's change messages (a preset load, a parameter
    change) to keep names and selectors current. Message thread only. */
class AutoFilterUI : public ColorShiftingComponent,
                     public juce::ChangeListener
{
public:
    explicit AutoFilterUI (AutoFilterProcessor* filterToEdit);
    ~AutoFilterUI() override;

    /** Re-reads the slider names, the LFO's wave shape and the filter type. */
    void refresh();

    BrickWallChart* getChart() const noexcept { return filterChart.get(); }
    WaveGeneratorGraph* getLfoGraph() const noexcept { return lfoGraph.get(); }
    ZM_Slider* getSlider (int index) const noexcept { return sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    int getLastFilterType() const noexcept { return lastFilterType; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void followFilterType();

    AutoFilterProcessor* filter = nullptr;
    std::unique_ptr<BrickWallChart> filterChart;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;
    juce::OwnedArray<ZM_Slider> sliders;

    // Kept in step with the filter type but never shown: the chart's
    // selector is the one the user sees.
    ZM_IconComboBox typeSelector { {} };

    int lastFilterType = 0;
    int followedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterUI)
};
