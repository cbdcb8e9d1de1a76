/*
 * Compares two trees by the key and direction last stored through setSortKey, so those are set
 * before sorting.
 */
#include "ValueTreeComparator.h"

void ValueTreeComparator::setSortKey (const juce::String& newProperty, bool shouldBeAscending)
{
    property = newProperty;
    ascending = shouldBeAscending;
}

int ValueTreeComparator::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    if (! first.isValid() || ! second.isValid())
        return 0;

    int result = 0;

    if (property.isEmpty())
    {
        result = first.getType().toString().compareNatural (second.getType().toString(), false);
    }
    else
    {
        if (first.getNumProperties() == 0)
            return 0;

        // The key is non-empty here, as an Identifier requires; a missing property reads as empty
        // text.
        const juce::Identifier key (property);
        result = first[key].toString().compareNatural (second[key].toString(), false);
    }

    // Descending, "item2" against "item10" turns from negative to positive; ties stay zero.
    return ascending ? result : -result;
}
