#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** One entry of a web client's reply cache. Copies share the reply tree: an
    owner that changes the tree of its copy changes the cached tree too. */
struct API_Response
{
    API_Response();
    API_Response (const API_Response&) = default;
    API_Response (API_Response&&) = default;
    API_Response& operator= (const API_Response&) = default;
    API_Response& operator= (API_Response&&) = default;
    ~API_Response() = default;

    /** The whole reply text; for a finished download, the target file's path. */
    juce::String text;
    /** The reply converted from JSON, of type "response"; empty when the text
        was not JSON. Every entry, an empty one too, has a valid tree. */
    juce::ValueTree tree;
    /** The millisecond counter when the entry was stored. */
    juce::uint32 stamp = 0;
    /** The request that produced the reply; for a finished download, the file
        URL of the target. */
    juce::URL url;

    /** True when the text holds more than white space. An empty or blank reply
        is no answer, whatever the tree says. */
    bool hasAnswer() const;
    /** True for the entry of a finished download (its URL begins with "file"). */
    bool isDownload() const;
};
