// The host tool's access to a plug-in's own state inside the state blobs of
// JUCE's VST3 hosting ("VST3PluginState" with base64 chunks).

#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock hostBlobHolding (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    state.createNewChildElement ("IEditController")->addTextElement (juce::MemoryBlock ("JUCE", 4).toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (HostToolState, ReadsAndReplacesThePluginsOwnTree)
{
    const juce::ValueTree original ("Zembla", { { "prob0", 0.0 }, { "name", "Init" } }, { juce::ValueTree ("AutoFilter") });

    // A JUCE plug-in appends its private data after its own stream.
    auto component = streamOf (original);
    component.append ("\0\0\0\0\0\0\0\0JUCEPrivateData", 23);
    const auto blob = hostBlobHolding (component);

    const auto read = zhost::readComponentTree (blob);
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (read.isEquivalentTo (original));

    auto changed = read.createCopy();
    changed.setProperty ("prob0", 1.0, nullptr);
    const auto replaced = zhost::withComponentTree (blob, changed);
    EXPECT_TRUE (zhost::readComponentTree (replaced).isEquivalentTo (changed));

    // The controller's chunk is kept as it was.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (replaced.getData(), (int) replaced.getSize());
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock controller;
    ASSERT_TRUE (controller.fromBase64Encoding (xml->getChildByName ("IEditController")->getAllSubText()));
    EXPECT_EQ (controller, juce::MemoryBlock ("JUCE", 4));
}

TEST (HostToolState, OtherBlobsHaveNoTree)
{
    EXPECT_FALSE (zhost::readComponentTree (juce::MemoryBlock ("not a state", 11)).isValid());
    EXPECT_FALSE (zhost::readComponentTree (hostBlobHolding (juce::MemoryBlock ("raw bytes", 9))).isValid());
    EXPECT_EQ (zhost::withComponentTree (juce::MemoryBlock ("x", 1), juce::ValueTree ("T")).getSize(), 0u);
}

TEST (HostToolState, NumbersAreHeldWhenTheyAgreeToSinglePrecision)
{
    // What a plug-in that keeps its values as floats gives back: the double
    // nearest the float it took.
    const auto asFloat = [] (double value)
    { return (double) (float) value; };

    struct Case
    {
        juce::var expected, held;
        bool isHeld;
    };

    const Case cases[] = {
        { 0.6, asFloat (0.6), true },
        { 0.4, asFloat (0.4), true },
        { 0.1, asFloat (0.1), true },
        { 0.001, asFloat (0.001), true },
        { 1.0 / 3.0, asFloat (1.0 / 3.0), true },
        { 0.5, 0.5, true },
        { 1.0, 1, true },
        { 0, 0.0, true },
        { "Init", "Init", true },
        { 1.0, true, true },
        { 0.0, false, true },
        { 1.0, false, false },
        // A step of one float apart, and plainly other values, were not taken.
        { 0.6, (double) std::nextafter ((float) 0.6, 1.0f), false },
        { 0.6, 0.25, false },
        { 1.0e300, 1.0e300 * (1.0 + 1.0e-9), false },
        { 0.6, "0.6 of something", false },
        { "Init", "Other", false },
    };

    for (const auto& c : cases)
    {
        const juce::ValueTree expected ("Zembla", { { "prob3", c.expected }, { "prob4", 1.0 } });
        const juce::ValueTree held ("Zembla", { { "prob3", c.held }, { "prob4", 1.0 } });
        const auto notHeld = zhost::propertiesNotHeld (expected, held);
        EXPECT_EQ (notHeld.joinIntoString (","), c.isHeld ? "" : "prob3")
            << c.expected.toString() << " against " << c.held.toString();
    }

    // A property the state lacks is named too.
    EXPECT_EQ (zhost::propertiesNotHeld (juce::ValueTree ("Zembla", { { "prob3", 0.5 }, { "nosuchkey", 1.0 } }),
                                         juce::ValueTree ("Zembla", { { "prob3", 0.5 } }))
                   .joinIntoString (","),
               "nosuchkey");
}
