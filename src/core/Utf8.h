#pragma once

#include <juce_core/juce_core.h>

/** Strict UTF-8 checks for text that comes from outside (files, replies,
    percent-escaped addresses).

    JUCE keeps strings as UTF-8 and trusts them to be well-formed: a string
    built from malformed bytes (a lone lead byte, an overlong form, a
    surrogate) makes its length and its characters disagree, which JUCE's own
    string and file functions then turn into out-of-bounds reads or endless
    loops. Such text is refused before it is used. */
namespace Utf8
{
/** True when the bytes are well-formed UTF-8 (RFC 3629): no overlong forms,
    no surrogates, nothing above U+10FFFF, no truncated sequence, and no NUL
    byte, which would end the text early. */
bool isWellFormed (const void* data, size_t numBytes) noexcept;

/** The same check on the bytes that a string holds. */
bool isWellFormed (const juce::String& text) noexcept;

/** The same check on an address's text and on each of its parameters'
    names and values, without handing any of them to JUCE's URL functions
    (which read past the end of malformed text). */
bool isWellFormed (const juce::URL& address);

/** True when the text is well-formed and stays so with its percent escapes
    decoded as juce::URL decodes them: in one pass from the left, each "%"
    followed by two hex digits becomes that byte. JUCE's decoder asserts on
    an escape that decodes to malformed UTF-8 and keeps the malformed text. */
bool escapesAreWellFormed (const juce::String& text);

/** The address that outside text names (a link in a reply), parsed by
    juce::URL, or an empty address when the text or anything its escapes
    decode to is not well-formed UTF-8. */
juce::URL addressFrom (const juce::String& text);
} // namespace Utf8
