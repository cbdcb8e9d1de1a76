/*
 * Builds one slider for each parameter of the processor and ties the graph to two of those
 * parameters and to the oscillator. The processor must not be null, as the constructor
 * dereferences it.
 */
#include "LFOUI.h"

#include "ZM_Slider.h"
#include "effect/WaveGenProcessor.h"

LFOUI::LFOUI (WaveGenProcessor* processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , lfo (processorToEdit)
    , graph (&processorToEdit->oscillator)
{
    const auto numParameters = lfo->getParameters().size();

    for (int i = 0; i < numParameters; ++i)
        addAndMakeVisible (sliders.add (std::make_unique<ZM_Slider> (lfo->getParam (i))));

    addAndMakeVisible (graph);
    graph.setParameters (lfo->getParam (WaveGenProcessor::freqIndex),
                         lfo->getParam (WaveGenProcessor::ampIndex));
    copyAllExplicitColoursTo (graph);

    auto& selector = graph.getWaveSelector();
    selector.setSelectedIndex (lfo->oscillator.getWaveType());
    selector.setVisible (true);
    graph.setAutoHideSelector (true);

    setRepaintsOnMouseActivity (true);
    // Comes last because it calls resized, which lays out the sliders made above.
    setSize (300, 200);
}

LFOUI::~LFOUI()
{
    // The sliders listen to the processor's parameters: they go before it can.
    sliders.clear();
}

void LFOUI::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    graph.setBounds (0, 5, w, h / 2);

    if (sliders.isEmpty())
        return;

    // Kept as a float so that rounding does not add up: 300 pixels and 7 sliders give 42.86, which
    // puts slider 2 at 85, not 84.
    const auto sliderWidth = (float) w / (float) sliders.size();

    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds ((int) ((float) i * sliderWidth), h / 2, (int) sliderWidth, h / 2);
}
