// The web client's purchases against the stand-in service on loopback: what
// each buy sends, and what the user is told and the account keeps for every
// kind of answer.

#include "NotificationWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "online/API_Adaptor.h"

#include <optional>
#include <utility>
#include <vector>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
// Builds a new tree on each call. A juce::ValueTree is a handle to shared data, so one tree used
// by several rows could carry a balance written in one row into the next. The id 12 comes back as
// "user_id" in the requests, and the balance 40 is there to prove that a purchase leaves it alone.
juce::ValueTree loggedIn()
{
    return juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 }, { "balance", 40 } });
}

enum class Item
{
    clip,
    preset,
    pack
};

const char* servicePathOf (Item item)
{
    switch (item)
    {
        case Item::clip:
            return "/clips/purchase";
        case Item::preset:
            return "/presets/purchase/";
        case Item::pack:
            return "/presets/purchase_pack/";
    }

    return "";
}

bool buy (API_Adaptor& adaptor, Item item, int id)
{
    switch (item)
    {
        case Item::clip:
            return adaptor.purchaseClip (id);
        case Item::preset:
            return adaptor.purchasePreset (id);
        case Item::pack:
            return adaptor.purchasePresetPack (id);
    }

    return false;
}

using Purchases = WebServiceFixture;
} // namespace

//==============================================================================
TEST_F (Purchases, EachBuyAndTheReportSendTheirFieldsAsTheServiceExpects)
{
    const ScopedUserData user (loggedIn());
    API_Adaptor adaptor;

    // The clip buy is a GET with its fields in the query of "clips/purchase".
    adaptor.purchaseClip (7);
    // Nothing is pumped between the buy and this line, so the purchase has to finish its request
    // before it returns. The report further down is different and needs pumpUntil.
    const auto clip = service.requestsTo ("/clips/purchase");
    ASSERT_EQ (clip.size(), 1u);
    EXPECT_EQ (clip[0].method, "GET");
    EXPECT_EQ (clip[0].target, "/clips/purchase?user_id=12&clip_id=7");
    EXPECT_EQ (fieldsOf (clip[0].queryFields), (Fields { { "user_id", "12" }, { "clip_id", "7" } }));
    EXPECT_TRUE (clip[0].body.empty());

    // The preset and pack buys are form posts; -1 is an id like any other.
    adaptor.purchasePreset (-1);
    adaptor.purchasePresetPack (5);
    const auto preset = service.requestsTo ("/presets/purchase/");
    const auto pack = service.requestsTo ("/presets/purchase_pack/");
    ASSERT_EQ (preset.size(), 1u);
    ASSERT_EQ (pack.size(), 1u);

    for (const auto& request : { preset[0], pack[0] })
    {
        EXPECT_EQ (request.method, "POST");
        EXPECT_TRUE (request.query.empty());
        EXPECT_EQ (request.header ("Content-Type"), "application/x-www-form-urlencoded");
    }

    EXPECT_EQ (fieldsOf (preset[0].formFields), (Fields { { "user_id", "12" }, { "preset_id", "-1" } }));
    EXPECT_EQ (fieldsOf (pack[0].formFields), (Fields { { "user_id", "12" }, { "pack_id", "5" } }));

    // The marketplace report is queued: it returns before anything is sent,
    // and goes out for a logged-out user too, as "-1".
    const auto reportPath = servicePath ("presets/GM_asset_purchased/");
    adaptor.reportGrovemartPurchase (44);
    {
        // This user is in place only around the second call and goes before the wait below, so the
        // "-1" has to be fixed when the report is queued and not when it is sent.
        const ScopedUserData nobody (juce::ValueTree ("userData"));
        adaptor.reportGrovemartPurchase (45);
    }

    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo (reportPath) == 2; }));
    const auto reports = service.requestsTo (reportPath);
    EXPECT_EQ (reports[0].method, "POST");
    EXPECT_EQ (fieldsOf (reports[0].formFields), (Fields { { "user_id", "12" }, { "id", "44" } }));
    EXPECT_EQ (fieldsOf (reports[1].formFields), (Fields { { "user_id", "-1" }, { "id", "45" } }));
}

