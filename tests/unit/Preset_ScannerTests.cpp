// The administrators' content jobs against the stand-in service and preset
// folders of fixtures: refreshing old presets, loading the store's packs,
// exporting presets with their assets and zipping the pack folders, and the
// processor stopping a job it owns.

#include "NotificationWindows.h"
#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/SharedHeader.h"
#include "presets/Preset_Scanner.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>

using statetest::settle;

namespace
{
// These paths must match what the jobs request, since the counts and request lists below are
// looked up by them.
const std::string uploadPath = "/presets/upload_preset/";
const std::string downloadPresetPath = "/presets/download_preset/";
const std::string audioInfoPath = "/audioclip/get_audio_info/";

/** Logs the user in as one of the administrators, for the life of the object. */
struct AdministratorLogin
{
    // The shared pointer is declared further down but has its initialiser, so it is already set
    // when this body runs.
    AdministratorLogin() { shared->userData.setProperty ("email", MySharedData::defaultAdministrators[0], nullptr); }
    // Takes away just the email and leaves the rest of the user data as it is.
    ~AdministratorLogin() { shared->userData.removeProperty ("email", nullptr); }

    // Holding the pointer keeps the object that carries the email alive for as long as the login
    // is meant to last.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
};

/** Pumps messages until the job's thread ends, noting every notification
    shown meanwhile. */
std::set<juce::String> runToEnd (Preset_Scanner& job, int timeoutMs = 60000)
{
    // A set holds each text once, so a count of 1 in the tests means shown at least once, not
    // exactly once.
    std::set<juce::String> shown;
    testsupport::pumpUntil ([&]
                            {
                                // Collected on each poll, because a notification may have closed
                                // again by the time the job ends.
                                for (const auto& text : notificationwindows::shownTexts())
                                    shown.insert (text);

                                return ! job.isThreadRunning(); },
                            timeoutMs);
    EXPECT_FALSE (job.isThreadRunning());

    // Texts handed over just before the end show a moment later.
    testsupport::pumpUntil ([&]
                            {
                                for (const auto& text : notificationwindows::shownTexts())
                                    shown.insert (text);

                                // Returning false makes the pump run for its full 300 ms, so late
                                // texts are gathered and not cut off at the first one.
                                return false; },
                            300);
    return shown;
}

// Looks in the form fields and the query fields alike, so a test does not depend on which of the
// two a request uses. Name and value must match in the same field.
bool anyFieldIs (const standin::Request& request, const std::string& name, const std::string& value)
{
    for (const auto& list : { request.formFields, request.queryFields })
        for (const auto& field : list)
            if (field.name == name && field.value == value)
                return true;

    return false;
}

/** Runs a step of a job on a thread of its own, as the job's thread would,
    while the message thread serves its calls. */
void runOffMessageThread (std::function<void()> step)
{
    // The flag is shared and captured by value, so the thread can still set it if the wait below
    // has timed out and this function has returned.
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::Thread::launch ([step, done]
                          {
                              step();
                              *done = true; });
    // A fatal assertion leaves this helper alone: the calling test is marked as failed but carries
    // on with its next line.
    ASSERT_TRUE (testsupport::pumpUntil ([done]
                                         { return done->load(); },
                                         30000));
}

// The folder and the pack written in the file are set separately, so a preset can lie outside any
// pack and still name one. An empty pack means the preset folder itself.
juce::File writePreset (InternalPlugin& processor, const juce::String& pack, const juce::String& name, const juce::String& packProperty = {})
{
    const auto folder = pack.isEmpty() ? processor.getPresetFolder() : processor.getPresetFolder().getChildFile (pack);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".fx");
    // For the name "Loose" and the pack property "Core" this gives <Preset name="Loose"
    // product_name="State Test!" pack="Core"/>. With no pack property the attribute is left out
    // altogether.
    file.replaceWithText ("<Preset name=\"" + name + "\" product_name=\"State Test!\""
                          + (packProperty.isNotEmpty() ? " pack=\"" + packProperty + "\"" : juce::String()) + "/>");
    return file;
}
} // namespace

