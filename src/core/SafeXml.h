#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reading XML that comes from outside (host states, preset files, settings
    files) without handing the framework's parser anything it mishandles.

    The framework's parser recurses once per nesting level, expands entities
    from a document type declaration (and would read an external one from
    disk when given a file), turns numeric character references into any
    code point, NUL and surrogates included, trusts its text to be
    well-formed UTF-8, asserts on names its elements do not accept, and loops
    for ever on a processing instruction followed by text inside an element.
    The program itself only ever writes plain elements with attributes, so
    text is accepted only in a plain form that the parser reads in time
    bounded by the text's length (see isPlainXml); everything else is refused
    as if it did not parse. */
namespace SafeXml
{
constexpr int maxDepth = 64;

/** The most attributes one element may have (the program's own have a few
    dozen at most). */
constexpr int maxAttributes = 256;

/** The most different element and attribute names one document may use. */
constexpr int maxNames = 1024;

/** The most bytes of XML text that are read at all. */
constexpr size_t maxBytes = 16 * 1024 * 1024;

/** True when the text (UTF-8, without byte-order mark) is in the plain form:
    well-formed UTF-8; a prolog of white space, comments and processing
    instructions (no document type declaration); one element whose names the
    framework accepts, with attribute values in quotes, holding only text,
    elements, comments, character data, the five predefined entities and
    numeric references to real characters; then only white space and
    comments. At most maxDepth nested elements, maxAttributes attributes per
    element and maxNames different names. */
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

/** The framework's XML properties file over file, when file is missing or
    holds what isPlainXml admits; otherwise (the framework would read it with
    its own parser, or as its binary form) a properties file with no file
    behind it, empty, that saves nowhere. */
std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::File& file, const juce::PropertiesFile::Options& options);
} // namespace SafeXml
