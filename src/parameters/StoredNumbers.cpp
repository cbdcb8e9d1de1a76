/*
 * Reads numbers out of stored trees and puts the caller's fallback in place of unusable ones; the
 * integer reader builds on the floating-point one.
 */
#include "StoredNumbers.h"

double readStoredNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto& value = tree.getProperty (key);

    if (value.isString())
    {
        // Text such as "12abc" would otherwise convert to its leading 12.
        const auto text = value.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return fallback;
    }
    else if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
    {
        return fallback;
    }

    const auto number = (double) value;
    return std::isfinite (number) ? number : fallback;
}

int readStoredInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const auto number = readStoredNumber (tree, key, (double) fallback);

    // Checked before the cast, because converting an out-of-range double to int is undefined.
    if (number < (double) std::numeric_limits<int>::min() || number > (double) std::numeric_limits<int>::max())
        return fallback;

    return (int) number;
}
