/*
 * Builds the panel's child components, ties them to the processor's parameters and lays them out
 * from the current size. The constructor creates one slider per parameter in index order, and
 * every later lookup relies on slider i standing for parameter i. Setting the size at the end of
 * construction runs the layout, which places each part relative to parts already placed. Painting
 * then derives the two captions from the knob bounds, so it depends on that layout. Apart from the
 * sliders, the only change passed to the processor here is the filter type picked in the selector.
 */
#include "ZemblaUI.h"

#include "BrickWallChart.h"
#include "WaveGeneratorGraph.h"
#include "editor/DrawingHelpers.h"
#include "effect/ZozeruProcessor.h"

namespace
{
using Index = ZozeruProcessor::ParameterIndex;

// The filter's parameters as the effect lists them, and the slider each
// gets on the panel.
constexpr int filterFreqSlider = Index::firstFilterIndex + 2;
constexpr int filterResSlider = Index::firstFilterIndex + 3;
constexpr int lfoFreqSlider = Index::firstFilterIndex + 4;
constexpr int lfoAmpSlider = Index::firstFilterIndex + 5;
constexpr int lfoWarpSlider = Index::firstFilterIndex + 6;

/** The knobs of the two groups, left to right. */
constexpr int grainKnobs[] = { Index::lengthIndex, Index::repeatsIndex, Index::decayIndex, Index::panIndex };
constexpr int pitchKnobs[] = { Index::pitchChanceIndex, Index::pitchShiftIndex, Index::pitchRampIndex, Index::reverseChanceIndex };

/** The parameter, or null when the processor has no such index. */
MidiParam* parameterOrNull (ZozeruProcessor& processor, int index)
{
    // Only the upper end is checked, so index must not be negative.
    return index < processor.getParameters().size() ? processor.getParam (index) : nullptr;
}

void rename (ZM_Slider& slider, const juce::String& name)
{
    // The name has to be set first, so that the label update that follows works from the new one.
    slider.setName (name);
    slider.updateNameLabel();
}

/** Component bounds from single-precision coordinates, each truncated
    toward zero. */
juce::Rectangle<int> truncated (float x, float y, float w, float h)
{
    return { (int) x, (int) y, (int) w, (int) h };
}
} // namespace

