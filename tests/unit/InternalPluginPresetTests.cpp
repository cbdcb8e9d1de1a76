/*
 * Tests preset files from saving to loading, importing, listing and stepping, plus the parameter
 * changes that make a preset dirty. saveAs names the current preset and saves it, writeFile plants
 * hand-made files, and presetAt builds the path where a file is expected. Processors share one
 * preset folder, so what one saves another can load. loadPreset sets the current name at once but
 * finishes the state later, so settle has to succeed before parameters are read. Some lookups also
 * delete files, so the checks on the folder's content depend on the order of calls.
 */
#include "StateTestProcessor.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "core/PresetFiles.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

using statetest::setReal;
using statetest::settle;

namespace
{
// Only builds the path, so it also serves for files that must not exist. It cleans nothing: for a
// name with separators pass the component as it ends up on disk, such as ".._.._Packs".
juce::File presetAt (StateTestEffect& effect, const juce::String& pack, const juce::String& name)
{
    return effect.getPresetFolder().getChildFile (pack).getChildFile (name + ".fx");
}

/** Writes a preset file with the given content, creating its folder. */
juce::File writeFile (const juce::File& file, const juce::String& content)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
    return file;
}

// savePreset takes the file name from "meta", so the name is set first. It stays the current
// preset's name afterwards.
void saveAs (StateTestEffect& effect, const juce::String& name)
{
    effect.metaTree.setProperty ("name", name, nullptr);
    effect.savePreset();
}

/** Logs the user in as one of the administrators, for the life of the object. */
struct AdministratorLogin
{
    // The destructor removes the address instead of restoring an earlier one, and it needs the
    // shared data still alive. Declare the object after the effect through which that data is
    // reached.
    explicit AdministratorLogin (MySharedData& data)
        : shared (data)
    {
        shared.userData.setProperty ("email", MySharedData::defaultAdministrators[0], nullptr);
    }

    ~AdministratorLogin() { shared.userData.removeProperty ("email", nullptr); }

    MySharedData& shared;
};
} // namespace

TEST (PresetFiles, NamesBecomeOnePlainFileNameComponent)
{
    struct Case
    {
        juce::String name, component;
    };

    // Separators turn into underscores, so "../../evil" becomes ".._.._evil". "." and ".." would
    // name folders and become empty, while wildcards stay as they are.
    for (const auto& c : { Case { "Lead", "Lead" }, Case { "../../evil", ".._.._evil" }, Case { "a/b\\c", "a_b_c" }, Case { ".", "" }, Case { "..", "" }, Case { "", "" }, Case { "Bass *?", "Bass *?" } })
        EXPECT_EQ (PresetFiles::fileNameComponent (c.name), c.component) << c.name;

    // The size is passed because the first byte is zero and would end a C string.
    EXPECT_EQ (PresetFiles::toHex (juce::MemoryBlock ("\x00\xab", 2)), "00 ab");
    // Anything that is not a hex digit is skipped, even inside a pair: "c", a line break and "d"
    // still make the byte cd.
    EXPECT_EQ (PresetFiles::fromHex ("00 AB;c\n d7"), juce::MemoryBlock ("\x00\xab\xcd", 3)); // the last '7' has no pair
}

