#pragma once

#include "API_Response.h"

/** A web client's reply cache. Its lock is the cache lock: every operation of
    juce::Array takes it, and the copy constructor holds the source's lock for
    the whole copy, which is how owners take a snapshot to work on. */
class API_ResponseList : public juce::Array<API_Response, juce::CriticalSection>
{
public:
    API_ResponseList() = default;
    API_ResponseList (const API_ResponseList&) = default;
    API_ResponseList& operator= (const API_ResponseList&) = default;
    ~API_ResponseList();

    /** A copy of the entry at the index, or an empty entry when the index is
        outside the list. */
    API_Response getValueWithDefault (int index) const;
};
