// Downloads of the web client against the stand-in service.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/SharedHeader.h"
#include "online/API_Adaptor.h"

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
// The bytes count up from the seed and start again after 23 of them: 'a' gives "a" to "w", so a
// length of 24 ends in "a" again. With seeds up to 'i' (105 + 22 = 127) the content stays ASCII
// and can be compared through juce::String. Check content from a higher seed by its size instead.
std::string bytesOfLength (size_t length, char seed)
{
    std::string bytes;

    for (size_t i = 0; i < length; ++i)
        bytes += (char) (seed + (char) (i % 23));

    return bytes;
}

/** A file that is sent up to its first 10 bytes and then waits for release(). */
Reply heldFile (const std::string& bytes)
{
    auto reply = Reply::bytes (bytes);
    reply.holdAfter = 10;
    return reply;
}

// Reads the raw bytes and takes them as text. A file that cannot be read leaves the block empty,
// so the result is an empty string and a comparison with real content fails instead of passing by
// accident.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}

using Downloads = WebServiceFixture;
} // namespace

TEST_F (Downloads, AFinishedDownloadIsAFileEntryWithItsPathAndAChangeMessage)
{
    const auto content = bytesOfLength (100000, 'a');
    // The service is asked with the path as it stands in the address, "Kick%20One.wav", while the
    // file on disk gets the decoded name "Kick One.wav".
    service.setReply ("/media/Kick%20One.wav", Reply::bytes (content, "audio/wav"));

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);
    const auto address = juce::URL (service.baseAddress() + "media/Kick%20One.wav").withParameter ("token", "t 1");
    const auto target = downloadsFolder.getChildFile ("media/Kick One.wav");
    // The waits below look for this path among the finished downloads, so a wrong mapping is
    // caught here and not as a time-out. The token is no part of the path: only the address path
    // decides where the file goes.
    ASSERT_EQ (downloadFileFor (address), target.getFullPathName());

    adaptor.downloadUrl (address);
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (adaptor).contains (target.getFullPathName()); }));

    const auto received = service.requestsTo ("/media/Kick%20One.wav");
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].method, "GET");
    // The blank in the parameter value is escaped once, and the escape already in the path is not
    // escaped a second time.
    EXPECT_EQ (received[0].query, "token=t%201");
    EXPECT_TRUE (received[0].body.empty());

    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), (juce::int64) content.size());
    EXPECT_EQ (fileText (target), juce::String (content));

    // The entry of a download is filed under the file's own URL and not under the web address, so
    // code that looks for it has to build the URL from the target file. Its tree stays empty
    // because the content is on disk.
    const auto entry = adaptor.responses.getLast();
    EXPECT_EQ (entry.url.toString (false), juce::URL (target).toString (false));
    EXPECT_TRUE (entry.url.toString (true).startsWith ("file"));
    EXPECT_EQ (entry.tree.getNumProperties() + entry.tree.getNumChildren(), 0);
    EXPECT_GE (changes.count, 1);
    EXPECT_EQ (adaptor.downloadProgress.load(), 0);
    EXPECT_FALSE (adaptor.isDownloading ({}));

    // A file on disk is never fetched again.
    adaptor.downloadUrl (address);
    // Nothing signals that a request was not made, so the test gives a second fetch 300 ms to show
    // up before it counts.
    pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/media/Kick%20One.wav"), 1u);
}

TEST_F (Downloads, AFailedOrCutOffDownloadLeavesNoFileButStillAnEntry)
{
    // The error reply has a body, which makes this more than an empty case: that text must not end
    // up on disk as missing.zip.
    service.setReply ("/missing.zip", Reply::json (R"({"error_message": "no such file"})", 404));
    auto cut = Reply::bytes (bytesOfLength (50000, 'k'));
    // Only the first 20000 of the 50000 bytes are sent, so the client has received real data that
    // it has to discard.
    cut.truncateAfter = 20000;
    service.setReply ("/cut.zip", cut);

    API_Adaptor adaptor;
    const auto missing = downloadsFolder.getChildFile ("missing.zip");
    const auto cutOff = downloadsFolder.getChildFile ("cut.zip");
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "missing.zip"));
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "cut.zip"));

    // Counts entries, not files. Both downloads have ended once there are two, whatever their
    // outcome.
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (adaptor).size() == 2; }));
    EXPECT_FALSE (missing.exists());
    EXPECT_FALSE (cutOff.exists());
    // An entry says that a download is over, not that it worked. Code that reacts to one must
    // still check that the file exists.
    EXPECT_TRUE (finishedDownloads (adaptor).contains (missing.getFullPathName()));
    EXPECT_TRUE (finishedDownloads (adaptor).contains (cutOff.getFullPathName()));
}