// Clears the preset folder and the desktop folder around each test, since jobs read the first and
// write the second. The processor is a member, so each test gets a fresh one.
class PresetScannerTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        notificationwindows::closeAll();
        MySharedData::getInstance()->clearUserData();
        processor.getPresetFolder().deleteRecursively();
        Preset_Scanner::getDesktopFolder().deleteRecursively();
    }

    void TearDown() override
    {
        notificationwindows::closeAll();
        // Jobs have to stop before the folders are deleted, or one still running could write files
        // into them again.
        processor.stopBackgroundWork();
        processor.getPresetFolder().deleteRecursively();
        Preset_Scanner::getDesktopFolder().deleteRecursively();
        WebServiceFixture::TearDown();
    }

    // Rebuilds the path a job exports to: the product's name with spaces turned into underscores,
    // so "A B" becomes "A_B", below the job's export folder.
    juce::File productExportFolder (const Preset_Scanner& job) const
    {
        return job.getExportFolder().getChildFile (juce::String (processor.getName()).replaceCharacter (' ', '_'));
    }

    StateTestEffect processor;
};

TEST_F (PresetScannerTest, TheJobLivesOnTheDesktopWithItsOwnLogAndExportFolder)
{
    const auto desktop = Preset_Scanner::getDesktopFolder();
    // Text from an earlier run. The log is expected to exist and be empty once the job is
    // constructed, so old entries must not carry over.
    desktop.getChildFile ("broken clip list.txt").replaceWithText ("old");

    // Constructed but not started. Making the job prepares the log, while the export folder does
    // not exist yet.
    Preset_Scanner job (&processor);
    EXPECT_EQ (job.getThreadName(), "ZM Content RESCANNER");
    EXPECT_TRUE (job.getLogFile().existsAsFile());
    EXPECT_EQ (job.getLogFile().getSize(), 0);
    EXPECT_EQ (job.getExportFolder().getParentDirectory(), desktop);
    // The name ends in the character U+2069, which is invisible when displayed. Comparing with the
    // visible text alone would fail.
    EXPECT_EQ (job.getExportFolder().getFileName(), "pack_installers" + juce::String::charToString ((juce::juce_wchar) 0x2069));
    EXPECT_FALSE (job.getExportFolder().exists());
}

TEST_F (PresetScannerTest, RefreshSkipsCurrentVersionsAndSavesAndUploadsEachOldPresetTwice)
{
    service.setReply (uploadPath, standin::Reply::json (R"({"id": 77})"));
    // Saves a real file first, so that the refresh has a "Lead" preset to load and save again.
    processor.metaTree.setProperty ("name", "Lead", nullptr);
    processor.savePreset();
    ASSERT_TRUE (settle (processor));
    processor.rescanPresetFiles (true);

    // The scanned nodes are replaced by two with chosen versions: 8.27 counts as current and is
    // skipped, 7.5 is old and is refreshed.
    processor.presetsTree.removeAllChildren (nullptr);
    processor.presetsTree.appendChild (juce::ValueTree ("Preset", { { "name", "Fresh" }, { "product_version", 8.27 } }), nullptr);
    processor.presetsTree.appendChild (juce::ValueTree ("Preset", { { "name", "Lead" }, { "product_version", 7.5 } }), nullptr);

    // The processor owns the job. The plain pointer can still be read after the thread has ended,
    // because the fixture does not stop the background work until TearDown.
    auto* job = Preset_Scanner::start (processor, Preset_Scanner::refreshAllMode);
    const auto shown = runToEnd (*job);

    EXPECT_EQ (job->getRunPriority(), juce::Thread::Priority::background);
    EXPECT_EQ (job->getLogFile().loadFileAsString(), ":preset: Lead\r\n");
    // The percentage counts the preset at hand: "Lead" is second of two, so 2 / 2 gives 100.0.
    // "Fresh" would have shown 1 / 2, or 50.0, had it not been skipped.
    EXPECT_EQ (shown.count ("REFRESH - Lead 100.0"), 1u);
    EXPECT_EQ (shown.count ("REFRESH - Fresh 50.0"), 0u);

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return service.requestCountTo (uploadPath) == 2; },
                                         10000));
    // Reaching two uploads does not rule out a third on its way, so the count is taken again after
    // a pause.
    testsupport::pumpMessages (200);
    EXPECT_EQ (service.requestCountTo (uploadPath), 2u);
}

