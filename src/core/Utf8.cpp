/*
 * Decides whether bytes are strict UTF-8, with one byte scanner that the string, address and
 * percent-escape checks all end in. The escape check decodes into a scratch buffer and scans the
 * result, so malformed bytes never become a juce::String there. addressFrom() puts that check in
 * front of the juce::URL constructor.
 */
#include "Utf8.h"

#include <vector>

namespace Utf8
{
bool isWellFormed (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        // Only the second byte ever needs a narrower range: after e0 a value below a0, or after f0
        // one below 90, would be an overlong form.
        juce::uint8 low = 0x80, high = 0xbf; // allowed range of the second byte

        // c0 and c1 could only start overlong forms. They fall through to the final else, as do
        // stray continuation bytes and leads above f4.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
            extra = 2, low = 0xa0;
        else if (lead == 0xed)
            extra = 2, high = 0x9f; // no surrogates
        else if (lead >= 0xe1 && lead <= 0xef)
            extra = 2;
        else if (lead == 0xf0)
            extra = 3, low = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
            extra = 3, high = 0x8f; // nothing above U+10FFFF
        else
            return false;

        // Must come before the reads below. With e2 82 at the end, 2 bytes remain and extra is 2,
        // so the sequence is cut short.
        if (numBytes - i <= (size_t) extra)
            return false;

        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += (size_t) extra + 1;
    }

    return true;
}

bool isWellFormed (const juce::String& text) noexcept
{
    const auto* raw = text.toRawUTF8();
    return isWellFormed (raw, std::strlen (raw));
}

bool isWellFormed (const juce::URL& address)
{
    // toString (false) hands back the stored text untouched.
    if (! isWellFormed (address.toString (false)))
        return false;

    // The parameters are kept apart from the address text, so the check above has not seen them.
    for (const auto* list : { &address.getParameterNames(), &address.getParameterValues() })
        for (const auto& text : *list)
            if (! isWellFormed (text))
                return false;

    return true;
}

bool escapesAreWellFormed (const juce::String& text)
{
    if (! isWellFormed (text))
        return false;

    const auto* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);
    std::vector<char> decoded;
    decoded.reserve (numBytes);

    // The same walk as juce::URL::removeEscapeChars: a decoded byte is not
    // looked at again, so "%2541" becomes "%41".
    for (size_t i = 0; i < numBytes;)
    {
        // Yields -1 for a non-hex digit or when fewer than two bytes follow, so a trailing "%4" is
        // copied as it stands.
        const auto high = i + 2 < numBytes ? juce::CharacterFunctions::getHexDigitValue ((juce::uint8) raw[i + 1]) : -1;
        const auto low = i + 2 < numBytes ? juce::CharacterFunctions::getHexDigitValue ((juce::uint8) raw[i + 2]) : -1;

        if (raw[i] == '%' && high >= 0 && low >= 0)
        {
            decoded.push_back ((char) ((high << 4) + low));
            i += 3;
        }
        else
        {
            decoded.push_back (raw[i++]);
        }
    }

    // Catches what only decoding reveals: "%C3%28" is plain ASCII as text but decodes to a lead
    // byte without its continuation, and "%00" decodes to a NUL.
    return isWellFormed (decoded.data(), decoded.size());
}

juce::URL addressFrom (const juce::String& text)
{
    return escapesAreWellFormed (text) ? juce::URL (text) : juce::URL();
}
} // namespace Utf8
