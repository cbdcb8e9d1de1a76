#include "DownloadTargets.h"

#include "PresetFiles.h"
#include "SharedHeader.h"
#include "Utf8.h"
#include "online/WebServiceSettings.h"

#include <optional>

namespace
{
const juce::String presetDownloadPath { "presets/download_preset/" };

juce::String parameterValue (const juce::URL& address, const juce::String& name)
{
    const auto index = address.getParameterNames().indexOf (name);
    return index < 0 ? juce::String() : address.getParameterValues()[index];
}

bool startsWithDriveLetter (const juce::String& path)
{
    return path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':';
}

/** The file at a relative path strictly inside the base folder, or none.
    Empty and "." segments are skipped, ".." goes up but never above the base;
    each name is joined as text, so no name is read as a home folder. */
std::optional<juce::File> fileInside (const juce::File& base, const juce::String& relativePath)
{
    // Percent escapes can decode to malformed UTF-8, which JUCE's file
    // functions cannot handle safely.
    if (! Utf8::isWellFormed (relativePath))
        return std::nullopt;

    const auto path = relativePath.replaceCharacter ('\\', '/');

    if (path.startsWithChar ('/') || startsWithDriveLetter (path))
        return std::nullopt;

    juce::StringArray kept;

    for (const auto& segment : juce::StringArray::fromTokens (path, "/", {}))
    {
        if (segment.isEmpty() || segment == ".")
            continue;

        if (segment == "..")
        {
            if (kept.isEmpty())
                return std::nullopt;

            kept.remove (kept.size() - 1);
            continue;
        }

        kept.add (segment);
    }

    if (kept.isEmpty())
        return std::nullopt;

    const juce::File file (base.getFullPathName() + "/" + kept.joinIntoString ("/"));

    if (! file.isAChildOf (base))
        return std::nullopt;

    return file;
}

/** A name from a preset address as one file-name component; empty stays
    empty, and a name that cannot be one ("." or "..", malformed text) gives
    none. */
std::optional<juce::String> presetNameComponent (const juce::String& name)
{
    if (name.isEmpty())
        return juce::String();

    const auto component = PresetFiles::fileNameComponent (name);

    if (component.isEmpty())
        return std::nullopt;

    return component;
}

/** For a preview, the first full file of the same stem that exists. */
juce::File fullFileForPreview (const juce::File& preview)
{
    const auto name = preview.getFileNameWithoutExtension();
    const auto stem = name.length() > 2 ? name.dropLastCharacters (2) : juce::String();
    const auto folder = preview.getParentDirectory().getFullPathName();

    for (const auto& extension : audioFileExtensions)
    {
        const juce::File candidate (folder + "/" + stem + extension);

        if (candidate.existsAsFile())
            return candidate;
    }

    return preview;
}
} // namespace

juce::String normalisePath (const juce::String& path)
{
    juce::String result;
    result.preallocateBytes (path.getNumBytesAsUTF8());

    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\\' && *p == '\\')
            ++p;

        result += c;
    }

    return result;
}

juce::String downloadFileFor (const juce::URL& address)
{
    // JUCE's URL functions read past the end of malformed text.
    if (! Utf8::isWellFormed (address))
        return {};

    const auto addressText = address.toString (false);

    if (addressText == WebServiceSettings::getApiEndpoint() + presetDownloadPath)
    {
        // Each name is one file-name component, as the preset files make it,
        // so the download lands where the preset is looked for.
        const auto product = presetNameComponent (parameterValue (address, "product_name"));
        const auto preset = presetNameComponent (parameterValue (address, "preset_name"));

        if (! product.has_value() || ! preset.has_value())
            return {};

        const auto target = product->equalsIgnoreCase ("SFZ")
                                ? fileInside (sampleBanksFolder, *preset)
                                : fileInside (userPresetsFolder, *product + "/" + *preset + PresetFiles::extension);

        return target.has_value() ? target->getFullPathName() : juce::String();
    }

    // JUCE's decoder asserts on escapes that decode to malformed text.
    const auto escapedSub = normalisePath (address.getSubPath (false));

    if (! Utf8::escapesAreWellFormed (escapedSub))
        return {};

    auto sub = juce::URL::removeEscapeChars (escapedSub);

    if (addressText.contains ("audio-market"))
        sub = "API\\" + sub;

    const auto target = fileInside (downloadsFolder, sub);

    if (! target.has_value())
        return {};

    if (target->getFullPathName().endsWith ("_p.mp3"))
        return fullFileForPreview (*target).getFullPathName();

    return target->getFullPathName();
}

bool deleteDownloadedFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile() || file.isSymbolicLink() || ! file.isAChildOf (downloadsFolder))
        return false;

    return file.deleteFile();
}
