#pragma once

#include <juce_core/juce_core.h>

/** What a store search asks for. */
enum SearchKind : int
{
    kindAudioClips = 0,
    kindAudioPacks = 1,
    kindPresets = 2,
    kindPresetPacks = 3
};

/** The filters and paging of one store search, shared by the preset browser,
    the processor's preset searcher and the web client. The "extra" fields
    belong to the code that fills the query; the web client only carries them. */
struct API_SearchQuery
{
    juce::String search;
    juce::String extraText;
    juce::String productName;
    juce::String artistName;
    int artistId = -1;
    juce::String genre;
    juce::String packName;
    int packId = -1;
    int extraInt = 0;
    float extraFloat = 100.0f;
    float bpmLow = 0.0f;
    float bpmHigh = 0.0f;
    juce::String type;
    bool extraFlagA = true;
    bool extraFlagB = true;
    bool ownedOnly = false;
    int page = 1;
    int pageCount = 1;
    /** A SearchKind. */
    int kind = kindAudioClips;
};
