#include "core/SharedHeader.h"
#include "core/Utf8.h"
#include "online/WebServiceSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::URL presetAddress (const juce::String& preset, const juce::String& product)
{
    return WebServiceSettings::apiUrl ("presets/download_preset/")
        .withParameter ("preset_name", preset)
        .withParameter ("product_name", product);
}

/** The bytes as they are, malformed or not (the framework's other ways of
    making a string from bytes decode them, and malformed bytes overrun
    its buffers). */
juce::String bytesAsText (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
}

juce::String pathIn (const juce::File& folder, const juce::String& relative)
{
    return folder.getFullPathName() + "/" + relative;
}
} // namespace

TEST (DownloadTargets, NormalisePathCollapsesBackslashPairsAndKeepsTheRoot)
{
    const std::pair<const char*, const char*> rows[] = {
        { "a\\\\b", "a\\b" },
        { "a\\\\\\b", "a\\\\b" },
        { "a\\\\\\\\b", "a\\\\b" },
        { "a\\b", "a\\b" },
        { "\\\\server\\share", "\\server\\share" },
        // On Linux a leading "/" is the root already; it never becomes "C:/".
        { "/audio/kick.wav", "/audio/kick.wav" },
        { "audio/kick.wav", "audio/kick.wav" },
        { "", "" },
    };

    for (const auto& [in, out] : rows)
        EXPECT_EQ (normalisePath (in), juce::String (out)) << in;
}

TEST (DownloadTargets, MapsEveryAddressToOneFileInsideItsBaseFolder)
{
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint ("https://api.test.example/"));

    const std::pair<juce::URL, juce::String> rows[] = {
        // Preset downloads by product and preset name, other parameters ignored.
        { presetAddress ("Night", "Zembla"), pathIn (userPresetsFolder, "Zembla/Night.fx") },
        { presetAddress ("Night", "Zembla").withParameter ("user_email", "a@b.c"), pathIn (userPresetsFolder, "Zembla/Night.fx") },
        { presetAddress ("Deep Bass", "SFZ"), pathIn (sampleBanksFolder, "Deep Bass") },
        { presetAddress ("Deep Bass", "sfz"), pathIn (sampleBanksFolder, "Deep Bass") },
        { WebServiceSettings::apiUrl ("presets/download_preset/").withParameter ("product_name", "Zembla"), pathIn (userPresetsFolder, "Zembla/.fx") },
        // Each name is one file-name component, as preset files name them,
        // so a store preset lands where its preset file is looked for.
        { presetAddress ("Pads/Warm", "Zembla"), pathIn (userPresetsFolder, "Zembla/Pads_Warm.fx") },
        { presetAddress ("Pads\\Warm", "Zembla"), pathIn (userPresetsFolder, "Zembla/Pads_Warm.fx") },
        { presetAddress ("../Other/x", "Zembla"), pathIn (userPresetsFolder, "Zembla/.._Other_x.fx") },
        { presetAddress ("../../../../.bashrc", "Zembla"), pathIn (userPresetsFolder, "Zembla/.._.._.._.._.bashrc.fx") },
        { presetAddress ("Night", "../Settings"), pathIn (userPresetsFolder, ".._Settings/Night.fx") },
        { presetAddress ("/etc/passwd", "SFZ"), pathIn (sampleBanksFolder, "_etc_passwd") },
        // A name that cannot be one component gives no target.
        { presetAddress ("..", "SFZ"), {} },
        { presetAddress ("Night", ".."), {} },
        { presetAddress (".", "Zembla"), {} },
        // Any other address by its decoded path.
        { juce::URL ("https://cdn.test.example/audio/Kick%20One.wav"), pathIn (downloadsFolder, "audio/Kick One.wav") },
        { juce::URL ("https://cdn.test.example/audio/Kick+One.wav"), pathIn (downloadsFolder, "audio/Kick One.wav") },
        { juce::URL ("https://cdn.test.example/audio/kick.wav?token=abc"), pathIn (downloadsFolder, "audio/kick.wav") },
        { juce::URL ("https://audio-market.test.example/clips/a.wav"), pathIn (downloadsFolder, "API/clips/a.wav") },
        { juce::URL ("https://cdn.test.example/a\\\\b\\c.wav"), pathIn (downloadsFolder, "a/b/c.wav") },
        { juce::URL ("https://cdn.test.example/a/./b//c.wav"), pathIn (downloadsFolder, "a/b/c.wav") },
        { juce::URL ("https://cdn.test.example/a/../b.wav"), pathIn (downloadsFolder, "b.wav") },
        { juce::URL ("https://cdn.test.example/~/x.wav"), pathIn (downloadsFolder, "~/x.wav") },
        { juce::URL ("https://cdn.test.example/%2E%2E/%2E%2E/Settings/user"), {} },
        { juce::URL ("https://cdn.test.example/..%2F..%2Fuser"), {} },
        { juce::URL ("https://cdn.test.example//etc/passwd"), {} },
        { juce::URL ("https://cdn.test.example/%2Fetc%2Fpasswd"), {} },
        { juce::URL ("https://cdn.test.example/C:/Windows/x.dll"), {} },
        { juce::URL ("https://cdn.test.example/"), {} },
        // Escapes decode to the bytes of the name; bytes that are not UTF-8
        // (a lone byte, a cut sequence, an overlong NUL) give no target.
        { juce::URL ("https://cdn.test.example/audio/%E2%82%AC.wav"), pathIn (downloadsFolder, juce::CharPointer_UTF8 ("audio/\xe2\x82\xac.wav")) },
        { juce::URL ("https://cdn.test.example/audio/Kick%ff.wav"), {} },
        { juce::URL ("https://cdn.test.example/audio/%e2%82.wav"), {} },
        { juce::URL ("https://cdn.test.example/audio/%c0%80.wav"), {} },
        // The API host's other paths are ordinary downloads.
        { WebServiceSettings::apiUrl ("audioclip/download/12"), pathIn (downloadsFolder, "audioclip/download/12") },
    };

    for (const auto& [address, expected] : rows)
        EXPECT_EQ (downloadFileFor (address), expected) << address.toString (true);

    // Text that is not well-formed UTF-8 (an overlong NUL first) never
    // reaches JUCE's URL functions: no target.
    const auto malformed = bytesAsText ("\xc0\x80https://cdn.test.example/a.wav");
    EXPECT_EQ (downloadFileFor (juce::URL::createWithoutParsing (malformed)), juce::String());
    EXPECT_EQ (downloadFileFor (presetAddress (bytesAsText ("Night\xed\xa0\x80"), "Zembla")), juce::String());

    // Pure: nothing was created.
    EXPECT_FALSE (downloadsFolder.getChildFile ("audio").exists());
    WebServiceSettings::reload();
}

