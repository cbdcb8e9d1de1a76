// Where the LFO reaches into the editor: its panel and its graph.

#include "WaveGenProcessor.h"

#include "controls/LFOUI.h"
#include "controls/WaveGeneratorGraph.h"

juce::Component* WaveGenProcessor::createUI()
{
    return new LFOUI (this);
}

juce::AudioProcessorEditor* WaveGenProcessor::createEditor()
{
    return new LFOUI (this);
}

WaveGeneratorGraph* WaveGenProcessor::createGraph()
{
    auto* graph = new WaveGeneratorGraph (&oscillator);
    graph->setParameters (getParam (freqIndex), getParam (ampIndex));
    return graph;
}
