// The processor's preset catalogue: the names of its preset files, the pack
// tree, and the library scan that keeps the media library's preset tree in
// line with the files.

#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "core/InternalPlugin_PresetSearcher.h"
#include "core/SharedHeader.h"
#include "shared/LibraryManager.h"
#include "shared/MessageThreadHub.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

using statetest::settle;

namespace
{
juce::File writeFile (const juce::File& file, const juce::String& content)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
    return file;
}

/** A preset file of the processor: <preset folder>/<pack>/<name>.fx, or
    directly in the preset folder for an empty pack. */
juce::File writePreset (InternalPlugin& processor, const juce::String& pack, const juce::String& name, const juce::String& content)
{
    const auto folder = pack.isEmpty() ? processor.getPresetFolder() : processor.getPresetFolder().getChildFile (pack);
    return writeFile (folder.getChildFile (name + ".fx"), content);
}

juce::String presetXml (const juce::String& name) { return "<Preset name=\"" + name + "\" product_name=\"State Test!\"/>"; }

juce::ValueTree libraryTreeOf (InternalPlugin& processor)
{
    return processor.sharedData->getLibraryManager()->getPresetPack (processor.getName());
}

/** Waits for the running scan to end and lets the message thread take what
    it found. */
void finishScan (InternalPlugin& processor)
{
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! processor.presetSearcher->isThreadRunning(); },
                                         10000));
    MessageThreadHub::getInstance()->runPendingOnMessageThread();
}

/** Lets the searcher's thread wait at its first file until released. */
struct ScanGate
{
    explicit ScanGate (InternalPlugin& processor)
    {
        processor.presetSearcher->onScanFile = [this, searcher = processor.presetSearcher.get()] (const juce::File&)
        {
            // Asked on the thread itself, as the framework wants.
            priority = searcher->getPriority();
            ++filesSeen;
            reached.signal();
            release.wait (10000);
        };
    }

    std::atomic<int> filesSeen { 0 };
    std::atomic<juce::Thread::Priority> priority { juce::Thread::Priority::normal };
    juce::WaitableEvent reached, release { true };
};
} // namespace

class PresetCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.getPresetFolder().deleteRecursively();
        libraryTreeOf (processor).removeAllChildren (nullptr);
    }

    void TearDown() override
    {
        libraryTreeOf (processor).removeAllChildren (nullptr);
        processor.getPresetFolder().deleteRecursively();
    }

    StateTestEffect processor;
};

TEST_F (PresetCatalogue, RescanListsEachNameOnceSortedIgnoringCaseAndKeepsNamesOfGoneFiles)
{
    writePreset (processor, "One", "drum", presetXml ("drum"));
    writePreset (processor, "One", "Lead", presetXml ("Lead"));
    writePreset (processor, "Two", "lead", presetXml ("lead"));
    writePreset (processor, "Two", "Chord", presetXml ("Chord"));
    const auto bass = writePreset (processor, "Two", "bass", presetXml ("bass"));

    processor.rescanPresetFiles (true);

    // Lead and lead are one name, whichever the folder walk met first.
    ASSERT_EQ (processor.presetNames.size(), 4);
    EXPECT_EQ (juce::StringArray (processor.presetNames.begin(), 3), juce::StringArray ({ "bass", "Chord", "drum" }));
    EXPECT_TRUE (processor.presetNames[3].equalsIgnoreCase ("lead"));
    EXPECT_EQ (processor.libraryPresetNames, processor.presetNames);

    // The "presets" tree is the library's own tree of the processor.
    EXPECT_EQ (processor.presetsTree, libraryTreeOf (processor));

    // A name stays after its file went; a filled library list is left alone.
    ASSERT_TRUE (bass.deleteFile());
    processor.libraryPresetNames = { "Only" };
    processor.rescanPresetFiles (true);
    EXPECT_TRUE (processor.presetNames.contains ("bass"));
    EXPECT_EQ (processor.libraryPresetNames, juce::StringArray ({ "Only" }));
    EXPECT_FALSE (processor.presetSearcher->isThreadRunning());
}

