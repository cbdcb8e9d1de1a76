// The web client's store requests (catalogue searches, listings, one preset or
// audio clip) against the stand-in service on loopback.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "online/API_Adaptor.h"

#include <functional>
#include <thread>
#include <utility>
#include <vector>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
/** Who is logged in while a request is built. */
enum class Account
{
    none,        ///< no "email" property at all
    emptyEmail,  ///< an "email" property with empty text
    placeholder, ///< the address that stands for a logged-out user
    registered   ///< a real address
};

const juce::String userEmail = "ann@example.com";

// Three of the four cases stand for a logged-out user, but they do not give the same request: some
// calls send an address property that is present but empty, and others leave it out. Keeping the
// cases apart lets a row name the one it depends on.
juce::ValueTree userTreeFor (Account account)
{
    switch (account)
    {
        case Account::none:
            return juce::ValueTree ("userData");
        case Account::emptyEmail:
            return juce::ValueTree ("userData", { { "email", "" } });
        case Account::placeholder:
            return juce::ValueTree ("userData", { { "email", MySharedData::loggedOutEmail } });
        case Account::registered:
            return juce::ValueTree ("userData", { { "email", userEmail }, { "id", 12 } });
    }

    return {};
}

// The values sit on the edges of the rules. 79.5 and 84.0 bpm are left out by the clip search but
// sent by the audio pack search; the artist has both an id and a name, so a row can tell which one
// is sent; page 2 of 4 is neither the first nor the last.
API_SearchQuery filteredQuery()
{
    API_SearchQuery query;
    query.search = "dub";
    query.productName = "ZM Zembla";
    query.page = 2;
    query.pageCount = 4;
    query.bpmLow = 79.5f;
    query.bpmHigh = 84.0f;
    query.artistId = 7;
    query.artistName = "Ann";
    query.type = "loop";
    query.genre = "dub";
    return query;
}

// Takes the query by value, so the change falls on a copy and the result can be kept as const.
API_SearchQuery withChange (API_SearchQuery query, const std::function<void (API_SearchQuery&)>& change)
{
    change (query);
    return query;
}

/** A reply that sends one byte of its body and then waits for release(). */
Reply heldReply (const std::string& json = R"({"slow": 1})")
{
    auto reply = Reply::json (json);
    reply.holdAfter = 1;
    return reply;
}

/** Whether the cache holds a reply for the address of a service path. */
bool hasEntryFor (const API_Adaptor& adaptor, const std::string& servicePath)
{
    const auto address = API_Adaptor::apiUrl (servicePath.substr (1)).toString (false);
    const API_ResponseList copy (adaptor.responses);

    // toString (false) leaves out the URL's parameters, so an entry matches by path alone: two
    // lookups on the same path with different ids count as the same address. The list walked is a
    // local one, as the worker may add replies to adaptor.responses meanwhile.
    for (const auto& entry : copy)
        if (entry.url.toString (false) == address)
            return true;

    return false;
}

/** Windows on the desktop: the store requests never show anything. */
int windowsOnScreen()
{
    return juce::Desktop::getInstance().getNumComponents();
}

juce::File writeFile (const juce::String& name, const juce::String& text)
{
    const auto file = testsupport::sandboxFolder().getChildFile ("uploads").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

using StoreRequests = WebServiceFixture;
} // namespace

