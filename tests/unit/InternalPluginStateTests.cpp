#include "Fixtures.h"
#include "StateTestProcessor.h"
#include "TestPlayHead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using statetest::setReal;
using statetest::settle;
using statetest::stateOf;

namespace
{
/** Gives every kind of state a value other than its default. */
void setEverything (StateTestEffect& effect)
{
    setReal (*effect.drive, 0.25f);
    setReal (*effect.tone, 7.0f);
    setReal (*effect.sessionGain, 0.6f);
    setReal (*effect.machine, 0.9f);
    setReal (*effect.node.volumeParam, effect.node.volumeParam->getNormalisableRange().convertFrom0to1 (0.3f));
    setReal (*effect.node.panParam, effect.node.panParam->getNormalisableRange().convertFrom0to1 (0.8f));
    setReal (*effect.member.cutoff, 440.0f);
    effect.member.filterType = 4;
    effect.steps[0] = 0.25f;
    effect.steps[3] = 1.0f;
    effect.take = 12;
}

juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;

    for (const auto& child : tree)
        types.add (child.getType().toString());

    return types;
}

/** A tree nested depth levels deep, in the binary stream form. */
juce::MemoryBlock nestedTreeBlob (const juce::Identifier& rootType, int depth)
{
    juce::ValueTree root (rootType);
    auto tree = root;

    for (int i = 0; i < depth; ++i)
    {
        juce::ValueTree child ("level");
        tree.appendChild (child, nullptr);
        tree = child;
    }

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

/** The framework's XML block around the given text, with the given length field. */
juce::MemoryBlock xmlBlock (const juce::String& text, int lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return out.getMemoryBlock();
}

/** A value object listener that holds a thread other than the message
    thread inside the parameter loop of a state until it is released. */
struct LoopBlocker final : ParameterValueObject::Listener
{
    void valueObjectChanged (ParameterValueObject*) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread() && ! entered.exchange (true))
            release.wait (10000);
    }

    std::atomic<bool> entered { false };
    juce::WaitableEvent release;
};

/** One block of a single impulse through the processor; returns its magnitude. */
float magnitudeOfABlock (InternalPlugin& processor)
{
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    return block.getMagnitude (0, 64);
}
} // namespace

TEST (InternalPluginState, TreeHoldsMetaSessionParametersGainStageAndExtraStateInOrder)
{
    StateTestEffect effect;
    effect.metaTree.setProperty ("name", "Lead", nullptr);
    effect.metaTree.getOrCreateChildWithName ("asset", nullptr).setProperty ("id", 7, nullptr);
    effect.take = 3;

    const auto withSession = effect.buildStateTree (true);
    EXPECT_EQ (withSession.getType().toString(), "StateTest");
    EXPECT_EQ (withSession["name"].toString(), "Lead");
    EXPECT_EQ ((int) withSession.getChildWithName ("asset")["id"], 7);
    EXPECT_EQ ((int) withSession.getChildWithName ("session")["take"], 3);

    // The member's tree goes in first, whatever "meta" holds; the "Enabled"
    // copy of the array shares "intPlugEnabled"'s child or has its own, and
    // comes with the session only; "Machine" never comes.
    auto expected = juce::StringArray ({ "MemberFilter", "asset", "session", "intPlugEnabled" });
    expected.addIfNotAlreadyThere (effect.getParam (0)->getStateIdentifier().toString());
    expected.addArray ({ "Drive", "Tone", "SessionGain", "Volume", "Pan", "Mute", "Solo" });
    EXPECT_EQ (childTypes (withSession), expected);
    EXPECT_DOUBLE_EQ ((double) withSession["prob3"], 0.0);

    const auto withoutSession = effect.buildStateTree (false);
    EXPECT_EQ (childTypes (withoutSession),
               juce::StringArray ({ "MemberFilter", "asset", "intPlugEnabled", "Drive", "Tone", "Volume", "Pan", "Mute", "Solo" }));
    EXPECT_EQ (withoutSession.getChild (0).getType().toString(), "MemberFilter");
    EXPECT_TRUE (withoutSession.getChild (0).getChildWithName ("Cutoff").isValid());
}

