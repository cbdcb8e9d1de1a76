#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** The text a host shows for a parameter value and the reading of what a
    user types back. Pure functions; any thread. */
namespace ParameterText
{
/** The real value a user typed, in the parameter's units: a number with an
    optional unit ("-6 dB", "50 %", "1000 Hz"), "k" for thousands ("2k",
    "2.5 kHz"), a note length for values in measures ("1/16", "1/8t" for a
    triplet, "1/4." or "1/4d" for a dotted one) and, for switches, "on",
    "off", "true", "false", "yes" and "no". Nothing for text it cannot read
    (an unknown unit, no number, "inf", "nan"). */
std::optional<double> read (const juce::String& text, const juce::String& units, bool isSwitch);

/** The normalised value whose real value, through range (conversion and
    snapping as the parameter's text uses them), is nearest to real. Exact
    where the range's two conversions invert each other; otherwise found by
    bisection, so that it also holds for ranges whose conversions do not. */
float normalisedFor (const juce::NormalisableRange<float>& range, double real);

/** The text of a real value: "On"/"Off" for a switch, otherwise the number
    to five significant digits, without trailing zeros. */
juce::String write (float real, bool isSwitch);
} // namespace ParameterText