//==============================================================================
TEST_F (StoreRequests, EveryRequestPostsItsFieldsInOrderWithThePresenceRules)
{
    // The file must exist before the rows run, because uploadPreset sends nothing when its file is
    // missing.
    const auto presetFile = writeFile ("Night.fx", "<Preset/>");
    // One shared object for all rows; each row only changes its account.
    const auto shared = MySharedData::getInstance();

    struct Row
    {
        const char* rule;
        Account account;
        std::function<void (API_Adaptor&)> call;
        std::string path;
        // Complete and in order: a field that is sent but not listed fails the row, so leaving one
        // out states that it must be absent.
        Fields fields;
        std::string filePart = {};
    };

    const auto clipQuery = filteredQuery();
    // Turns off the optional parts: a page count of 0 drops the page, 0 bpm drops both limits, and
    // an artist id of -1 lets the artist's name be sent in place of the id.
    const auto noPaging = withChange (filteredQuery(), [] (auto& q)
                                      {
        q.pageCount = 0;
        q.bpmLow = 0.0f;
        q.bpmHigh = 0.0f;
        q.artistId = -1; });
    // The page keeps its default, which the preset searches send as "1" in spite of the page count
    // of 0, while the clip search then sends no page.
    const auto bare = withChange (API_SearchQuery(), [] (auto& q)
                                  {
        q.pageCount = 0;
        q.productName = "ZM Zembla"; });
    const auto ownedInPack = withChange (filteredQuery(), [] (auto& q)
                                         {
        q.packId = 9;
        q.ownedOnly = true;
        q.search = "x"; });
    // The clip search does send 80 and 85, against 79.5 and 84 in filteredQuery(), so the two
    // queries bracket its limits: the low tempo starts to be sent above 79.5 and no later than 80,
    // the high one above 84 and no later than 85.
    const auto atTempoLimits = withChange (filteredQuery(), [] (auto& q)
                                           {
        q.bpmLow = 80.0f;
        q.bpmHigh = 85.0f; });

    // A function and not a tree, since uploadPreset writes "product_version" into the tree it is
    // given. Of the properties set here the empty "tags", "state" and "owned" must not be sent,
    // and the child's id 44 becomes "audio_clip".
    const auto uploadTree = []
    {
        juce::ValueTree tree ("preset", { { "name", "Night" }, { "preset_name", "Night" }, { "tags", "" }, { "pack", "Dusk" }, { "state", "ABCD" }, { "owned", 1 } });
        tree.appendChild (juce::ValueTree ("asset", { { "id", 44 } }), nullptr);
        return tree;
    };

    // The address is not treated alike everywhere. The owned-preset search and the upload always
    // send it, as empty text if need be; the audio lookup by file and the clip download send it
    // whenever the property exists, even empty; the audio lookup by id leaves an empty one out,
    // and the preset lookups leave out the placeholder address. The pack list drops the three
    // characters "ZM " only when the case matches: "ZM Zembla" gives "Zembla", but "zm Zembla"
    // stays whole.
    const std::vector<Row> rows {
        { "pack by name", Account::registered, [] (auto& a)
          { a.getPackInfoByName ("Drum Kit"); },
          "/pack/get_pack_info/",
          { { "name", "Drum Kit" } } },
        { "pack by id", Account::registered, [] (auto& a)
          { a.getPackInfoById (12); },
          "/pack/get_pack_info/",
          { { "id", "12" } } },
        { "one pack's clips", Account::registered, [] (auto& a)
          { a.searchPackAudio (5, 3); },
          "/audioclip/search_audio/",
          { { "pack", "5" }, { "search", "" }, { "searchPlatform", "ZM Zembla" }, { "page", "3" }, { "email", userEmail.toStdString() } } },
        { "one pack's clips, logged out", Account::emptyEmail, [] (auto& a)
          { a.searchPackAudio (5, 3); },
          "/audioclip/search_audio/",
          { { "pack", "5" }, { "search", "" }, { "searchPlatform", "ZM Zembla" }, { "page", "3" } } },
        { "audio packs send 79.5 and 84 bpm, the artist id over its name", Account::registered, [clipQuery] (auto& a)
          { a.searchAudioPacks (clipQuery); },
          "/pack/search/",
          { { "search", "dub" }, { "searchPlatform", "ZM Zembla" }, { "page", "2" }, { "bpm_low", "79.5" }, { "bpm_high", "84" }, { "artist", "7" }, { "type", "loop" }, { "genre", "dub" }, { "email", userEmail.toStdString() } } },
        { "clips send neither 79.5 nor 84 bpm", Account::registered, [clipQuery] (auto& a)
          { a.searchAudioClips (clipQuery); },
          "/audioclip/search_audio/",
          { { "search", "dub" }, { "searchPlatform", "ZM Zembla" }, { "page", "2" }, { "artist", "7" }, { "type", "loop" }, { "genre", "dub" }, { "email", userEmail.toStdString() } } },
        { "clips send 80 and 85 bpm", Account::none, [atTempoLimits] (auto& a)
          { a.searchAudioClips (atTempoLimits); },
          "/audioclip/search_audio/",
          { { "search", "dub" }, { "searchPlatform", "ZM Zembla" }, { "page", "2" }, { "bpm_low", "80" }, { "bpm_high", "85" }, { "artist", "7" }, { "type", "loop" }, { "genre", "dub" } } },
        { "page count 0 sends no page; the artist by name", Account::none, [noPaging] (auto& a)
          { a.searchAudioPacks (noPaging); },
          "/pack/search/",
          { { "search", "dub" }, { "searchPlatform", "ZM Zembla" }, { "artist", "Ann" }, { "type", "loop" }, { "genre", "dub" } } },
        { "a bare clip search sends text and platform only", Account::emptyEmail, [bare] (auto& a)
          { a.searchAudioClips (bare); },
          "/audioclip/search_audio/",
          { { "search", "" }, { "searchPlatform", "ZM Zembla" } } },
        { "owned presets always send the address, empty when logged out", Account::none, [bare] (auto& a)
          { a.searchOwnedPresets (bare); },
          "/presets/get_presets/",
          { { "product_name", "ZM Zembla" }, { "user_email", "" }, { "page", "1" } } },
        { "owned presets of a pack, owned only", Account::registered, [ownedInPack] (auto& a)
          { a.searchOwnedPresets (ownedInPack); },
          "/presets/get_presets/",
          { { "product_name", "ZM Zembla" }, { "user_email", userEmail.toStdString() }, { "page", "2" }, { "pack_id", "9" }, { "search", "x" }, { "owned_only", "1" } } },
        { "preset pack by name keeps the product name", Account::registered, [] (auto& a)
          { a.getPresetPackByName ("ZM Zembla", "Dusk"); },
          "/presets/get_pack/",
          { { "product_name", "ZM Zembla" }, { "pack_name", "Dusk" } } },
        { "preset pack by id", Account::registered, [] (auto& a)
          { a.getPresetPackById (4); },
          "/presets/get_pack/",
          { { "pack_id", "4" } } },
        { "one pack's presets", Account::registered, [] (auto& a)
          { a.getPackPresets (8); },
          "/presets/get_presets/",
          { { "pack_id", "8" }, { "search", "" }, { "page", "1" }, { "user_email", userEmail.toStdString() } } },
        { "one pack's presets, logged out", Account::none, [] (auto& a)
          { a.getPackPresets (8); },
          "/presets/get_presets/",
          { { "pack_id", "8" }, { "search", "" }, { "page", "1" } } },
        { "preset packs always send the page", Account::registered, [bare] (auto& a)
          { a.searchPresetPacks (bare); },
          "/presets/search_packs/",
          { { "search", "" }, { "product_name", "ZM Zembla" }, { "page", "1" }, { "email", userEmail.toStdString() } } },
        { "the pack list strips \"ZM \"", Account::registered, [] (auto& a)
          { a.listPresetPacks ("ZM Zembla"); },
          "/presets/list_packs/",
          { { "product", "Zembla" } } },
        { "the pack list keeps \"zm Zembla\"", Account::registered, [] (auto& a)
          { a.listPresetPacks ("zm Zembla"); },
          "/presets/list_packs/",
          { { "product", "zm Zembla" } } },
        { "the pack list sends \"ZM \" alone as empty", Account::registered, [] (auto& a)
          { a.listPresetPacks ("ZM "); },
          "/presets/list_packs/",
          { { "product", "" } } },
        { "preset by name, registered", Account::registered, [] (auto& a)
          { a.getPresetByName ("ZM Zembla", "Night", false); },
          "/presets/get_preset/",
          { { "preset_name", "Night" }, { "product_name", "ZM Zembla" }, { "user_email", userEmail.toStdString() } } },
        { "preset by name now, placeholder address", Account::placeholder, [] (auto& a)
          { a.getPresetByName ("ZM Zembla", "Night", true); },
          "/presets/get_preset/",
          { { "preset_name", "Night" }, { "product_name", "ZM Zembla" } } },
        { "preset by name, empty address", Account::emptyEmail, [] (auto& a)
          { a.getPresetByName ("Zembla", "Night", false); },
          "/presets/get_preset/",
          { { "preset_name", "Night" }, { "product_name", "Zembla" } } },
        { "preset by id, registered", Account::registered, [] (auto& a)
          { a.getPresetById (31); },
          "/presets/get_preset/",
          { { "preset_id", "31" }, { "user_email", userEmail.toStdString() } } },
        { "preset by id, placeholder address", Account::placeholder, [] (auto& a)
          { a.getPresetById (31); },
          "/presets/get_preset/",
          { { "preset_id", "31" } } },
        { "add a preset to a pack", Account::registered, [] (auto& a)
          { a.addPresetToPack (3, 4); },
          "/presets/add_preset_to_pack/",
          { { "preset_id", "3" }, { "pack_id", "4" } } },
        { "audio info by file: an empty address present is sent", Account::emptyEmail, [] (auto& a)
          { a.getAudioInfoByFile ("kick.wav", "Dusk"); },
          "/audioclip/get_audio_info/",
          { { "pack", "Dusk" }, { "email", "" }, { "filename", "kick.wav" } } },
        { "audio info by file: no address property, no pack", Account::none, [] (auto& a)
          { a.getAudioInfoByFile ("kick.wav", {}); },
          "/audioclip/get_audio_info/",
          { { "filename", "kick.wav" } } },
        { "audio info by id 0, owned", Account::registered, [] (auto& a)
          { a.getAudioInfoById (0, false, true); },
          "/audioclip/get_audio_info/",
          { { "id", "0" }, { "owned", "1" }, { "email", userEmail.toStdString() } } },
        { "audio info by id now, empty address not sent", Account::emptyEmail, [] (auto& a)
          { a.getAudioInfoById (5, true, false); },
          "/audioclip/get_audio_info/",
          { { "id", "5" } } },
        { "clip download: an empty address present is sent", Account::emptyEmail, [] (auto& a)
          { a.downloadAudioClip (7, "Dusk"); },
          "/audioclip/get_audio_info/",
          { { "id", "7" }, { "email", "" }, { "pack", "Dusk" } } },
        { "clip download: no address property", Account::none, [] (auto& a)
          { a.downloadAudioClip (7, {}); },
          "/audioclip/get_audio_info/",
          { { "id", "7" } } },
        { "upload: the tree's properties in order, then audio_clip and the address", Account::registered, [uploadTree, presetFile] (auto& a)
          { a.uploadPreset (uploadTree(), presetFile); },
          "/presets/upload_preset/",
          { { "name", "Night" }, { "preset_name", "Night" }, { "pack", "Dusk" }, { "product_version", "8.27" }, { "audio_clip", "44" }, { "user_email", userEmail.toStdString() } },
          "preset_file" },
        { "upload: the address always, empty when logged out", Account::none, [presetFile] (auto& a)
          { a.uploadPreset (juce::ValueTree ("preset", { { "name", "Night" } }), presetFile); },
          "/presets/upload_preset/",
          { { "name", "Night" }, { "product_version", "8.27" }, { "user_email", "" } },
          "preset_file" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rule);
        // Placed before the adaptor and kept until the request has arrived, so that the row's user
        // is the one in force at whichever moment the address is read.
        const ScopedUserData user { userTreeFor (row.account) };
        service.clearRequests();

        {
            API_Adaptor adaptor;
            row.call (adaptor);
            // Waits for at least one and not for exactly one: a surplus request could otherwise
            // make the wait run out, whereas the count below reports it.
            ASSERT_TRUE (pumpUntil ([&]
                                    { return service.requestCount() >= 1; }));
        }

        const auto received = service.requests();
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].path, row.path);
        EXPECT_EQ (received[0].method, "POST");
        EXPECT_TRUE (received[0].query.empty());
        EXPECT_EQ (fieldsOf (received[0]), row.fields);

        // Only the uploads are multipart; for the other rows an empty list of parts shows that the
        // fields went as a plain form.
        if (! row.filePart.empty())
        {
            ASSERT_FALSE (received[0].parts.empty());
            EXPECT_TRUE (received[0].parts.back().isFile);
            EXPECT_EQ (received[0].parts.back().name, row.filePart);
        }
        else
        {
            EXPECT_TRUE (received[0].parts.empty());
        }
    }

    EXPECT_EQ (windowsOnScreen(), 0);
}

