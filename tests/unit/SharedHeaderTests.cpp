/*
 * Pins the values and conversions that the shared header offers as globals and free functions:
 * folder paths, parameter ranges, spectrum scales, file extension lists and identifier clean-up.
 * The folder test compares against the environment of the running process, so it needs the XDG
 * roots redirected into a sandbox before the header's globals are set. The remaining tests are
 * pure calculations with fixed expected numbers and share no state.
 */
#include "core/SharedHeader.h"

#include <gtest/gtest.h>

TEST (SharedHeader, DataFoldersLiveBelowTheXdgRootsOfThisProcess)
{
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto data = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    const auto sandbox = juce::File (juce::SystemStats::getEnvironmentVariable ("ZEMBLA_TEST_SANDBOX", {}));

    // Asserts rather than expects, so a run without the sandbox stops here instead of going on to
    // compare paths in a real home directory.
    ASSERT_TRUE (userDataFolder.isAChildOf (sandbox));
    ASSERT_TRUE (commonDataFolder.isAChildOf (sandbox));

    // The two roots differ: user data hangs below the configuration root, common data below
    // XDG_DATA_HOME. That keeps the two "Presets" folders apart.
    EXPECT_EQ (userDataFolder, config.getChildFile ("Application Support/Pellomar Software"));
    EXPECT_EQ (commonDataFolder, data.getChildFile ("Application Support/Pellomar Software"));
    EXPECT_EQ (commonPresetsFolder, commonDataFolder.getChildFile ("Presets"));
    EXPECT_EQ (mediaFolder, userDataFolder.getChildFile ("Downloads/API/Media"));
    EXPECT_EQ (midiMapsFolder, userDataFolder.getChildFile ("Midi Maps"));

    const std::pair<const juce::File*, const char*> children[] = {
        { &downloadsFolder, "Downloads" },
        { &settingsFolder, "Settings" },
        { &layoutsFolder, "Layouts" },
        { &testsFolder, "Tests" },
        { &updatesFolder, "Updates" },
        { &libraryFolder, "Library" },
        { &userPresetsFolder, "Presets" },
        { &sampleBanksFolder, "SampleBanks" },
    };

    for (const auto& [folder, name] : children)
        EXPECT_EQ (*folder, userDataFolder.getChildFile (name)) << name;

    // Naming a folder never creates it.
    EXPECT_FALSE (userDataFolder.exists());
}

TEST (SharedHeader, ButtonRangeSnapsAtOneHalf)
{
    // The midpoint itself belongs to the upper end; only values below it fall to the lower one.
    EXPECT_EQ (buttonSnap (0, 1, 0.5f), 1.0f);
    EXPECT_EQ (buttonSnap (0, 1, 0.49f), 0.0f);
    EXPECT_EQ (buttonRange.snapToLegalValue (0.7f), 1.0f);
    EXPECT_EQ (buttonRange.snapToLegalValue (0.2f), 0.0f);
}

TEST (SharedHeader, LogarithmicSpectrumPair)
{
    EXPECT_FLOAT_EQ (convertSpectrumNormalized (20, 20000, 20000.0f), 1.0f);
    EXPECT_FLOAT_EQ (convertSpectrumNormalized (20, 20000, 20.0f), 0.0f);
    // The curve is 10^(3n + 1) * 2 / 20000 * 19980 + 20, so n = 0 gives 19.98 + 20 = 39.98 Hz, not
    // 20. Inputs between 20 and 39.98 Hz therefore share position 0.
    EXPECT_NEAR (convertSpectrumNormalized (20, 20000, 39.98f), 0.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (convertSpectrumNormalized (20, 20000, 30000.0f), 1.0f);

    const auto expectedMiddle = std::pow (10.0, 2.5) * 2.0 / 20000.0 * 19980.0 + 20.0;
    EXPECT_NEAR (convertSpectrumFullRange (20, 20000, 0.5f), expectedMiddle, 0.01);
    EXPECT_NEAR (convertSpectrumFullRange (20, 20000, 0.5f), 651.8, 0.1);
    EXPECT_NEAR (convertSpectrumFullRange (20, 20000, 0.0f), 39.98f, 1.0e-3f);
    EXPECT_NEAR (convertSpectrumFullRange (20, 20000, 1.0f), 20000.0f, 0.01f);

    for (float n = 0.0f; n <= 1.0f; n += 0.05f)
        EXPECT_NEAR (convertSpectrumNormalized (20, 20000, convertSpectrumFullRange (20, 20000, n)), n, 1.0e-5f) << n;

    EXPECT_NEAR (spectrumRange.convertFrom0to1 (0.5f), 651.8f, 0.1f);
}

TEST (SharedHeader, MelSpectrumPairIsNotAnExactInverse)
{
    // 20 Hz lands at its mel value over that of 20 kHz, about 0.0083, while position 0 converts
    // back to 20 Hz. A round trip thus shifts low frequencies, though hzToMel and melToHz do
    // invert each other.
    EXPECT_NEAR (convertSpectrumNormalized_Mel (20, 20000, 20.0f), 31.748415f / 3816.9136f, 1.0e-6f);
    EXPECT_NEAR (convertSpectrumNormalized_Mel (20, 20000, 20.0f), 0.0083f, 1.0e-4f);
    EXPECT_NEAR (convertSpectrumNormalized_Mel (20, 20000, 20000.0f), 1.0f, 1.0e-5f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (20, 20000, 0.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (20, 20000, 1.0f), 20000.0f, 0.5f);
    EXPECT_NEAR (hzToMel (20000.0f), 3816.9136f, 1.0e-2f);
    EXPECT_NEAR (melToHz (hzToMel (1000.0f)), 1000.0f, 1.0e-2f);
}

TEST (SharedHeader, ExtensionListsAndMakerName)
{
    // StringArray equality also compares order and case, so reordering a list fails here.
    EXPECT_EQ (audioFileExtensions, juce::StringArray ({ ".wav", ".aif", ".aiff", ".flac", ".mp3" }));
    EXPECT_EQ (imageFileExtensions, juce::StringArray ({ ".jpg", ".jpeg", ".png" }));
    EXPECT_EQ (makerShortName, "Pellomar");
}

TEST (SharedHeader, SanitiseIdentifierKeepsLettersDigitsAndUnderscores)
{
    struct Case
    {
        const char* text;
        const char* identifier;
    };

    for (const auto c : { Case { "Zembla", "Zembla" },
                          Case { "FFT Processor", "FFTProcessor" },
                          Case { "Filter LFO %", "FilterLFO" },
                          Case { "Pitch-Shift (semis) #2", "PitchShiftsemis2" },
                          Case { "snake_case_9", "snake_case_9" },
                          Case { "\xc3\xa9t\xc3\xa9 \xc2\xb0", "t" },
                          Case { "", "" } })
    {
        // The accented case holds raw UTF-8 bytes, which need decoding first. Its accented letters
        // are dropped, not transliterated, leaving "t".
        EXPECT_EQ (sanitiseIdentifier (juce::String::fromUTF8 (c.text)), c.identifier) << c.text;
    }
}