// The processor is dereferenced in the initialiser list, so it must not be null. The grid and the
// meters are handed pointers into it, and the panel keeps its own, so it has to outlive the panel.
// lengthSlider is a second slider on the length parameter, separate from the one in the sliders
// array.
ZemblaUI::ZemblaUI (ZozeruProcessor* processorToEdit)
    : processor (processorToEdit)
    , lengthSlider (parameterOrNull (*processorToEdit, Index::lengthIndex))
    , stutterViewer (processorToEdit)
    , chanceSequenceUI (&processorToEdit->chanceSequence)
    , thruMeter (&processorToEdit->inputLevels[0], &processorToEdit->inputLevels[1])
    , wetMeter (&processorToEdit->wetLevels[0], &processorToEdit->wetLevels[1])
{
    setTooltip ("Zembla\nA simple glitch effect, used to stutter short portions of the audio");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    addAndMakeVisible (stutterViewer);
    addAndMakeVisible (chanceSequenceUI);
    addAndMakeVisible (lengthSlider);
    chanceSequenceUI.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    const auto numParameters = processor->getParameters().size();

    if (numParameters > Index::wetIndex)
    {
        // The identifier is set on the processor's own parameter, so it stays in force after the
        // panel is gone.
        auto* dry = processor->getParam (Index::dryIndex);
        dry->setStateIdentifier ("Thru");
        thruMeter.setVolumeParam (dry);

        if (auto* volume = thruMeter.getVolumeSlider())
            rename (*volume, "Thru");

        auto* wet = processor->getParam (Index::wetIndex);
        wet->setStateIdentifier ("Wet");
        wetMeter.setVolumeParam (wet);

        // The meter may have no slider, hence the null check. The name set here belongs to the
        // slider alone: the parameter keeps the identifier "Wet".
        if (auto* volume = wetMeter.getVolumeSlider())
            rename (*volume, "Zozerues");
    }

    addAndMakeVisible (thruMeter);
    addAndMakeVisible (wetMeter);

    filterChart = std::make_unique<BrickWallChart> (processor->autoFilter);
    addAndMakeVisible (*filterChart);
    filterChart->showTypeSelector();

    // createGraph returns a raw pointer, and lfoGraph takes ownership of it.
    lfoGraph.reset (processor->autoFilter.lfo.createGraph());
    addAndMakeVisible (*lfoGraph);

    // Starts the selector on the wave the oscillator already has, so opening the panel shows the
    // current setting.
    if (auto* oscillator = lfoGraph->getOscillator())
        lfoGraph->getWaveSelector().setSelectedIndex (oscillator->getWaveType());

    lfoGraph->getWaveSelector().setVisible (true);
    lfoGraph->setAutoHideSelector (true);

    BrickWallChart::addFilterIcons (typeSelector);
    typeSelector.addChangeListener (this);
    typeSelector.setVisible (false);

    // The order matters: appending in parameter order is what makes a parameter index usable as a
    // slider index. The array owns the sliders.
    for (int i = 0; i < numParameters; ++i)
        addAndMakeVisible (sliders.add (std::make_unique<ZM_Slider> (processor->getParam (i))));

    if (sliders.size() >= requiredSliders)
    {
        rename (*sliders[Index::dryIndex], "Thru");
        rename (*sliders[Index::wetIndex], "Wet");
        rename (*sliders[Index::pitchChanceIndex], "Chance");
        rename (*sliders[Index::pitchShiftIndex], "Amount");
        rename (*sliders[Index::pitchRampIndex], "Ramp");
        rename (*sliders[Index::reverseChanceIndex], "Reverse");
        rename (*sliders[lfoAmpSlider], "%");
        rename (*sliders[filterFreqSlider], "Freq");
        rename (*sliders[filterResSlider], "Res");
        rename (*sliders[lfoFreqSlider], "Freq");
        rename (*sliders[lfoWarpSlider], "Skew");

        // Inside the braces both arrays decay to pointers and lose their length, so the count of 4
        // is written out and must match the arrays.
        for (const auto group : { grainKnobs, pitchKnobs })
            for (int k = 0; k < 4; ++k)
                sliders[group[k]]->forceRotary = true;
    }

    // Has to stay last: it calls resized() straight away, which uses filterChart, lfoGraph and the
    // sliders.
    setSize (720, 300);
}

ZemblaUI::~ZemblaUI()
{
    // Deregisters while the selector still exists, before the members are destroyed.
    typeSelector.removeChangeListener (this);
    lfoGraph.reset();
}

void ZemblaUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &typeSelector)
        return;

    // A negative index means nothing is selected, and the filter keeps its type. The position in
    // the list is not itself a filter type, so the chart's own mapping translates it.
    if (const auto index = typeSelector.getSelectedIndex(); index >= 0)
        processor->autoFilter.setFilterType (BrickWallChart::filterTypeForIndex (index));
}

