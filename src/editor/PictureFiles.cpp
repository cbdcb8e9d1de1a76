/*
 * Reads a picture's width and height from its header bytes and lets the decoder run only when both
 * lie within a limit. readDeclaredPictureSize picks one of three format readers by signature; they
 * share the stream, and each relies on its position being just behind that signature. An empty
 * result means unknown or cut short, which loading treats as a refusal. loadPictureWithin then
 * rewinds and decodes, and loadDownloadedPicture adds the deletion of refused files.
 */
#include "PictureFiles.h"

#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"

#include <cstring>
#include <limits>

namespace
{
using Size = std::optional<juce::Point<int>>;

bool readExactly (juce::InputStream& in, void* destination, int numBytes)
{
    return in.read (destination, numBytes) == numBytes;
}

// Also fails when the jump lands exactly on the end, since every caller expects at least one more
// byte. This stops the block loops on a truncated file.
bool skip (juce::InputStream& in, juce::int64 numBytes)
{
    return numBytes >= 0 && in.setPosition (in.getPosition() + numBytes) && ! in.isExhausted();
}

Size pngSize (juce::InputStream& in)
{
    // Signature (checked by the caller), then the IHDR chunk: length, type, width, height.
    juce::uint8 chunk[16];

    if (! readExactly (in, chunk, (int) sizeof (chunk)) || std::memcmp (chunk + 4, "IHDR", 4) != 0)
        return {};

    const auto width = juce::ByteOrder::bigEndianInt (chunk + 8);
    const auto height = juce::ByteOrder::bigEndianInt (chunk + 12);

    // The fields are unsigned, so 0x80000000 would turn negative in the cast below.
    if (width > (juce::uint32) std::numeric_limits<int>::max() || height > (juce::uint32) std::numeric_limits<int>::max())
        return {};

    return juce::Point<int> ((int) width, (int) height);
}

bool isStartOfFrame (juce::uint8 marker)
{
    // SOF0 to SOF15, without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

Size jpegSize (juce::InputStream& in)
{
    // After SOI (checked by the caller): segments up to the first frame header.
    for (;;)
    {
        juce::uint8 byte = 0;

        if (! readExactly (in, &byte, 1) || byte != 0xff)
            return {};

        // A marker may be preceded by any number of 0xff fill bytes; the first other byte is its
        // code.
        while (byte == 0xff)
            if (! readExactly (in, &byte, 1))
                return {};

        const auto marker = byte;

        // These markers stand alone: reading a length here would swallow the start of the next
        // marker.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;

        if (marker == 0xd9 || marker == 0xda)
            return {}; // image data or the end before any frame header

        juce::uint8 length[2];

        if (! readExactly (in, length, 2))
            return {};

        // The length counts its own two bytes, so a value of 16 leaves 14 to skip and one below 2
        // is malformed.
        const auto segmentLength = (int) juce::ByteOrder::bigEndianShort (length);

        if (segmentLength < 2)
            return {};

        if (isStartOfFrame (marker))
        {
            juce::uint8 frame[5];

            if (! readExactly (in, frame, 5))
                return {};

            // Behind the precision byte the height comes before the width: 08 01 00 02 80 gives
            // 640 wide and 256 high.
            return juce::Point<int> ((int) juce::ByteOrder::bigEndianShort (frame + 3),
                                     (int) juce::ByteOrder::bigEndianShort (frame + 1));
        }

        if (! skip (in, segmentLength - 2))
            return {};
    }
}

// Each sub-block is a size byte and up to 255 bytes of data; a size of zero ends the chain.
bool skipGifSubBlocks (juce::InputStream& in)
{
    for (;;)
    {
        juce::uint8 size = 0;

        if (! readExactly (in, &size, 1))
            return false;

        if (size == 0)
            return true;

        if (! skip (in, size))
            return false;
    }
}

Size gifSize (juce::InputStream& in)
{
    // After the signature (checked by the caller): the logical screen, an
    // optional palette, then blocks up to the first image descriptor, whose
    // size is what the decoder allocates.
    juce::uint8 screen[7];

    if (! readExactly (in, screen, (int) sizeof (screen)))
        return {};

    const auto screenWidth = (int) juce::ByteOrder::littleEndianShort (screen);
    const auto screenHeight = (int) juce::ByteOrder::littleEndianShort (screen + 2);

    // The top bit announces a palette of 2 << n three-byte colours, n being the low three bits: 6
    // bytes for n = 0, 768 for n = 7.
    if ((screen[4] & 0x80) != 0 && ! skip (in, 3 * (2 << (screen[4] & 7))))
        return {};

    for (;;)
    {
        juce::uint8 block = 0;

        if (! readExactly (in, &block, 1) || block == ';')
            return {};

        if (block == '!')
        {
            if (! skip (in, 1) || ! skipGifSubBlocks (in))
                return {};

            continue;
        }

        if (block != ',')
            continue;

        juce::uint8 descriptor[9];

        if (! readExactly (in, descriptor, (int) sizeof (descriptor)))
            return {};

        // A 100 x 50 screen with an 80 x 120 frame yields 100 x 120.
        return juce::Point<int> (juce::jmax (screenWidth, (int) juce::ByteOrder::littleEndianShort (descriptor + 4)),
                                 juce::jmax (screenHeight, (int) juce::ByteOrder::littleEndianShort (descriptor + 6)));
    }
}
} // namespace

std::optional<juce::Point<int>> readDeclaredPictureSize (juce::InputStream& in)
{
    juce::uint8 signature[8] {};
    const auto start = in.getPosition();
    const auto got = in.read (signature, (int) sizeof (signature));

    static constexpr juce::uint8 png[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (got == 8 && std::memcmp (signature, png, 8) == 0)
        return pngSize (in);

    // The eight bytes read overshoot the shorter signatures, so the stream goes back to just
    // behind them, counted from where it started.
    if (got >= 2 && signature[0] == 0xff && signature[1] == 0xd8)
        return in.setPosition (start + 2) ? jpegSize (in) : Size();

    if (got >= 6 && (std::memcmp (signature, "GIF87a", 6) == 0 || std::memcmp (signature, "GIF89a", 6) == 0))
        return in.setPosition (start + 6) ? gifSize (in) : Size();

    return {};
}

juce::Image loadPictureWithin (const juce::File& file, int maxSide)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    const auto size = readDeclaredPictureSize (in);

    if (! size.has_value() || size->x < 1 || size->y < 1 || size->x > maxSide || size->y > maxSide)
        return {};

    if (! in.setPosition (0))
        return {};

    auto picture = juce::ImageFileFormat::loadFrom (in);

    // The decoders size their images by the header just checked; a picture
    // of any other size did not come from it.
    if (picture.getWidth() > maxSide || picture.getHeight() > maxSide)
        return {};

    return picture;
}

bool hasPictureExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension();

    for (const auto& known : imageFileExtensions)
        if (extension.equalsIgnoreCase (known))
            return true;

    return false;
}

// Any null result counts as refused, so the limit matters: a 500-pixel picture requested with
// maxSide 400 is handed to deleteDownloadedFile, even if another caller would accept 600.
juce::Image loadDownloadedPicture (const juce::File& file, int maxSide)
{
    auto picture = loadPictureWithin (file, maxSide);

    if (picture.isNull())
        deleteDownloadedFile (file);

    return picture;
}
