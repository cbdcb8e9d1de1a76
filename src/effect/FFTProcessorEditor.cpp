// The one place where the spectrum processor reaches into the editor: its view.

#include "FFTProcessor.h"

#include "controls/FFTGraphView.h"

juce::Component* FFTProcessor::createUI()
{
    return new FFTGraphView (this);
}
