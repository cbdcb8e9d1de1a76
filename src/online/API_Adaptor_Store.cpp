// The web client's store requests: catalogue searches and listings, and the
// requests about one preset or one audio clip.

#include "API_Adaptor.h"

#include "JsonToJuceReader.h"
#include "core/Utf8.h"
#include "formats/ZemblaClientConfig.h"
#include "shared/MySharedData.h"

#include <limits>

namespace
{
/** The account as the requests send it: its address, read once per request. */
struct UserAddress
{
    UserAddress()
        : account (MySharedData::getPublishedAccount())
    {
    }

    /** Sent only when logged in. */
    bool isNonEmpty() const { return account.email.isNotEmpty(); }
    /** Sent whenever the account has the property at all, empty or not. */
    bool isPresent() const { return account.hasEmail; }
    /** Sent only for a real account: not the address that stands for a
        logged-out user. */
    bool isRegistered() const { return isNonEmpty() && account.email != MySharedData::loggedOutEmail; }

    const juce::String& text() const { return account.email; }

    const MySharedData::Account account;
};

juce::URL withUserAddressIf (const juce::URL& url, bool condition, const char* name, const UserAddress& user)
{
    return condition ? url.withParameter (name, user.text()) : url;
}

/** A tempo limit as text: general notation, no trailing zeros (90, 92.5). */
juce::String tempoText (float bpm)
{
    return juce::String (bpm);
}

/** The filters that the audio-pack and the clip searches share; the clip
    search sends tempo limits only from its own minimums up. */
juce::URL withSearchFilters (juce::URL url, const API_SearchQuery& query, float lowestBpmLow, float lowestBpmHigh)
{
    url = url.withParameter ("search", query.search)
              .withParameter ("searchPlatform", ZemblaClientConfig::productName);

    if (query.pageCount > 0)
        url = url.withParameter ("page", juce::String (query.page));

    if (query.bpmLow != 0.0f && query.bpmLow >= lowestBpmLow)
        url = url.withParameter ("bpm_low", tempoText (query.bpmLow));

    if (query.bpmHigh != 0.0f && query.bpmHigh >= lowestBpmHigh)
        url = url.withParameter ("bpm_high", tempoText (query.bpmHigh));

    if (query.artistId != -1)
        url = url.withParameter ("artist", juce::String (query.artistId));
    else if (query.artistName.isNotEmpty())
        url = url.withParameter ("artist", query.artistName);

    if (query.type.isNotEmpty())
        url = url.withParameter ("type", query.type);

    if (query.genre.isNotEmpty())
        url = url.withParameter ("genre", query.genre);

    const UserAddress user;
    return withUserAddressIf (url, user.isNonEmpty(), "email", user);
}

/** A link from a reply that may be downloaded: a web address whose path has
    no ".." step (escaped or not), so the file it names is the file fetched. */
bool isDownloadableLink (const juce::String& link)
{
    const auto url = Utf8::addressFrom (link);

    if (! (url.getScheme().equalsIgnoreCase ("https") || url.getScheme().equalsIgnoreCase ("http")))
        return false;

    const auto path = juce::URL::removeEscapeChars (url.getSubPath (false)).replaceCharacter ('\\', '/');

    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "..")
            return false;

    return true;
}

const float lowestClipSearchBpmLow = 80.0f;
const float lowestClipSearchBpmHigh = 85.0f;
} // namespace

//==============================================================================
juce::String API_Adaptor::withoutProductPrefix (const juce::String& productName)
{
    return productName.startsWith ("ZM ") ? productName.substring (3) : productName;
}

void API_Adaptor::beginPackListing (int packId, int kind)
{
    // Stop first: the listing replaces whatever the worker is fetching.
    stopWorker (searchStopTimeoutMs);

    // That pack, its one page (page 0 of 1) of that kind and no search text;
    // the other filters stay.
    currentQuery.packId = packId;
    currentQuery.page = 0;
    currentQuery.pageCount = 1;
    currentQuery.kind = kind;
    currentQuery.search = {};
}

void API_Adaptor::getPackInfoByName (const juce::String& name)
{
    queueRequest (apiUrl ("pack/get_pack_info/").withParameter ("name", name), apiFormPost, {});
}

void API_Adaptor::getPackInfoById (int packId)
{
    queueRequest (apiUrl ("pack/get_pack_info/").withParameter ("id", juce::String (packId)), apiFormPost, {});
}

