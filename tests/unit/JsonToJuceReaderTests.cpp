#include "online/JsonToJuceReader.h"

#include <gtest/gtest.h>

namespace
{
juce::String typeTag (const juce::var& v)
{
    if (v.isVoid())
        return "v";
    if (v.isBool())
        return "b";
    if (v.isInt())
        return "i";
    if (v.isInt64())
        return "l";
    if (v.isDouble())
        return "d";
    if (v.isString())
        return "s";
    return "?";
}

/** The tree as text that shows property order and value types:
    type{name=value:tag,...}[child child ...] */
juce::String describe (const juce::ValueTree& tree)
{
    juce::String text = tree.getType().toString() + "{";

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree[name];
        text << (i > 0 ? "," : "") << name.toString() << "=" << value.toString() << ":" << typeTag (value);
    }

    text << "}";

    if (tree.getNumChildren() > 0)
    {
        text << "[";

        for (int i = 0; i < tree.getNumChildren(); ++i)
            text << (i > 0 ? " " : "") << describe (tree.getChild (i));

        text << "]";
    }

    return text;
}

struct Row
{
    const char* json;
    bool parses;
    const char* tree;
};

juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}
} // namespace

TEST (JsonToJuceReader, ConvertsByTheRulesOfObjectsArraysAndScalars)
{
    const Row rows[] = {
        // Keys are walked from the last to the first; scalars keep their type.
        { R"({"a": 1, "b": "x"})", true, "response{b=x:s,a=1:i}" },
        { R"({"big": 5000000000, "f": 2.5, "t": true, "n": null})", true, "response{n=:v,t=1:b,f=2.5:d,big=5000000000:l}" },
        // Arrays of objects give one child per element, of type "object", in order.
        { R"({"items": [{"id": 3}, {"id": 4}]})", true, "response{}[items{}[object{id=3:i} object{id=4:i}]]" },
        // Scalars in arrays become indexed properties holding text.
        { R"({"tags": ["x", 7, true, null]})", true, "response{}[tags{0=x:s,1=7:s,2=1:s,3=:s}]" },
        // The index counts every element.
        { R"({"mixed": [{}, 5]})", true, "response{}[mixed{1=5:s}[object{}]]" },
        // A top-level array fills the target itself.
        { R"([[1, 2], [3]])", true, "response{}[array{0=1:s,1=2:s} array{0=3:s}]" },
        // Children, too, come in the reverse of the key order.
        { R"({"pagination": {"page": 2, "pages": 5}, "results": [{"id": 1}]})", true, "response{}[results{}[object{id=1:i}] pagination{pages=5:i,page=2:i}]" },
        { R"({"empty": {}, "none": []})", true, "response{}[none{} empty{}]" },
        { "{}", true, "response{}" },
        { "[]", true, "response{}" },
        // Empty or blank text parses with nothing to convert.
        { "", true, "response{}" },
        { "  \r\n\t ", true, "response{}" },
        // Anything but an object or an array at the top does not parse.
        { "word", false, "response{}" },
        { "42", false, "response{}" },
        { "\"text\"", false, "response{}" },
        { "<html><body>Bad Gateway</body></html>", false, "response{}" },
        { R"({"a": 1,)", false, "response{}" },
        // An empty key cannot name a property.
        { R"({"": 1})", false, "response{}" },
        { R"({"a": {"" : [1]}})", false, "response{}" },
        // Nor does one that is not followed by a colon: the parser names it first.
        { R"({""})", false, "response{}" },
        { R"({"a": 1, "" })", false, "response{}" },
        // Empty strings in arrays are no keys.
        { R"({"a": ["", ""]})", true, "response{}[a{0=:s,1=:s}]" },
        // A minus sign is followed by a digit.
        { R"({"a": -2, "b": 1e-3})", true, "response{b=0.001:d,a=-2:i}" },
        { R"({"a": -x})", false, "response{}" },
        { R"({"a": - 1})", false, "response{}" },
        { R"([-])", false, "response{}" },
        // An empty string as a value or a key-like text in a string is fine.
        { R"({"a": "", "b": "\"\":"})", true, R"(response{b=""::s,a=:s})" },
    };

    for (const auto& row : rows)
    {
        juce::ValueTree target ("response");
        EXPECT_EQ (JsonToJuceReader().parse (row.json, target), row.parses) << row.json;
        EXPECT_EQ (describe (target), juce::String (row.tree)) << row.json;
    }
}

TEST (JsonToJuceReader, WritesIntoTheCallersTreeAndKeepsItOnFailure)
{
    juce::ValueTree target ("userData");
    target.setProperty ("kept", 1, nullptr);
    auto sameTree = target;

    EXPECT_TRUE (JsonToJuceReader().parse (R"({"email": "a@b.c"})", target));
    EXPECT_EQ (sameTree["email"].toString(), "a@b.c");
    EXPECT_EQ (describe (sameTree), "userData{kept=1:i,email=a@b.c:s}");

    EXPECT_FALSE (JsonToJuceReader().parse ("not json", target));
    EXPECT_EQ (describe (sameTree), "userData{kept=1:i,email=a@b.c:s}");
}

TEST (JsonToJuceReader, RefusesNestingDeeperThanTheLimitBeforeParsing)
{
    juce::ValueTree target ("response");
    EXPECT_TRUE (JsonToJuceReader().parse (nested (JsonToJuceReader::maximumDepth), target));
    EXPECT_EQ (target.getNumChildren(), 1);

    juce::ValueTree refused ("response");
    EXPECT_FALSE (JsonToJuceReader().parse (nested (JsonToJuceReader::maximumDepth + 1), refused));
    EXPECT_EQ (refused.getNumChildren(), 0);

    // Deep enough to overflow a recursive parser's stack.
    EXPECT_FALSE (JsonToJuceReader().parse (nested (1000000), refused));

    // Brackets inside strings do not count.
    const auto inString = "{\"a\": \"" + juce::String::repeatedString ("[{", 1000) + "\"}";
    EXPECT_TRUE (JsonToJuceReader().parse (inString, refused));
    EXPECT_EQ (refused["a"].toString().length(), 2000);
}

TEST (JsonToJuceReader, RunConvertsTheStoredValueAgainUnderTheOptionalLock)
{
    juce::ValueTree target ("response");
    JsonToJuceReader reader;
    EXPECT_EQ (reader.getThreadName(), "json reader thread");
    ASSERT_TRUE (reader.parse (R"({"a": 1})", target));

    juce::CriticalSection lock;
    reader.lock = &lock;
    target.removeAllProperties (nullptr);
    reader.run();
    EXPECT_EQ (describe (target), "response{a=1:i}");
}
