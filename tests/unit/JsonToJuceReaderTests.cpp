#include "online/JsonToJuceReader.h"

#include <gtest/gtest.h>

#include <functional>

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

/** count members made by member (index), joined by commas inside the brackets. */
juce::String joined (const char* open, int count, const std::function<juce::String (int)>& member, const char* close)
{
    juce::StringArray members;

    for (int i = 0; i < count; ++i)
        members.add (member (i));

    return open + members.joinIntoString (",") + close;
}

juce::String key (int i)
{
    return "\"k" + juce::String (i) + "\"";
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

TEST (JsonToJuceReader, RefusesMoreMembersOrKeyNamesThanAnyReplyHolds)
{
    constexpr auto members = JsonToJuceReader::maximumMembers;
    constexpr auto names = JsonToJuceReader::maximumNames;
    const auto keyed = [] (int i)
    { return key (i) + ":1"; };
    const auto number = [] (int i)
    { return juce::String (i); };
    const auto text = [] (int i)
    { return "\"" + juce::String (i) + "\""; };
    const auto record = [] (int)
    { return juce::String ("{\"id\":1,\"tags\":[]}"); };
    const auto eightKeysOfItsOwn = [] (int o)
    { return joined (
          "{",
          8,
          [o] (int i)
          { return key (o * 8 + i) + ":1"; },
          "}"); };
    const auto oneKeyOfItsOwn = [] (int o)
    { return "{" + key (o) + ":1}"; };
    const auto theSameKey = [] (int)
    { return "{" + key (0) + ":1}"; };

    const struct
    {
        juce::String json;
        bool passes;
        const char* what;
    } rows[] = {
        { joined ("{", members, keyed, "}"), true, "an object of as many keys as allowed" },
        { joined ("{", members + 1, keyed, "}"), false, "one key more" },
        { joined ("[", members, number, "]"), true, "an array of as many scalars as allowed" },
        { joined ("[", members + 1, text, "]"), false, "one scalar more" },
        { "{\"a\":" + joined ("[", members, number, "]") + ",\"b\":[1]}", true, "the count is per array" },
        // Objects and arrays in an array become children, not properties.
        { joined ("[", members + 1, record, "]"), true, "more objects than that in a list" },
        { joined ("[", names / 8, eightKeysOfItsOwn, "]"), true, "as many different key names as allowed" },
        { joined ("[", names + 1, oneKeyOfItsOwn, "]"), false, "one name more" },
        { joined ("[", names + 1, theSameKey, "]"), true, "one name in many objects" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (JsonToJuceReader::passesPreCheck (row.json), row.passes) << row.what;

    // A reply of 200,000 different keys, four to an object, took the
    // framework's parser seconds: it is refused and the target stays as it was.
    juce::MemoryOutputStream many;
    many << "{\"results\":[";

    for (int o = 0; o < 50000; ++o)
        many << (o > 0 ? ",{" : "{") << key (4 * o) << ":1," << key (4 * o + 1) << ":2," << key (4 * o + 2) << ":3," << key (4 * o + 3) << ":4}";

    many << "]}";
    juce::ValueTree target ("response");
    EXPECT_FALSE (JsonToJuceReader().parse (many.toString(), target));
    EXPECT_EQ (target.getNumChildren(), 0);

    // A search page of a hundred records with a few dozen fields converts.
    const auto fortyFields = [] (int r)
    { return joined (
          "{",
          40,
          [r] (int i)
          { return key (i) + ":" + juce::String (r); },
          "}"); };
    const auto page = "{\"pagination\":{\"page\":1,\"pages\":9},\"results\":" + joined ("[", 100, fortyFields, "]") + "}";
    EXPECT_TRUE (JsonToJuceReader().parse (page, target));
    EXPECT_EQ (target.getChildWithName ("results").getNumChildren(), 100);
    EXPECT_EQ ((int) target.getChildWithName ("results").getChild (99)["k39"], 99);
}
