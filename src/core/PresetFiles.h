#pragma once

#include <juce_core/juce_core.h>

/** The file-level rules of preset (".fx") files: names that become path
    parts, listing, the hex form of a state and writing a file so that a
    failure never loses the old one.

    Preset and pack names come from files and replies that other people made:
    each becomes exactly one plain file-name component, and a path made from
    them is used only when it lies inside the folder it belongs to. */
namespace PresetFiles
{
extern const juce::String extension; // ".fx"

/** The name as one file-name component: separators ('/' and '\\') become
    '_'; an empty name, "." and "..", and text that is not well-formed UTF-8
    give an empty result (refused). */
juce::String fileNameComponent (const juce::String& name);

/** True when both paths are well-formed and file lies below folder. */
bool isInside (const juce::File& file, const juce::File& folder);

/** The ".fx" files (the extension in any case) in a folder (and its
    sub-folders when recursive), in the order the file system lists them.
    Symbolic links to folders are not followed, and names that are not
    well-formed UTF-8 are left out. */
juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive);

/** The preset name a file stands for: its name up to the last '.', unless
    that '.' starts the name ("My.Lead.fx" gives "My.Lead", ".fx" stays
    ".fx"). */
juce::String presetNameOf (const juce::File& file);

/** True when the file's name is name + ".fx", compared ignoring case as the
    file systems the presets come from do. */
bool hasPresetName (const juce::File& file, const juce::String& fileNameComponent);

/** Two lower-case hex digits per byte, one blank between bytes. */
juce::String toHex (const juce::MemoryBlock& bytes);

/** The bytes of hex text: pairs of hex digits in either case; blanks and any
    other characters are skipped (a last unpaired digit too). */
juce::MemoryBlock fromHex (const juce::String& text);

/** Writes the element as the framework's XML (its default text format) into
    a temporary file beside the target, whose name does not end in ".fx",
    then renames it over the target. Returns false, leaving the target as it
    was, when any step fails (a folder standing at the target included). */
bool writeXmlFile (const juce::File& target, const juce::XmlElement& xml);

/** Deletes a plain file (never a folder) lying inside folder. */
bool deleteFileInside (const juce::File& file, const juce::File& folder);
} // namespace PresetFiles
