#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "DownloadTargets.h"

/*  Data folders, shared value ranges, extension lists and their conversion
    helpers. Everything here is computed once when the library is loaded and
    never changes afterwards; nothing here creates a folder: code that writes
    into one creates it when needed.

    On Linux the per-user root is JUCE's user application data folder (the XDG
    configuration home, ~/.config), and the "common" root is the XDG data home
    ($XDG_DATA_HOME, or ~/.local/share): a
    folder shared by every user would have to be world-writable, which no
    program should rely on. Both keep the "Application Support/Pellomar
    Software" sub-path so that the layout below each root is the same on every
    platform. */

extern const juce::File commonDataFolder;
extern const juce::File commonPresetsFolder;
extern const juce::File userDataFolder;
extern const juce::File downloadsFolder;
extern const juce::File mediaFolder;
extern const juce::File settingsFolder;
extern const juce::File layoutsFolder;
extern const juce::File midiMapsFolder;
extern const juce::File testsFolder;
extern const juce::File updatesFolder;
extern const juce::File libraryFolder;
extern const juce::File userPresetsFolder;
extern const juce::File sampleBanksFolder;

extern const juce::NormalisableRange<float> buttonRange;
extern const juce::NormalisableRange<float> spectrumRange;
extern const juce::NormalisableRange<float> spectrumRangeMel;

extern const juce::StringArray audioFileExtensions;
extern const juce::StringArray imageFileExtensions;

extern const juce::String makerShortName;

/** The text with every character removed that is not a-z, A-Z, 0-9 or '_':
    the one rule by which names become identifiers (state-tree types,
    parameter identifiers). */
juce::String sanitiseIdentifier (const juce::String& text);

float hzToMel (float hz);
float melToHz (float mel);
double logNormalisedToLinear (double x);
double linearToLogNormalised (double x);

float buttonSnap (float rangeStart, float rangeEnd, float value);
float convertSpectrumNormalized (float rangeStart, float rangeEnd, float hz);
float convertSpectrumFullRange (float rangeStart, float rangeEnd, float normalised);
float convertSpectrumNormalized_Mel (float rangeStart, float rangeEnd, float hz);
float convertSpectrumFullRange_Mel (float rangeStart, float rangeEnd, float normalised);
