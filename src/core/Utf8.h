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
} // namespace Utf8
