#pragma once

#include <juce_core/juce_core.h>

class ObjectWithParamArray;

/** What a parameter control needs to be re-linked to another parameter: the
    processor whose parameters it may be linked to (none unless a panel sets
    one) and a name. Knobs and buttons mix it in; it has no behaviour of its
    own and no virtual functions. Message thread only. */
class ParamLinkableComponent
{
public:
    explicit ParamLinkableComponent (const juce::String& name = "noname")
        : linkName (name)
    {
    }

    /** The processor offered for re-linking; null when re-linking is not offered. */
    ObjectWithParamArray* linkTarget = nullptr;

    juce::String linkName;
};