TEST_F (PresetScannerTest, RefreshLogsANamelessPresetButLeavesItAlone)
{
    processor.presetsTree.removeAllChildren (nullptr);
    // With no name the log line ends after the colon and space, and the message has two spaces
    // before 100.0. The preset is counted but not uploaded.
    processor.presetsTree.appendChild (juce::ValueTree ("Preset", { { "pack", "Core" } }), nullptr);

    auto* job = Preset_Scanner::start (processor, Preset_Scanner::refreshAllMode);
    const auto shown = runToEnd (*job);

    EXPECT_EQ (job->getLogFile().loadFileAsString(), ":preset: \r\n");
    EXPECT_EQ (shown.count ("REFRESH -  100.0"), 1u);
    EXPECT_EQ (service.requestCountTo (uploadPath), 0u);
}

TEST_F (PresetScannerTest, DownloadingThePacksLoadsEachStorePresetButTheUsersAndUnsafeNames)
{
    // Of the three names offered, one may be downloaded. The pack "user" is passed over although
    // it is written in lower case, and "../Escape" is refused because it would lead out of the
    // folder.
    service.setReply ("/presets/list_packs/",
                      standin::Reply::json (R"({"packs": [{"name": "user", "presets": ["Mine"]},
                                                          {"name": "Core", "presets": ["Glass Pad", "../Escape"]}]})"));

    auto* job = Preset_Scanner::start (processor, Preset_Scanner::downloadAllPacksMode);
    runToEnd (*job);

    const auto lists = service.requestsTo ("/presets/list_packs/");
    ASSERT_EQ (lists.size(), 1u);
    EXPECT_TRUE (anyFieldIs (lists.front(), "product", "Zembla"));

    // Waits for at least one request, so the exact count below can still expose a second one.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return service.requestCountTo (downloadPresetPath) >= 1; },
                                         10000));
    const auto downloads = service.requestsTo (downloadPresetPath);
    ASSERT_EQ (downloads.size(), 1u);
    EXPECT_TRUE (anyFieldIs (downloads.front(), "preset_name", "Glass Pad"));
}

TEST_F (PresetScannerTest, ExportingSkipsTheUsersAndTheProductsOwnPresetsAndNeverOverwrites)
{
    AdministratorLogin admin;
    writePreset (processor, "User", "Mine", "User");
    // This file names the pack "Core" but lies directly in the preset folder, and it is not
    // exported.
    writePreset (processor, "", "Loose", "Core");
    const auto core = writePreset (processor, "Core", "Lead", "Core");
    processor.rescanPresetFiles (true);
    processor.findOrCreatePresetNode ("Lead").setProperty ("pack", "Core", nullptr);

    Preset_Scanner job (&processor);
    // The export keeps the file's path relative to the user data folder and puts it below the
    // pack's name.
    const auto target = productExportFolder (job).getChildFile ("Core").getChildFile (core.getRelativePathFrom (userDataFolder));

    runOffMessageThread ([&]
                         {
                             job.exportPreset ("Mine");
                             job.exportPreset ("Loose"); });
    // Skipped presets leave nothing behind, not even an empty export folder.
    EXPECT_FALSE (job.getExportFolder().exists());

    runOffMessageThread ([&]
                         { job.exportPreset ("Lead"); });
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.loadFileAsString(), core.loadFileAsString());

    // An existing export stays as it is.
    target.replaceWithText ("kept");
    runOffMessageThread ([&]
                         { job.exportPreset ("Lead"); });
    EXPECT_EQ (target.loadFileAsString(), "kept");
}

TEST_F (PresetScannerTest, ExportingAPresetWithAMissingAssetAsksForTheClip)
{
    AdministratorLogin admin;
    const auto core = writePreset (processor, "Core", "Lead", "Core");
    processor.rescanPresetFiles (true);
    auto node = processor.findOrCreatePresetNode ("Lead");
    node.setProperty ("pack", "Core", nullptr);
    // The asset has an id and a link but no local file, which is what makes the export ask the
    // service about clip 5.
    node.appendChild (juce::ValueTree ("asset", { { "id", 5 }, { "download_link", juce::String (service.baseAddress()) + "files/clip.wav" } }), nullptr);

    Preset_Scanner job (&processor);
    runOffMessageThread ([&]
                         { job.exportPreset ("Lead"); });

    // Read without waiting, so the request must have reached the service by the time
    // exportPreset() returns.
    const auto asks = service.requestsTo (audioInfoPath);
    ASSERT_EQ (asks.size(), 1u);
    EXPECT_TRUE (anyFieldIs (asks.front(), "id", "5"));
    // The one file is the preset: a missing clip does not keep it from being exported.
    EXPECT_EQ (testsupport::filesBelow (job.getExportFolder()).size(), 1);
}

