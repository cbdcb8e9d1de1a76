/*
 * Builds one slider per filter parameter around a response chart and an LFO graph, and keeps their
 * names and selectors in step with the filter. The filter's change messages lead to refresh, which
 * reads everything again from the filter. A choice in the panel's own type selector goes the
 * opposite way, into the filter, after a check that it was not just the selector following the
 * filter. The filter is used from the constructor to the destructor, so it must be non-null and
 * outlive the panel.
 */
#include "AutoFilterUI.h"

#include "BrickWallChart.h"
#include "WaveGeneratorGraph.h"
#include "ZM_Slider.h"
#include "editor/StyleSheet.h"
#include "effect/AutoFilterProcessor.h"

AutoFilterUI::AutoFilterUI (AutoFilterProcessor* filterToEdit)
    : filter (filterToEdit)
{
    setName ("tt filter control");
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    const auto numParameters = filter->getParameters().size();

    // Slider i is bound to parameter i, and resized relies on this when it picks sliders by the
    // filter's parameter indices.
    for (int i = 0; i < numParameters; ++i)
        addAndMakeVisible (sliders.add (std::make_unique<ZM_Slider> (filter->getParam (i))));

    filterChart = std::make_unique<BrickWallChart> (*filter);
    addAndMakeVisible (*filterChart);
    filterChart->showTypeSelector();
    filterChart->setParameters (filter->getParam (AutoFilterProcessor::freqIndex),
                                filter->getParam (AutoFilterProcessor::resIndex));

    BrickWallChart::addFilterIcons (typeSelector);
    typeSelector.addChangeListener (this);
    typeSelector.setVisible (false);

    auto& lfo = filter->lfo;
    lfoGraph = std::make_unique<WaveGeneratorGraph> (&lfo.oscillator);
    // The graph works on the LFO's own rate and amount parameters, which are indexed by
    // WaveGenProcessor and not by the filter's list.
    lfoGraph->setParameters (lfo.getParam (WaveGenProcessor::freqIndex), lfo.getParam (WaveGenProcessor::ampIndex));
    addAndMakeVisible (*lfoGraph);
    auto& waveSelector = lfoGraph->getWaveSelector();
    waveSelector.setSelectedIndex (lfo.oscillator.getWaveType());
    waveSelector.setVisible (true);
    lfoGraph->setAutoHideSelector (true);

    filter->addChangeListener (this);
    // Setting the size runs resized, which uses the chart and the graph without a null check, so
    // both must exist by now.
    setSize (500, 250);
    refresh();
}

AutoFilterUI::~AutoFilterUI()
{
    // Both broadcasters are left before the members are destroyed; the filter lives on after the
    // panel.
    typeSelector.removeChangeListener (this);
    filter->removeChangeListener (this);
}

void AutoFilterUI::refresh()
{
    for (auto* slider : sliders)
    {
        if (auto* param = slider->getMidiParam())
        {
            slider->setName (param->getName());
            slider->updateNameLabel();
        }
    }

    lastFilterType = filter->filterType.load();

    // A negative wave type has no entry to select, so the selector keeps its last choice.
    if (const auto wave = filter->lfo.oscillator.getWaveType(); wave >= 0)
        lfoGraph->getWaveSelector().setSelectedIndex (wave);

    followFilterType();
}

void AutoFilterUI::followFilterType()
{
    BrickWallChart::followFilterType (typeSelector, filter->filterType.load(), followedIndex);
}

void AutoFilterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &typeSelector)
    {
        // followFilterType works on this selector as well, so a change message from it need not
        // come from the user. Changes that are not the user's stop here and write nothing to the
        // filter.
        if (! BrickWallChart::isUsersChoice (typeSelector, filter->filterType.load(), followedIndex))
            return;

        filter->setFilterType (BrickWallChart::filterTypeForIndex (typeSelector.getSelectedIndex()));
        refresh();
        refresh();
        filterChart->repaint();
    }
    else if (source == filter)
    {
        refresh();
    }
}

void AutoFilterUI::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // At 500 x 250 the chart is 313 x 235 at x 15. The 15 pixels left free beside and below it
    // hold the resonance and frequency sliders.
    filterChart->setBounds (15, 0, (2 * w / 3) - 20, h - 15);
    const auto chart = filterChart->getBounds();

    typeSelector.setBounds (chart.getX() + chart.getWidth() / 2 - 50, chart.getY() - 15, 100, 15);
    typeSelector.toFront (false);

    // The panel relies on the filter's eight parameters, slider i on parameter i.
    if (sliders.size() < 8)
        return;

    sliders[AutoFilterProcessor::resIndex]->setBounds (chart.getX() - 15, chart.getY(), 15, chart.getHeight());
    sliders[AutoFilterProcessor::freqIndex]->setBounds (chart.getX(), chart.getBottom(), chart.getWidth(), 15);

    // Leaves a gap of 4 and then 15 for the LFO amount slider. At 500 x 250 the graph starts at
    // 347 and is 153 wide and 83 high.
    const auto gx = chart.getRight() + 4 + 15;
    lfoGraph->setBounds (gx, 0, w - gx, h / 3);
    const auto graph = lfoGraph->getBounds();
    // Rounded down, so warp and phase take 76 pixels each of a 153-pixel graph and one is left
    // over.
    const auto hw = graph.getWidth() / 2;

    sliders[AutoFilterProcessor::lfoAmpIndex]->setBounds (gx - 15, graph.getY(), 15, graph.getHeight());
    sliders[AutoFilterProcessor::lfoFreqIndex]->setBounds (graph.getX(), graph.getBottom(), graph.getWidth(), 15);
    sliders[AutoFilterProcessor::lfoWarpIndex]->setBounds (graph.getX(), graph.getBottom() + 15, hw, 15);
    sliders[AutoFilterProcessor::lfoPhaseIndex]->setBounds (graph.getX() + hw, graph.getBottom() + 15, hw, 15);
    // Starts at the amount slider's left edge, hence the extra 15 in width, and shares its row
    // with the frequency slider.
    sliders[AutoFilterProcessor::mixIndex]->setBounds (graph.getX() - 15, chart.getBottom(), graph.getWidth() + 15, 15);
}