TEST_F (Downloads, AConnectionThatNeverOpensLeavesNoEntryAndNoFile)
{
    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);
    const juce::URL address ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/nothing.wav");
    const auto target = downloadsFolder.getChildFile ("nothing.wav");

    adaptor.downloadUrl (address);
    // Both conditions are needed: before the worker has taken up the address nothing is
    // downloading either, so the second alone could hold at once. The change message shows that
    // the attempt was made.
    ASSERT_TRUE (pumpUntil ([&]
                            { return changes.count > 0 && ! adaptor.isDownloading ({}); },
                            30000));
    pumpMessages (100);
    // This differs from a 404 or a cut-off reply, where the connection opened and an entry is left
    // behind.
    EXPECT_EQ (adaptor.responses.size(), 0);
    EXPECT_FALSE (target.exists());
}

TEST_F (Downloads, OnlyWebAddressesWithASafeTargetAreFetched)
{
    // The address x.wav would work if it were asked for, so the refusals below that use it can
    // only come from the target path.
    service.setReply ("/x.wav", Reply::bytes ("x"));

    API_Adaptor adaptor;
    const auto outside = userDataFolder.getChildFile ("outside.wav");
    // The last case names this folder itself as the target file, and the folder has to exist for
    // that to be a clash.
    ASSERT_TRUE (downloadsFolder.createDirectory());

    adaptor.downloadUrl (juce::URL());
    // The escaped dots decode to "../../outside.wav", which would climb out of the downloads
    // folder. The check therefore has to look at the decoded path.
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "%2E%2E/%2E%2E/outside.wav"));
    adaptor.downloadUrl (juce::URL ("file:///etc/hostname"));
    // queueDownload is handed its target instead of deriving it, so here a good target goes with a
    // bad scheme, and in the next two cases a good address goes with a bad target.
    adaptor.queueDownload (juce::URL ("ftp://127.0.0.1/x.wav"), downloadsFolder.getChildFile ("ftp.wav").getFullPathName());
    adaptor.queueDownload (juce::URL (service.baseAddress() + "x.wav"), "relative/x.wav");
    adaptor.queueDownload (juce::URL (service.baseAddress() + "x.wav"), downloadsFolder.getFullPathName());

    pumpMessages (300);
    EXPECT_FALSE (adaptor.isThreadRunning());
    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_EQ (adaptor.responses.size(), 0);
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (downloadsFolder.getChildFile ("ftp.wav").exists());
}

TEST_F (Downloads, APresetDownloadGoesIntoTheProductsPresetFolder)
{
    const std::string preset = "<Preset name=\"Night\"/>";
    service.setReply ("/presets/download_preset/", Reply::bytes (preset, "text/plain"));

    API_Adaptor adaptor;
    // The prefix "ZM " is dropped both from the folder and from the product_name that is sent, so
    // "ZM Zembla" becomes "Zembla" in the two places.
    adaptor.downloadPreset ("Night Drive", "ZM Zembla");
    const auto target = userPresetsFolder.getChildFile ("Zembla/Night Drive.fx");

    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (adaptor).contains (target.getFullPathName()); }));
    EXPECT_EQ (fileText (target), juce::String (preset));

    const auto received = service.requestsTo ("/presets/download_preset/");
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].method, "GET");
    EXPECT_EQ (received[0].query, "preset_name=Night%20Drive&product_name=Zembla");

    // A product name without the prefix is sent as it is.
    adaptor.downloadPreset ("Pad", "SFZ");
    // For this product the target is the bare preset name among the sample banks, without the
    // ".fx" that the first download received.
    const auto bank = sampleBanksFolder.getChildFile ("Pad");
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (adaptor).contains (bank.getFullPathName()); }));
    EXPECT_EQ (service.requestsTo ("/presets/download_preset/").back().query, "preset_name=Pad&product_name=SFZ");
}