TEST (DownloadTargets, APreviewMapsToTheFullFileOfItsStemWhenOneExists)
{
    const juce::URL preview ("https://cdn.test.example/clips/kick_p.mp3");
    const auto folder = downloadsFolder.getChildFile ("clips");
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_EQ (downloadFileFor (preview), folder.getChildFile ("kick_p.mp3").getFullPathName());

    // A folder of a candidate's name does not count.
    ASSERT_TRUE (folder.getChildFile ("kick.aif").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("kick.mp3").replaceWithText ("mp3"));
    ASSERT_TRUE (folder.getChildFile ("kick.flac").replaceWithText ("flac"));
    EXPECT_EQ (downloadFileFor (preview), folder.getChildFile ("kick.flac").getFullPathName());

    ASSERT_TRUE (folder.getChildFile ("kick.wav").replaceWithText ("wav"));
    EXPECT_EQ (downloadFileFor (preview), folder.getChildFile ("kick.wav").getFullPathName());

    // Only "_p.mp3" in that case marks a preview.
    EXPECT_EQ (downloadFileFor (juce::URL ("https://cdn.test.example/clips/kick_P.mp3")),
               folder.getChildFile ("kick_P.mp3").getFullPathName());
}

TEST (DownloadTargets, ALinkWhoseEscapesDecodeToMalformedTextIsNoAddress)
{
    // Each link as a reply carries it (well-formed text), with its escapes in
    // the path, a parameter or the anchor. JUCE's parser would assert on the
    // malformed ones; they become no address before it sees them.
    const std::pair<const char*, bool> rows[] = {
        { "https://cdn.test.example/a.wav?name=%E2%82%AC&x=%41", true },
        { "https://cdn.test.example/%2541.wav", true },
        { "https://cdn.test.example/a.wav?x=%f", true },
        { "https://cdn.test.example/a%", true },
        { "https://cdn.test.example/a.wav?name=%ff", false },
        { "https://cdn.test.example/a.wav?%e2%82=x", false },
        { "https://cdn.test.example/a.wav#%ed%a0%80", false },
        { "https://cdn.test.example/a.wav?name=%00", false },
        { "https://cdn.test.example/%c0%af.wav", false },
    };

    for (const auto& [link, wellFormed] : rows)
    {
        SCOPED_TRACE (link);
        EXPECT_EQ (Utf8::escapesAreWellFormed (link), wellFormed);
        EXPECT_EQ (Utf8::addressFrom (link).isEmpty(), ! wellFormed);

        if (wellFormed)
        {
            EXPECT_EQ (Utf8::addressFrom (link), juce::URL (link));
        }
    }

    EXPECT_EQ (Utf8::addressFrom ("https://cdn.test.example/a.wav?name=%E2%82%AC").getParameterValues()[0], juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")));
}
