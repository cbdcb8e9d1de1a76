// The processor's share of the web traffic: the requests it makes itself (the
// current preset's store information, the account, the audio information of
// the preset's asset), the handling of every reply its web client caches, and
// the asset of the current preset with the download of its audio file.
//
// Replies are handled on the message thread, which owns "meta"; the requests
// that wait for their answer may run on another thread (the content scanner
// asks at once): they read "meta" through its snapshot and leave every write
// to the message thread.

#include "InternalPlugin.h"

#include "DownloadTargets.h"
#include "PresetKeys.h"
#include "Utf8.h"
#include "online/JsonToJuceReader.h"
#include "shared/MySharedData.h"

namespace
{
const juce::Identifier errorMessageKey { "error_message" };
const juce::Identifier sampleBankNameKey { "SampleBankName" };

constexpr const char* userInfoPath = "registration/get_user_info/";
constexpr const char* presetPackPath = "presets/get_pack/";
constexpr const char* presetInfoPath = "presets/get_preset/";
constexpr const char* audioInfoPath = "audioclip/get_audio_info/";
constexpr const char* presetPurchasePath = "presets/purchase/";
constexpr const char* clipPurchasePath = "clips/purchase";
constexpr const char* presetUpdatePath = "presets/update/";
constexpr const char* presetUploadPath = "presets/upload_preset/";

/** Whether a cached reply was asked from that API path (its address without
    parameters, compared exactly). */
bool isReplyTo (const API_Response& reply, const char* path)
{
    return reply.url.toString (false) == API_Adaptor::apiUrl (path).toString (false);
}

/** The link of the asset's audio: its full file, else its audio, else its
    preview; an empty address when it has none. */
juce::URL linkOf (const juce::ValueTree& asset)
{
    for (auto* key : { "download_link", "audio_link", "preview_link" })
        if (asset.hasProperty (key))
            return Utf8::addressFrom (asset[key].toString());

    return {};
}

int idOf (const juce::ValueTree& tree)
{
    return (int) tree.getProperty (PresetKeys::id, -1);
}

/** Store replies with more than this many entries waiting are purged of
    stale ones before they are read. */
constexpr int purgeAtReplies = 10;
} // namespace

//==============================================================================
void InternalPlugin::apiResponseHandled (const API_Response&) {}
void InternalPlugin::downloadFinished (const API_Response&) {}
void InternalPlugin::openMediaFile (const juce::String&) {}

//==============================================================================
void InternalPlugin::handleApiResponse()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    if (apiAdaptor.responses.size() >= purgeAtReplies)
        apiAdaptor.purgeResponses();

    // A copy: the worker may add replies meanwhile. Newest first.
    const API_ResponseList replies (apiAdaptor.responses);

    for (int i = replies.size(); --i >= 0;)
    {
        const auto reply = replies.getValueWithDefault (i);
        handleReply (reply);
        apiAdaptor.removeResponse (reply);
    }
}