TEST_F (Purchases, EveryAnswerTellsTheUserAndTheAccountWhatHappened)
{
    enum class Service
    {
        up,
        stopped
    };

    struct Row
    {
        const char* what;
        Item item;
        Reply reply;
        bool bought;
        const char* shown; ///< empty: nothing shows
        // A value means that the purchase must change the account, with one change message and a
        // "Grovemart" child holding this balance. Without one the account must stay equivalent to
        // its copy and no change message may come.
        std::optional<float> balance = std::nullopt;
        int id = 3;
        juce::ValueTree account = loggedIn();
        Service serviceState = Service::up;
        bool sent = true;
    };

    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;

    // Starts with a store balance of 3.0, so that the row can tell an updated child from a second
    // one added beside it: 12.5 must replace 3.0 and the number of children must stay 1.
    auto withGrovemart = loggedIn();
    withGrovemart.appendChild (juce::ValueTree ("Grovemart", { { "balance", 3.0 } }), nullptr);

    // A "balance" outweighs an "error_message". Without a balance, the exact text "Already Owned"
    // counts as bought, in silence, for a clip or a preset, but is a refusal for a pack; in lower
    // case it is a refusal for a clip too. In the logged-out preset row an address is present and
    // the id is -1, so it is the id that decides. A clip id of -1 is turned down without a request
    // or a window.
    const std::vector<Row> rows {
        { "clip bought", Item::clip, Reply::json (R"({"balance": 12.5})"), true, "Purchase Complete!", 12.5f },
        { "preset bought, balance child kept", Item::preset, Reply::json (R"({"balance": 12.5})"), true, "Purchase Complete!", 12.5f, 3, withGrovemart },
        { "pack bought", Item::pack, Reply::json (R"({"balance": 7})"), true, "Purchase Complete!", 7.0f },
        { "both keys count as bought", Item::pack, Reply::json (R"({"error_message": "Already Owned", "balance": 12.5})"), true, "Purchase Complete!", 12.5f },
        { "clip already owned", Item::clip, Reply::json (R"({"error_message": "Already Owned"})"), true, "" },
        { "preset already owned", Item::preset, Reply::json (R"({"error_message": "Already Owned"})"), true, "" },
        { "pack already owned", Item::pack, Reply::json (R"({"error_message": "Already Owned"})"), false, "Already Owned" },
        { "clip refusal, case kept", Item::clip, Reply::json (R"({"error_message": "already owned"})"), false, "already owned" },
        { "preset refusal", Item::preset, Reply::json (R"({"error_message": "Balance too low: 3 left"})"), false, "Balance too low: 3 left" },
        { "pack refusal", Item::pack, Reply::json (R"({"error_message": "Pack withdrawn"})"), false, "Pack withdrawn" },
        { "empty text", Item::preset, Reply::json (""), false, "Purchase Failed!" },
        { "blank text", Item::clip, Reply::json (" \r\n "), false, "Purchase Failed!" },
        { "not JSON", Item::pack, Reply::json ("<html>Bad gateway</html>", 502), false, "Purchase Failed!" },
        { "JSON without either key", Item::clip, Reply::json (R"({"status": "ok"})"), false, "Purchase Failed!" },
        { "closed connection", Item::clip, closed, false, "Purchase Failed!" },
        { "stopped service", Item::preset, Reply::json (R"({"balance": 1})"), false, "Purchase Failed!", std::nullopt, 3, loggedIn(), Service::stopped, false },
        { "logged out, clip", Item::clip, Reply::json (R"({"balance": 1})"), false, "Not Logged In!", std::nullopt, 3, juce::ValueTree ("userData"), Service::up, false },
        { "logged out, preset", Item::preset, Reply::json (R"({"balance": 1})"), false, "Not Logged In!", std::nullopt, 3, juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", -1 } }), Service::up, false },
        { "logged out, pack", Item::pack, Reply::json (R"({"balance": 1})"), false, "Not Logged In!", std::nullopt, 3, juce::ValueTree ("userData"), Service::up, false },
        { "clip -1", Item::clip, Reply::json (R"({"balance": 1})"), false, "", std::nullopt, -1, loggedIn(), Service::up, false },
    };

    const auto stoppedEndpoint = "http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/";

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        notificationwindows::closeAll();
        const ScopedUserData user (row.account);
        // createCopy() makes a deep copy. A plain ValueTree assignment would share the live data,
        // so the later comparison would compare the account with itself.
        const auto accountBefore = user.data->getUserData().createCopy();
        const auto path = servicePathOf (row.item);

        service.clearRequests();
        service.setReply (path, row.reply);

        if (row.serviceState == Service::stopped)
        {
            ASSERT_TRUE (WebServiceSettings::setApiEndpoint (stoppedEndpoint));
        }

        API_Adaptor adaptor;
        ChangeCounter changes (adaptor);

        EXPECT_EQ (buy (adaptor, row.item, row.id), row.bought);
        EXPECT_EQ (notificationwindows::shownSoon(), juce::String (row.shown));
        pumpMessages (50);
        EXPECT_EQ (changes.count, row.balance.has_value() ? 1 : 0);
        EXPECT_EQ (service.requestCountTo (path), row.sent ? 1u : 0u);

        const auto account = user.data->getUserData();

        if (row.balance.has_value())
        {
            const auto grovemart = account.getChildWithName ("Grovemart");
            ASSERT_TRUE (grovemart.isValid());
            // The pack row answers with the whole number 7, and the stored value must be a double
            // all the same. 12.5 and 7 are exact in both float and double, so the next check can
            // compare with equality.
            EXPECT_TRUE (grovemart["balance"].isDouble());
            EXPECT_EQ ((double) grovemart["balance"], (double) *row.balance);
            EXPECT_EQ (account.getNumChildren(), accountBefore.getNumChildren() + (accountBefore.getChildWithName ("Grovemart").isValid() ? 0 : 1));
            EXPECT_EQ ((int) account["balance"], 40) << "the account's own balance is not the store's";
        }
        else
        {
            EXPECT_TRUE (account.isEquivalentTo (accountBefore));
        }

        // What was sent, or tried, has its answer in the cache; a buy that
        // sent nothing left nothing there.
        const API_ResponseList cached (adaptor.responses);

        // A try that reached no service still leaves an entry, with empty text, and so does a
        // closed connection. Otherwise the entry holds the body as it came, even the HTML page or
        // the blank text.
        if (row.sent || row.serviceState == Service::stopped)
        {
            ASSERT_EQ (cached.size(), 1);
            EXPECT_EQ (cached[0].url.toString (false), API_Adaptor::apiUrl (juce::String (path).substring (1)).toString (false));
            EXPECT_EQ (cached[0].text, row.sent && ! row.reply.closeWithoutAnswer ? juce::String (row.reply.body) : juce::String());
        }
        else
        {
            EXPECT_EQ (cached.size(), 0);
        }

        // The endpoint is put back only here because the cache check builds its expected address
        // with apiUrl, which has to give the same address as during the purchase.
        if (row.serviceState == Service::stopped)
        {
            ASSERT_TRUE (WebServiceSettings::setApiEndpoint (service.baseAddress()));
        }
    }

    notificationwindows::closeAll();
}
