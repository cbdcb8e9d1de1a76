// The one place where the effect reaches into the editor and the web client:
// its editor window.

#include "ZozeruProcessor.h"

#include "controls/ZemblaUI.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor_Deleting.h"

juce::Component* ZozeruProcessor::createUI()
{
    auto* panel = new ZemblaUI (this);
    panel->setSize (900, 380);
    return panel;
}

juce::AudioProcessorEditor* ZozeruProcessor::createEditor()
{
    if (auto* look = StyleSheet::getDefault())
    {
        look->setColourScheme (juce::Colour (0xff4682b4).withBrightness (0.1f), 0.66f, 0.0f);
        look->setColour (10002, look->findColour (10002).withSaturation (0.66f));
    }

    // The usage ping: the client deletes itself once its request has run.
    (new API_Adaptor_Deleting())->startSession();

    return InternalPlugin::createEditor();
}