TEST (InternalPluginState, HostBlobRestoresEverythingIntoAFreshInstanceAndSavesAgainToTheSameBytes)
{
    StateTestEffect source;
    setEverything (source);
    const auto blob = stateOf (source);

    StateTestEffect restored;
    restored.setPresetDirty (false);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (settle (restored));

    EXPECT_FLOAT_EQ (restored.drive->getRawValue(), 0.25f);
    EXPECT_FLOAT_EQ (restored.tone->getRawValue(), 7.0f);
    EXPECT_FLOAT_EQ (restored.sessionGain->getRawValue(), 0.6f);
    EXPECT_FLOAT_EQ (restored.machine->getRawValue(), 0.0f); // belongs to the settings file
    EXPECT_FLOAT_EQ (restored.node.volumeParam->getRawValue(), source.node.volumeParam->getRawValue());
    EXPECT_FLOAT_EQ (restored.node.panParam->getRawValue(), source.node.panParam->getRawValue());
    EXPECT_FLOAT_EQ (restored.member.cutoff->getRawValue(), 440.0f);
    EXPECT_EQ (restored.member.filterType.load(), 4);
    EXPECT_FLOAT_EQ (restored.steps[0].load(), 0.25f);
    EXPECT_FLOAT_EQ (restored.steps[3].load(), 1.0f);
    EXPECT_EQ (restored.take.load(), 12);
    EXPECT_EQ (restored.extraStateLoads.load(), 1);

    // The project keeps the flag it was saved with: changed since its preset...
    testsupport::pumpMessages (200);
    EXPECT_TRUE (restored.isPresetDirty());
    EXPECT_TRUE ((bool) restored.metaTree["dirty"]);

    // ...or clean, also once the host has heard of every loaded value.
    source.setPresetDirty (false);
    const auto clean = stateOf (source);
    restored.setStateInformation (clean.getData(), (int) clean.getSize());
    ASSERT_TRUE (settle (restored));
    testsupport::pumpMessages (200);
    EXPECT_FALSE (restored.isPresetDirty());
    EXPECT_FALSE ((bool) restored.metaTree["dirty"]);

    // save -> load -> save gives the same bytes.
    const auto saved = stateOf (restored);
    StateTestEffect again;
    again.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (settle (again));
    EXPECT_EQ (stateOf (again), saved);
}

TEST (InternalPluginState, AStateIsInForceWhenTheCallReturnsOnAnyThread)
{
    StateTestEffect source;
    setEverything (source);
    const auto blob = stateOf (source);

    // Read back at once, before any message is delivered.
    StateTestEffect restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (restored.tone->getRawValue(), 7.0f);
    EXPECT_FLOAT_EQ (restored.member.cutoff->getRawValue(), 440.0f);
    EXPECT_EQ (restored.take.load(), 12);
    EXPECT_EQ (stateOf (restored), blob);
    EXPECT_EQ (restored.stateTree.getType().toString(), "StateTest");
    ASSERT_TRUE (settle (restored));
    EXPECT_EQ (stateOf (restored), blob);

    // Handed in on another thread, the values are in force when the call
    // returns there too; the trees follow on the message thread.
    StateTestEffect other;
    juce::MemoryBlock readBack;
    float tone = 0.0f;
    int take = 0;
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
        other.setStateInformation (blob.getData(), (int) blob.getSize());
        tone = other.tone->getRawValue();
        take = other.take.load();

        other.getStateInformation (readBack);
        done = true; });
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return done.load(); }));
    host.join();
    EXPECT_EQ (readBack, blob);
    EXPECT_FLOAT_EQ (tone, 7.0f);
    EXPECT_EQ (take, 12);
    ASSERT_TRUE (settle (other));
    EXPECT_EQ (other.stateTree.getType().toString(), "StateTest");
    EXPECT_EQ (stateOf (other), blob);
}

