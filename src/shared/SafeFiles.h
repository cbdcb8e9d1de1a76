#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Reading and writing the program's own data files without trusting what is
    on disk and without ever leaving a half-written file behind. */
namespace SafeFiles
{
/** Who may read a file written by replaceFileAtomically. */
enum class Access
{
    ownerOnly, // created 0600: files that hold account data
    usual      // created 0666 less the process's umask
};

/** Writes a file by writing a temporary file in the same folder and then
    renaming it over the target, so that a crash or a full disk leaves either
    the old file or the new one, never a truncated one. Creates the folder
    when missing. Returns false (and leaves the target untouched) when the
    writer returns false or any step fails. */
bool replaceFileAtomically (const juce::File& target,
                            const std::function<bool (juce::OutputStream&)>& writeContent,
                            Access access);

/** Writes every byte to a file descriptor, retrying after interruptions.
    Uses nothing but write(2), so it is safe inside a signal handler. */
bool writeAll (int fd, const void* data, size_t size) noexcept;

/** Writes a tree in the framework's binary value-tree stream form, atomically. */
bool writeValueTreeFile (const juce::File& target, const juce::ValueTree& tree, Access access);

/** The deepest nesting of trees (and of arrays in property values) that the
    checked reader accepts unless the caller asks for less. */
constexpr int defaultMaxTreeDepth = 256;

/** True when the bytes hold one whole tree in the framework's binary
    value-tree stream form: every count and length fits in the data, every
    name is non-empty UTF-8 and the nesting stays within maxDepth. The
    framework's own reader trusts its input (a corrupt count makes it loop or
    reserve gigabytes, deep nesting overflows the stack), so data from a file
    is checked with this first. */
bool isValidValueTreeData (const void* data, size_t numBytes, int maxDepth = defaultMaxTreeDepth);

/** The tree in the bytes, or an invalid tree when they do not hold a whole,
    well-formed one. Trailing bytes are ignored, as the framework does. */
juce::ValueTree readValueTree (const void* data, size_t numBytes, int maxDepth = defaultMaxTreeDepth);

/** The tree in a file, or an invalid tree when the file is missing, cannot
    be read, is unreasonably large or does not hold a well-formed tree. */
juce::ValueTree readValueTreeFile (const juce::File& file);
} // namespace SafeFiles
