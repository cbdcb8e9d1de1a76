#include "ParameterText.h"

namespace ParameterText
{
namespace
{
    constexpr int significantDigits = 5;

    /** Reads a plain decimal number (sign, digits, point, exponent) from the
        start of text; returns how many characters it took (0: none). */
    int readNumber (const juce::String& text, double& value)
    {
        const auto* start = text.toRawUTF8();
        const auto* p = start;

        if (*p == '+' || *p == '-')
            ++p;

        const auto* digits = p;

        while (*p >= '0' && *p <= '9')
            ++p;

        if (*p == '.')
        {
            ++p;

            while (*p >= '0' && *p <= '9')
                ++p;
        }

        if (p == digits || (p == digits + 1 && *digits == '.'))
            return 0;

        if (*p == 'e' || *p == 'E')
        {
            const auto* exponent = p + 1;

            if (*exponent == '+' || *exponent == '-')
                ++exponent;

            if (*exponent >= '0' && *exponent <= '9')
            {
                p = exponent;

                while (*p >= '0' && *p <= '9')
                    ++p;
            }
        }

        const auto length = (int) (p - start);
        value = juce::String (start, (size_t) length).getDoubleValue();
        return std::isfinite (value) ? length : 0;
    }

    bool isUnit (const juce::String& rest, const juce::String& units)
    {
        static const juce::StringArray known { "hz", "db", "%", "meas", "bar", "bars", "semis", "semitones", "st" };
        return rest.isEmpty() || rest.equalsIgnoreCase (units) || known.contains (rest, true);
    }
} // namespace

std::optional<double> read (const juce::String& input, const juce::String& units, bool isSwitch)
{
    const auto text = input.trim().toLowerCase();

    if (isSwitch)
    {
        if (text == "on" || text == "true" || text == "yes")
            return 1.0;

        if (text == "off" || text == "false" || text == "no")
            return 0.0;
    }

    double number = 0.0;
    const auto used = readNumber (text, number);

    if (used == 0)
        return std::nullopt;

    auto rest = text.substring (used).trim();

    // A note length: a fraction of a bar, perhaps a triplet or dotted.
    if (rest.startsWithChar ('/'))
    {
        double denominator = 0.0;
        const auto below = rest.substring (1).trim();
        const auto usedBelow = readNumber (below, denominator);

        if (usedBelow == 0 || denominator <= 0.0)
            return std::nullopt;

        number /= denominator;
        rest = below.substring (usedBelow).trim();

        // "1/4." : the point read as part of the number marks a dotted length.
        if (below.substring (0, usedBelow).endsWithChar ('.') && rest.isEmpty())
            rest = ".";

        if (rest == "t")
        {
            number *= 2.0 / 3.0;
            rest = {};
        }
        else if (rest == "." || rest == "d")
        {
            number *= 1.5;
            rest = {};
        }
    }
    else if (rest == "k" || rest == "khz")
    {
        number *= 1000.0;
        rest = {};
    }

    if (! isUnit (rest, units.toLowerCase()))
        return std::nullopt;

    if (isSwitch)
        return number >= 0.5 ? 1.0 : 0.0;

    return number;
}

float normalisedFor (const juce::NormalisableRange<float>& range, double real)
{
    const auto realAt = [&range] (float proportion)
    { return (double) range.snapToLegalValue (range.convertFrom0to1 (proportion)); };

    const auto low = realAt (0.0f);
    const auto high = realAt (1.0f);
    const auto target = juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), real);

    const auto guess = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue ((float) target)));

    if (realAt (guess) == (double) (float) target)
        return guess;

    // The real value grows (or falls) with the proportion: bisect for it.
    const auto rising = high >= low;
    auto lo = 0.0f, hi = 1.0f;

    for (int i = 0; i < 40 && hi - lo > 0.0f; ++i)
    {
        const auto mid = lo + (hi - lo) * 0.5f;

        if (mid <= lo || mid >= hi)
            break;

        if ((realAt (mid) < target) == rising)
            lo = mid;
        else
            hi = mid;
    }

    const auto best = std::abs (realAt (lo) - target) <= std::abs (realAt (hi) - target) ? lo : hi;

    // Where the range snaps, the proportion of the snapped value itself.
    const auto found = realAt (best);
    const auto canonical = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) found));
    return realAt (canonical) == found ? canonical : best;
}

juce::String write (float real, bool isSwitch)
{
    if (isSwitch)
        return real >= 0.5f ? "On" : "Off";

    if (real == 0.0f || ! std::isfinite (real))
        return "0";

    // Five significant digits, in plain decimals without trailing zeros: a
    // value read back from its text lands within a float's step of it, far
    // less than half the last digit, so it shows the same text again.
    const auto magnitude = (int) std::floor (std::log10 (std::abs ((double) real)));
    const auto decimals = juce::jlimit (0, 12, significantDigits - 1 - magnitude);
    auto text = juce::String::formatted ("%.*f", decimals, (double) real);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}
} // namespace ParameterText