TEST_F (PresetCatalogue, TheScanStartsOnlyWhenAskedAtBackgroundPriorityAndIsLeftAloneWhileItRuns)
{
    const auto file = writePreset (processor, "Keys", "Pad", presetXml ("Pad"));
    ScanGate gate (processor);

    EXPECT_EQ (processor.presetSearcher->getThreadName(), "Preset Searching");
    processor.rescanPresetFiles (true);
    EXPECT_FALSE (processor.presetSearcher->isThreadRunning());

    gate.release.reset();
    processor.rescanPresetFiles (false);
    ASSERT_TRUE (gate.reached.wait (10000));
    EXPECT_EQ (gate.priority.load(), juce::Thread::Priority::background);

    // Asked again while it runs: the running scan goes on, none starts anew.
    processor.rescanPresetFiles (false);
    gate.release.signal();
    finishScan (processor);
    EXPECT_EQ (gate.filesSeen.load(), 1);

    const auto entry = processor.presetsTree.getChildWithProperty ("name", "Pad");
    ASSERT_TRUE (entry.isValid());
    EXPECT_EQ (entry["path"].toString(), file.getFullPathName());
    EXPECT_EQ (processor.libraryPresetNames, juce::StringArray ({ "Pad" }));

    // Once it has ended, the next rescan scans again.
    processor.rescanPresetFiles (false);
    finishScan (processor);
    EXPECT_EQ (gate.filesSeen.load(), 2);
}

TEST_F (PresetCatalogue, BuildingThePackTreeTwiceListsEachPresetTwice)
{
    writePreset (processor, "Keys", "Pad", presetXml ("Pad"));
    writePreset (processor, "Keys", "My.Organ", presetXml ("My.Organ"));
    writePreset (processor, "Bass", "Sub", presetXml ("Sub"));
    writePreset (processor, "", "Loose", presetXml ("Loose"));

    processor.buildPresetsTree();
    const auto packs = processor.buildPresetsTree();

    EXPECT_EQ (packs, processor.sharedData->getLibraryManager()->getPack (processor.getName()));
    ASSERT_EQ (packs.getNumChildren(), 2);

    const auto namesIn = [&] (const juce::String& pack)
    {
        const auto packTree = packs.getChildWithName (pack);
        EXPECT_EQ (packTree["name"].toString(), pack);
        juce::StringArray names;

        for (const auto& preset : packTree.getChildWithName ("presets"))
            names.add (preset["name"].toString());

        names.sort (false);
        return names;
    };

    EXPECT_EQ (namesIn ("Keys"), juce::StringArray ({ "My.Organ", "My.Organ", "Pad", "Pad" }));
    EXPECT_EQ (namesIn ("Bass"), juce::StringArray ({ "Sub", "Sub" }));
}

namespace
{
using Properties = std::map<juce::String, juce::String>;

juce::ValueTree entryWith (const Properties& properties)
{
    juce::ValueTree entry ("Preset");

    for (const auto& [key, value] : properties)
        entry.setProperty (key, value, nullptr);

    return entry;
}

Properties propertiesOf (const juce::ValueTree& tree)
{
    Properties properties;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        properties[tree.getPropertyName (i).toString()] = tree[tree.getPropertyName (i)].toString();

    return properties;
}

/** Each entry's properties, in the tree's order. */
std::vector<Properties> entriesOf (const juce::ValueTree& tree)
{
    std::vector<Properties> entries;

    for (const auto& child : tree)
        entries.push_back (propertiesOf (child));

    return entries;
}

struct ScanCase
{
    const char* what;
    std::vector<Properties> before;
    std::vector<Properties> after;
};
} // namespace

TEST_F (PresetCatalogue, WhatTheMessageThreadChangesWhileTheScanRunsStays)
{
    const auto file = writePreset (processor, "Keys", "Pad", presetXml ("Pad"));
    auto library = libraryTreeOf (processor);
    library.appendChild (entryWith ({ { "name", "Gone" }, { "path", "/nowhere/Gone.fx" } }), nullptr);

    ScanGate gate (processor);
    gate.release.reset();
    processor.rescanPresetFiles (false);
    ASSERT_TRUE (gate.reached.wait (10000));

    // A store reply merged meanwhile: a new entry and a new value on an old one.
    library.appendChild (entryWith ({ { "name", "Bought" }, { "id", "12" } }), nullptr);
    library.getChildWithProperty ("name", "Gone").setProperty ("owned", true, nullptr);
    gate.release.signal();
    finishScan (processor);

    // The library's own tree, cleaned and completed, with the new entry in it.
    EXPECT_EQ (processor.presetsTree, libraryTreeOf (processor));
    EXPECT_EQ (processor.presetsTree, library);
    EXPECT_FALSE (library.getChildWithProperty ("name", "Gone").isValid());
    EXPECT_EQ (library.getChildWithProperty ("name", "Bought")["id"].toString(), "12");
    EXPECT_EQ (library.getChildWithProperty ("name", "Pad")["path"].toString(), file.getFullPathName());
}

