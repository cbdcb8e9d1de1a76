// The processor's preset catalogue. The scan of the preset files and the
// media library, and the download of a missing preset, come with the
// catalogue; these are the calls the preset code makes of them.

#include "InternalPlugin.h"

void InternalPlugin::rescanPresetFiles (bool) {}

void InternalPlugin::requestPresetDownload (const juce::String&) {}

int InternalPlugin::getCurrentAssetId()
{
    return (int) getMetaAsset().getProperty ("id", -1);
}
