#pragma once

#include "MidiParam.h"

/** The ordered parameters of a processor (host order) and their named groups.

    Ownership: the array holds plain pointers. A parameter that a processor
    has registered with the host belongs to that processor (JUCE deletes it);
    the array deletes only the parameters that were never registered, when it
    is cleared or destroyed. Parameters are handed in on the heap (addParam).

    Threads: the array is filled and read on the message thread; the audio
    thread does not read it (it walks the processor's registered list, which
    does not change once audio runs). */
class ObjectWithParamArray
{
public:
    struct ParameterGroup
    {
        int first = 0;
        int last = 0;
        juce::String name;
    };

    ObjectWithParamArray() = default;
    virtual ~ObjectWithParamArray();

    virtual int getNumParams() const { return params.size(); }

    /** Parameter i, or null when i is not a valid index. */
    virtual MidiParam* getParam (int i) const { return params[i]; }

    virtual juce::String getDebugName() const { return "gah"; }

    /** The value object of parameter i; i must be a valid index. */
    virtual ParameterValueObject* getValueObject (int i) const;

    /** Appends a parameter and returns it. */
    MidiParam& addParam (std::unique_ptr<MidiParam> param);

    /** Parameter i, appending generic 0..1 parameters named "Parameter" plus
        their index until it exists; null for a negative i. */
    MidiParam* getOrCreateParam (int i);

    juce::String getParameterGroupName (int i) const;
    void addNamedGroup (int first, int last, const juce::String& name);
    void clearParameterGroups() { parameterGroups.clearQuick(); }

protected:
    /** Empties the array, deleting the parameters that no processor registered. */
    void clearParams();

private:
    juce::Array<ParameterGroup> parameterGroups;
    juce::Array<MidiParam*> params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectWithParamArray)
};

/** Fills menu with one item per parameter of owner (ids 30000 + index), ticked
    where the parameter shares param's value object. For a processor, items
    show its host parameter names, with section headers for named groups. */
juce::PopupMenu& buildParameterLinkMenu (ObjectWithParamArray& owner, juce::PopupMenu& menu, MidiParam* param);