TEST_F (Downloads, TenDownloadsLiveAtOnceAndAnEleventhIsDropped)
{
    API_Adaptor adaptor;
    std::vector<juce::File> targets;

    // Files 0 to 9 fill the slots, file 10 is the one dropped and file 11 takes the slot that is
    // freed. Each reply stops after 10 of its 5000 bytes, which keeps its download alive until the
    // test releases it.
    for (int i = 0; i < 12; ++i)
    {
        const auto name = "file" + std::to_string (i) + ".bin";
        service.setReply ("/" + name, heldFile (bytesOfLength (5000, (char) ('a' + i))));
        targets.push_back (downloadsFolder.getChildFile (name));
    }

    for (int i = 0; i < 10; ++i)
        adaptor.downloadUrl (juce::URL (service.baseAddress() + "file" + std::to_string (i) + ".bin"));

    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 10; },
                            20000));
    // The worker only starts downloads and then ends; the transfers go on without it. That is why
    // isThreadRunning() cannot tell whether a download is under way, and isDownloading() is asked
    // instead.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! adaptor.isThreadRunning(); }));
    EXPECT_TRUE (adaptor.isDownloading ({}));
    EXPECT_TRUE (adaptor.isDownloading (targets[3].getFullPathName()));
    // Paths are compared with their case, so the same file name in capitals counts as another
    // file.
    EXPECT_FALSE (adaptor.isDownloading (targets[3].getFullPathName().toUpperCase()));
    EXPECT_FALSE (adaptor.isDownloading (targets[10].getFullPathName()));

    // The eleventh is dropped unstarted: nothing fetched, no file, no entry.
    ChangeCounter changes (adaptor);
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "file10.bin"));
    ASSERT_TRUE (pumpUntil ([&]
                            { return changes.count > 0 && ! adaptor.isThreadRunning(); }));
    EXPECT_EQ (service.requestCountTo ("/file10.bin"), 0u);
    EXPECT_FALSE (adaptor.isDownloading (targets[10].getFullPathName()));

    // A finished task's slot is reused.
    service.release ("/file2.bin");
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (adaptor).contains (targets[2].getFullPathName()); }));
    EXPECT_FALSE (adaptor.isDownloading (targets[2].getFullPathName()));
    // Nine other downloads are still held at this point, so the progress value is no sum over
    // them: the end of one sets it back to 0.
    EXPECT_EQ (adaptor.downloadProgress.load(), 0);

    // With file 2 gone nine are live, and this one makes ten again.
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "file11.bin"));
    ASSERT_TRUE (pumpUntil ([&]
                            { return adaptor.isDownloading (targets[11].getFullPathName()); }));

    service.releaseAll();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! adaptor.isDownloading ({}); },
                            20000));
    ASSERT_TRUE (pumpUntil ([&]
                            { return finishedDownloads (adaptor).size() == 11; }));

    // All twelve were asked for and file 10 alone is absent, since a dropped download is not taken
    // up later when slots become free.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (targets[(size_t) i].existsAsFile(), i != 10) << i;

    EXPECT_FALSE (finishedDownloads (adaptor).contains (targets[10].getFullPathName()));
    EXPECT_EQ (targets[11].getSize(), 5000);
}

TEST_F (Downloads, DestroyingAnAdaptorCancelsItsDownloadsAndLeavesNoPartialFile)
{
    service.setReply ("/big.bin", heldFile (bytesOfLength (100000, 'b')));
    const auto target = downloadsFolder.getChildFile ("big.bin");

    auto adaptor = std::make_unique<API_Adaptor>();
    adaptor->downloadUrl (juce::URL (service.baseAddress() + "big.bin"));
    // Waits until the service has sent its first bytes, so that the adaptor is destroyed in the
    // middle of a transfer and not before it began.
    ASSERT_TRUE (pumpUntil ([&]
                            { return adaptor->isDownloading (target.getFullPathName()) && service.heldCount() == 1; }));

    adaptor.reset();
    EXPECT_EQ (service.heldCount(), 1) << "it did not wait for the service";
    // Checked without running the message loop again: the clean-up has to be complete when the
    // destructor returns.
    EXPECT_FALSE (target.exists());
}

TEST (DownloadProgress, IsAPercentageOfTheLatestReport)
{
    API_Adaptor adaptor;
    const std::tuple<juce::int64, juce::int64, int> rows[] = {
        { 250, 1000, 25 },
        { 999, 1000, 99 },
        { 1000, 1000, 100 },
        { 5, 0, 100 },
        { 0, 0, 100 },
        // An unknown length (-1) cannot give a percentage beyond 0 to 100.
        { 5000, -1, 0 },
    };

    for (const auto& [downloaded, total, percent] : rows)
    {
        // Calls the callback directly, without a task, so the arithmetic is tested alone. It
        // rounds down, as 999 of 1000 gives 99, and a total of 0 counts as complete, which also
        // keeps it from being a divisor.
        adaptor.progress (nullptr, downloaded, total);
        EXPECT_EQ (adaptor.downloadProgress.load(), percent) << downloaded << " of " << total;
    }
}