TEST (InternalPluginState, AHostThreadThatTheMessageThreadWaitsForSetsAndReadsTheState)
{
    StateTestEffect source;
    setEverything (source);
    ASSERT_TRUE (settle (source));
    const auto blob = stateOf (source);

    // The message thread (this one) waits for the host's thread, as a host
    // that saves or loads a project on a worker thread may do: neither call
    // may wait for the message thread.
    StateTestEffect restored;
    juce::MemoryBlock readBack;
    auto host = std::async (std::launch::async, [&]
                            {
        restored.setStateInformation (blob.getData(), (int) blob.getSize());
        restored.getStateInformation (readBack); });

    const auto finished = host.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    // A host thread left waiting for the message thread gets it now, so that
    // the test ends.
    if (! finished)
        testsupport::pumpUntil ([&]
                                { return host.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                10000);

    ASSERT_TRUE (finished);
    EXPECT_EQ (readBack, blob);
    ASSERT_TRUE (settle (restored));
    EXPECT_EQ (stateOf (restored), blob);
}

TEST (InternalPluginState, TheDirtyFlagsOfAStateHandedInOnAnotherThreadSurviveTheMessageThreadsFollowUp)
{
    // Both ways round: the owner changed and its member clean, and the reverse.
    for (const auto memberDirty : { false, true })
    {
        StateTestEffect source;
        setEverything (source);
        testsupport::pumpMessages (200);
        source.setPresetDirty (! memberDirty);
        source.member.setPresetDirty (memberDirty);
        const auto blob = stateOf (source);

        StateTestEffect restored;
        restored.setPresetDirty (memberDirty);
        restored.member.setPresetDirty (! memberDirty);
        testsupport::pumpMessages (50);

        std::thread host ([&]
                          { restored.setStateInformation (blob.getData(), (int) blob.getSize()); });
        host.join();

        EXPECT_EQ (restored.isPresetDirty(), ! memberDirty);
        EXPECT_EQ (restored.member.isPresetDirty(), memberDirty);

        // The trees that follow on the message thread take the flags as the
        // state gave them, and leave them so.
        ASSERT_TRUE (settle (restored));
        testsupport::pumpMessages (100);
        EXPECT_EQ (restored.isPresetDirty(), ! memberDirty) << "member dirty: " << memberDirty;
        EXPECT_EQ (restored.member.isPresetDirty(), memberDirty) << "member dirty: " << memberDirty;
        EXPECT_EQ ((bool) restored.member.metaTree["dirty"], memberDirty) << "member dirty: " << memberDirty;
        EXPECT_EQ (stateOf (restored), blob) << "member dirty: " << memberDirty;
    }
}

TEST (InternalPluginState, AppliedAsAPresetTheSessionIsDroppedAndSessionParametersStay)
{
    StateTestEffect source;
    setEverything (source);
    const auto blob = stateOf (source);

    StateTestEffect restored;
    setReal (*restored.sessionGain, 0.1f);
    restored.take = 5;
    restored.decodeState (blob.getData(), (int) blob.getSize(), false);
    ASSERT_TRUE (settle (restored));

    EXPECT_FLOAT_EQ (restored.drive->getRawValue(), 0.25f);
    EXPECT_FLOAT_EQ (restored.sessionGain->getRawValue(), 0.1f);
    EXPECT_EQ (restored.take.load(), 5);
    EXPECT_FALSE (restored.stateTree.getChildWithName ("session").isValid());
}

TEST (InternalPluginState, XmlBlocksAndBlocksThatOnlyLookLikeThem)
{
    StateTestEffect source;
    setEverything (source);
    const auto tree = source.buildStateTree (true);

    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        StateTestEffect restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (settle (restored));
        EXPECT_FLOAT_EQ (restored.tone->getRawValue(), 7.0f);
        EXPECT_EQ (restored.take.load(), 12);
    }

    {
        // A length field beyond the data: the text up to the end is used.
        const auto text = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
        const auto block = xmlBlock (text, (int) text.getNumBytesAsUTF8() + 1000);
        StateTestEffect restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (settle (restored));
        EXPECT_FLOAT_EQ (restored.tone->getRawValue(), 7.0f);
    }

    // "VC2!" with a length of 0 or with its top bit set is a tree of type
    // "VC2!" in the binary form (the length's first byte ends its name).
    for (const auto lengthField : { 0, (int) 0x80000000 })
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (lengthField);
        out.writeByte (0);
        StateTestEffect restored;
        restored.setStateInformation (out.getData(), (int) out.getDataSize());
        ASSERT_TRUE (settle (restored));
        EXPECT_EQ (restored.stateTree.getType().toString(), "VC2!") << lengthField;
    }
}

