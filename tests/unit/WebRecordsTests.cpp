#include "online/API_Adaptor.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <thread>

TEST (WebRecords, AnEmptyResponseHasAValidEmptyTree)
{
    const API_Response empty;
    EXPECT_TRUE (empty.text.isEmpty());
    EXPECT_TRUE (empty.url.isEmpty());
    EXPECT_EQ (empty.stamp, 0u);
    ASSERT_TRUE (empty.tree.isValid());
    EXPECT_EQ (empty.tree.getType().toString(), "response");
    EXPECT_EQ (empty.tree.getNumProperties(), 0);
    EXPECT_EQ (empty.tree.getNumChildren(), 0);
    EXPECT_FALSE (empty.hasAnswer());

    // Two entries never share a tree by default.
    const API_Response other;
    EXPECT_FALSE (empty.tree == other.tree);
}

TEST (WebRecords, CopiesShareTheReplyTree)
{
    API_ResponseList list;
    API_Response entry;
    entry.text = "{}";
    list.add (entry);

    auto copy = list.getValueWithDefault (0);
    copy.tree.setProperty ("handled", true, nullptr);

    EXPECT_TRUE (list.getValueWithDefault (0).tree.hasProperty ("handled"));
    EXPECT_TRUE (entry.tree.hasProperty ("handled"));

    // A snapshot of the list shares them too.
    const API_ResponseList snapshot (list);
    EXPECT_EQ (snapshot.size(), 1);
    EXPECT_TRUE (snapshot.getValueWithDefault (0).tree == entry.tree);
}

TEST (WebRecords, OutOfRangeIndicesGiveEmptyEntries)
{
    API_ResponseList list;
    API_Response entry;
    entry.text = "one";
    list.add (entry);

    for (const int index : { -1, 1, 100 })
    {
        const auto got = list.getValueWithDefault (index);
        EXPECT_TRUE (got.text.isEmpty()) << index;
        EXPECT_TRUE (got.tree.isValid()) << index;
        EXPECT_EQ (got.tree.getType().toString(), "response") << index;
    }

    EXPECT_EQ (list.size(), 1);
    EXPECT_EQ (list.getLast().text, "one");
    EXPECT_TRUE (API_ResponseList().getLast().text.isEmpty());
}

TEST (WebRecords, BlankRepliesAreNoAnswer)
{
    const std::pair<const char*, bool> rows[] = {
        { "", false },
        { " \r\n\t", false },
        { "{}", true },
        { "  x ", true },
    };

    for (const auto& [text, answered] : rows)
    {
        API_Response entry;
        entry.text = text;
        EXPECT_EQ (entry.hasAnswer(), answered) << text;
    }
}

TEST (WebRecords, RequestAndQueryDefaults)
{
    const API_Request request;
    EXPECT_TRUE (request.url.isEmpty());
    EXPECT_EQ (request.kind, 1);
    EXPECT_TRUE (request.tag.isEmpty());

    const API_SearchQuery query;
    EXPECT_EQ (query.artistId, -1);
    EXPECT_EQ (query.packId, -1);
    EXPECT_EQ (query.page, 1);
    EXPECT_EQ (query.pageCount, 1);
    EXPECT_EQ (query.kind, 0);
    EXPECT_EQ (query.extraFloat, 100.0f);
    EXPECT_EQ (query.bpmLow, 0.0f);
    EXPECT_TRUE (query.extraFlagA && query.extraFlagB);
    EXPECT_FALSE (query.ownedOnly);

    auto changed = query;
    changed.search = "kick";
    changed.packId = 12;
    API_SearchQuery assigned;
    assigned = changed;
    EXPECT_EQ (assigned.search, "kick");
    EXPECT_EQ (assigned.packId, 12);
}

TEST (WebRecords, RequestsSeeTheAccountAsTheSharedObjectPublishesIt)
{
    const auto data = MySharedData::getInstance();
    {
        data->clearUserData();
        EXPECT_EQ (MySharedData::getPublishedAccount().id, -1);
        EXPECT_TRUE (MySharedData::getPublishedAccount().email.isEmpty());

        data->userData.setProperty ("email", "someone@example.com", nullptr);
        data->userData.setProperty ("id", 17, nullptr);
        data->userData.setProperty ("token", "t0k3n", nullptr);

        // Read on another thread: a copy, never the tree itself.
        MySharedData::Account seen;
        std::thread reader ([&seen]
                            { seen = MySharedData::getPublishedAccount(); });
        reader.join();
        EXPECT_EQ (seen.email, "someone@example.com");
        EXPECT_EQ (seen.id, 17);
        EXPECT_EQ (seen.token, "t0k3n");

        // A tree put in the member's place is published too.
        data->userData = juce::ValueTree ("userData", { { "email", "other@example.com" } });
        EXPECT_EQ (MySharedData::getPublishedAccount().email, "other@example.com");
        EXPECT_EQ (MySharedData::getPublishedAccount().id, -1);

        data->clearUserData();
    }

    EXPECT_TRUE (MySharedData::getPublishedAccount().email.isEmpty());
}
