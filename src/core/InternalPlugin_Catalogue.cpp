// The processor's preset catalogue. The scan of the preset files and the
// media library, and the download of a missing preset, come with the
// catalogue; these are the calls the preset code makes of them.

#include "InternalPlugin.h"

void InternalPlugin::rescanPresetFiles (bool) {}

namespace
{
/** The preset whose download was asked for last, by any processor of the
    process: asking for it again right away sends nothing. Message thread. */
juce::String& lastRequestedPresetDownload()
{
    static juce::String name;
    return name;
}
} // namespace

void InternalPlugin::requestPresetDownload (const juce::String& presetName)
{
    auto& last = lastRequestedPresetDownload();

    if (presetName == last)
        return;

    last = presetName;
    apiAdaptor.downloadPresetFor (presetName, this);
}

int InternalPlugin::getCurrentAssetId()
{
    return (int) getMetaAsset().getProperty ("id", -1);
}
