#pragma once

#include <juce_core/juce_core.h>

/** The one checked way to unpack a preset pack, for the packs dropped into
    the data folder and for those downloaded from the store alike. */
namespace PackInstaller
{
enum class Outcome
{
    installed, // every entry is in place
    empty,     // a well-formed archive without entries: nothing to do
    refused    // nothing was written
};

/** Unpacks a pack into the folder, all or nothing: the pack is refused
    whole, and nothing is written, when it cannot be read, when any entry is
    a symbolic link, has a name that is not well-formed UTF-8 or that another
    entry has too (ignoring case), has "." or ".." steps or an absolute path,
    lies outside the content folders of MySharedData::getPackContentFolders,
    or when the pack unpacks to more than MySharedData's limits, does not
    unpack cleanly or cannot be put in place whole. Existing files are
    replaced; a folder is never replaced by a file. */
Outcome install (const juce::File& zipFile, const juce::File& folder);

/** True for a well-formed archive without any entry. */
bool isEmptyArchive (const juce::File& zipFile);
} // namespace PackInstaller
