// The processor's share of the web traffic: the current preset's store
// information and its asset. The requests and the handling of their replies
// come with the processor's web replies; these are the calls the state and
// preset code make of them.

#include "InternalPlugin.h"

void InternalPlugin::requestPresetInfo (bool) {}

void InternalPlugin::applyPresetAsset (juce::ValueTree) {}
