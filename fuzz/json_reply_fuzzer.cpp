// A web reply through the JSON reader: any text either converts or is refused
// with the target untouched, and never exhausts the stack.

#include "FuzzSupport.h"
#include "core/Utf8.h"
#include "online/JsonToJuceReader.h"
#include "online/WebConnection.h"

namespace
{
bool allTextIsWellFormed (const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (! Utf8::isWellFormed (name.toString()) || ! Utf8::isWellFormed (tree[name].toString()))
            return false;
    }

    for (const auto& child : tree)
        if (! Utf8::isWellFormed (child.getType().toString()) || ! allTextIsWellFormed (child))
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Reply bytes become text the way the web client reads them: malformed
    // text is no reply at all.
    const auto read = WebConnection::textFromBytes (data, size);

    if (! read.has_value())
        return 0;

    const auto& text = *read;

    juce::ValueTree target ("response");
    target.setProperty ("marker", 1, nullptr);

    JsonToJuceReader reader;
    const auto parsed = reader.parse (text, target);

    if (! parsed)
        fuzzsupport::check (target.getNumChildren() == 0 && target.getNumProperties() == 1 && target["marker"] == juce::var (1),
                            "a refused reply left the target unchanged");
    else
        fuzzsupport::check (allTextIsWellFormed (target), "a converted reply holds only well-formed text");

    return 0;
}
