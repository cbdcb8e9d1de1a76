#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reading XML that comes from outside (preset files, state blobs in the
    framework's XML form) without handing the framework's parser anything it
    mishandles.

    The framework's parser recurses once per nesting level and once more per
    entity that expands to markup, expands entities from a document type
    declaration (and would read an external one from disk when given a file),
    turns numeric character references into any code point, NUL and
    surrogates included, and trusts its text to be well-formed UTF-8. The
    program itself only ever writes plain elements with attributes, so text is
    accepted only in that plain form: well-formed UTF-8, no document type
    declaration or other "<!" markup apart from comments and character data,
    only the five predefined entities and numeric references to real
    characters, and at most maxDepth nested elements. Everything else is
    refused as if it did not parse. */
namespace SafeXml
{
constexpr int maxDepth = 64;

/** The most bytes of XML text that are read at all. */
constexpr size_t maxBytes = 16 * 1024 * 1024;

/** True when the text (UTF-8, without byte-order mark) is in the plain form
    described above. */
bool isPlainXml (const char* text, size_t numBytes);

/** The document element of the text, or null when the text is refused or
    does not parse. A leading UTF-8 byte-order mark is skipped. */
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

/** parse() on the content of a file; null when the file is missing, larger
    than maxBytes or unreadable. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** The element as a value tree: elements become trees, attributes become
    properties (a later attribute of the same name wins), text is left out.
    Unlike the framework's conversion it never meets a text element or an
    empty property name, both of which it asserts on. */
juce::ValueTree toValueTree (const juce::XmlElement& element);
} // namespace SafeXml
