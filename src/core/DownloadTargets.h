#pragma once

#include <juce_core/juce_core.h>

/*  The one mapping from a download address to the local file it is written
    to. Every part of the program that downloads uses it, so that a finished
    download is recognised by its file. Part of the shared header.

    Addresses come from the web service and from users: a target is always a
    file strictly inside its base folder (Downloads, Presets or SampleBanks).
    An address whose path would lead anywhere else (".." segments, absolute
    paths, drive letters) has no target. */

/** Collapses each pair of adjacent backslashes into one, scanning from the
    left (three become two, four become two). A leading "/" stays: on this
    platform it is already the root. */
juce::String normalisePath (const juce::String& path);

/** The full path of the local file that a download of the address writes, or
    empty text when the address has no safe target.

    An address whose text, parameters included, is not well-formed UTF-8,
    or whose path's escapes decode to text that is not, has no target.

    The preset-download address (the API endpoint + "presets/download_preset/")
    maps by its "preset_name" and "product_name" parameters, each taken as one
    file-name component the way preset files name them (separators become
    '_'; "." and ".." have no target): product "SFZ" (in any case) to the
    preset name in sampleBanksFolder, any other product to preset name + ".fx"
    in the product's folder in userPresetsFolder. Any other
    address maps its decoded path to downloadsFolder (below "API" when the
    address contains "audio-market"); slashes and backslashes both separate
    folders. A preview ("..._p.mp3") maps to the full file of the same stem
    beside it (".wav", ".aif", ".aiff", ".flac", ".mp3", the first that exists),
    or to itself. Pure: creates nothing. */
juce::String downloadFileFor (const juce::URL& address);

/** Deletes a downloaded file: only a plain file (no folder, no link) strictly
    inside the Downloads folder is touched. True when it was deleted. */
bool deleteDownloadedFile (const juce::File& file);
