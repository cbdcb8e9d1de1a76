/*
 * Tests how a processor's preset catalogue takes in preset trees from outside and how the "dirty"
 * flag reaches its listeners. The merge tests put an entry in place with findOrCreatePresetNode,
 * hand applyPresetMeta a tree built by presetTree and read the entry they still hold: ValueTree
 * handles share their data, so the merge shows there without a new lookup. Change messages arrive
 * asynchronously, so the tests that count them first pump out old ones, then attach a
 * ChangeCounter and pump again before they compare.
 */
#include "StateTestProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A preset tree as a store reply or a loaded preset brings it. */
juce::ValueTree presetTree (const juce::String& name, int id, const juce::String& pack = {})
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("name", name, nullptr);
    // Must match the processor's own product name, or the merge refuses the tree.
    tree.setProperty ("product_name", "State Test!", nullptr);
    tree.setProperty ("id", id, nullptr);

    // Without a pack the key is left out altogether, so the tree names no pack instead of carrying
    // an empty one.
    if (pack.isNotEmpty())
        tree.setProperty ("pack", pack, nullptr);

    return tree;
}

/** Counts the processor's change messages. */
struct ChangeCounter final : juce::ChangeListener
{
    // Keeps only a reference, and the destructor uses it again, so a counter has to be declared
    // after its broadcaster and thus be destroyed before it.
    explicit ChangeCounter (juce::ChangeBroadcaster& b)
        : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
} // namespace

TEST (PresetMeta, TreesOfOtherProcessorsOrWithoutAnIdLeaveTheCatalogueAlone)
{
    StateTestEffect effect;
    // Delivers whatever construction has queued; a message still pending would be counted as one
    // caused by the merges.
    testsupport::pumpMessages (50);
    ChangeCounter changes (effect);

    auto noId = presetTree ("Lead", 1);
    noId.removeProperty ("id", nullptr);
    auto otherProduct = presetTree ("Lead", 1);
    otherProduct.setProperty ("product_name", "Other", nullptr);

    // Each tree breaks one condition: no id, a foreign product name, an empty name. A refused tree
    // creates no entry and sends no message either.
    for (const auto& tree : { noId, otherProduct, presetTree ("", 1) })
        effect.applyPresetMeta (tree);

    testsupport::pumpMessages (50);
    EXPECT_EQ (effect.presetsTree.getNumChildren(), 0);
    EXPECT_EQ (changes.count, 0);
}

TEST (PresetMeta, AnEntryOfAnotherStoreItemIsReplacedOnlyForTheSamePack)
{
    StateTestEffect effect;
    auto entry = effect.findOrCreatePresetNode ("Lead");
    entry.setProperty ("id", 9, nullptr);
    entry.setProperty ("pack", "Drums", nullptr);
    entry.appendChild (juce::ValueTree ("old"), nullptr);

    // Id 5 meets an entry with id 9 and the packs differ, so this is another item with the same
    // name and the entry stays as it is.
    auto otherPack = presetTree ("Lead", 5, "Keys");
    effect.applyPresetMeta (otherPack);
    EXPECT_EQ ((int) entry["id"], 9);

    auto samePack = presetTree ("lead", 5, "DRUMS");
    samePack.appendChild (juce::ValueTree ("asset"), nullptr);
    // Together with the pack below this overwrites the spellings given to presetTree: the merge
    // sees "Lead" in "drums", so only the pack differs in case from the entry's "Drums".
    samePack.setProperty ("name", "Lead", nullptr);
    samePack.setProperty ("pack", "drums", nullptr);
    effect.applyPresetMeta (samePack);
    EXPECT_EQ ((int) entry["id"], 5);
    EXPECT_EQ (entry["pack"].toString(), "drums");
    // The children are swapped along with the properties: the entry's own child goes and the
    // incoming one takes its place.
    EXPECT_FALSE (entry.getChildWithName ("old").isValid());
    EXPECT_TRUE (entry.getChildWithName ("asset").isValid());
}

