// The settings file: <Midi Maps folder>/<processor name>, the "settings" tree
// as a binary value-tree stream. It keeps what belongs to the machine: the
// ten quick-launch favourites, live mode, the arm-to-record flag and, per
// parameter, its inversion, MIDI map and (save modes 1 and 2) full state.

#include "InternalPlugin.h"

#include "PresetFiles.h"
#include "SharedHeader.h"
#include "shared/MySharedData.h"
#include "shared/SafeFiles.h"

#include <utility>

namespace
{
const juce::Identifier pluginNameKey { "pluginName" };
const juce::Identifier armToRecKey { "armToRec" };
constexpr int numFavourites = 10;
constexpr int settingsWriteTimeoutMs = 3000;

juce::Identifier favouriteKey (int index)
{
    return "favorite" + juce::String (index);
}
} // namespace

juce::File InternalPlugin::getSettingsFile() const
{
    // Always the processor's own name, never the one stored in the file. The
    // file is written from the base's destructor, where getName() no longer
    // reaches the subclass: the name the settings were loaded under is kept.
    const auto name = settingsFileName.isNotEmpty() ? settingsFileName : getName();
    const auto component = PresetFiles::fileNameComponent (name);
    return component.isEmpty() ? juce::File() : midiMapsFolder.getChildFile (component);
}

void InternalPlugin::loadSettings()
{
    if (juce::Thread::currentThreadShouldExit())
        return;

    settingsFileName = getName();
    const auto file = getSettingsFile();

    // Read on a thread of its own: a processor closing meanwhile does not
    // wait for a stalled disk (the read's result is then dropped).
    auto read = std::make_shared<juce::ValueTree>();

    if (file != juce::File()
        && ! PlugLoadSave::runFileWork ([name = file.getFileName(), read]
                                        { *read = loadMidiMapFile (name); }))
        return;

    auto loaded = *read;

    if (! loaded.isValid())
        loaded = juce::ValueTree ("settings");

    loaded.setProperty (pluginNameKey, getName(), nullptr);

    liveParam->loadState (loaded);
    setLiveMode (liveParam->getRawValue() != 0.0f);

    if (loaded.hasProperty (armToRecKey))
        armToRec = (bool) loaded[armToRecKey];

    {
        const juce::ScopedLock sl (settingsLock);
        favourites.clear();

        // A slot the file does not have stays empty (not the current
        // program's name, which names the current preset).
        for (int i = 0; i < numFavourites; ++i)
            favourites.add (loaded.hasProperty (favouriteKey (i)) ? loaded[favouriteKey (i)].toString() : juce::String());
    }

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* param = getParam (i))
            param->loadFromParent (loaded);

    settingsLoaded (loaded);

    // "settings" belongs to the message thread, which takes the loaded tree
    // when it finishes the job (or when the settings are saved first).
    const juce::ScopedLock sl (settingsLock);
    loadedSettings = loaded;
}

void InternalPlugin::takeLoadedSettings()
{
    const juce::ScopedLock sl (settingsLock);

    if (loadedSettings.isValid())
        settingsTree = std::exchange (loadedSettings, {});
}

void InternalPlugin::saveSettings()
{
    takeLoadedSettings();
    const juce::ScopedLock sl (settingsLock);

    for (int i = 0; i < numFavourites; ++i)
        settingsTree.setProperty (favouriteKey (i), favourites[i], nullptr);

    liveParam->saveState (settingsTree);
    settingsTree.setProperty (armToRecKey, armToRec.load(), nullptr);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* param = getParam (i))
            param->saveToParent (settingsTree);

    // Settings that were never loaded are never written.
    if (! settingsTree.hasProperty (pluginNameKey))
        return;

    // Written beside the old file and renamed over it: a failed write leaves
    // the old one. A folder standing at the path is left alone (and the
    // write fails) rather than deleted with its contents.
    // A stalled disk holds the caller (the destructor, at the host's
    // shutdown) for the time-out at most; the write goes on by itself.
    if (const auto file = getSettingsFile(); file != juce::File() && ! file.isDirectory())
        PlugLoadSave::runFileWork ([file, copy = settingsTree.createCopy()]
                                   { SafeFiles::writeValueTreeFile (file, copy, SafeFiles::Access::usual); },
                                   settingsWriteTimeoutMs);
}

juce::String InternalPlugin::getFavourite (int index) const
{
    const juce::ScopedLock sl (settingsLock);
    return favourites[index];
}

void InternalPlugin::setFavourite (int index, const juce::String& presetName)
{
    if (index < 0 || index >= numFavourites)
        return;

    const juce::ScopedLock sl (settingsLock);

    while (favourites.size() <= index)
        favourites.add ({});

    favourites.set (index, presetName);
}