TEST_F (StoreRequests, AnUploadCarriesThePresetFileAndLeavesTheVersionOnTheTree)
{
    const ScopedUserData user { userTreeFor (Account::registered) };
    const auto presetFile = writeFile ("Dawn.fx", "<Preset name=\"Dawn\"/>");

    // "product_version" stands between two other properties with an old value, to show that it is
    // overwritten in place: the fields go out as name, 8.27, pack. A tree without it gets it after
    // its own properties, as the last row of the table above expects.
    juce::ValueTree info ("preset", { { "name", "Dawn" }, { "product_version", "1.0" }, { "pack", "Dusk" } });
    info.appendChild (juce::ValueTree ("asset"), nullptr); // an asset without an id

    API_Adaptor adaptor;
    adaptor.uploadPreset (info, presetFile);
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo ("/presets/upload_preset/") == 1; }));

    // The caller sees the change because the ValueTree handle passed to uploadPreset shares its
    // data with this one.
    EXPECT_EQ (info["product_version"].toString(), "8.27");

    const auto received = service.requestsTo ("/presets/upload_preset/")[0];
    EXPECT_NE (received.header ("Content-Type").find ("multipart/form-data"), std::string::npos);
    // The version where it stood; no "audio_clip" for an asset without an id.
    EXPECT_EQ (fieldsOf (received), (Fields { { "name", "Dawn" }, { "product_version", "8.27" }, { "pack", "Dusk" }, { "user_email", userEmail.toStdString() } }));
    // Four fields and the file make 4 + 1 = 5 parts, so the file is at index 4.
    ASSERT_EQ (received.parts.size(), 5u);
    EXPECT_EQ (received.parts[4].fileName, "Dawn.fx");
    EXPECT_EQ (received.parts[4].contentType, "txt");
    EXPECT_EQ (received.parts[4].bytes, "<Preset name=\"Dawn\"/>");

    // Without its file nothing goes out and the tree stays as it was.
    juce::ValueTree missing ("preset", { { "name", "Gone" } });
    // Uses the same adaptor and the same path again, so the count has to stay at 1 from the first
    // upload. The tree has no version of its own, which lets the test see that a missing file
    // leaves it unwritten.
    adaptor.uploadPreset (missing, presetFile.getSiblingFile ("Gone.fx"));
    pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/presets/upload_preset/"), 1u);
    EXPECT_FALSE (missing.hasProperty ("product_version"));
}

