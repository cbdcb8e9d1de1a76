// The web client's purchases: buying clips, presets and preset packs from the
// user's balance, and the report of a marketplace purchase.

#include "API_Adaptor.h"

#include "JsonToJuceReader.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

namespace
{
/** The account's id as the purchases send it; -1 when nobody is logged in. */
int currentUserId()
{
    return MySharedData::getPublishedAccount().id;
}

/** Writes the balance the service reported into the "Grovemart" child of the
    account (created when missing). The account tree belongs to the message
    thread: a buy made elsewhere has it written there. */
void storeGrovemartBalance (float balance)
{
    const auto write = [balance, shared = MySharedData::getInstance()]
    {
        shared->getUserData()
            .getOrCreateChildWithName ("Grovemart", nullptr)
            .setProperty ("balance", balance, nullptr);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        write();
    else
        juce::MessageManager::callAsync (write);
}
} // namespace

bool API_Adaptor::purchase (const char* path,
                            const char* itemParameter,
                            int itemId,
                            juce::URL::ParameterHandling handling,
                            bool ownedCountsAsBought)
{
    const auto userId = currentUserId();

    if (userId == -1)
    {
        postNotification ("Not Logged In!");
        return false;
    }

    const auto url = apiUrl (path)
                         .withParameter ("user_id", juce::String (userId))
                         .withParameter (itemParameter, juce::String (itemId));

    const auto stored = storeResponse (url, readReplyNow (url, purchaseConnectionTimeoutMs, handling));

    // Its own scratch tree: the cached one is the owners'.
    juce::ValueTree answer ("tree");

    // Empty or blank text parses as JSON without content: no answer either way.
    if (stored.hasAnswer())
        JsonToJuceReader().parse (stored.text, answer);

    if (answer.hasProperty ("balance"))
    {
        storeGrovemartBalance ((float) (double) answer["balance"]);
        postNotification ("Purchase Complete!");
        sendChangeMessage();
        return true;
    }

    if (answer.hasProperty ("error_message"))
    {
        const auto message = answer["error_message"].toString();

        if (ownedCountsAsBought && message == "Already Owned")
            return true;

        postNotification (message);
        return false;
    }

    postNotification ("Purchase Failed!");
    return false;
}

bool API_Adaptor::purchaseClip (int clipId)
{
    if (clipId == -1)
        return false;

    // The one buy whose parameters travel in the address.
    return purchase ("clips/purchase", "clip_id", clipId, juce::URL::ParameterHandling::inAddress, true);
}

bool API_Adaptor::purchasePreset (int presetId)
{
    return purchase ("presets/purchase/", "preset_id", presetId, juce::URL::ParameterHandling::inPostData, true);
}

bool API_Adaptor::purchasePresetPack (int packId)
{
    // A pack already owned is reported like any refusal.
    return purchase ("presets/purchase_pack/", "pack_id", packId, juce::URL::ParameterHandling::inPostData, false);
}

void API_Adaptor::reportGrovemartPurchase (int assetId)
{
    const auto url = apiUrl ("presets/GM_asset_purchased/")
                         .withParameter ("user_id", juce::String (currentUserId()))
                         .withParameter ("id", juce::String (assetId));

    queueRequest (url, apiFormPost, {});
}