TEST (PresetFiles, ASavedPresetReloadsEveryParameterAndStep)
{
    StateTestEffect source;
    setReal (*source.drive, 0.3f);
    setReal (*source.tone, -5.0f);
    setReal (*source.sessionGain, 0.9f);
    setReal (*source.member.cutoff, 880.0f);
    source.steps[1] = 0.5f;
    source.steps[2] = 1.0f;
    saveAs (source, "Lead");

    // An ordinary user's preset goes into "User"; the file is the framework's
    // XML with the meta data, the state and the name as attributes.
    const auto file = presetAt (source, "User", "Lead");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Preset"));
    juce::StringArray attributes;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));

    // Compares the order too, and allows no further attribute; "dirty", for one, must not reach
    // the file.
    EXPECT_EQ (attributes, juce::StringArray ({ "name", "product_name", "product_version", "state", "preset_name" }));
    EXPECT_EQ (xml->getStringAttribute ("product_version"), "8.27");
    EXPECT_NE (xml->getChildByName ("asset"), nullptr);

    // The "state" holds the host blob as hex.
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    // Compares with the source's state as it is now, so nothing may change the source between
    // saving and this line.
    EXPECT_EQ (PresetFiles::fromHex (xml->getStringAttribute ("state")), blob);

    StateTestEffect other;
    // Differs from the 0.9 in the source, so the check below can tell a value left alone from a
    // loaded one.
    setReal (*other.sessionGain, 0.1f);
    other.loadPreset ("Lead");
    ASSERT_TRUE (settle (other));

    EXPECT_EQ (other.getCurrentPresetName(), "Lead");
    EXPECT_FLOAT_EQ (other.drive->getRawValue(), 0.3f);
    EXPECT_FLOAT_EQ (other.tone->getRawValue(), -5.0f);
    EXPECT_FLOAT_EQ (other.member.cutoff->getRawValue(), 880.0f);
    EXPECT_FLOAT_EQ (other.steps[1].load(), 0.5f);
    EXPECT_FLOAT_EQ (other.steps[2].load(), 1.0f);
    EXPECT_FLOAT_EQ (other.sessionGain->getRawValue(), 0.1f); // session parameters stay out of presets
    EXPECT_FALSE (other.isPresetDirty());

    // Loading the current preset again changes nothing.
    setReal (*other.drive, 0.9f);
    other.loadPreset ("Lead");
    ASSERT_TRUE (settle (other));
    EXPECT_FLOAT_EQ (other.drive->getRawValue(), 0.9f);
}

TEST (PresetFiles, SavingPutsThePresetIntoItsPackAndRemovesOtherCopies)
{
    StateTestEffect effect;
    const auto folder = effect.getPresetFolder();
    // Two older copies of the name, one loose in the preset folder and one in another pack in
    // lower case. Saving removes both and leaves "Other" alone.
    writeFile (folder.getChildFile ("Lead.fx"), "<Preset/>");
    writeFile (presetAt (effect, "Drums", "lead"), "<Preset/>");
    writeFile (presetAt (effect, "Drums", "Other"), "<Preset/>");

    saveAs (effect, "Lead");
    EXPECT_EQ (testsupport::filesBelow (folder), juce::StringArray ({ "Drums/Other.fx", "User/Lead.fx" }));

    // An administrator saves into the preset's pack, "Core" when it names none.
    AdministratorLogin login (*effect.sharedData);
    // The pack only counts from here on, after the login: "Kick" goes to "Drums", and "Snare",
    // saved without a pack, to "Core".
    effect.metaTree.setProperty ("pack", "Drums", nullptr);
    saveAs (effect, "Kick");
    effect.metaTree.removeProperty ("pack", nullptr);
    saveAs (effect, "Snare");
    EXPECT_EQ (testsupport::filesBelow (folder), juce::StringArray ({ "Core/Snare.fx", "Drums/Kick.fx", "Drums/Other.fx", "User/Lead.fx" }));
}

TEST (PresetFiles, HostileNamesStayInsideThePresetFolderAndArePatternsNowhere)
{
    StateTestEffect effect;
    const auto folder = effect.getPresetFolder();
    saveAs (effect, "A");
    saveAs (effect, "B");

    // A name with separators is one file name; "." and ".." are refused; a
    // name with wildcards deletes nothing of the others.
    saveAs (effect, "../../Escape");
    saveAs (effect, "..");
    saveAs (effect, "*");
    saveAs (effect, "?");

    // Six saves leave five files, since ".." writes none. "A" and "B" are still there, so "*" and
    // "?" did not match them when other copies were removed.
    EXPECT_EQ (testsupport::filesBelow (folder), juce::StringArray ({ "User/*.fx", "User/.._.._Escape.fx", "User/?.fx", "User/A.fx", "User/B.fx" }));
    EXPECT_FALSE (folder.getParentDirectory().getParentDirectory().getChildFile ("Escape.fx").exists());
    // Looking up a name deletes its older copies, so a "*" read as a pattern would remove other
    // presets here. Hence the second count of the files.
    EXPECT_EQ (effect.getPresetFile ("*"), presetAt (effect, "User", "*"));
    EXPECT_EQ (testsupport::filesBelow (folder).size(), 5);

    // An administrator's pack name is one component too.
    AdministratorLogin login (*effect.sharedData);
    effect.metaTree.setProperty ("pack", "../../Packs", nullptr);
    saveAs (effect, "C");
    EXPECT_TRUE (presetAt (effect, ".._.._Packs", "C").existsAsFile());
}