TEST_F (PresetCatalogue, TheScanCleansTheLibraryTree)
{
    const auto elsewhere = writeFile (testsupport::sandboxFolder().getChildFile ("elsewhere.fx"), presetXml ("Kept"));
    const auto aFolder = testsupport::sandboxFolder().getChildFile ("a folder.fx");
    ASSERT_TRUE (aFolder.createDirectory());

    const std::vector<ScanCase> cases {
        { "name A with pack BC and name AB with pack C are one key: the later stays",
          { { { "name", "A" }, { "pack", "BC" }, { "id", "1" } }, { { "name", "AB" }, { "pack", "C" }, { "id", "2" } } },
          { { { "name", "AB" }, { "pack", "C" }, { "id", "2" } } } },
        { "an entry without id and path goes, one with an id stays",
          { { { "name", "X" } }, { { "name", "Y" }, { "id", "7" } } },
          { { { "name", "Y" }, { "id", "7" } } } },
        { "an entry without a name goes",
          { { { "preset_name", "P" }, { "id", "3" } }, { { "name", "" }, { "id", "4" } } },
          {} },
        { "entries whose file is missing, a folder or no absolute path go; one whose file exists stays",
          { { { "name", "M" }, { "path", "/nowhere/M.fx" } },
            { { "name", "F" }, { "path", aFolder.getFullPathName() } },
            { { "name", "R" }, { "path", "R.fx" } },
            { { "name", "Kept" }, { "path", elsewhere.getFullPathName() } } },
          { { { "name", "Kept" }, { "path", elsewhere.getFullPathName() } } } },
        { "no entry keeps a state",
          { { { "name", "S" }, { "id", "5" }, { "state", "00 01" } } },
          { { { "name", "S" }, { "id", "5" } } } },
        { "of two equal keys the last is kept even when the first has an id",
          { { { "name", "D" }, { "pack", "P" }, { "id", "8" } }, { { "name", "D" }, { "pack", "P" }, { "id", "9" } } },
          { { { "name", "D" }, { "pack", "P" }, { "id", "9" } } } },
    };

    for (const auto& c : cases)
    {
        auto library = libraryTreeOf (processor);
        library.removeAllChildren (nullptr);

        for (const auto& entry : c.before)
            library.appendChild (entryWith (entry), nullptr);

        processor.rescanPresetFiles (false);
        finishScan (processor);

        EXPECT_EQ (entriesOf (library), c.after) << c.what;
        EXPECT_EQ (processor.presetsTree, library) << c.what;
    }
}

TEST_F (PresetCatalogue, TheScanCataloguesEveryPresetFile)
{
    const auto lead = writePreset (processor, "Keys", "Lead", "<Preset name=\"Lead\" product_name=\"State Test!\" state=\"00 01\" colour=\"red\" pack=\"Other\"><asset id=\"9\" owned=\"1\"/></Preset>");
    const auto loose = writePreset (processor, "", "Loose", presetXml ("Loose"));
    const auto broken = writePreset (processor, "Keys", "Broken", "<Preset name=\"Broken\"");
    const auto hostile = writePreset (processor, "Keys", "Hostile", "<!DOCTYPE x [<!ENTITY e \"e\">]><Preset name=\"&e;\"/>");
    const auto elsewhere = writeFile (testsupport::sandboxFolder().getChildFile ("Pad elsewhere.fx"), presetXml ("Pad"));
    writePreset (processor, "Pads", "Pad", "<Preset name=\"Pad\" colour=\"blue\" extra=\"1\"><asset id=\"3\"/></Preset>");

    // A link in the folder to a file elsewhere that does not parse: the
    // file it points to is not the processor's to delete.
    const auto outside = writeFile (testsupport::sandboxFolder().getChildFile ("outside.fx"), "not xml");
    ASSERT_TRUE (outside.createSymbolicLink (processor.getPresetFolder().getChildFile ("Keys").getChildFile ("Link.fx"), true));

    // The entry of Pad has its name, preset name and path already, a colour
    // of its own and an asset with a key the file's asset lacks.
    auto library = libraryTreeOf (processor);
    auto pad = entryWith ({ { "name", "Pad" }, { "preset_name", "Pad" }, { "path", elsewhere.getFullPathName() }, { "colour", "green" } });
    pad.appendChild (juce::ValueTree ("asset", { { "id", 1 }, { "stale", 2 } }), nullptr);
    library.appendChild (pad, nullptr);

    // Names the library knows already stay; the scan adds its own.
    processor.libraryPresetNames = { "Seed" };
    processor.rescanPresetFiles (false);
    finishScan (processor);

    // Files that do not parse (or are refused) are deleted; the others stay.
    EXPECT_FALSE (broken.exists());
    EXPECT_FALSE (hostile.exists());
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_EQ (outside.loadFileAsString(), "not xml");

    ASSERT_EQ (library.getNumChildren(), 3);
    const auto entry = [&] (const juce::String& name)
    {
        return propertiesOf (library.getChildWithProperty ("name", name));
    };

    // A new entry: name, path and pack from the file, the file's other keys
    // as text, never its state, and its asset.
    EXPECT_EQ (library.getChildWithProperty ("name", "Lead").getType().toString(), "Preset");
    EXPECT_EQ (entry ("Lead"), (Properties { { "name", "Lead" }, { "preset_name", "Lead" }, { "path", lead.getFullPathName() }, { "pack", "Keys" }, { "product_name", "State Test!" }, { "colour", "red" } }));
    EXPECT_EQ (propertiesOf (library.getChildWithProperty ("name", "Lead").getChildWithName ("asset")), (Properties { { "id", "9" }, { "owned", "1" } }));

    // A file lying directly in the preset folder belongs to the processor's pack.
    EXPECT_EQ (entry ("Loose"), (Properties { { "name", "Loose" }, { "preset_name", "Loose" }, { "path", loose.getFullPathName() }, { "pack", "State Test!" }, { "product_name", "State Test!" } }));

    // An entry that has its names keeps its path and its own values; its
    // asset takes the file's asset exactly.
    EXPECT_EQ (entry ("Pad"), (Properties { { "name", "Pad" }, { "preset_name", "Pad" }, { "path", elsewhere.getFullPathName() }, { "pack", "Pads" }, { "colour", "green" }, { "extra", "1" } }));
    EXPECT_EQ (propertiesOf (library.getChildWithProperty ("name", "Pad").getChildWithName ("asset")), (Properties { { "id", "3" } }));
    EXPECT_EQ (processor.presetsTree, library);
    EXPECT_EQ (processor.libraryPresetNames, juce::StringArray ({ "Lead", "Loose", "Pad", "Seed" }));
}

