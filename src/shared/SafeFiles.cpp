/*
 * Writes files through a temporary sibling and a rename, and reads value trees back only after a
 * dry run over their bytes. On the way out, a tree is serialised into memory, written to the
 * sibling and renamed over the target. On the way in, a file's size is checked before it is
 * loaded, then TreeChecker walks the bytes, and the framework's reader sees them only if that walk
 * succeeds. The checker keeps a single cursor, so its calls must follow the order of the stream.
 */
#include "SafeFiles.h"

#include "core/Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFiles
{
namespace
{
    /** Creates a new, empty file beside the target that nobody else can have
        opened; returns its descriptor, or -1. */
    int createTemporarySibling (const juce::File& target, mode_t mode, juce::File& temporary)
    {
        // Only a name that is already taken is worth another try; any other error ends the loop at
        // once. The caller needs the last name tried, left in temporary, for the rename or the
        // clean-up.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            temporary = target.getSiblingFile ("." + target.getFileName() + ".tmp-"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));

            // O_EXCL makes the open fail if the name exists, even as a symbolic link, so no
            // existing file is written through.
            const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);

            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        return -1;
    }

    //==============================================================================
    /** Walks the framework's binary value-tree stream form without building
        anything, checking each count against the bytes that are left. */
    class TreeChecker
    {
    public:
        TreeChecker (const void* data, size_t size, int maxDepthToUse)
            : next (static_cast<const juce::uint8*> (data))
            , left (size)
            , maxDepth (maxDepthToUse)
        {
        }

        // Reads a name, a property count, name and value pairs, a child count and then the
        // children, each one level deeper. Depth is tested before anything is read, which bounds
        // the recursion.
        bool tree (int depth)
        {
            if (depth > maxDepth || ! nonEmptyString())
                return false;

            int numProperties = 0;

            if (! count (numProperties))
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! nonEmptyString() || ! value (depth))
                    return false;

            int numChildren = 0;

            if (! count (numChildren))
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        // The first byte holds the sign in its top bit and the number of magnitude bytes below it,
        // lowest byte first. So 02 2C 01 gives 44 + 256 = 300, and 81 05 gives -5. Magnitudes
        // above the int maximum are refused, so the cast and the negation cannot overflow.
        bool compressedInt (int& result)
        {
            if (left < 1)
                return false;

            const auto sizeByte = *next;
            ++next;
            --left;

            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if (numBytes > 4 || numBytes > left)
                return false;

            juce::uint32 magnitude = 0;

            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= (juce::uint32) next[i] << (8 * i);

            next += numBytes;
            left -= numBytes;

            if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            result = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
            return true;
        }

        /** A count of items that each take at least one byte. */
        bool count (int& result)
        {
            // Bounding the count by the bytes left keeps a corrupt count from driving a long loop.
            return compressedInt (result) && result >= 0 && (size_t) result <= left;
        }

        bool nonEmptyString()
        {
            // The search stops at the end of the data, so a name without a terminating zero fails
            // instead of being read past the end.
            const auto* end = static_cast<const juce::uint8*> (std::memchr (next, 0, left));

            if (end == nullptr || end == next)
                return false;

            const auto length = (size_t) (end - next);

            if (! Utf8::isWellFormed (next, length))
                return false;

            next += length + 1;
            left -= length + 1;
            return true;
        }

        bool skip (size_t numBytes)
        {
            if (numBytes > left)
                return false;

            next += numBytes;
            left -= numBytes;
            return true;
        }

        // A value is a length, a marker byte and a payload, and the length includes the marker. An
        // int is therefore stored with length 5 and must have a payload of 4.
        bool value (int depth)
        {
            int numBytes = 0;

            if (! compressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > left)
                return false;

            // A length of zero is a complete value with no marker byte, so nothing more may be
            // read for it.
            if (numBytes == 0)
                return true;

            const auto marker = *next;
            const auto payload = (size_t) numBytes - 1;
            ++next;
            --left;

            switch (marker)
            {
                case 1: // int
                    return payload == 4 && skip (payload);
                case 2: // true
                case 3: // false
                case 9: // undefined
                    return payload == 0;
                case 4: // double
                case 6: // int64
                    return payload == 8 && skip (payload);
                case 5: // string, with its terminating zero
                {
                    if (payload == 0 || next[payload - 1] != 0)
                        return false;

                    if (! Utf8::isWellFormed (next, payload - 1))
                        return false;

                    return skip (payload);
                }
                case 7: // array: its elements must fill the payload exactly
                {
                    if (depth > maxDepth)
                        return false;

                    // The number of bytes that must remain after the array. With 10 left and a
                    // payload of 3 it is 7; elements that stop short or run into the following
                    // data leave a different number and are refused.
                    const auto end = left - payload;
                    int numElements = 0;

                    if (! count (numElements))
                        return false;

                    // Array elements use the same depth budget as child trees, so mixing the two
                    // cannot nest further than the limit allows.
                    for (int i = 0; i < numElements; ++i)
                        if (! value (depth + 1))
                            return false;

                    return left == end;
                }
                default: // binary, or a kind this reader skips
                    return skip (payload);
            }
        }

        // The cursor and the count of unread bytes move together: left is always the distance from
        // next to the end of the data.
        const juce::uint8* next;
        size_t left;
        const int maxDepth;
    };

    constexpr juce::int64 maxTreeFileSize = 64 * 1024 * 1024;
} // namespace

