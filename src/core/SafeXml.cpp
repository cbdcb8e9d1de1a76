#include "SafeXml.h"

#include "Utf8.h"

#include <cstring>

namespace SafeXml
{
namespace
{
    /** Walks XML text the way the framework's parser would meet it, counting
        nesting and checking every entity, without building anything. */
    class PlainFormChecker
    {
    public:
        PlainFormChecker (const char* textToCheck, size_t size)
            : text (textToCheck)
            , end (size)
        {
        }

        bool check()
        {
            while (pos < end)
            {
                const auto c = text[pos];

                if (c == '&')
                {
                    if (! entity())
                        return false;

                    continue;
                }

                if (c != '<')
                {
                    ++pos;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast (9, "]]>"))
                        return false;
                }
                else if (startsWith ("<!"))
                {
                    return false; // document type declarations and the like
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    if (! skipPast (2, ">"))
                        return false;

                    // More end tags than start tags never lower the count below
                    // what the parser would see: it stops at the first extra one.
                    depth = juce::jmax (0, depth - 1);
                }
                else if (! startTag())
                {
                    return false;
                }
            }

            return true;
        }

    private:
        bool startsWith (const char* literal) const
        {
            const auto length = std::strlen (literal);
            return end - pos >= length && std::memcmp (text + pos, literal, length) == 0;
        }

        bool startsWithIgnoringCase (const char* literal) const
        {
            const auto length = std::strlen (literal);

            if (end - pos < length)
                return false;

            for (size_t i = 0; i < length; ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (juce::uint8) text[pos + i]) != (juce::juce_wchar) literal[i])
                    return false;

            return true;
        }

        /** Moves past the terminator that follows the first skip bytes. */
        bool skipPast (size_t skip, const char* terminator)
        {
            const auto length = std::strlen (terminator);

            for (auto i = pos + skip; i + length <= end; ++i)
            {
                if (std::memcmp (text + i, terminator, length) == 0)
                {
                    pos = i + length;
                    return true;
                }
            }

            return false;
        }

        /** A start tag from its '<' to its '>': attribute values in quotes, no
            markup inside, and a closing "/>" ends the element at once. */
        bool startTag()
        {
            if (++depth > maxDepth)
                return false;

            ++pos;
            char quote = 0;

            while (pos < end)
            {
                const auto c = text[pos];

                if (quote != 0)
                {
                    if (c == '&')
                    {
                        if (! entity())
                            return false;

                        continue;
                    }

                    if (c == quote)
                        quote = 0;
                    else if (c == '<')
                        return false;

                    ++pos;
                    continue;
                }

                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '<' || c == '&')
                    return false;
                else if (c == '>')
                {
                    if (text[pos - 1] == '/')
                        --depth;

                    ++pos;
                    return true;
                }

                ++pos;
            }

            return false;
        }

        /** One of the five predefined entities (the parser compares them
            ignoring case), or a numeric reference to a character that is not NUL,
            not a surrogate and not beyond U+10FFFF. */
        bool entity()
        {
            ++pos; // the '&'

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWithIgnoringCase (name))
                {
                    pos += std::strlen (name);
                    return true;
                }
            }

            if (pos >= end || text[pos] != '#')
                return false;

            ++pos;
            const auto hex = pos < end && (text[pos] == 'x' || text[pos] == 'X');

            if (hex)
                ++pos;

            juce::int64 code = 0;
            int digits = 0;

            for (; pos < end && text[pos] != ';'; ++pos)
            {
                const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) text[pos])
                                       : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);

                if (value < 0 || ++digits > 8)
                    return false;

                code = code * (hex ? 16 : 10) + value;
            }

            if (pos >= end || digits == 0)
                return false;

            ++pos; // the ';'
            return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
        }

        const char* text;
        const size_t end;
        size_t pos = 0;
        int depth = 0;
    };
} // namespace

bool isPlainXml (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > maxBytes || ! Utf8::isWellFormed (text, numBytes))
        return false;

    return PlainFormChecker (text, numBytes).check();
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes)
{
    auto* text = static_cast<const char*> (data);

    if (text != nullptr && numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    if (! isPlainXml (text, numBytes))
        return {};

    // Parsed from text, the document has no source from which to read
    // anything else.
    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) numBytes));
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return parse (bytes.getData(), bytes.getSize());
}

juce::ValueTree toValueTree (const juce::XmlElement& element)
{
    if (element.isTextElement() || element.getTagName().isEmpty())
        return {};

    juce::ValueTree tree (element.getTagName());
    static const juce::String base64Prefix ("base64:");

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto& value = element.getAttributeValue (i);

        // The framework stores binary properties as "base64:" + name.
        if (name.startsWith (base64Prefix) && name.length() > base64Prefix.length())
        {
            juce::MemoryBlock block;

            if (block.fromBase64Encoding (value))
            {
                tree.setProperty (name.substring (base64Prefix.length()), juce::var (block), nullptr);
                continue;
            }
        }

        tree.setProperty (name, value, nullptr);
    }

    for (const auto* child : element.getChildIterator())
        if (auto childTree = toValueTree (*child); childTree.isValid())
            tree.appendChild (childTree, nullptr);

    return tree;
}
} // namespace SafeXml