TEST_F (PresetCatalogue, AProcessorDestroyedWhileItsScanRunsHandsNothingOverAndGoesAtOnce)
{
    constexpr int numFiles = 40;

    for (int i = 0; i < numFiles; ++i)
        writePreset (processor, "Many", "Preset " + juce::String (i), presetXml ("Preset " + juce::String (i)));

    auto doomed = std::make_unique<StateTestEffect>();
    std::atomic<int> filesSeen { 0 };
    juce::WaitableEvent reached;

    // Slow enough that the whole walk would take seconds.
    doomed->presetSearcher->onScanFile = [&] (const juce::File&)
    {
        ++filesSeen;
        reached.signal();
        juce::Thread::sleep (50);
    };

    doomed->rescanPresetFiles (false);
    ASSERT_TRUE (reached.wait (10000));
    doomed.reset();

    // The scan stopped between two files: it had not come far, and no file
    // is seen after the processor went.
    const auto seen = filesSeen.load();
    EXPECT_LT (seen, numFiles / 2);
    testsupport::pumpMessages (200);
    MessageThreadHub::getInstance()->runPendingOnMessageThread();
    EXPECT_EQ (filesSeen.load(), seen);
    EXPECT_EQ (libraryTreeOf (processor).getNumChildren(), 0);
}

TEST_F (PresetCatalogue, AStoppedSearcherStartsNoScanAgain)
{
    // A rescan already on its way when the processor stops its background
    // work (the destructor on one thread, the rescan on the message thread)
    // must not start a walk that goes on while the processor goes.
    auto doomed = std::make_unique<StateTestEffect>();
    doomed->stopBackgroundWork();
    EXPECT_FALSE (doomed->presetSearcher->start (libraryTreeOf (processor)));
    EXPECT_FALSE (doomed->presetSearcher->isThreadRunning());
}

TEST (PresetCatalogueSteps, StepsGoThroughTheCatalogueInItsOrderAndTheProgramNameFollows)
{
    StateTestEffect effect (true);
    effect.getPresetFolder().deleteRecursively();

    for (const auto* name : { "drum", "bass", "Chord" })
    {
        statetest::setReal (*effect.drive, 0.5f);
        effect.metaTree.setProperty ("name", name, nullptr);
        effect.savePreset();
    }

    // A fresh processor finds the presets on its first step.
    StateTestEffect fresh (true);
    fresh.loadPresetByIndex (1);
    EXPECT_EQ (fresh.getProgramName (0), "Chord");
    EXPECT_EQ (fresh.presetNames, juce::StringArray ({ "bass", "Chord", "drum" }));

    fresh.selectNextPreset();
    EXPECT_EQ (fresh.getProgramName (0), "drum");
    fresh.selectNextPreset();
    EXPECT_EQ (fresh.getProgramName (0), "bass");
    fresh.selectPreviousPreset();
    EXPECT_EQ (fresh.getProgramName (0), "drum");

    // An index outside the catalogue loads nothing.
    fresh.loadPresetByIndex (3);
    fresh.loadPresetByIndex (-1);
    EXPECT_EQ (fresh.getProgramName (0), "drum");
    EXPECT_TRUE (settle (fresh));
    EXPECT_FLOAT_EQ (fresh.drive->getRawValue(), 0.5f);

    effect.getPresetFolder().deleteRecursively();
}
