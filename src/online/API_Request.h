#pragma once

#include <juce_core/juce_core.h>

/** What the web client's worker does with a queued request. */
enum API_RequestKind : int
{
    /** A form post whose reply goes into the reply cache. */
    apiFormPost = 1,
    /** A download into the file named by the request's tag. */
    apiDownload = 3
};

/** One entry of a web client's request queue. */
struct API_Request
{
    API_Request() = default;
    API_Request (const juce::URL& url, int kind, const juce::String& tag);

    /** The request: address and parameters (and files to upload). */
    juce::URL url;
    /** An API_RequestKind. */
    int kind = apiFormPost;
    /** For a download, the full path of the target file; empty for posts. */
    juce::String tag;
};
