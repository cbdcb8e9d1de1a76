// A web reply through the JSON reader: any text either converts or is refused
// with the target untouched, and never exhausts the stack.

#include "FuzzSupport.h"
#include "online/JsonToJuceReader.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Reply bytes become text the way the web client reads them.
    const auto text = juce::String::createStringFromData (data, (int) size);

    juce::ValueTree target ("response");
    target.setProperty ("marker", 1, nullptr);

    JsonToJuceReader reader;
    const auto parsed = reader.parse (text, target);

    if (! parsed)
        fuzzsupport::check (target.getNumChildren() == 0 && target.getNumProperties() == 1 && target["marker"] == juce::var (1),
                            "a refused reply left the target unchanged");

    return 0;
}