TEST (InternalPluginState, RefusedBlobsChangeNothing)
{
    StateTestEffect source;
    setEverything (source);
    const auto good = stateOf (source);

    auto truncated = good;
    truncated.setSize (good.getSize() / 2);

    // The count of the root's properties, made far larger than the data.
    auto hugeCount = good;
    const auto typeLength = std::strlen (static_cast<const char*> (good.getData())) + 1;
    hugeCount[typeLength] = (char) 4;
    hugeCount.insert ("\xff\xff\xff\x7f", 4, typeLength + 1);

    juce::MemoryBlock noise (300);
    juce::Random random (42);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    const juce::String plain = "<StateTest><Drive value=\"1.0\"/></StateTest>";
    juce::String deepXml;

    for (int i = 0; i < 70; ++i)
        deepXml << "<a>";

    const juce::StringArray badXml {
        "<!DOCTYPE StateTest [<!ENTITY x \"<Drive value='1'/>\">]><StateTest>&x;</StateTest>",
        deepXml,
        "<StateTest name=\"&#0;\"><Drive value=\"1.0\"/></StateTest>",
        "<StateTest name=\"&#xD800;\"><Drive value=\"1.0\"/></StateTest>",
        "<StateTest name=\"&unknown;\"><Drive value=\"1.0\"/></StateTest>",
        // A processing instruction inside an element, followed by text: the
        // framework's parser steps back before it and skips it again, for ever.
        "<StateTest><Drive value=\"1.0\"/><?x?> text</StateTest>",
        "<StateTest><Drive value=\"1.0\"/><?x?><!-- c --></StateTest>",
        // Names that the framework's elements assert on.
        "<StateTest 1st=\"x\"><Drive value=\"1.0\"/></StateTest>",
        "<StateTest><-Drive value=\"1.0\"/></StateTest>",
        // Markup the framework's parser skips loosely.
        "<StateTest>< Drive value=\"1.0\"/></StateTest>",
        "<StateTest><Drive value=\"1.0\"/></StateTest",
    };

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases {
        { "truncated", truncated },
        { "huge count", hugeCount },
        { "noise", noise },
        { "nested 70 deep", nestedTreeBlob ("StateTest", 70) },
    };

    for (const auto& text : badXml)
        cases.push_back ({ text.substring (0, 30), xmlBlock (text, (int) text.getNumBytesAsUTF8()) });

    {
        auto block = xmlBlock (plain, (int) plain.getNumBytesAsUTF8());
        block[20] = (char) 0xc0; // an overlong form inside the tag name
        cases.push_back ({ "malformed UTF-8", block });
    }

    for (const auto& [name, blob] : cases)
    {
        StateTestEffect effect;
        setEverything (effect);
        const auto before = stateOf (effect);

        effect.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (effect.stateApplied.load()) << name;
        EXPECT_TRUE (settle (effect)) << name;
        EXPECT_EQ (stateOf (effect), before) << name;
    }

    // An empty block changes nothing but still counts as a restored state.
    StateTestEffect effect;
    effect.setStateInformation (nullptr, 0);
    EXPECT_TRUE (effect.stateApplied.load());
    EXPECT_FALSE (effect.isStateWorkPending());

    // A nesting of 64 levels below the root is still read.
    const auto deepest = nestedTreeBlob ("StateTest", 64);
    effect.setStateInformation (deepest.getData(), (int) deepest.getSize());
    ASSERT_TRUE (settle (effect));
    EXPECT_EQ (effect.stateTree.getChild (0).getType().toString(), "level");
}

TEST (InternalPluginState, AStateThatWouldKeepTheXmlParserRunningIsRefused)
{
    // The processor's own XML shape with a stray processing instruction after
    // its first child: the framework's parser would never return.
    juce::MemoryBlock blob;
    ASSERT_TRUE (testsupport::fixture ("state-blob-hang.bin").loadFileAsData (blob));

    StateTestEffect effect;
    setEverything (effect);
    const auto before = stateOf (effect);

    effect.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_TRUE (settle (effect));
    EXPECT_EQ (stateOf (effect), before);
}

