#pragma once

namespace Dsp
{
/** The identity of a filter-design parameter. Two designs that both have a
    parameter of one identity mean the same thing by it, so a value can be
    carried over from one design to the next. */
enum class ParamId
{
    sampleRate,
    frequency,
    q,
    bandwidth,
    gain,
    slope
};

/** What a design says about one of its parameters: its identity, its name
    and short label, its default, and the mapping between a control position
    (0..1, a knob or a normalised parameter) and the value in the parameter's
    own units. Instances are immutable constants, one per identity. */
class ParamInfo
{
public:
    /** The description of the parameter of that identity. */
    static const ParamInfo& of (ParamId id);

    ParamId getId() const noexcept { return id; }
    const char* getName() const noexcept { return name; }
    const char* getLabel() const noexcept { return label; }
    double getDefaultValue() const noexcept { return defaultValue; }

    /** Control position 0..1 -> value in the parameter's units. */
    double toNativeValue (double control) const;

    /** Value in the parameter's units -> control position 0..1. */
    double toControlValue (double nativeValue) const;

private:
    enum class Mapping
    {
        identity,
        frequency,
        octavePower,
        decibels,
        slope
    };

    ParamInfo (ParamId, const char* name, const char* label, double defaultValue, Mapping);

    ParamId id;
    const char* name;
    const char* label;
    double defaultValue;
    Mapping mapping;
};
} // namespace Dsp