void API_Adaptor::searchPackAudio (int packId, int page)
{
    beginPackListing (packId, kindAudioClips);
    const UserAddress user;
    const auto url = apiUrl ("audioclip/search_audio/")
                         .withParameter ("pack", juce::String (packId))
                         .withParameter ("search", {})
                         .withParameter ("searchPlatform", ZemblaClientConfig::productName)
                         .withParameter ("page", juce::String (page));

    queueRequest (withUserAddressIf (url, user.isNonEmpty(), "email", user), apiFormPost, {});
}

void API_Adaptor::searchAudioPacks (const API_SearchQuery& query)
{
    currentQuery = query;
    stopWorker (searchStopTimeoutMs);
    // Any tempo limit but 0 (not set) goes out.
    const auto anyBpm = std::numeric_limits<float>::lowest();
    queueRequest (withSearchFilters (apiUrl ("pack/search/"), query, anyBpm, anyBpm), apiFormPost, {});
}

void API_Adaptor::searchAudioClips (const API_SearchQuery& query)
{
    currentQuery = query;

    // One pack's clips: none of the other filters applies.
    if (query.packId != -1)
    {
        searchPackAudio (query.packId, query.page);
        return;
    }

    queueRequest (withSearchFilters (apiUrl ("audioclip/search_audio/"), query, lowestClipSearchBpmLow, lowestClipSearchBpmHigh),
                  apiFormPost,
                  {});
}

void API_Adaptor::searchOwnedPresets (const API_SearchQuery& query)
{
    currentQuery = query;

    // The address goes with every preset search, empty when logged out.
    auto url = apiUrl ("presets/get_presets/")
                   .withParameter ("product_name", query.productName)
                   .withParameter ("user_email", UserAddress().text())
                   .withParameter ("page", juce::String (query.page));

    if (query.packId != -1)
        url = url.withParameter ("pack_id", juce::String (query.packId));

    if (query.search.isNotEmpty())
        url = url.withParameter ("search", query.search);

    if (query.ownedOnly)
        url = url.withParameter ("owned_only", "1");

    queueRequest (url, apiFormPost, {});
}

void API_Adaptor::getPresetPackByName (const juce::String& productName, const juce::String& packName)
{
    queueRequest (apiUrl ("presets/get_pack/").withParameter ("product_name", productName).withParameter ("pack_name", packName),
                  apiFormPost,
                  {});
}

void API_Adaptor::getPresetPackById (int packId)
{
    queueRequest (apiUrl ("presets/get_pack/").withParameter ("pack_id", juce::String (packId)), apiFormPost, {});
}

void API_Adaptor::getPackPresets (int packId)
{
    beginPackListing (packId, kindPresets);
    const UserAddress user;
    const auto url = apiUrl ("presets/get_presets/")
                         .withParameter ("pack_id", juce::String (packId))
                         .withParameter ("search", {})
                         .withParameter ("page", "1");

    queueRequest (withUserAddressIf (url, user.isNonEmpty(), "user_email", user), apiFormPost, {});
}

void API_Adaptor::searchPresetPacks (const API_SearchQuery& query)
{
    currentQuery = query;

    const UserAddress user;
    const auto url = apiUrl ("presets/search_packs/")
                         .withParameter ("search", query.search)
                         .withParameter ("product_name", query.productName)
                         .withParameter ("page", juce::String (query.page));

    queueRequest (withUserAddressIf (url, user.isNonEmpty(), "email", user), apiFormPost, {});
}

API_Response API_Adaptor::listPresetPacks (const juce::String& productName)
{
    return sendRequest (apiUrl ("presets/list_packs/").withParameter ("product", withoutProductPrefix (productName)), false);
}

void API_Adaptor::search (const API_SearchQuery& query)
{
    currentQuery = query;
    const auto copy = currentQuery;

    switch (copy.kind)
    {
        case kindAudioClips:
            searchAudioClips (copy);
            break;
        case kindAudioPacks:
            searchAudioPacks (copy);
            break;
        case kindPresets:
            searchOwnedPresets (copy);
            break;
        case kindPresetPacks:
            searchPresetPacks (copy);
            break;
        default:
            break;
    }
}

void API_Adaptor::nextSearchPage()
{
    if (currentQuery.page >= currentQuery.pageCount)
        return;

    ++currentQuery.page;
    search (currentQuery);
}