TEST (InternalPluginState, TheOutputIsSilentWhileAStateIsHalfApplied)
{
    StateTestEffect first, second, effect;
    setReal (*first.drive, 0.2f);
    setReal (*first.tone, -3.0f);
    first.take = 1;
    setReal (*second.drive, 0.7f);
    setReal (*second.tone, 5.0f);
    second.take = 2;
    const auto blobA = stateOf (first);
    const auto blobB = stateOf (second);

    testsupport::TestPlayHead playHead;
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    EXPECT_GT (magnitudeOfABlock (effect), 0.0f);

    LoopBlocker blocker;
    effect.drive->getValueObject()->addListener (&blocker);

    // The host's thread is held inside the parameter loop of state A.
    std::thread host ([&]
                      { effect.setStateInformation (blobA.getData(), (int) blobA.getSize()); });
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return blocker.entered.load(); }));
    EXPECT_TRUE (effect.isLoading());
    EXPECT_EQ (magnitudeOfABlock (effect), 0.0f);

    // A second state waits for the first to be whole, then replaces it.
    std::thread releaser ([&]
                          { juce::Thread::sleep (100); blocker.release.signal(); });
    effect.setStateInformation (blobB.getData(), (int) blobB.getSize());
    releaser.join();
    host.join();
    ASSERT_TRUE (settle (effect));

    EXPECT_FALSE (effect.isLoading());
    EXPECT_FLOAT_EQ (effect.drive->getRawValue(), 0.7f);
    EXPECT_FLOAT_EQ (effect.tone->getRawValue(), 5.0f);
    EXPECT_EQ (effect.take.load(), 2);
    EXPECT_EQ (effect.extraStateLoads.load(), 2);
    EXPECT_GT (magnitudeOfABlock (effect), 0.0f);

    effect.drive->getValueObject()->removeListener (&blocker);
}

TEST (InternalPluginState, ABlockThatBeginsWhileAStateIsAppliedLearnsMatchesAndAutomatesNothing)
{
    StateTestEffect source, effect;
    setReal (*source.drive, 0.3f);
    setReal (*source.tone, 5.0f);
    const auto blob = stateOf (source);

    // A controller mapped to "Tone", whose ranges the state is about to rewrite.
    effect.tone->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0), {}));
    setReal (*effect.tone, -6.0f);

    testsupport::TestPlayHead playHead;
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    const auto controllerBlock = [&]
    {
        block.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
        effect.processBlock (block, midi);
    };

    LoopBlocker blocker;
    effect.drive->getValueObject()->addListener (&blocker);
    std::thread host ([&]
                      { effect.setStateInformation (blob.getData(), (int) blob.getSize()); });
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return blocker.entered.load(); }));

    controllerBlock();
    EXPECT_FLOAT_EQ (effect.tone->getRawValue(), -6.0f);

    blocker.release.signal();
    host.join();
    ASSERT_TRUE (settle (effect));
    EXPECT_FLOAT_EQ (effect.tone->getRawValue(), 5.0f);

    // Once the state is whole the same controller drives the parameter again.
    controllerBlock();
    EXPECT_FLOAT_EQ (effect.tone->getRawValue(), 12.0f);

    effect.drive->getValueObject()->removeListener (&blocker);
}

namespace
{
/** Its blocks wait inside the effect until released. */
class HeldBlockEffect final : public InternalPlugin
{
public:
    HeldBlockEffect()
    {
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        finishConstruction();
    }

    ~HeldBlockEffect() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "Held Block"; }
    void prepare (double, int) override {}
    juce::Component* createUI() override { return nullptr; }

    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        if (! hold.load())
            return;

        inBlock = true;
        release.wait (10000);
        driveAtBlockEnd = drive->getRawValue();
    }

    MidiParam* drive = nullptr;
    std::atomic<bool> hold { false }, inBlock { false };
    std::atomic<float> driveAtBlockEnd { -1.0f };
    juce::WaitableEvent release;
};
} // namespace