//==============================================================================
TEST_F (StoreRequests, StopFirstAbandonsTheRequestInFlightAndSendsTheQueuedOnesAfterwards)
{
    struct Row
    {
        const char* method;
        std::function<void (API_Adaptor&)> call;
        std::string path;
        API_SearchQuery expectedQuery;
    };

    // The kind is one that the pack listings do not leave behind, so a listing that failed to set
    // its own kind would be caught.
    const auto before = withChange (filteredQuery(), [] (auto& q)
                                    { q.kind = kindPresetPacks; });
    // With a pack id in the query searchAudioClips behaves like searchPackAudio: the expected
    // query is the listing form, built from the query passed in and not from the one before.
    const auto packInQuery = withChange (filteredQuery(), [] (auto& q)
                                         { q.packId = 6; });
    // What the pack listings leave: page 0, one page, the kind, no text, the
    // other fields kept.
    const auto listing = [] (API_SearchQuery q, int packId, int kind)
    {
        q.packId = packId;
        q.page = 0;
        q.pageCount = 1;
        q.kind = kind;
        q.search = {};
        return q;
    };

    const std::vector<Row> rows {
        { "searchPackAudio", [] (auto& a)
          { a.searchPackAudio (6, 2); },
          "/audioclip/search_audio/",
          listing (before, 6, kindAudioClips) },
        { "searchAudioPacks", [] (auto& a)
          { a.searchAudioPacks (filteredQuery()); },
          "/pack/search/",
          filteredQuery() },
        { "getPackPresets", [] (auto& a)
          { a.getPackPresets (6); },
          "/presets/get_presets/",
          listing (before, 6, kindPresets) },
        { "searchAudioClips with a pack", [packInQuery] (auto& a)
          { a.searchAudioClips (packInQuery); },
          "/audioclip/search_audio/",
          listing (packInQuery, 6, kindAudioClips) },
    };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.method);
        service.clearRequests();
        // A path of its own per row, so that each held reply is released alone.
        const auto slowPath = "/slow/" + std::to_string (i) + "/";
        service.setReply (slowPath, heldReply());
        service.setReply ("/queued/", Reply::json (R"({"queued": 1})"));
        service.setReply (row.path, Reply::json (R"({"results": []})"));

        {
            API_Adaptor adaptor;
            adaptor.currentQuery = before;
            adaptor.queueRequest (API_Adaptor::apiUrl (slowPath.substr (1)), apiFormPost, {});
            // The worker must be inside the slow transfer before the next request is queued;
            // otherwise the call under test would have nothing in flight to abandon.
            ASSERT_TRUE (pumpUntil ([&]
                                    { return service.heldCount() == 1; }));
            adaptor.queueRequest (API_Adaptor::apiUrl ("queued/"), apiFormPost, {});

            row.call (adaptor);
            EXPECT_EQ (service.heldCount(), 1) << "the transfer in flight was cut short, not waited for";

            const auto& q = adaptor.currentQuery;
            const auto& e = row.expectedQuery;
            EXPECT_EQ (q.packId, e.packId);
            EXPECT_EQ (q.page, e.page);
            EXPECT_EQ (q.pageCount, e.pageCount);
            EXPECT_EQ (q.kind, e.kind);
            EXPECT_EQ (q.search, e.search);
            EXPECT_EQ (q.genre, e.genre);
            EXPECT_EQ (q.productName, e.productName);
            EXPECT_EQ (q.bpmLow, e.bpmLow);

            // Both replies have to arrive while the slow one is still held, which shows that the
            // worker has left that transfer for good.
            ASSERT_TRUE (pumpUntil ([&]
                                    { return hasEntryFor (adaptor, "/queued/") && hasEntryFor (adaptor, row.path); }));
            // Only now may the slow reply finish. The pumping that follows gives it time to leave
            // an entry by mistake, which the check below would find.
            service.release (slowPath);
            ASSERT_TRUE (pumpUntil ([&]
                                    { return service.heldCount() == 0; }));
            pumpMessages (200);
            EXPECT_FALSE (hasEntryFor (adaptor, slowPath)) << "the abandoned request leaves no entry";
        }

        // The one queued before goes first, then the method's own.
        const auto all = service.requests();
        ASSERT_EQ (all.size(), 3u);
        EXPECT_EQ (all[0].path, slowPath);
        EXPECT_EQ (all[1].path, "/queued/");
        EXPECT_EQ (all[2].path, row.path);
    }
}

