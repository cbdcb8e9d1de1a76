// The processor's state through the VST3 host: saved from one instance of
// the built bundle and restored into a fresh one.

#include "BundleSupport.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using bundlesupport::loadPrepared;

/** The host's state holds the processor's own blob, base64 in "IComponent",
    followed by the plug-in client's private data. */
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock block;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            block.fromBase64Encoding (component->getAllSubText().trim());

    return block;
}

juce::ValueTree stateTreeOf (const juce::MemoryBlock& hostState)
{
    const auto block = componentStateOf (hostState);
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

/** The host's state with the processor's tree replaced (the client's private
    data after it is kept). */
juce::MemoryBlock withStateTree (const juce::MemoryBlock& hostState, const juce::ValueTree& tree)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    const auto original = componentStateOf (hostState);
    juce::MemoryOutputStream oldTree, newTree;
    juce::ValueTree::readFromData (original.getData(), original.getSize()).writeToStream (oldTree);
    tree.writeToStream (newTree);
    newTree.write (static_cast<const char*> (original.getData()) + oldTree.getDataSize(), original.getSize() - oldTree.getDataSize());

    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (newTree.getMemoryBlock().toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** The processor's own parameters, without the 2080 MIDI controller
    parameters that JUCE's VST3 client adds. */
juce::Array<juce::AudioProcessorParameter*> ownParametersOf (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> own;

    for (auto* parameter : plugin.getParameters())
        if (! parameter->getName (128).startsWith ("MIDI CC "))
            own.add (parameter);

    return own;
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

/** Moves a parameter well away from its default (a switch is flipped). */
void moveAwayFromDefault (juce::AudioProcessorParameter& parameter)
{
    const auto target = parameter.getDefaultValue() < 0.5f ? 0.8f : 0.2f;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (target);
    parameter.endChangeGesture();
}

/** The effect's chance steps ("prob0" to "prob15"): all 0 or 1, so that the
    audio does not depend on the random draws. */
juce::ValueTree withChanceSteps (juce::ValueTree tree)
{
    for (int i = 0; i < 16; ++i)
        if (const juce::Identifier key ("prob" + juce::String (i)); tree.hasProperty (key))
            tree.setProperty (key, i % 3 == 0 ? 1.0 : 0.0, nullptr);

    return tree;
}

bool parametersMatch (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, juce::String& difference)
{
    const auto pa = ownParametersOf (a);
    const auto pb = ownParametersOf (b);

    if (pa.size() != pb.size())
    {
        difference = "parameter counts differ";
        return false;
    }

    for (int i = 0; i < pa.size(); ++i)
    {
        if (std::abs (pa[i]->getValue() - pb[i]->getValue()) > 1.0e-6f)
        {
            difference = pa[i]->getName (100) + ": " + juce::String (pa[i]->getValue()) + " vs " + juce::String (pb[i]->getValue());
            return false;
        }
    }

    return true;
}

/** Saves a's state through the host, restores it into a fresh instance and
    waits until that instance shows every parameter of a. */
std::unique_ptr<juce::AudioPluginInstance> restoredCopyOf (juce::AudioPluginInstance& a, const zhost::RenderSettings& settings)
{
    const auto saved = hostStateOf (a);
    auto b = loadPrepared (settings);

    if (b == nullptr)
        return {};

    b->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::String difference;
    const auto matched = testsupport::pumpUntil ([&]
                                                 { return parametersMatch (a, *b, difference); },
                                                 10000);
    EXPECT_TRUE (matched) << difference;
    return b;
}

juce::StringArray chanceStepsOf (const juce::ValueTree& tree)
{
    juce::StringArray steps;

    for (int i = 0; i < 16; ++i)
        if (const juce::Identifier key ("prob" + juce::String (i)); tree.hasProperty (key))
            steps.add (key.toString() + "=" + tree[key].toString());

    return steps;
}

/** Every parameter away from its default and the chance steps set; with
    playing false, "Enabled" stays on and "Live" off, so that the effect is
    heard. */
void setEverything (juce::AudioPluginInstance& plugin, bool playing)
{
    for (auto* parameter : ownParametersOf (plugin))
    {
        const auto name = parameter->getName (100);

        if (playing && (name == "Enabled" || name == "Live"))
            continue;

        moveAwayFromDefault (*parameter);
    }

    testsupport::pumpMessages (100);

    // The chance steps are state only: they go in through the state itself.
    const auto current = hostStateOf (plugin);
    const auto changed = withStateTree (current, withChanceSteps (stateTreeOf (current).createCopy()));
    ASSERT_FALSE (changed.isEmpty());
    plugin.setStateInformation (changed.getData(), (int) changed.getSize());
    testsupport::pumpMessages (300);
}

/** An instance with everything set (see setEverything) and a fresh one
    restored from its state; null members when the bundle did not load. */
std::pair<std::unique_ptr<juce::AudioPluginInstance>, std::unique_ptr<juce::AudioPluginInstance>>
    originalAndRestored (const zhost::RenderSettings& settings, bool playing)
{
    auto a = loadPrepared (settings);

    if (a == nullptr)
        return {};

    setEverything (*a, playing);
    auto b = restoredCopyOf (*a, settings);
    return { std::move (a), std::move (b) };
}
/** Moves the named parameters away from their defaults; returns the host's
    state then (in hostState) and a copy of the processor's tree in it. */
juce::ValueTree stateAfterMoving (juce::AudioPluginInstance& plugin, std::initializer_list<const char*> names, juce::MemoryBlock& hostState)
{
    for (const auto* name : names)
        if (auto* parameter = zhost::findParameter (plugin, name))
            moveAwayFromDefault (*parameter);

    testsupport::pumpMessages (100);
    hostState = hostStateOf (plugin);
    return stateTreeOf (hostState).createCopy();
}

/** Renders the same signal through both instances after the same history
    (two bars of silence) and returns the largest difference of their
    outputs; rmsOfA is the level of a's output. */
float largestRenderDifference (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, const zhost::RenderSettings& settings, float& rmsOfA)
{
    const auto silence = zhost::makeSignal ("silence", 4.0, settings.sampleRate, 2);
    zhost::render (a, silence, settings);
    zhost::render (b, silence, settings);

    const auto input = zhost::makeSignal ("saw:110", 2.0, settings.sampleRate, 2);
    const auto outA = zhost::render (a, input, settings);
    const auto outB = zhost::render (b, input, settings);
    rmsOfA = outA.getRMSLevel (0, 0, outA.getNumSamples());

    float largest = 0.0f;

    for (int c = 0; c < outA.getNumChannels(); ++c)
        for (int i = 0; i < outA.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (outA.getSample (c, i) - outB.getSample (c, i)));

    return largest;
}
} // namespace

TEST (StateRoundTrip, EveryParameterAndChanceStepReachesAFreshInstance)
{
    zhost::RenderSettings settings;
    auto [a, b] = originalAndRestored (settings, false);
    ASSERT_NE (b, nullptr);

    const auto treeA = stateTreeOf (hostStateOf (*a));
    const auto treeB = stateTreeOf (hostStateOf (*b));
    ASSERT_TRUE (treeA.isValid());
    EXPECT_EQ (treeA.getType().toString(), "Zembla");
    EXPECT_EQ (treeB.getType(), treeA.getType());
    EXPECT_EQ (chanceStepsOf (treeA).size(), 16);
    EXPECT_EQ (chanceStepsOf (treeB), chanceStepsOf (treeA));

    for (const auto& child : treeA)
        EXPECT_TRUE (child.isEquivalentTo (treeB.getChildWithName (child.getType())) || child.getType().toString() == "session")
            << child.getType().toString();
}

TEST (StateRoundTrip, TheRestoredInstanceRendersTheSameAudio)
{
    zhost::RenderSettings settings;
    auto [a, b] = originalAndRestored (settings, true);
    ASSERT_NE (b, nullptr);

    float rmsOfA = 0.0f;
    EXPECT_EQ (largestRenderDifference (*a, *b, settings, rmsOfA), 0.0f);
    EXPECT_GT (rmsOfA, 0.01f);
}

TEST (StateRoundTrip, TheFiltersTypeAndLfoReachAFreshInstance)
{
    // A filter type and LFO shape other than the defaults (state only), the
    // LFO's rate and phase moved (parameters), every step sure to fire.
    zhost::RenderSettings settings;
    auto a = loadPrepared (settings);
    ASSERT_NE (a, nullptr);

    juce::MemoryBlock current;
    auto tree = stateAfterMoving (*a, { "Filter LFO F", "Filter Phase" }, current);
    auto filter = tree.getChildWithName ("AutoFilter");
    ASSERT_TRUE (filter.isValid());
    EXPECT_EQ (tree.indexOf (filter), 0);
    filter.setProperty ("filterType", 2, nullptr);

    auto lfo = filter.getChildWithName ("LFO");
    ASSERT_TRUE (lfo.isValid());
    EXPECT_EQ (filter.indexOf (lfo), 0);
    lfo.getOrCreateChildWithName ("WaveGenProcessor", nullptr).setProperty ("waveType", 2, nullptr);

    for (int i = 0; i < 16; ++i)
        tree.setProperty ("prob" + juce::String (i), 1.0, nullptr);

    const auto changed = withStateTree (current, tree);
    a->setStateInformation (changed.getData(), (int) changed.getSize());
    testsupport::pumpMessages (1000);

    const auto savedA = stateTreeOf (hostStateOf (*a));
    EXPECT_EQ ((int) savedA.getChildWithName ("AutoFilter")["filterType"], 2);

    auto b = restoredCopyOf (*a, settings);
    ASSERT_NE (b, nullptr);
    testsupport::pumpMessages (1000);

    // The filter's tree, the LFO's inside it, arrives whole.
    const auto filterA = stateTreeOf (hostStateOf (*a)).getChildWithName ("AutoFilter");
    const auto filterB = stateTreeOf (hostStateOf (*b)).getChildWithName ("AutoFilter");
    EXPECT_EQ ((int) filterB["filterType"], 2);
    EXPECT_EQ ((int) filterB.getChildWithName ("LFO").getChildWithName ("WaveGenProcessor")["waveType"], 2);
    EXPECT_TRUE (filterA.isEquivalentTo (filterB)) << filterA.toXmlString() << filterB.toXmlString();

    // And sounds the same.
    float rmsOfA = 0.0f;
    EXPECT_EQ (largestRenderDifference (*a, *b, settings, rmsOfA), 0.0f);
    EXPECT_GT (rmsOfA, 0.01f);
}

TEST (StateRoundTrip, AStateWithoutTheFiltersTreeStillLoads)
{
    // A state saved before the filter kept its own tree: it loads, its
    // parameters included, and the filter starts from its defaults.
    zhost::RenderSettings settings;
    auto a = loadPrepared (settings);
    ASSERT_NE (a, nullptr);

    auto* res = zhost::findParameter (*a, "Filter Res");
    ASSERT_NE (res, nullptr);

    juce::MemoryBlock current;
    auto old = stateAfterMoving (*a, { "Filter Res" }, current);
    old.removeChild (old.getChildWithName ("AutoFilter"), nullptr);
    const auto oldBlob = withStateTree (current, old);

    auto b = loadPrepared (settings);
    ASSERT_NE (b, nullptr);
    b->setStateInformation (oldBlob.getData(), (int) oldBlob.getSize());

    auto* resB = zhost::findParameter (*b, "Filter Res");
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return std::abs (resB->getValue() - res->getValue()) < 1.0e-6f; },
                                         10000));
    testsupport::pumpMessages (500);

    const auto filter = stateTreeOf (hostStateOf (*b)).getChildWithName ("AutoFilter");
    ASSERT_TRUE (filter.isValid());
    EXPECT_EQ ((int) filter["filterType"], 4);
    EXPECT_EQ ((int) filter.getChildWithName ("LFO").getChildWithName ("WaveGenProcessor")["waveType"], 0);
}