TEST (PresetMeta, MergeRulesPerKey)
{
    StateTestEffect effect;
    auto entry = effect.findOrCreatePresetNode ("Lead");
    entry.setProperty ("owned", true, nullptr);
    // "group", "userEmail" and the producer name exist only in the entry. The merge has to remove
    // them although the incoming tree never mentions them.
    entry.setProperty ("group", "x", nullptr);
    entry.setProperty ("userEmail", "a@b.c", nullptr);
    entry.setProperty ("GROVEMART_PRODUCER_NAME", "y", nullptr);
    entry.setProperty ("colour", "red", nullptr);

    auto incoming = presetTree ("Lead", 3);
    // Each key meets a rule of its own: false does not lower "owned", "state" and "dirty" are not
    // copied, a link to an .fx file and an empty "preset_name" are dropped, and ordinary keys such
    // as "colour" overwrite.
    incoming.setProperty ("owned", false, nullptr);
    incoming.setProperty ("state", "00 01", nullptr);
    incoming.setProperty ("dirty", true, nullptr);
    incoming.setProperty ("download_link", "https://example.invalid/Lead.fx", nullptr);
    incoming.setProperty ("preset_name", "", nullptr);
    incoming.setProperty ("colour", "blue", nullptr);
    incoming.setProperty ("rating", 4, nullptr);
    effect.applyPresetMeta (incoming);

    EXPECT_EQ ((int) entry["id"], 3);
    EXPECT_TRUE ((bool) entry["owned"]); // only ever raised
    EXPECT_FALSE (entry.hasProperty ("state"));
    EXPECT_FALSE (entry.hasProperty ("dirty"));
    EXPECT_FALSE (entry.hasProperty ("download_link"));
    EXPECT_FALSE (entry.hasProperty ("preset_name"));
    EXPECT_EQ (entry["colour"].toString(), "blue");
    EXPECT_TRUE (entry["rating"].isInt()); // the value keeps its type
    EXPECT_FALSE (entry.hasProperty ("group"));
    EXPECT_FALSE (entry.hasProperty ("userEmail"));
    EXPECT_FALSE (entry.hasProperty ("GROVEMART_PRODUCER_NAME"));

    // The same id merges again, now with "owned" going from false to true. The .mp3 link is kept
    // where the .fx link above was dropped, so the link's target decides.
    auto raise = presetTree ("Lead", 3);
    entry.setProperty ("owned", false, nullptr);
    raise.setProperty ("owned", true, nullptr);
    raise.setProperty ("download_link", "https://example.invalid/Lead.mp3", nullptr);
    effect.applyPresetMeta (raise);
    EXPECT_TRUE ((bool) entry["owned"]);
    EXPECT_EQ (entry["download_link"].toString(), "https://example.invalid/Lead.mp3");

    // An entry whose id is already -1 keeps it.
    auto unknown = effect.findOrCreatePresetNode ("Pad");
    unknown.setProperty ("id", -1, nullptr);
    effect.applyPresetMeta (presetTree ("Pad", 12));
    EXPECT_EQ ((int) unknown["id"], -1);
}