// The order of the steps counts, because later bounds are read from earlier ones: meter, viewer,
// grid, knobs, then chart and graph with their sliders. If the panel is too small or sliders are
// missing, all bounds stay as they were.
void ZemblaUI::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The layout addresses the sliders by parameter index.
    if (w < 50 || h < 50 || sliders.size() < requiredSliders)
        return;

    const auto wf = (float) w;
    const auto hf = (float) h;

    const auto meterHeight = (int) ((double) h * 0.67);
    thruMeter.setBounds (0, 0, 40, meterHeight);
    wetMeter.setBounds (w - 40, 0, 40, meterHeight);

    // The content takes two thirds of the width between the meters. At 720 wide, x0 is 40 + 4 = 44
    // and the content is (720 - 88) * 2 / 3, about 421.
    const auto x0 = (float) (thruMeter.getWidth() + 4);
    const auto contentWidth = (wf - 2.0f * x0) * 2.0f / 3.0f;

    stutterViewer.setBounds (truncated (x0, 0.0f, contentWidth, hf / 6.0f - 4.0f));
    chanceSequenceUI.setBounds (truncated (x0, (float) (stutterViewer.getBottom() + 4), contentWidth, hf * 0.5f));

    // Eight knobs share the content width less a gap of 4 between the groups: at 720 wide each
    // gets about 52.2. The 16 above the row leaves room for the captions, which are 10 high.
    const auto knobWidth = (contentWidth - 4.0f) * 0.125f;
    const auto rowTop = (float) (chanceSequenceUI.getBottom() + 16);
    const auto rowHeight = (float) (h / 3 - 16);
    const auto x1 = x0 + 4.0f * knobWidth + 4.0f;

    for (int k = 0; k < 4; ++k)
    {
        sliders[grainKnobs[k]]->setBounds (truncated (x0 + (float) k * knobWidth, rowTop, knobWidth, rowHeight));
        sliders[pitchKnobs[k]]->setBounds (truncated (x1 + (float) k * knobWidth, rowTop, knobWidth, rowHeight));
    }

    // At 720 by 300 the grid ends at 465, so u is 469 and the chart starts at 481, leaving 12 for
    // the resonance slider. Its width of 195 ends it at 676, 4 short of the wet meter, and its
    // height of 188 leaves 12 for the cut-off slider above y = 200.
    const auto u = (float) (chanceSequenceUI.getRight() + 4);
    filterChart->setBounds (truncated (u + 12.0f, 0.0f, wf - u - 40.0f - 4.0f - 12.0f, 2.0f * hf / 3.0f - 12.0f));
    filterChart->showTypeSelector();
    const auto chart = filterChart->getBounds();

    sliders[filterFreqSlider]->setBounds (chart.getX(), chart.getBottom(), chart.getWidth(), 12);
    sliders[filterResSlider]->setBounds (chart.getX() - 12, chart.getY(), 12, chart.getHeight());

    // Integer arithmetic, multiplied before dividing to lose less. At a height of 300 the graph
    // runs from 204 to 284, and the 16 below it holds the sliders, which are 12 high.
    const auto graphTop = 2 * h / 3 + 4;
    lfoGraph->setBounds (chart.getX(), graphTop, chart.getWidth(), h - graphTop - 16);
    const auto graph = lfoGraph->getBounds();
    const auto half = (float) graph.getWidth() * 0.5f;

    // Position and width are truncated separately: with a graph 195 wide at x = 481, each half is
    // 97.5, so the sliders cover 481 to 578 and 578 to 675.
    sliders[lfoFreqSlider]->setBounds (truncated ((float) graph.getX(), (float) graph.getBottom(), half, 12.0f));
    sliders[lfoWarpSlider]->setBounds (truncated ((float) graph.getX() + half, (float) graph.getBottom(), half, 12.0f));
    sliders[lfoAmpSlider]->setBounds (graph.getX() - 12, graph.getY(), 12, graph.getHeight());
}

// Needs the knobs to exist and to be laid out: it dereferences them unchecked, and paint() tests
// the slider count first. At 720 by 300 the strip starts at (44, 206), 208 wide, ending where the
// knobs begin.
juce::Rectangle<float> ZemblaUI::getGrainCaptionArea() const
{
    const auto first = sliders[grainKnobs[0]]->getBounds();
    const auto last = sliders[grainKnobs[3]]->getBounds();
    return juce::Rectangle<int> (first.getX(), first.getY() - 10, last.getRight() - first.getX(), 10).toFloat();
}

juce::Rectangle<float> ZemblaUI::getPitchCaptionArea() const
{
    const auto first = sliders[pitchKnobs[0]]->getBounds();
    const auto last = sliders[pitchKnobs[3]]->getBounds();
    return juce::Rectangle<int> (first.getX(), first.getY() - 10, last.getRight() - first.getX(), 10).toFloat();
}

void ZemblaUI::paint (juce::Graphics& g)
{
    // The same condition as in resized(), since the caption areas are taken from knobs that would
    // otherwise be missing.
    if (sliders.size() < requiredSliders)
        return;

    drawCaption (g, *this, "Grain", getGrainCaptionArea());
    drawCaption (g, *this, "Pitch Shift", getPitchCaptionArea());
}