void InternalPlugin::handleReply (const API_Response& reply)
{
    const auto& tree = reply.tree;

    // An upload is the one request whose outcome the user waits to hear of.
    if (isReplyTo (reply, presetUpdatePath) || isReplyTo (reply, presetUploadPath))
    {
        handleUploadReply (reply);
        return;
    }

    if (tree.hasProperty (errorMessageKey))
        return;

    if (isReplyTo (reply, userInfoPath))
    {
        userInfoPending = false;

        // Only the record of the account that is logged in: the same client
        // may look up other users.
        const auto email = sharedData->getUserEmail();

        if (tree.hasProperty ("email") && email != MySharedData::loggedOutEmail
            && tree["email"].toString().equalsIgnoreCase (email))
            sharedData->setUserData (tree);
    }
    else if (isReplyTo (reply, presetPackPath))
    {
        // A pack record is kept under its name; a reply without one names nothing.
        if (const auto packName = tree["name"].toString(); packName.isNotEmpty())
        {
            auto pack = packsTree.getOrCreateChildWithName (packName, nullptr);

            if (tree.hasProperty (PresetKeys::id) && idOf (tree) != -1)
                pack.copyPropertiesAndChildrenFrom (tree, nullptr);
            else
                pack.setProperty (PresetKeys::id, -1, nullptr);
        }

        apiResponseHandled (reply);
    }
    else if (isReplyTo (reply, presetInfoPath))
    {
        if (const auto preset = tree.getChild (0); preset.isValid())
        {
            applyPresetMeta (preset);
            apiResponseHandled (reply);
        }
        else if (metaTree.hasProperty (PresetKeys::id))
        {
            // The store knows no such preset: its old id goes, and it is
            // asked for by name. The rest of the replies are still handled.
            metaTree.removeProperty (PresetKeys::id, nullptr);
            requestPresetInfo (false);
        }
    }
    else if (isReplyTo (reply, audioInfoPath))
    {
        if (getCurrentAssetId() == idOf (tree))
            applyAssetReply (tree, false);

        apiResponseHandled (reply);
    }
    else if (isReplyTo (reply, presetPurchasePath) || isReplyTo (reply, clipPurchasePath))
    {
        // The balance is kept in whole units.
        if (tree.hasProperty ("balance"))
            sharedData->setBalance ((int) tree["balance"]);

        if (const auto assetId = getCurrentAssetId(); assetId != -1 && tree.hasProperty ("clip_id")
                                                      && (int) tree["clip_id"] == assetId)
            updatePackOwned (true);

        if (isReplyTo (reply, presetPurchasePath))
            setPresetOwned (true);

        apiResponseHandled (reply);
    }
    else if (reply.isDownload())
    {
        handleFinishedDownload (reply);
    }
}

void InternalPlugin::handleUploadReply (const API_Response& reply)
{
    const auto& tree = reply.tree;
    // The text again, through the reader's checks like every reply: only an
    // object counts as the service's answer.
    const auto parsed = reply.hasAnswer() && reply.text.trimStart().startsWithChar ('{')
                        && JsonToJuceReader().parse (reply.text, juce::ValueTree ("response"));

    if (! parsed)
    {
        postNotification ("connection error");
        return;
    }

    if (tree.hasProperty (errorMessageKey))
    {
        const auto message = tree[errorMessageKey].toString().trim();
        postNotification (message.isNotEmpty() ? message : juce::String ("connection error"));
        return;
    }

    applyPresetMeta (tree.getChild (0));
    postNotification ("Preset Saved");
}

void InternalPlugin::handleFinishedDownload (const API_Response& reply)
{
    // The entry's text is the path the client wrote to.
    if (juce::File::isAbsolutePath (reply.text))
    {
        const juce::File target (reply.text);
        const auto base = target.getFileNameWithoutExtension();

        // Exactly ".fx": a name written otherwise is not one of the presets.
        if (target.getFileExtension() == ".fx" && base.isNotEmpty())
        {
            getPresetFile (base); // drops older copies of the name
            importPresetByName (base);

            if (pendingDownloadName == base)
            {
                // Whatever the outcome, the wait is over.
                pendingDownloadName.clear();

                if (getPresetFile (base) != juce::File())
                    loadPreset (base);
            }
        }
    }

    downloadFinished (reply);
}

//==============================================================================
void InternalPlugin::requestPresetInfo (bool now)
{
    if (! mainInstance)
        return;

    // The content scanner asks from its own thread: the snapshot there.
    const auto meta = getMetaForReading();

    if (! meta.isValid())
        return;

    auto name = meta[PresetKeys::name].toString();

    if (name.isEmpty())
        name = meta[PresetKeys::presetName].toString();

    if (name.isEmpty())
        return;

    // The reply arrives through the cache and handleApiResponse.
    apiAdaptor.getPresetByName (getName(), name, now);
}

void InternalPlugin::requestUserInfo()
{
    // Asked from the message loop, where the account tree belongs. A host
    // may make a processor only to look at it and delete it at once: until
    // the answer has come, the request is this processor's, and the next
    // processor asks again when it goes (see the destructor).
    userInfoPending = true;
    postToMessageThread ([] (InternalPlugin& processor)
                         { processor.sendUserInfoRequest(); });
}

