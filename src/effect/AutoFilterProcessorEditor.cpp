// The one place where the filter reaches into the editor: its panel.

#include "AutoFilterProcessor.h"

#include "controls/AutoFilterUI.h"

juce::Component* AutoFilterProcessor::createUI()
{
    auto* panel = new AutoFilterUI (this);
    panel->setSize (500, 312);
    return panel;
}
