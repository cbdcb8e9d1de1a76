#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Orders the rows of a result table for juce::ValueTree::sort: by one
    property, compared as text the natural way (numbers inside by value) and
    ignoring case, or, with no property, by the trees' type names. */
struct ValueTreeComparator
{
    juce::String property;
    bool ascending = true;

    void setSortKey (const juce::String& newProperty, bool shouldBeAscending);

    /** Negative when first comes before second, zero when they tie (and when
        either is invalid, or first has no properties at all). */
    int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
};