//==============================================================================
bool writeAll (int fd, const void* data, size_t size) noexcept
{
    const auto* next = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, next, size);

        if (written < 0 && errno == EINTR)
            continue;

        // write may accept only part of the data, so the loop carries on from where it stopped. A
        // result of zero counts as failure, or the loop could spin forever.
        if (written <= 0)
            return false;

        next += written;
        size -= (size_t) written;
    }

    return true;
}

bool replaceFileAtomically (const juce::File& target,
                            const std::function<bool (juce::OutputStream&)>& writeContent,
                            Access access)
{
    // The content is built in memory first, so a writer that fails has touched nothing on disk.
    juce::MemoryOutputStream content;

    if (! writeContent (content))
        return false;

    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::File temporary;
    const auto fd = createTemporarySibling (target, access == Access::ownerOnly ? 0600 : 0666, temporary);

    if (fd < 0)
        return false;

    auto ok = writeAll (fd, content.getData(), content.getDataSize());
    // The data is flushed before the rename, so the target's name does not come to refer to
    // content still waiting to be written. The calls stand before "&& ok" so that the descriptor
    // is closed even after a failure, while the rename runs only if everything before it
    // succeeded.
    ok = ::fsync (fd) == 0 && ok;
    ok = ::close (fd) == 0 && ok;
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        temporary.deleteFile();

    return ok;
}

bool writeValueTreeFile (const juce::File& target, const juce::ValueTree& tree, Access access)
{
    return replaceFileAtomically (
        target,
        [&tree] (juce::OutputStream& out)
        {
            tree.writeToStream (out);
            return true;
        },
        access);
}

bool isValidValueTreeData (const void* data, size_t numBytes, int maxDepth)
{
    if (data == nullptr || numBytes == 0)
        return false;

    // The root is at depth 0, so a maxDepth of 0 still accepts a tree without children.
    return TreeChecker (data, numBytes, maxDepth).tree (0);
}

juce::ValueTree readValueTree (const void* data, size_t numBytes, int maxDepth)
{
    if (! isValidValueTreeData (data, numBytes, maxDepth))
        return {};

    return juce::ValueTree::readFromData (data, numBytes);
}

juce::ValueTree readValueTreeFile (const juce::File& file)
{
    // The size is tested before loading, so an oversized file never takes up memory.
    if (! file.existsAsFile() || file.getSize() > maxTreeFileSize)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return readValueTree (bytes.getData(), bytes.getSize());
}
} // namespace SafeFiles