TEST_F (StoreRequests, TheDispatcherPicksTheSearchOfTheKindAndPagesOnToTheLastPage)
{
    const ScopedUserData user { userTreeFor (Account::none) };

    const std::vector<std::pair<int, std::string>> kinds {
        { kindAudioClips, "/audioclip/search_audio/" },
        { kindAudioPacks, "/pack/search/" },
        { kindPresets, "/presets/get_presets/" },
        { kindPresetPacks, "/presets/search_packs/" },
    };

    for (const auto& row : kinds)
    {
        const auto kind = row.first;
        const auto path = row.second;
        SCOPED_TRACE (path);
        service.clearRequests();

        API_Adaptor adaptor;
        auto query = filteredQuery();
        query.kind = kind;
        // Page 3 of 4 leaves exactly one page to go: the first nextSearchPage() asks for page 4,
        // and the second finds the page equal to the page count and does nothing.
        query.page = 3;
        query.pageCount = 4;
        query.extraText = "kept";

        adaptor.search (query);
        // search() keeps the whole query, which nextSearchPage() relies on, as it gets no
        // arguments.
        EXPECT_EQ (adaptor.currentQuery.extraText, "kept");
        EXPECT_EQ (adaptor.currentQuery.kind, kind);
        // The audio-pack search abandons the request in flight: let the first
        // page arrive before the next is asked for.
        ASSERT_TRUE (pumpUntil ([&]
                                { return service.requestCountTo (path) == 1; }));

        adaptor.nextSearchPage();
        EXPECT_EQ (adaptor.currentQuery.page, 4);
        ASSERT_TRUE (pumpUntil ([&]
                                { return service.requestCountTo (path) == 2; }));

        const auto received = service.requestsTo (path);
        ASSERT_EQ (received.size(), 2u);
        EXPECT_EQ (received[0].formField ("page"), "3");
        EXPECT_EQ (received[1].formField ("page"), "4");

        // On the last page there is nothing more to ask for.
        adaptor.nextSearchPage();
        EXPECT_EQ (adaptor.currentQuery.page, 4);
        pumpMessages (300);
        // Counts the requests on every path, so one that went to another kind's search would show
        // too.
        EXPECT_EQ (service.requestCount(), 2u);
    }

    // An unknown kind takes the query and sends nothing.
    service.clearRequests();
    API_Adaptor adaptor;
    auto unknown = filteredQuery();
    unknown.kind = 7;
    adaptor.search (unknown);
    EXPECT_EQ (adaptor.currentQuery.kind, 7);
    pumpMessages (300);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (StoreRequests, TwoIdenticalSearchesWhileTheFirstIsQueuedReachTheServiceOnce)
{
    service.setReply ("/slow/", heldReply());

    API_Adaptor adaptor;
    // Keeps the worker busy, so that both searches wait in the queue together. Without it the
    // first could be on its way before the second is made, and the second would no longer meet a
    // queued duplicate.
    adaptor.queueRequest (API_Adaptor::apiUrl ("slow/"), apiFormPost, {});
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; }));

    auto query = filteredQuery();
    query.kind = kindPresetPacks;
    adaptor.search (query);
    adaptor.search (query);
    service.releaseAll();

    ASSERT_TRUE (pumpUntil ([&]
                            { return hasEntryFor (adaptor, "/presets/search_packs/"); }));
    // The first answer alone proves nothing about the second search; a duplicate would be sent
    // after it and needs this time to show up.
    pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/presets/search_packs/"), 1u);
}

