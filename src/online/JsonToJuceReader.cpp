#include "JsonToJuceReader.h"

#include "core/Utf8.h"

#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
int hexDigitsValue (juce::String::CharPointerType p)
{
    int value = 0;

    for (int i = 0; i < 4; ++i)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (digit < 0)
            return -1;

        value = (value << 4) | digit;
    }

    return value;
}

/** JSON writes a character beyond the basic plane as a pair of "\u" escapes
    (a surrogate pair), which the framework's parser would turn into two
    halves that are not text. Pairs become the character itself; a lone half
    becomes the replacement character U+FFFD. */
juce::String joinSurrogateEscapes (const juce::String& text)
{
    if (! text.contains ("\\u"))
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != '\\' || p.isEmpty())
        {
            result += juce::String::charToString (c);
            continue;
        }

        const auto next = *p;

        if (next != 'u')
        {
            // Any other escape, "\\" included, is kept whole.
            result += juce::String::charToString (c);
            result += juce::String::charToString (p.getAndAdvance());
            continue;
        }

        auto afterU = p + 1;
        const auto unit = hexDigitsValue (afterU);

        if (unit < 0xd800 || unit > 0xdfff)
        {
            result += juce::String::charToString (c);
            continue;
        }

        p = afterU + 4;

        if (unit <= 0xdbff && *p == '\\' && *(p + 1) == 'u')
        {
            const auto low = hexDigitsValue (p + 2);

            if (low >= 0xdc00 && low <= 0xdfff)
            {
                result += juce::String::charToString ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                p += 6;
                continue;
            }
        }

        result += juce::String::charToString ((juce::juce_wchar) 0xfffd);
    }

    return result;
}

/** Escapes such as "\ud800" make text that is not well-formed UTF-8 out of a
    well-formed reply: every key and string of the parsed value is checked. */
bool allTextIsWellFormed (const juce::var& value)
{
    if (value.isString())
        return Utf8::isWellFormed (value.toString());

    if (const auto* elements = value.getArray())
    {
        for (const auto& element : *elements)
            if (! allTextIsWellFormed (element))
                return false;

        return true;
    }

    if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            if (! Utf8::isWellFormed (properties.getName (i).toString()) || ! allTextIsWellFormed (properties.getValueAt (i)))
                return false;
    }

    return true;
}
} // namespace

JsonToJuceReader::JsonToJuceReader()
    : juce::Thread ("json reader thread")
{
}

JsonToJuceReader::~JsonToJuceReader()
{
    stopThread (1000);
}

bool JsonToJuceReader::parse (const juce::String& text, juce::ValueTree tree)
{
    target = tree;

    if (! Utf8::isWellFormed (text) || ! passesPreCheck (text))
        return false;

    juce::var value;

    if (juce::JSON::parse (joinSurrogateEscapes (text), value).failed() || ! allTextIsWellFormed (value))
        return false;

    parsed = value;
    objectToTree (parsed, target);
    return true;
}

void JsonToJuceReader::run()
{
    const auto convert = [this]
    { objectToTree (parsed, target); };

    if (lock != nullptr)
    {
        const juce::ScopedLock sl (*lock);
        convert();
    }
    else
    {
        convert();
    }
}

bool JsonToJuceReader::passesPreCheck (const juce::String& text, int depth)
{
    struct Container
    {
        bool isObject;
        // Keys of an object, or elements of an array that are no object or
        // array: what becomes one property of one tree.
        int members = 0;
    };

    std::vector<Container> open;
    // The different key names, as they stand in the text (two spellings of one
    // name count twice, which only errs on the safe side).
    std::unordered_set<std::string_view> names;
    bool inString = false;
    bool stringWasEmpty = false;
    bool afterEmptyString = false;
    bool atKey = false;
    bool atElement = false;
    bool stringIsKey = false;
    juce::juce_wchar quote = 0;
    const char* stringStart = nullptr;

    const auto addMember = [&open]
    {
        return ++open.back().members <= maximumMembers;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto* const at = p.getAddress();
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (c == quote)
            {
                inString = false;

                if (stringIsKey)
                {
                    // The parser makes an identifier of a key as soon as it
                    // has read it, and an empty one is not an identifier.
                    if (stringWasEmpty)
                        return false;

                    names.emplace (stringStart, (size_t) (at - stringStart));

                    if ((int) names.size() > maximumNames)
                        return false;
                }

                afterEmptyString = stringWasEmpty;
                continue;
            }

            stringWasEmpty = false;

            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                p.getAndAdvance();
            }

            continue;
        }

        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        if (afterEmptyString && c == ':')
            return false;

        afterEmptyString = false;
        const auto wasAtKey = std::exchange (atKey, false);
        const auto wasAtElement = std::exchange (atElement, false);

        if (wasAtKey && (c == '"' || c == '\'') && ! addMember())
            return false;

        if (wasAtElement && c != '{' && c != '[' && c != ']' && ! addMember())
            return false;

        if (c == '"' || c == '\'')
        {
            inString = true;
            stringWasEmpty = true;
            stringIsKey = wasAtKey;
            stringStart = p.getAddress();
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if ((int) open.size() >= depth)
                return false;

            open.push_back ({ c == '{' });
            atKey = c == '{';
            atElement = c == '[';
        }
        else if (c == '}' || c == ']')
        {
            if (! open.empty())
                open.pop_back();
        }
        else if (c == ',')
        {
            atKey = ! open.empty() && open.back().isObject;
            atElement = ! open.empty() && ! open.back().isObject;
        }
        else if (c == '-' && ! juce::CharacterFunctions::isDigit (*p))
        {
            // The parser's number reader takes the character after a minus
            // sign for a digit, asserting that it is one.
            return false;
        }
    }

    return true;
}

juce::ValueTree JsonToJuceReader::appendChild (const juce::Identifier& type, juce::ValueTree& parent)
{
    juce::ValueTree child (type);
    parent.appendChild (child, nullptr);
    return child;
}

bool JsonToJuceReader::objectToTree (const juce::var& value, juce::ValueTree& tree)
{
    if (value.isArray())
    {
        arrayToTree (value, tree);
        return true;
    }

    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto& properties = object->getProperties();

    for (int i = properties.size(); --i >= 0;)
    {
        const auto key = properties.getName (i);
        const auto& v = properties.getValueAt (i);

        if (v.isArray())
        {
            auto child = appendChild (key, tree);
            arrayToTree (v, child);
        }
        else if (v.getDynamicObject() != nullptr)
        {
            auto child = appendChild (key, tree);
            objectToTree (v, child);
        }
        else
        {
            tree.setProperty (key, v, nullptr);
        }
    }

    return true;
}

void JsonToJuceReader::arrayToTree (const juce::var& value, juce::ValueTree& tree)
{
    const auto* elements = value.getArray();

    if (elements == nullptr)
        return;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference (i);

        if (element.isArray())
        {
            auto child = appendChild ("array", tree);
            arrayToTree (element, child);
        }
        else if (element.getDynamicObject() != nullptr)
        {
            auto child = appendChild ("object", tree);
            objectToTree (element, child);
        }
        else
        {
            tree.setProperty (juce::String (i), element.toString(), nullptr);
        }
    }
}
