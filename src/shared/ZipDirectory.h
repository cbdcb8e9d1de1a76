#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The raw bytes of a zip archive's entry names, read from its central
    directory exactly the way juce::ZipFile reads them.

    juce::ZipFile turns each name into a juce::String straight from the
    archive's bytes and trusts them to be UTF-8: a malformed name trips its
    debug assertion and leaves a string whose length and characters disagree.
    Reading the names here first lets a pack with such a name be refused
    before juce::ZipFile ever sees it. */
namespace ZipDirectory
{
/** The entry names in directory order, one for each entry juce::ZipFile
    would list from the same stream: none where it would find no directory.
    The stream's position is left anywhere. */
std::vector<juce::MemoryBlock> readEntryNames (juce::InputStream& input);
} // namespace ZipDirectory