//==============================================================================
TEST_F (StoreRequests, BadRepliesGiveEmptyTreesAndNothingOnScreen)
{
    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;

    const std::vector<std::pair<const char*, Reply>> replies {
        { "an error status with an HTML page", Reply::bytes ("<html><body>502 Bad Gateway</body></html>", "text/html") },
        { "empty text", Reply::json ("") },
        { "text that is not JSON", Reply::bytes ("all good", "text/plain") },
        { "a closed connection", closed },
    };

    // Each pair is copied, as the list is const and the HTML reply still needs its status changed
    // to 502 below.
    for (auto [what, reply] : replies)
    {
        SCOPED_TRACE (what);

        if (reply.contentType == "text/html")
            reply.status = 502;

        // The same bad reply serves the queued search, the immediate preset lookup, and the audio
        // lookup that getAudioInfoByFile and downloadAudioClip share.
        for (const auto* path : { "/presets/search_packs/", "/presets/get_preset/", "/audioclip/get_audio_info/" })
            service.setReply (path, reply);

        API_Adaptor adaptor;
        ChangeCounter changes (adaptor);

        // Queued: an entry with an empty tree and a change message.
        adaptor.searchPresetPacks (filteredQuery());
        // The entry and the change message are separate events, so the wait asks for both before
        // the cache is looked at.
        ASSERT_TRUE (pumpUntil ([&]
                                { return changes.count > 0 && hasEntryFor (adaptor, "/presets/search_packs/"); }));
        {
            const API_ResponseList cache (adaptor.responses);
            ASSERT_EQ (cache.size(), 1);
            EXPECT_EQ (cache[0].tree.getNumProperties() + cache[0].tree.getNumChildren(), 0);
        }

        // Immediate: an empty returned tree.
        const auto preset = adaptor.getPresetByName ("ZM Zembla", "Night", true);
        EXPECT_EQ (preset.tree.getNumProperties() + preset.tree.getNumChildren(), 0);
        // A bad answer still gives an entry with its address, and only the tree is empty. That
        // differs from a reply that is not stored, where the address is empty as well.
        EXPECT_EQ (preset.url.toString (false), API_Adaptor::apiUrl ("presets/get_preset/").toString (false));

        const auto info = adaptor.getAudioInfoByFile ("kick.wav", {});
        EXPECT_EQ (info.getType().toString(), "response");
        EXPECT_EQ (info.getNumProperties() + info.getNumChildren(), 0);

        adaptor.downloadAudioClip (7, {});
        EXPECT_FALSE (adaptor.isDownloading ({}));
    }

    pumpMessages (200);
    EXPECT_EQ (windowsOnScreen(), 0);
}