TEST (PresetFiles, AFailedWriteLosesNoOldCopyAndLeavesNoTemporaryPreset)
{
    StateTestEffect effect;
    const auto folder = effect.getPresetFolder();
    writeFile (presetAt (effect, "Drums", "Lead"), "<Preset name=\"Lead\"/>");

    // A folder where the new file belongs makes the write fail.
    presetAt (effect, "User", "Lead").createDirectory();
    saveAs (effect, "Lead");
    EXPECT_TRUE (presetAt (effect, "Drums", "Lead").existsAsFile());
    EXPECT_TRUE (presetAt (effect, "User", "Lead").isDirectory());

    // With the obstacle gone the same save succeeds, and now the old copy is removed.
    presetAt (effect, "User", "Lead").deleteRecursively();
    saveAs (effect, "Lead");
    EXPECT_FALSE (presetAt (effect, "Drums", "Lead").exists());

    // Nothing else lies in the pack folder, hidden or not.
    juce::StringArray names;

    // The first listing takes visible files and folders, the second names that begin with a dot.
    // Together they would show a temporary file left behind by the failed save.
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getChildFile ("User"), false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        names.add (entry.getFile().getFileName());

    for (const auto& file : folder.getChildFile ("User").findChildFiles (juce::File::findFiles, false, ".*"))
        names.add (file.getFileName());

    EXPECT_EQ (names, juce::StringArray ({ "Lead.fx" }));
}

TEST (PresetFiles, AFileThatDoesNotParseIsDeleted)
{
    StateTestEffect effect;
    const auto folder = effect.getPresetFolder();

    // In turn: no XML at all, a preset without any attributes, a name that comes from a DOCTYPE
    // entity, and an empty state.
    const juce::StringArray broken { "not xml at all <", "<Preset/>", "<!DOCTYPE x [<!ENTITY e \"boom\">]><Preset name=\"&e;\"/>", "<Preset name=\"x\" state=\"\"/>" };

    for (int i = 0; i < broken.size(); ++i)
    {
        const auto name = "Broken" + juce::String (i);
        const auto file = writeFile (presetAt (effect, "User", name), broken[i]);
        effect.loadPreset (name);
        EXPECT_FALSE (file.exists()) << broken[i];
        // The requested name becomes the current one even though its file was refused and deleted.
        EXPECT_EQ (effect.getCurrentPresetName(), name);
    }

    // Importing one removes its catalogue entry too; a file from elsewhere
    // is refused but never deleted.
    effect.findOrCreatePresetNode ("Bad");
    // Lies inside the preset folder, which is what allows the import to delete it; the same
    // content in "Downloads" below is left where it is.
    const auto bad = writeFile (presetAt (effect, "User", "Bad"), "<<<");
    effect.importPresetFile (bad);
    EXPECT_FALSE (bad.exists());
    EXPECT_FALSE (effect.presetsTree.getChildWithProperty ("name", "Bad").isValid());

    const auto outside = writeFile (testsupport::sandboxFolder().getChildFile ("Downloads/Bad.fx"), "<<<");
    effect.importPresetFile (outside);
    EXPECT_TRUE (outside.existsAsFile());
}

TEST (PresetFiles, TheNewestCopyOfANameWinsIgnoringCase)
{
    StateTestEffect effect;
    const auto now = juce::Time::getCurrentTime();
    const auto a = writeFile (presetAt (effect, "A", "Lead"), "<Preset/>");
    const auto b = writeFile (presetAt (effect, "B", "LEAD"), "<Preset/>");
    const auto c = writeFile (presetAt (effect, "C", "lead"), "<Preset/>");
    // Begins with the name looked up below, so a match on the prefix alone would delete it.
    const auto other = writeFile (presetAt (effect, "C", "Leader"), "<Preset/>");
    // The times are set by hand because files written this quickly could share one. The newest
    // lies in "B", so neither the first nor the last folder wins by its position.
    a.setLastModificationTime (now - juce::RelativeTime::hours (2));
    b.setLastModificationTime (now);
    c.setLastModificationTime (now - juce::RelativeTime::hours (1));

    // The lookup itself removes the two older copies; the checks that follow rely on this call.
    EXPECT_EQ (effect.getPresetFile ("lead"), b);
    EXPECT_FALSE (a.exists());
    EXPECT_FALSE (c.exists());
    EXPECT_TRUE (other.exists());
    EXPECT_EQ (effect.getPresetFile ("Nothing"), juce::File());
}

