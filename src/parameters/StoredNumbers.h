#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A number stored in a tree, or the fallback when the key is missing, holds
    something that is not a number, or is not finite. Stored states and maps
    come from other users' presets, so nothing is taken unchecked. */
double readStoredNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);

/** The same as a whole number; values outside the int range give the fallback. */
int readStoredInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback);
