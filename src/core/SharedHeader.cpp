/*
 * Works out the shared folders, value ranges and extension lists during static initialisation, and
 * holds the conversions those ranges call. Two root folders are found first, both get the same
 * sub-path, and the other folders are derived from the results. The ranges point at the plain
 * functions further down, which keep no state and depend on their arguments alone.
 */
#include "SharedHeader.h"

namespace
{
juce::File withCompanyPath (const juce::File& root)
{
    return root.getChildFile ("Application Support").getChildFile ("Pellomar Software");
}

// An unset variable reads as empty text, which is not an absolute path either, so it also ends at
// the fallback below the home folder.
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    // The XDG rules ignore relative paths: they would depend on the host's
    // working folder.
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}

juce::File commonRoot()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share");
}

juce::File userRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace

// Initialised in this order, within this one translation unit.
const juce::File commonDataFolder = withCompanyPath (commonRoot());
const juce::File commonPresetsFolder = commonDataFolder.getChildFile ("Presets");
// A folder must stay after the one it is derived from. Static initialisers in other translation
// units may run before these, so they must not read them.
const juce::File userDataFolder = withCompanyPath (userRoot());
const juce::File downloadsFolder = userDataFolder.getChildFile ("Downloads");
const juce::File mediaFolder = downloadsFolder.getChildFile ("API").getChildFile ("Media");
const juce::File settingsFolder = userDataFolder.getChildFile ("Settings");
const juce::File layoutsFolder = userDataFolder.getChildFile ("Layouts");
const juce::File midiMapsFolder = userDataFolder.getChildFile ("Midi Maps");
const juce::File testsFolder = userDataFolder.getChildFile ("Tests");
const juce::File updatesFolder = userDataFolder.getChildFile ("Updates");
const juce::File libraryFolder = userDataFolder.getChildFile ("Library");
const juce::File userPresetsFolder = userDataFolder.getChildFile ("Presets");
const juce::File sampleBanksFolder = userDataFolder.getChildFile ("SampleBanks");

const juce::NormalisableRange<float> buttonRange { 0.0f, 1.0f, nullptr, nullptr, buttonSnap };
// The first function turns a 0..1 position into hertz and the second does the reverse.
const juce::NormalisableRange<float> spectrumRange { 20.0f, 20000.0f, convertSpectrumFullRange, convertSpectrumNormalized, nullptr };
const juce::NormalisableRange<float> spectrumRangeMel { 20.0f, 20000.0f, convertSpectrumFullRange_Mel, convertSpectrumNormalized_Mel, nullptr };

const juce::StringArray audioFileExtensions { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
const juce::StringArray imageFileExtensions { ".jpg", ".jpeg", ".png" };

const juce::String makerShortName { "Pellomar" };

juce::String sanitiseIdentifier (const juce::String& text)
{
    // Different names can end up equal: "Low Cut" and "LowCut" both give "LowCut".
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

float hzToMel (float hz)
{
    return 2595.0f * std::log10 (hz / 700.0f + 1.0f);
}

float melToHz (float mel)
{
    return (std::pow (10.0f, mel / 2595.0f) - 1.0f) * 700.0f;
}

double logNormalisedToLinear (double x)
{
    // As x goes from 0 to 1, power runs from 10 to 10000 and the result from 0.001 to 1.
    const auto power = std::pow (10.0f, (float) (3.0 * x + 1.0));
    return juce::jlimit (0.0, 1.0, (double) power * 2.0 / 20000.0);
}

double linearToLogNormalised (double x)
{
    // Undoes logNormalisedToLinear() between 0.001 and 1. For an x of 0 the logarithm is minus
    // infinity, which the clamp turns into 0.
    return juce::jlimit (0.0, 1.0, (std::log10 (x * 20000.0 * 0.5) - 1.0) / 3.0);
}

float buttonSnap (float, float, float value)
{
    return value >= 0.5f ? 1.0f : 0.0f;
}

float convertSpectrumNormalized (float, float, float hz)
{
    const auto a = juce::jlimit (0.0f, 1.0f, (hz - 20.0f) / 19980.0f);
    return (float) linearToLogNormalised ((double) a);
}

float convertSpectrumFullRange (float, float, float normalised)
{
    // A position of 0.5 gives about 0.0316 here, and so about 652 Hz.
    const auto c = logNormalisedToLinear ((double) juce::jlimit (0.0f, 1.0f, normalised));
    return (float) c * 19980.0f + 20.0f;
}

float convertSpectrumNormalized_Mel (float, float, float hz)
{
    return hzToMel (hz) / 3816.9136f;
}

float convertSpectrumFullRange_Mel (float, float, float normalised)
{
    // The offset is the mel value of 20 Hz, and offset plus factor is about that of 20000 Hz, so
    // positions 0 and 1 land on those two ends.
    return melToHz (normalised * 3785.165f + 31.748415f);
}
