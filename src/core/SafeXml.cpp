#include "SafeXml.h"

#include "Utf8.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace SafeXml
{
namespace
{
    bool isAsciiSpace (char c)
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    /** The characters the framework's parser takes into a name: it reads a
        name as the longest run of these and ends it at anything else. */
    bool isNameCharacter (juce::juce_wchar c)
    {
        if (c < 128)
            return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** Reads XML text the way the framework's parser would meet it, without
        building anything, and admits only the plain form that parser reads in
        time bounded by the text's length: a prolog of white space, comments
        and processing instructions; one element with attributes in quotes,
        text, the five predefined entities, numeric references, comments and
        character data; then only white space and comments.

        What it refuses, and why:
        - A processing instruction inside an element: the parser skips it
          while looking for the next tag, finds text instead, steps back to
          before the instruction and skips it again, for ever.
        - Markup declarations ("<!DOCTYPE" and the like): entities that expand
          to markup, quadratic expansion, external files.
        - Any other entity, whose name the parser looks for up to the next
          ';' however far away (quadratic over many '&'), and references to
          NUL, surrogates or beyond U+10FFFF.
        - Names the framework's own elements assert on, and the markup it
          skips loosely (a gap after '<', comments between attributes, end
          tags without their '>').
        - More than maxAttributes attributes on one element (each name is
          looked up among those before it) or more than maxNames different
          names (each new one is inserted into the framework's shared pool
          of names), and nesting deeper than maxDepth (the parser recurses). */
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
            if (! skipMisc (true) || ! element())
                return false;

            return skipMisc (false) && pos == end;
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

        void skipSpace()
        {
            while (pos < end && isAsciiSpace (text[pos]))
                ++pos;
        }

        /** White space and comments, and processing instructions when they
            are allowed (in the prolog only). */
        bool skipMisc (bool instructionsAllowed)
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else if (instructionsAllowed && startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** A name exactly as the parser reads it, which the framework's
            elements accept, followed by something that ends it. */
        bool name()
        {
            const auto start = pos;
            juce::CharPointer_UTF8 p (text + pos);
            const juce::CharPointer_UTF8 limit (text + end);

            while (p.getAddress() < limit.getAddress() && isNameCharacter (*p))
                ++p;

            pos = (size_t) (p.getAddress() - text);

            if (pos == start || pos >= end || static_cast<juce::uint8> (text[pos]) >= 128)
                return false;

            const std::string_view found (text + start, pos - start);

            if (names.count (found) != 0)
                return true;

            if (names.size() >= (size_t) maxNames
                || ! juce::XmlElement::isValidXmlName (juce::String (juce::CharPointer_UTF8 (text + start), juce::CharPointer_UTF8 (text + pos))))
                return false;

            names.insert (found);
            return true;
        }

        /** A start tag from its '<': sets selfClosing for "/>". */
        bool startTag (bool& selfClosing)
        {
            ++pos; // the '<'

            if (! name())
                return false;

            for (int attributes = 0;; ++attributes)
            {
                const auto before = pos;
                skipSpace();

                if (startsWith ("/>") || startsWith (">"))
                {
                    selfClosing = text[pos] == '/';
                    pos += selfClosing ? 2 : 1;
                    return true;
                }

                // Attributes are separated by white space.
                if (pos == before || attributes >= maxAttributes || ! name())
                    return false;

                skipSpace();

                if (pos >= end || text[pos] != '=')
                    return false;

                ++pos;
                skipSpace();

                if (! quotedValue())
                    return false;
            }
        }

        bool quotedValue()
        {
            if (pos >= end || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto quote = text[pos++];

            while (pos < end)
            {
                const auto c = text[pos];

                if (c == quote)
                {
                    ++pos;
                    return true;
                }

                if (c == '<')
                    return false;

                if (c == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return false;
        }

        /** An end tag: "</", a name, white space and '>'. */
        bool endTag()
        {
            pos += 2;

            if (! name())
                return false;

            skipSpace();

            if (pos >= end || text[pos] != '>')
                return false;

            ++pos;
            return true;
        }

        /** The document element with everything inside it. */
        bool element()
        {
            int depth = 0;

            for (;;)
            {
                // At a '<' that starts a tag.
                if (! startsWith ("<"))
                    return false;

                bool selfClosing = false;

                if (! startTag (selfClosing))
                    return false;

                if (! selfClosing && ++depth > maxDepth)
                    return false;

                if (selfClosing && depth == 0)
                    return true;

                // Content up to the next start tag, or the end tags that close
                // elements on the way.
                for (;;)
                {
                    if (! content())
                        return false;

                    if (! startsWith ("</"))
                        break;

                    if (! endTag())
                        return false;

                    if (--depth == 0)
                        return true;
                }
            }
        }

        /** Text, entities, comments and character data, up to a tag. */
        bool content()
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
                else if (startsWith ("</"))
                {
                    return true;
                }
                else
                {
                    // A start tag, checked by the caller; a processing
                    // instruction or declaration is refused there.
                    return pos + 1 < end && text[pos + 1] != '!' && text[pos + 1] != '?';
                }
            }

            return false;
        }

        /** One of the five predefined entities (the parser compares them
            ignoring case), or a numeric reference to a character that is not NUL,
            not a surrogate and not beyond U+10FFFF. */
        bool entity()
        {
            ++pos; // the '&'

            for (const auto* entityName : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWithIgnoringCase (entityName))
                {
                    pos += std::strlen (entityName);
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
        std::unordered_set<std::string_view> names;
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

std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    auto accepted = ! file.exists();

    if (! accepted && file.existsAsFile() && file.getSize() <= (juce::int64) maxBytes)
    {
        juce::MemoryBlock bytes;

        // The framework reads the same text: it skips a byte-order mark as
        // parse() does, and text that passes here cannot start with the
        // marks of its binary form.
        if (file.loadFileAsData (bytes))
        {
            auto* text = static_cast<const char*> (bytes.getData());
            auto size = bytes.getSize();

            if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
            {
                text += 3;
                size -= 3;
            }

            accepted = isPlainXml (text, size);
        }
    }

    return std::make_unique<juce::PropertiesFile> (accepted ? file : juce::File(), options);
}
} // namespace SafeXml