TEST (PresetMeta, VersionsDecideWhichSideIsNewer)
{
    StateTestEffect effect;
    auto entry = effect.findOrCreatePresetNode ("Lead");
    entry.setProperty ("id", 3, nullptr);
    entry.setProperty ("product_version", 8.27, nullptr);
    entry.setProperty ("colour", "red", nullptr);

    // 8.26 is below the entry's 8.27, so the older tree changes nothing even though name and id
    // match.
    auto older = presetTree ("Lead", 3);
    older.setProperty ("product_version", 8.26, nullptr);
    older.setProperty ("colour", "blue", nullptr);
    effect.applyPresetMeta (older);
    EXPECT_EQ (entry["colour"].toString(), "red");

    // A newer version makes the local file outdated: it goes.
    const auto file = effect.getPresetFolder().getChildFile ("User/Lead.fx");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Preset name=\"Lead\"/>");
    auto newer = presetTree ("Lead", 3);
    newer.setProperty ("product_version", 8.28, nullptr);
    newer.setProperty ("colour", "green", nullptr);
    effect.applyPresetMeta (newer);
    EXPECT_EQ (entry["colour"].toString(), "green");
    EXPECT_FALSE (file.exists());

    // An entry of version 1 or less takes any version and deletes nothing.
    auto old = effect.findOrCreatePresetNode ("Pad");
    old.setProperty ("product_version", 1.0, nullptr);
    const auto padFile = effect.getPresetFolder().getChildFile ("User/Pad.fx");
    padFile.replaceWithText ("<Preset name=\"Pad\"/>");
    auto pad = presetTree ("Pad", 4);
    // 0.5 is below the entry's 1.0 and would lose under the rule above, yet the id arrives,
    // because versions up to 1 are not compared.
    pad.setProperty ("product_version", 0.5, nullptr);
    effect.applyPresetMeta (pad);
    EXPECT_EQ ((int) old["id"], 4);
    EXPECT_TRUE (padFile.exists());
}

TEST (PresetMeta, AMergeWhileAJobHoldsTheLockIsDropped)
{
    StateTestEffect effect;
    juce::WaitableEvent locked, release;

    // The lock has to be held by a second thread: a juce::CriticalSection is re-entrant, so one
    // taken on this thread would let the merge straight through.
    std::thread job ([&]
                     {
        const juce::ScopedLock sl (effect.lock);
        locked.signal();
        release.wait (5000); });

    locked.wait (5000);
    // Runs while the job still holds the lock. A merge that waited would get the lock once the
    // job's 5000 ms ran out and then add an entry, which the last check would catch.
    effect.applyPresetMeta (presetTree ("Lead", 3));
    release.signal();
    // The job uses the events and the effect by reference, so it must end before they go out of
    // scope.
    job.join();

    EXPECT_EQ (effect.presetsTree.getNumChildren(), 0);
}

TEST (PresetMeta, OwnershipAndTheLibraryPresetNames)
{
    StateTestEffect effect;
    EXPECT_EQ (effect.getCurrentAssetId(), -1);
    EXPECT_TRUE (effect.metaTree.getChildWithName ("asset").isValid());
    // With no asset id, which reads as -1, the preset counts as owned.
    EXPECT_TRUE (effect.updatePresetOwned());

    // An id alone makes the preset one that has to be owned; owning the pack is then enough.
    effect.getMetaAsset().setProperty ("id", 40, nullptr);
    EXPECT_FALSE (effect.updatePresetOwned());
    effect.updatePackOwned (true);
    EXPECT_TRUE (effect.updatePresetOwned());

    juce::ValueTree library ("Zembla");

    // Four names give three: the exact duplicate "beta" is dropped, while "Alpha" and "alpha" both
    // stay.
    for (const auto* name : { "beta", "Alpha", "alpha", "beta" })
    {
        juce::ValueTree entry ("Preset");
        entry.setProperty ("preset_name", name, nullptr);
        library.appendChild (entry, nullptr);
    }

    std::thread searcher ([&]
                          { effect.setLibraryPresets (library); });
    // Blocks this thread until the call returns, so setLibraryPresets must not wait for the
    // message loop; the tree is taken over during the pumping below.
    searcher.join();
    // ValueTree's == asks whether both handles refer to the same data, so this waits for the very
    // tree that was passed in, not for an equal copy.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.presetsTree == library; }));
    ASSERT_EQ (effect.libraryPresetNames.size(), 3);
    // The sort ignores case, which leaves the order of "Alpha" and "alpha" open. The checks only
    // ask that both come first and differ.
    EXPECT_TRUE (effect.libraryPresetNames[0].equalsIgnoreCase ("alpha"));
    EXPECT_TRUE (effect.libraryPresetNames[1].equalsIgnoreCase ("alpha"));
    EXPECT_NE (effect.libraryPresetNames[0], effect.libraryPresetNames[1]);
    EXPECT_EQ (effect.libraryPresetNames[2], "beta");
}

