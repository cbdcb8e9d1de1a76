#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** Keys of the preset meta data as the state tree, the preset files and the
    store's replies carry them. */
namespace PresetKeys
{
inline const juce::Identifier name { "name" };
inline const juce::Identifier presetName { "preset_name" };
inline const juce::Identifier productName { "product_name" };
inline const juce::Identifier productVersion { "product_version" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier pack { "pack" };
inline const juce::Identifier owned { "owned" };
inline const juce::Identifier dirty { "dirty" };
inline const juce::Identifier state { "state" };
inline const juce::Identifier downloadLink { "download_link" };
inline const juce::Identifier asset { "asset" };
inline const juce::Identifier preset { "Preset" };

/** "product_version" as a number narrowed to float; missing when the tree has none. */
inline float versionOf (const juce::ValueTree& tree, double missing = 0.0)
{
    return (float) (double) tree.getProperty (productVersion, missing);
}
} // namespace PresetKeys
