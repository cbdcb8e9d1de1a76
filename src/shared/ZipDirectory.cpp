#include "ZipDirectory.h"

#include <cstring>

namespace
{
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
constexpr size_t directoryEntrySize = 46;

juce::uint32 readShort (const char* bytes) noexcept
{
    return juce::ByteOrder::littleEndianShort (bytes);
}

juce::uint32 readInt (const char* bytes) noexcept
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

/** Where the central directory starts and how many entries it holds, found
    step for step as juce::ZipFile finds them: the end record is searched
    backwards in windows of 22 bytes over the last megabyte, through the same
    buffered stream, so that short reads leave the same stale bytes behind;
    an offset that points just past a directory entry's signature is moved
    back onto it. */
juce::int64 findDirectory (juce::InputStream& input, int& numEntries)
{
    juce::BufferedInputStream in (input, 8192);

    in.setPosition (in.getTotalLength());
    auto pos = in.getPosition();
    const auto lowestPos = juce::jmax ((juce::int64) 0, pos - 1048576);
    char buffer[32] = {};

    while (pos > lowestPos)
    {
        in.setPosition (pos - 22);
        pos = in.getPosition();
        std::memcpy (buffer + 22, buffer, 4);

        if (in.read (buffer, 22) != 22)
            return 0;

        for (int i = 0; i < 22; ++i)
        {
            if (readInt (buffer + i) != endOfDirectorySignature)
                continue;

            in.setPosition (pos + i);
            in.read (buffer, 22);
            numEntries = (int) readShort (buffer + 10);
            auto offset = (juce::int64) readInt (buffer + 16);

            if (offset >= 4)
            {
                in.setPosition (offset);

                if ((juce::uint32) in.readInt() != directoryEntrySignature)
                {
                    in.setPosition (offset - 4);

                    if ((juce::uint32) in.readInt() == directoryEntrySignature)
                        offset -= 4;
                }
            }

            return offset;
        }
    }

    return 0;
}
} // namespace

namespace ZipDirectory
{
std::vector<juce::MemoryBlock> readEntryNames (juce::InputStream& input)
{
    std::vector<juce::MemoryBlock> names;
    int numEntries = 0;
    const auto start = findDirectory (input, numEntries);
    const auto total = input.getTotalLength();

    if (start < 0 || start >= total)
        return names;

    const auto size = (size_t) (total - start);
    input.setPosition (start);
    juce::MemoryBlock directory;

    if (input.readIntoMemoryBlock (directory, (ssize_t) size) != size)
        return names;

    const auto* bytes = static_cast<const char*> (directory.getData());
    size_t pos = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        if (pos + directoryEntrySize > size)
            break;

        const auto* entry = bytes + pos;
        const auto nameLength = (size_t) readShort (entry + 28);

        if (pos + directoryEntrySize + nameLength > size)
            break;

        names.emplace_back (entry + directoryEntrySize, nameLength);
        pos += directoryEntrySize + nameLength + readShort (entry + 30) + readShort (entry + 32);
    }

    return names;
}
} // namespace ZipDirectory
