#pragma once

#include "WaveGeneratorGraph.h"

#include <juce_audio_processors/juce_audio_processors.h>

class WaveGenProcessor;
class ZM_Slider;

/** The editor of a stand-alone LFO: its graph on the upper half and one
    slider per host parameter in a row underneath. Message thread only. */
class LFOUI : public juce::AudioProcessorEditor
{
public:
    explicit LFOUI (WaveGenProcessor* processorToEdit);
    ~LFOUI() override;

    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    int getNumSliders() const noexcept { return sliders.size(); }
    ZM_Slider* getSlider (int index) const noexcept { return sliders[index]; }

    void resized() override;

private:
    WaveGenProcessor* lfo;
    WaveGeneratorGraph graph;
    juce::OwnedArray<ZM_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOUI)
};
