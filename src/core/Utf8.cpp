#include "Utf8.h"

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
        juce::uint8 low = 0x80, high = 0xbf; // allowed range of the second byte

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

    for (const auto* list : { &address.getParameterNames(), &address.getParameterValues() })
        for (const auto& text : *list)
            if (! isWellFormed (text))
                return false;

    return true;
}
} // namespace Utf8