TEST (InternalPluginState, AStateWaitsForTheBlockInProgressBeforeItRewritesTheParameters)
{
    HeldBlockEffect source, effect;
    setReal (*source.drive, 0.8f);
    const auto blob = stateOf (source);

    testsupport::TestPlayHead playHead;
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    effect.hold = true;

    std::thread audio ([&]
                       { magnitudeOfABlock (effect); });
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.inBlock.load(); }));

    std::atomic<bool> applied { false };
    std::thread host ([&]
                      {
        effect.setStateInformation (blob.getData(), (int) blob.getSize());
        applied = true; });

    // The state has made the processor busy, but leaves the parameters alone
    // while the block reads them.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.isLoading(); }));
    juce::Thread::sleep (100);
    EXPECT_FALSE (applied.load());
    EXPECT_FLOAT_EQ (effect.drive->getRawValue(), 0.0f);

    effect.release.signal();
    audio.join();
    host.join();

    EXPECT_FLOAT_EQ (effect.driveAtBlockEnd.load(), 0.0f);
    EXPECT_FLOAT_EQ (effect.drive->getRawValue(), 0.8f);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! effect.isStateWorkPending(); }));
}

namespace
{
/** A main instance whose settings load takes a while and records whether it
    was asked to stop. */
class SlowSettingsEffect final : public InternalPlugin
{
public:
    SlowSettingsEffect()
    {
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        finishConstruction();
    }

    ~SlowSettingsEffect() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "Slow"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    void loadSettings() override
    {
        started = true;
        juce::Thread::sleep (loadMs);
        askedToStop = juce::Thread::currentThreadShouldExit();
        finished = true;
    }

    MidiParam* drive = nullptr;
    int loadMs = 300;
    std::atomic<bool> started { false }, finished { false }, askedToStop { false };
};
} // namespace

TEST (InternalPluginState, AStateArrivingDuringTheSettingsLoadLetsItFinish)
{
    SlowSettingsEffect source;
    setReal (*source.drive, 0.4f);
    const auto blob = stateOf (source);

    SlowSettingsEffect effect;
    effect.markMainAndLoad();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.started.load(); }));

    effect.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! effect.isStateWorkPending(); }));

    EXPECT_TRUE (effect.finished.load());
    EXPECT_FALSE (effect.askedToStop.load());
    EXPECT_FLOAT_EQ (effect.drive->getRawValue(), 0.4f);
}

TEST (InternalPluginState, StoppingTheLoaderWaitsForItsJobAndNeverKillsIt)
{
    SlowSettingsEffect effect;
    effect.loadMs = 400;
    effect.markMainAndLoad();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.started.load(); }));

    // Far shorter than the job, which works in memory (it has no file work
    // to give up on): the thread is waited for, not killed (JUCE's forced
    // stop would assert and leave the processor's lock held).
    EXPECT_FALSE (effect.loader->stopForGood (20));
    EXPECT_TRUE (effect.finished.load());
    EXPECT_FALSE (effect.loader->isThreadRunning());

    const juce::ScopedTryLock tl (effect.lock);
    EXPECT_TRUE (tl.isLocked());

    // Nothing starts afterwards.
    effect.loader->request (InternalPlugin::PlugLoadSave::Job::applyState, juce::ValueTree ("x"));
    EXPECT_TRUE (effect.loader->isIdle());
}

TEST (InternalPluginState, AMemberProcessorWithoutItsChildKeepsItsParameters)
{
    StateTestMember member;
    setReal (*member.cutoff, 1000.0f);
    member.metaTree.setProperty ("name", "Old", nullptr);

    juce::ValueTree parent ("StateTest");
    parent.appendChild (juce::ValueTree ("Other"), nullptr);
    member.applyStateFromParent (parent);
    testsupport::pumpMessages (100);

    EXPECT_EQ (member.metaTree.getNumProperties(), 0);
    EXPECT_EQ (member.stateTree.getNumChildren(), 0);
    EXPECT_FLOAT_EQ (member.cutoff->getRawValue(), 1000.0f);
    EXPECT_FALSE (member.isStateWorkPending());
}

TEST (InternalPluginState, TheDefaultPresetIsMarkedOwnedOnceItsStateIsApplied)
{
    StateTestEffect source;
    const auto blob = stateOf (source);

    StateTestEffect effect;
    effect.metaTree.setProperty ("name", "Default", nullptr);
    effect.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (settle (effect));
    EXPECT_TRUE ((bool) effect.metaTree["owned"]);

    StateTestEffect other;
    other.metaTree.setProperty ("name", "default", nullptr); // compared exactly
    other.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (settle (other));
    EXPECT_FALSE (other.metaTree.hasProperty ("owned"));
}