TEST (PresetFiles, ListsInNaturalOrderAndImportsLooseFilesIntoTheirPack)
{
    StateTestEffect effect;
    const auto folder = effect.getPresetFolder();

    // Numbers are compared by value: plain text order would put "Preset 10" before "Preset 2".
    // Case is ignored, so "preset 1" comes first.
    for (const auto* name : { "Preset 10", "Preset 2", "preset 1" })
        writeFile (presetAt (effect, "User", name), "<Preset/>");

    EXPECT_EQ (effect.listPresetFiles ("User"), juce::StringArray ({ "preset 1", "Preset 2", "Preset 10" }));

    writeFile (folder.getChildFile ("pack/stale.fx"), "<Preset/>");
    // "Bass" is known from the catalogue only and "User" from its folder only, so the list has to
    // combine both sources.
    juce::ValueTree pack ("Bass");
    pack.setProperty ("name", "Bass", nullptr);
    effect.packsTree.appendChild (pack, nullptr);
    EXPECT_EQ (effect.listPacks(), juce::StringArray ({ "Bass", "User" }));
    // Listing the packs also removes a folder named "pack" together with the file in it.
    EXPECT_FALSE (folder.getChildFile ("pack").exists());

    // A file lying directly in the preset folder moves into its pack's folder.
    const auto loose = writeFile (folder.getChildFile ("Pad.fx"), "<Preset name=\"Pad\" pack=\"Keys\" product_name=\"State Test!\"/>");
    // Names no pack and therefore goes to "User". Neither of these files has a state, and the
    // import moves them all the same.
    const auto homeless = writeFile (folder.getChildFile ("Hum.fx"), "<Preset name=\"Hum\"/>");
    effect.importPresetFile (loose);
    effect.importPresetFile (homeless);
    EXPECT_TRUE (presetAt (effect, "Keys", "Pad").existsAsFile());
    EXPECT_TRUE (presetAt (effect, "User", "Hum").existsAsFile());
    EXPECT_FALSE (loose.exists());
    EXPECT_EQ (effect.findOrCreatePresetNode ("Pad")["pack"].toString(), "Keys");
}

TEST (PresetFiles, NextAndPreviousWrapAroundAndProgramChangesStepThroughPresets)
{
    StateTestEffect effect (true);
    const juce::StringArray names { "A", "B", "C" };

    for (int i = 0; i < names.size(); ++i)
    {
        // Gives A, B and C a drive of 0.1, 0.2 and 0.3, so the value later tells which preset was
        // really loaded.
        setReal (*effect.drive, 0.1f * (float) (i + 1));
        saveAs (effect, names[i]);
    }

    // Clears the name "C" left by the last save, so that the current preset is not in the list.
    effect.resetMetaAndState();
    effect.presetNames = names;

    // With the current preset not in the list, next gives the first name and
    // previous the second-to-last.
    effect.selectPreviousPreset();
    EXPECT_EQ (effect.getCurrentPresetName(), "B");
    effect.resetMetaAndState();
    effect.selectNextPreset();
    EXPECT_EQ (effect.getCurrentPresetName(), "A");
    ASSERT_TRUE (settle (effect));

    testsupport::TestPlayHead playHead;

    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    effect.stateApplied = true;

    // Sends the program change through the audio callback, then pumps messages so that the preset
    // is selected, and settles so that its state is loaded before the caller checks.
    const auto programChange = [&] (int program)
    {
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        effect.processBlock (block, midi);
        testsupport::pumpMessages (80);
        EXPECT_TRUE (settle (effect));
    };

    // The first program change has no earlier number to compare with, so it does not step and "A"
    // stays.
    programChange (5);
    EXPECT_EQ (effect.getCurrentPresetName(), "A");
    // 6 is above 5, so this is one step forward; the number is not an index into the names.
    programChange (6);
    EXPECT_EQ (effect.getCurrentPresetName(), "B");
    EXPECT_FLOAT_EQ (effect.drive->getRawValue(), 0.2f);
    programChange (7);
    EXPECT_EQ (effect.getCurrentPresetName(), "C");
    // Another step up from the last name wraps to the first.
    programChange (8);
    EXPECT_EQ (effect.getCurrentPresetName(), "A");
    // 7 is below 8, so this steps back, from "A" round to "C".
    programChange (7);
    EXPECT_EQ (effect.getCurrentPresetName(), "C");
    EXPECT_FLOAT_EQ (effect.drive->getRawValue(), 0.3f);
}