//==============================================================================
API_Response API_Adaptor::getPresetByName (const juce::String& productName, const juce::String& presetName, bool now)
{
    const UserAddress user;
    const auto url = apiUrl ("presets/get_preset/")
                         .withParameter ("preset_name", presetName)
                         .withParameter ("product_name", productName);

    return sendRequest (withUserAddressIf (url, user.isRegistered(), "user_email", user), now);
}

API_Response API_Adaptor::getPresetById (int presetId)
{
    const UserAddress user;
    const auto url = apiUrl ("presets/get_preset/").withParameter ("preset_id", juce::String (presetId));

    return sendRequest (withUserAddressIf (url, user.isRegistered(), "user_email", user), false);
}

void API_Adaptor::uploadPreset (juce::ValueTree presetInfo, const juce::File& presetFile)
{
    // Without its file the post would still go out, describing nothing.
    if (! presetFile.existsAsFile() || ! WebConnection::fitsMultipartHeader (presetFile.getFileName()))
        return;

    // The version with two decimals, "8.27"; left on the caller's tree.
    presetInfo.setProperty ("product_version", juce::String (MySharedData::getVersion(), 2), nullptr);

    auto url = apiUrl ("presets/upload_preset/");

    for (int i = 0; i < presetInfo.getNumProperties(); ++i)
    {
        const auto name = presetInfo.getPropertyName (i).toString();
        const auto value = presetInfo[presetInfo.getPropertyName (i)].toString();

        if (name == "state" || name == "owned" || name.isEmpty() || value.isEmpty() || ! WebConnection::fitsMultipartHeader (name))
            continue;

        url = url.withParameter (name, value);
    }

    const auto asset = presetInfo.getChildWithName ("asset");

    if (asset.isValid() && (int) asset.getProperty ("id", -1) != -1)
        url = url.withParameter ("audio_clip", asset["id"].toString());

    // JUCE writes the form fields first and the file part after them.
    url = url.withFileToUpload ("preset_file", presetFile, "txt")
              .withParameter ("user_email", UserAddress().text());

    sendRequest (url, false);
}

void API_Adaptor::addPresetToPack (int presetId, int packId)
{
    const auto url = apiUrl ("presets/add_preset_to_pack/")
                         .withParameter ("preset_id", juce::String (presetId))
                         .withParameter ("pack_id", juce::String (packId));

    readReplyNow (url, addPresetConnectionTimeoutMs);
}

juce::ValueTree API_Adaptor::getAudioInfoByFile (const juce::String& fileName, const juce::String& pack)
{
    if (fileName.isEmpty())
        return {};

    auto url = apiUrl ("audioclip/get_audio_info/");

    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);

    const UserAddress user;
    url = withUserAddressIf (url, user.isPresent(), "email", user).withParameter ("filename", fileName);

    // This request's own entry: the worker may store another reply meanwhile.
    const auto stored = storeResponse (url, readReplyNow (url, audioInfoConnectionTimeoutMs));
    sendChangeMessage();
    return stored.tree;
}

void API_Adaptor::getAudioInfoById (int clipId, bool now, bool owned)
{
    if (clipId < 0)
        return;

    auto url = apiUrl ("audioclip/get_audio_info/").withParameter ("id", juce::String (clipId));

    if (owned)
        url = url.withParameter ("owned", "1");

    const UserAddress user;
    url = withUserAddressIf (url, user.isNonEmpty(), "email", user);

    if (now)
        storeResponse (url, readReplyNow (url, audioInfoConnectionTimeoutMs));
    else
        queueRequest (url, apiFormPost, {});
}

void API_Adaptor::downloadAudioClip (int clipId, const juce::String& pack)
{
    const UserAddress user;
    auto url = withUserAddressIf (apiUrl ("audioclip/get_audio_info/").withParameter ("id", juce::String (clipId)),
                                  user.isPresent(),
                                  "email",
                                  user);

    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);

    juce::ValueTree reply ("resp");
    JsonToJuceReader().parse (readReplyNow (url, clipDownloadConnectionTimeoutMs), reply);

    // An empty "download_link" means the full file is not to be had: the
    // preview is taken only when the reply names no download link at all.
    const auto link = reply.hasProperty ("download_link") ? reply["download_link"].toString()
                                                          : reply["preview_link"].toString();

    if (link.isNotEmpty() && isDownloadableLink (link))
        downloadUrl (Utf8::addressFrom (link));
}
