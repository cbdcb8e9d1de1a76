/*
 * Turns preset names into file names and back, lists and deletes preset files, and converts state
 * bytes to and from hex text. A refused name travels as an empty string, which hasPresetName then
 * matches to no file. The functions share only the constant extension, so they need no order of
 * calls.
 */
#include "PresetFiles.h"

#include "Utf8.h"
#include "shared/SafeFiles.h"

namespace PresetFiles
{
const juce::String extension { ".fx" };

juce::String fileNameComponent (const juce::String& name)
{
    if (! Utf8::isWellFormed (name))
        return {};

    // Separators go before the dot check: "../a" becomes ".._a" and passes as one component, while
    // ".." is unchanged and refused.
    const auto component = name.replaceCharacters ("/\\", "__");

    if (component.isEmpty() || component == "." || component == "..")
        return {};

    return component;
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    // The framework's path functions misbehave on malformed UTF-8 (its
    // parent walk in isAChildOf can recurse for ever).
    return Utf8::isWellFormed (file.getFullPathName()) && Utf8::isWellFormed (folder.getFullPathName())
           && file.isAChildOf (folder);
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> files;

    if (! folder.isDirectory())
        return files;

    // Every file, with the extension compared ignoring case as names are: the
    // framework's wildcard is case-sensitive here, and "Lead.FX" is a preset.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();

        // The UTF-8 test comes first so that malformed paths never reach the extension parsing.
        if (Utf8::isWellFormed (file.getFullPathName()) && file.getFileExtension().equalsIgnoreCase (extension)
            && file.existsAsFile())
            files.add (file);
    }

    return files;
}

juce::String presetNameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

bool hasPresetName (const juce::File& file, const juce::String& component)
{
    // Without the empty check, a refused name would match a file called just ".fx".
    return component.isNotEmpty() && file.getFileName().equalsIgnoreCase (component + extension);
}

juce::String toHex (const juce::MemoryBlock& bytes)
{
    return juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 1);
}

juce::MemoryBlock fromHex (const juce::String& text)
{
    juce::MemoryOutputStream out;
    // Holds the pending first digit, or -1 for none. It survives skipped characters: "4 1f" gives
    // the single byte 0x41, and the f is dropped.
    int high = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

        if (digit < 0)
            continue;

        if (high < 0)
        {
            high = digit;
        }
        else
        {
            out.writeByte ((char) ((high << 4) | digit));
            high = -1;
        }
    }

    return out.getMemoryBlock();
}

bool writeXmlFile (const juce::File& target, const juce::XmlElement& xml)
{
    if (target.isDirectory())
        return false;

    const auto written = SafeFiles::replaceFileAtomically (
        target,
        [&xml] (juce::OutputStream& out)
        {
            xml.writeTo (out);
            return true;
        },
        SafeFiles::Access::usual);

    // A failed write keeps the old file's time too.
    if (written)
        target.setLastModificationTime (juce::Time::getCurrentTime());

    return written;
}

bool deleteFileInside (const juce::File& file, const juce::File& folder)
{
    // deleteFile also reports success for a missing file, so existsAsFile makes that case return
    // false.
    return isInside (file, folder) && file.existsAsFile() && file.deleteFile();
}
} // namespace PresetFiles
