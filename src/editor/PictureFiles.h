#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/*  Pictures read from files the program did not make itself (downloads, paths
    from server replies). A picture's header is read before it is decoded, so
    that a file declaring an enormous size is refused before anything that
    size is allocated. Any thread. */

/** The width and height that a PNG, JPEG or GIF stream declares for the image
    its decoder would allocate (for a GIF, the larger of the screen and the
    first frame), read from the stream's current position. Nothing for any
    other content or a header that is cut short. */
std::optional<juce::Point<int>> readDeclaredPictureSize (juce::InputStream& in);

/** True when the file's extension is one of the picture extensions the
    program reads (imageFileExtensions), in any case. */
bool hasPictureExtension (const juce::File& file);

/** The picture in the file, decoded with the framework's image loaders when
    its header declares 1 to maxSide pixels a side; a null image for a file
    that is missing, of another kind, larger or unreadable. */
juce::Image loadPictureWithin (const juce::File& file, int maxSide);

/** The most the editor scales its layout by (its size limit is twice its own
    size): a box of n pixels a side is never drawn larger than n times this,
    so no picture shown in it needs more pixels than that. */
constexpr int largestEditorScale = 2;

/** loadPictureWithin for a downloaded file: one that is refused is deleted
    (only inside the Downloads folder, see deleteDownloadedFile), so that no
    later paint or answer decodes it again. */
juce::Image loadDownloadedPicture (const juce::File& file, int maxSide);