TEST_F (StoreRequests, AReplySlowerThanTheThreeSecondTimeOutGivesAnEmptyTree)
{
    auto slow = Reply::json (R"({"id": 3, "name": "kick"})");
    // Well beyond the three seconds, and the body is sound JSON, so an empty tree can only come
    // from the time-out.
    slow.delayMs = 8000;
    service.setReply ("/audioclip/get_audio_info/", slow);

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);

    const auto info = adaptor.getAudioInfoByFile ("kick.wav", {});
    // Valid but empty means that the request was made and failed; a call that sends nothing, as
    // with the empty file name below, returns an invalid tree.
    ASSERT_TRUE (info.isValid());
    EXPECT_EQ (info.getNumProperties() + info.getNumChildren(), 0);
    EXPECT_TRUE (pumpUntil ([&]
                            { return changes.count == 1; }));

    // By id, now: stored without a change message.
    adaptor.removeResponse (adaptor.responses.getLast());
    adaptor.getAudioInfoById (3, true, false);
    ASSERT_EQ (adaptor.responses.size(), 1);
    EXPECT_FALSE (adaptor.responses[0].hasAnswer());
    EXPECT_EQ (adaptor.responses[0].url.getParameterValues()[0], "3");
    pumpMessages (300);
    EXPECT_EQ (changes.count, 1);

    // An empty file name and a negative id send nothing.
    EXPECT_FALSE (adaptor.getAudioInfoByFile ({}, "Dusk").isValid());
    adaptor.getAudioInfoById (-1, true, false);
    // Two, one for each lookup that timed out; the empty name and the negative id added none.
    EXPECT_EQ (service.requestCountTo ("/audioclip/get_audio_info/"), 2u);
    EXPECT_EQ (windowsOnScreen(), 0);
}

TEST_F (StoreRequests, AnImmediateCallReturnsItsOwnReplyWhenAQueuedOneArrivesMeanwhile)
{
    auto slowPreset = Reply::json (R"({"preset_name": "Night"})");
    // 1.5 seconds gives the worker time to fetch and store the pack's reply meanwhile, yet is half
    // of the three-second time-out, so the slow reply still counts.
    slowPreset.delayMs = 1500;
    auto slowFileText = Reply::bytes ("file not found", "text/plain");
    slowFileText.delayMs = 1500;
    auto slowInfo = Reply::json (R"({"filename": "kick.wav"})");
    slowInfo.delayMs = 1500;
    // The replies are given out in order: the first call gets the preset, the second the text that
    // is not stored.
    service.setReplies ("/presets/get_preset/", { slowPreset, slowFileText });
    service.setReply ("/audioclip/get_audio_info/", slowInfo);
    service.setReply ("/pack/get_pack_info/", Reply::json (R"({"pack": 1})"));

    API_Adaptor adaptor;

    // The worker stores the pack's reply while the preset request waits.
    adaptor.getPackInfoById (1);
    // This blocks the test until the preset's reply is there. Nothing is pumped before the next
    // check, so the pack's reply must have been stored during the wait, when a call that simply
    // took the newest entry could mistake it for its own answer.
    const auto preset = adaptor.getPresetByName ("ZM Zembla", "Night", true);
    ASSERT_TRUE (hasEntryFor (adaptor, "/pack/get_pack_info/"));
    EXPECT_EQ (preset.tree["preset_name"].toString(), "Night");
    EXPECT_EQ (preset.url.toString (false), API_Adaptor::apiUrl ("presets/get_preset/").toString (false));

    // A reply that is not stored (its text begins with "file") returns an
    // empty entry, never the reply of another request.
    adaptor.getPackInfoById (2);
    const auto notStored = adaptor.getPresetByName ("ZM Zembla", "Night", true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo ("/pack/get_pack_info/") == 2; }));
    // The cache is not empty at this point, so returning its last entry would give the address of
    // some other request.
    EXPECT_TRUE (notStored.url.isEmpty());
    EXPECT_EQ (notStored.tree.getNumProperties(), 0);

    adaptor.getPackInfoById (3);
    const auto info = adaptor.getAudioInfoByFile ("kick.wav", {});
    ASSERT_TRUE (hasEntryFor (adaptor, "/pack/get_pack_info/"));
    EXPECT_EQ (info["filename"].toString(), "kick.wav");
    // "pack" is the one property of the pack's reply, so finding it here would mean that the
    // replies were mixed up.
    EXPECT_FALSE (info.hasProperty ("pack"));
}