TEST (PresetMeta, KeysAreMatchedIgnoringCaseExceptTheDownloadLink)
{
    struct Case
    {
        const char* entryKey;
        juce::var entryValue;
        const char* incomingKey;
        juce::var incomingValue;
        const char* expectedKey; // the one key the entry has afterwards
        juce::var expectedValue;
    };

    // In each row the entry's spelling of the key survives. The value follows the usual merge
    // rules, so "Pack" takes "Keys" while "Owned" stays true.
    const Case cases[] = {
        { "Pack", "Drums", "pack", "Keys", "Pack", "Keys" },
        { "COLOUR", "red", "colour", "red", "COLOUR", "red" },
        { "Owned", true, "owned", false, "Owned", true },
        { "owned", false, "OWNED", true, "owned", true },
        { "ID", 7, "id", 7, "ID", 7 },
        { "Preset_Name", "Old", "preset_name", "", "Preset_Name", "Old" },
    };

    for (const auto& c : cases)
    {
        StateTestEffect effect;
        auto entry = effect.findOrCreatePresetNode ("Lead");
        entry.setProperty (c.entryKey, c.entryValue, nullptr);

        auto incoming = presetTree ("Lead", 7);
        // The id is put back after the tested key, and only if that key was not "id" itself, so
        // the row about the id supplies its own.
        incoming.removeProperty ("id", nullptr);
        incoming.setProperty (c.incomingKey, c.incomingValue, nullptr);

        if (! incoming.hasProperty ("id"))
            incoming.setProperty ("id", 7, nullptr);

        effect.applyPresetMeta (incoming);

        const auto where = juce::String (c.entryKey) + " / " + c.incomingKey;
        EXPECT_EQ (entry[c.expectedKey], c.expectedValue) << where;

        // The value check alone would miss a second key added next to the first, such as "pack"
        // beside "Pack".
        int spellings = 0;

        for (int i = 0; i < entry.getNumProperties(); ++i)
            if (entry.getPropertyName (i).toString().equalsIgnoreCase (c.expectedKey))
                ++spellings;

        EXPECT_EQ (spellings, 1) << where;
    }

    // "download_link" must match exactly: another spelling is any other key.
    StateTestEffect effect;
    auto entry = effect.findOrCreatePresetNode ("Lead");
    auto incoming = presetTree ("Lead", 7);
    incoming.setProperty ("download_link", "presets/Lead.fx", nullptr);
    incoming.setProperty ("Download_Link", "presets/Lead.fx", nullptr);
    effect.applyPresetMeta (incoming);
    EXPECT_FALSE (entry.hasProperty ("download_link"));
    EXPECT_EQ (entry["Download_Link"].toString(), "presets/Lead.fx");
}

TEST (PresetMeta, TheDirtyFlagSendsAChangeMessageEveryTime)
{
    StateTestEffect effect;
    effect.setPresetDirty (false);
    testsupport::pumpMessages (50);
    ChangeCounter changes (effect);

    effect.setPresetDirty (true);
    // Each message is awaited before the next change, because a ChangeBroadcaster merges messages
    // that are still pending and the count would fall short.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count == 1; }));
    EXPECT_TRUE ((bool) effect.metaTree["dirty"]);
    EXPECT_TRUE ((bool) effect.stateTree["dirty"]);

    // Nothing changes, and the views are told all the same.
    effect.setPresetDirty (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count == 2; }));

    // From another thread the message follows on the message thread.
    std::thread other ([&]
                       { effect.setPresetDirty (false); });
    other.join();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count == 3; }));
    EXPECT_FALSE ((bool) effect.metaTree["dirty"]);

    // "dirty" raised in the "state" tree reaches "meta", and the views.
    effect.stateTree.setProperty ("dirty", true, nullptr);
    // The flag is mirrored at once, before any pumping; only the change message comes later.
    EXPECT_TRUE ((bool) effect.metaTree["dirty"]);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return changes.count == 4; }));
}