namespace
{
/** A parameter that tells the host it is a meta parameter. */
class MetaParam final : public MidiParam
{
public:
    using MidiParam::MidiParam;
    bool isMetaParameter() const override { return true; }
};

// A minimal processor with one ordinary and one meta parameter. The processor takes over both
// parameters from their unique_ptr, so the two pointers are only borrowed and hold as long as it
// lives.
class MetaEffect final : public InternalPlugin
{
public:
    MetaEffect()
    {
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        macro = &addParam (std::make_unique<MetaParam> ("Macro", juce::NormalisableRange<float> (0.0f, 1.0f)));
        // Comes after both addParam calls, so the parameters are in place when construction is
        // finished.
        finishConstruction();
    }

    const juce::String getName() const override { return "Meta"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    MidiParam* drive = nullptr;
    MidiParam* macro = nullptr;
};
} // namespace

TEST (PresetFiles, TheDirtyFlagFollowsParameterChangesButNotMetaParametersOrLoads)
{
    MetaEffect effect;
    // A fresh "meta" has no "dirty" key and reads as dirty, so the flag is lowered before anything
    // can be observed.
    effect.setPresetDirty (false);

    effect.macro->setValueNotifyingHost (0.7f);
    // Something that must not happen cannot be waited for, so this pumps for a fixed time. The
    // drive change below shows that an ordinary parameter does raise the flag.
    testsupport::pumpMessages (100);
    EXPECT_FALSE (effect.isPresetDirty());

    effect.drive->setValueNotifyingHost (0.7f);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.isPresetDirty(); }));
    EXPECT_TRUE ((bool) effect.metaTree["dirty"]);

    // "dirty" raised in the state tree is mirrored into "meta"; lowered, it is not.
    effect.setPresetDirty (false);
    effect.stateTree.setProperty ("dirty", true, nullptr);
    EXPECT_TRUE (effect.isPresetDirty());
    EXPECT_TRUE ((bool) effect.metaTree["dirty"]);
    effect.stateTree.setProperty ("dirty", false, nullptr);
    EXPECT_TRUE ((bool) effect.metaTree["dirty"]);

    // A new "meta" without the key reads as dirty.
    effect.setPresetDirty (false);
    effect.resetMetaAndState();
    EXPECT_TRUE (effect.isPresetDirty());
}

TEST (PresetFiles, AnUpperCaseExtensionIsListedAndFound)
{
    StateTestEffect effect;
    const auto pack = effect.getPresetFolder().getChildFile ("Caps");
    // The path is built by hand because presetAt would append ".fx", which is another file where
    // the file system respects case.
    const auto upper = writeFile (pack.getChildFile ("Shout.FX"), "<Preset/>");
    writeFile (pack.getChildFile ("Notes.txt"), "not a preset");
    writeFile (presetAt (effect, "Caps", "Pad"), "<Preset/>");

    // The text file is left out, and the extension is cut off whatever its case.
    EXPECT_EQ (effect.listPresetFiles ("Caps"), juce::StringArray ({ "Pad", "Shout" }));
    EXPECT_EQ (effect.getPresetFile ("Shout"), upper);
    // The name is matched ignoring case as well, and the result keeps the spelling on disk.
    EXPECT_EQ (effect.getPresetFile ("shout"), upper);
}