void InternalPlugin::sendUserInfoRequest()
{
    const auto email = sharedData->getUserEmail();

    if (email.isEmpty() || email == MySharedData::loggedOutEmail || sharedData->getUserData().hasProperty ("userId"))
    {
        userInfoPending = false;
        return;
    }

    apiAdaptor.fetchUserData (email, false);
}

//==============================================================================
juce::URL InternalPlugin::getAssetUrl()
{
    const auto url = linkOf (getMetaAsset());

    // A marketplace clip's links are renewed from the store.
    if (url.toString (true).contains ("audio-market"))
        loadSampleBank (false);

    return url;
}

void InternalPlugin::loadSampleBank (bool now)
{
    const auto meta = getMetaForReading();

    if (! meta.isValid())
        return;

    const auto id = getCurrentAssetId();

    if (id == -1)
    {
        if (! meta.hasProperty (sampleBankNameKey))
            return;

        // Asked at once on this thread: the reply is applied below.
        takeAssetReply (apiAdaptor.getAudioInfoByFile (meta[sampleBankNameKey].toString() + "_sample.flac", {}));
        return;
    }

    const auto owned = (bool) getMetaAsset().getProperty (PresetKeys::owned, false);
    clearAssetForRefresh (id);
    apiAdaptor.getAudioInfoById (id, now, owned);

    if (! now)
        return;

    // This request's own reply: the newest audio information of that id.
    const API_ResponseList replies (apiAdaptor.responses);

    for (int i = replies.size(); --i >= 0;)
    {
        const auto reply = replies.getValueWithDefault (i);

        if (isReplyTo (reply, audioInfoPath) && idOf (reply.tree) == id)
        {
            takeAssetReply (reply.tree);
            return;
        }
    }
}

void InternalPlugin::clearAssetForRefresh (int id)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postToMessageThread ([id] (InternalPlugin& processor)
                             { processor.clearAssetForRefresh (id); });
        return;
    }

    auto asset = getMetaAsset();

    if (idOf (asset) != id)
        return;

    // The id stays, so that the reply asked for is recognised as the
    // asset's; "owned" stays, as store flags are never lowered.
    for (int i = asset.getNumProperties(); --i >= 0;)
        if (const auto key = asset.getPropertyName (i); key != PresetKeys::id && key != PresetKeys::owned)
            asset.removeProperty (key, nullptr);
}

void InternalPlugin::takeAssetReply (const juce::ValueTree& info)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyAssetReply (info, false);
        return;
    }

    postToMessageThread ([copy = info.createCopy()] (InternalPlugin& processor)
                         { processor.applyAssetReply (copy, false); });
}

void InternalPlugin::applyPresetAsset (juce::ValueTree info)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postToMessageThread ([copy = info.createCopy()] (InternalPlugin& processor)
                             { processor.applyAssetReply (copy, true); });
        return;
    }

    applyAssetReply (info, true);
}

void InternalPlugin::applyAssetReply (const juce::ValueTree& info, bool mayRenewLinks)
{
    if (! info.hasProperty (PresetKeys::id))
        return;

    auto asset = getMetaAsset();
    const auto infoId = idOf (info);
    const auto assetId = idOf (asset);

    // A reply of another asset (or one that names none) is not this asset's.
    if (infoId == -1 || (assetId != -1 && assetId != infoId))
        return;

    for (int i = 0; i < info.getNumProperties(); ++i)
    {
        const auto key = info.getPropertyName (i);

        if (key.toString().equalsIgnoreCase ("owned"))
        {
            if ((bool) info[key])
                asset.setProperty (PresetKeys::owned, true, nullptr);
        }
        else
        {
            asset.setProperty (key, info[key], nullptr);
        }
    }

    // The link as it is now: renewing a marketplace clip's record clears
    // its links until the store answers, so the download is asked for first
    // (and is under way by the time the answer comes). The store's answer
    // itself asks for nothing again.
    const auto url = linkOf (asset);
    const auto target = url.isEmpty() ? juce::String() : downloadFileFor (url);

    if (target.isEmpty() || (! juce::File (target).existsAsFile() && ! apiAdaptor.isDownloading (target)))
        apiAdaptor.downloadUrl (url);

    if (mayRenewLinks)
        getAssetUrl();

    sendChangeMessage();
}