//==============================================================================
TEST_F (StoreRequests, AClipDownloadTakesTheDownloadLinkOrElseThePreviewAndOnlySafeLinks)
{
    const auto base = service.baseAddress();
    const auto media = [&base] (const std::string& path)
    { return base + "media/" + path; };

    struct Row
    {
        const char* rule;
        std::string reply;
        std::string fetchedPath;         ///< the path the service must see, or empty for none
        std::string fullFileOnDisk = {}; ///< a full file already downloaded beside the preview
    };

    // The mere presence of "download_link" decides: an empty one stops the download and the
    // preview is not tried. "media/a/../../four.wav" would climb out of the media folder to
    // "four.wav". In the next link %2e is an escaped dot, so "a/%2e%2e/five.wav" comes to
    // "five.wav" and must be refused too, although it stays inside. "seven_p.mp3" counts as the
    // preview of "seven.wav", so the full file on disk makes its download needless.
    const std::vector<Row> rows {
        { "an empty download link with a preview downloads nothing",
          R"({"download_link": "", "preview_link": ")" + media ("one_p.mp3") + R"("})",
          "" },
        { "no download link: the preview",
          R"({"preview_link": ")" + media ("two_p.mp3") + R"("})",
          "/media/two_p.mp3" },
        { "the download link over the preview",
          R"({"download_link": ")" + media ("three.wav") + R"(", "preview_link": ")" + media ("three_p.mp3") + R"("})",
          "/media/three.wav" },
        { "a link with \"..\"", R"({"download_link": ")" + media ("a/../../four.wav") + R"("})", "" },
        { "an escaped \"..\"", R"({"download_link": ")" + media ("a/%2e%2e/five.wav") + R"("})", "" },
        { "another scheme", R"({"download_link": "file:///etc/hostname"})", "" },
        { "ftp", R"({"download_link": "ftp://127.0.0.1/six.wav"})", "" },
        { "a preview whose full file is on disk",
          R"({"preview_link": ")" + media ("seven_p.mp3") + R"("})",
          "",
          "seven.wav" },
    };

    const auto served = testsupport::sandboxFolder().getChildFile ("served");
    ASSERT_TRUE (served.createDirectory());
    service.serveFolder ("/media/", served.getFullPathName().toStdString());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rule);
        service.clearRequests();
        service.setReply ("/audioclip/get_audio_info/", Reply::json (row.reply));

        if (! row.fetchedPath.empty())
        {
            // Only the links that must be fetched get a file; "/media/two_p.mp3" is cut to
            // "two_p.mp3" within the served folder.
            ASSERT_TRUE (served.getChildFile (juce::String (row.fetchedPath).fromLastOccurrenceOf ("/", false, false)).replaceWithText ("audio bytes"));
        }

        // Downloads go into a folder named after the link's own folder, here "media", so the full
        // file is put where the preview's download would land.
        const auto fullFile = downloadsFolder.getChildFile ("media").getChildFile (row.fullFileOnDisk);

        if (! row.fullFileOnDisk.empty())
        {
            ASSERT_TRUE (fullFile.replaceWithText ("the full file"));
        }

        API_Adaptor adaptor;
        ChangeCounter changes (adaptor);
        adaptor.downloadAudioClip (7, {});
        EXPECT_FALSE (hasEntryFor (adaptor, "/audioclip/get_audio_info/")) << "the reply itself is not stored";

        if (row.fetchedPath.empty())
        {
            // A fetch would run in the background, so it gets time to show itself before the
            // checks. The one request then allowed is the lookup itself.
            pumpMessages (500);
            EXPECT_EQ (service.requestCount(), 1u);
            EXPECT_FALSE (adaptor.isDownloading ({}));
            EXPECT_EQ (changes.count, 0);

            if (! row.fullFileOnDisk.empty())
            {
                EXPECT_EQ (fullFile.loadFileAsString(), "the full file");
                // Removed so that no later row finds a full file there.
                fullFile.deleteFile();
            }

            continue;
        }

        // The base address already ends with a slash, so the path's own is dropped:
        // "/media/two_p.mp3" is added as "media/two_p.mp3".
        const auto target = juce::File (downloadFileFor (juce::URL (base + row.fetchedPath.substr (1))));
        EXPECT_EQ (target.getParentDirectory(), downloadsFolder.getChildFile ("media"));
        // Waits for the download to be listed as finished and not just for the file to exist, as a
        // file can be there before all its bytes are.
        ASSERT_TRUE (pumpUntil ([&]
                                { return finishedDownloads (adaptor).contains (target.getFullPathName()); }));
        EXPECT_EQ (service.requestCountTo (row.fetchedPath), 1u);
        EXPECT_EQ (target.loadFileAsString(), "audio bytes");
        target.deleteFile();
    }
}
