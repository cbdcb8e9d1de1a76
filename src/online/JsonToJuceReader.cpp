#include "JsonToJuceReader.h"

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

    if (! passesPreCheck (text))
        return false;

    juce::var value;

    if (juce::JSON::parse (text, value).failed())
        return false;

    parsed = value;
    objectToTree (parsed, target);
    return true;
}

void JsonToJuceReader::run()
{
    const auto convert = [this] { objectToTree (parsed, target); };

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
    int level = 0;
    bool inString = false;
    bool stringWasEmpty = false;
    bool afterEmptyString = false;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (c == quote)
            {
                inString = false;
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

        if (c == '"' || c == '\'')
        {
            inString = true;
            stringWasEmpty = true;
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++level > depth)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            --level;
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