TEST_F (PresetScannerTest, ExportingAllPacksZipsEachPackFolderSoThatItInstallsAgain)
{
    AdministratorLogin admin;
    const auto lead = writePreset (processor, "Core", "Lead", "Core");
    writePreset (processor, "User", "Mine", "User");
    processor.rescanPresetFiles (true);
    processor.findOrCreatePresetNode ("Lead").setProperty ("pack", "Core", nullptr);
    // Kept in memory because the file itself is deleted further down, before the pack is installed
    // again.
    const auto content = lead.loadFileAsString();
    const auto relative = lead.getRelativePathFrom (userDataFolder);

    auto* job = Preset_Scanner::start (processor, Preset_Scanner::exportAllPacksMode);
    const auto shown = runToEnd (*job);
    // This percentage counts what is already done, unlike the refresh, so the first preset shows
    // 0.0%.
    EXPECT_EQ (shown.count ("EXPORT - Core : Lead 0.0%"), 1u);

    const auto product = productExportFolder (*job);
    const auto zipFile = product.getChildFile ("Core.zip");
    ASSERT_TRUE (zipFile.existsAsFile());
    EXPECT_FALSE (product.getChildFile ("User.zip").exists());

    {
        // The inner scope closes the archive before its file is read and copied below.
        juce::ZipFile zip (zipFile);
        ASSERT_EQ (zip.getNumEntries(), 1);
        // The entry carries the path from the user data folder, so unpacking the archive there
        // puts the preset back where it was.
        EXPECT_EQ (zip.getEntry (0)->filename, relative);
        EXPECT_EQ (zip.getEntry (0)->uncompressedSize, (juce::int64) content.getNumBytesAsUTF8());
    }

    // Stored uncompressed: the file's bytes appear as they are.
    juce::MemoryBlock zipBytes;
    ASSERT_TRUE (zipFile.loadFileAsData (zipBytes));
    const auto* begin = static_cast<const char*> (zipBytes.getData());
    const auto text = content.toStdString();
    // std::search returns the end of the range when nothing is found. Finding the plain text
    // inside the archive shows that it was not compressed.
    EXPECT_NE (std::search (begin, begin + zipBytes.getSize(), text.begin(), text.end()), begin + zipBytes.getSize());

    // With the original gone, the file can come back just through the install, which picks the
    // archive up from the user data folder.
    lead.deleteFile();
    ASSERT_TRUE (zipFile.copyFileTo (userDataFolder.getChildFile ("Core.zip")));
    const auto installed = MySharedData::getInstance()->installZipPacks();
    EXPECT_EQ (installed, juce::StringArray ({ "Core.zip" }));
    ASSERT_TRUE (lead.existsAsFile()) << testsupport::filesBelow (userDataFolder).joinIntoString (", ");
    EXPECT_EQ (lead.loadFileAsString(), content);
}

TEST_F (PresetScannerTest, TheProcessorStopsTheJobsItOwnsAndDeletesFinishedOnes)
{
    // Names whose files are missing keep the job polling for a while.
    service.setReply ("/presets/list_packs/",
                      standin::Reply::json (R"({"packs": [{"name": "Core", "presets": ["A", "B", "C", "D"]}]})"));

    Preset_Scanner::start (processor, Preset_Scanner::downloadAllPacksMode);
    // Waits until the job has asked for the list, so that it is stopped in the middle of its work
    // and not before it has begun.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return service.requestCountTo ("/presets/list_packs/") == 1; },
                                         10000));
    EXPECT_EQ (processor.getNumRunningBackgroundJobs(), 1);

    const auto started = juce::Time::getMillisecondCounter();
    processor.stopBackgroundWork();
    // Both values are unsigned, so the difference stays right even if the counter wraps in
    // between. The bound shows that stopping does not wait for the job to finish its polling.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
    EXPECT_EQ (processor.getNumRunningBackgroundJobs(), 0);
}
