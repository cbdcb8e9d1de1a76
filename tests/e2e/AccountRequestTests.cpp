// The account request of a freshly loaded plug-in: the built bundle, with the
// web-service settings of this test's sandbox pointing at the stand-in
// service and a user file naming a logged-in user.

#include "BundleSupport.h"
#include "EditorDesktop.h"
#include "StandInService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace editordesktop;

namespace
{
void writeUserFile (const juce::String& email)
{
    juce::ValueTree user ("userData");
    user.setProperty ("email", email, nullptr);

    juce::MemoryOutputStream out;
    user.writeToStream (out);
    ASSERT_TRUE (pluginSettingsFolder().getChildFile ("user").replaceWithData (out.getData(), out.getDataSize()));
}

std::string requestsSeen (const standin::StandInService& service)
{
    std::string seen;

    for (const auto& r : service.requests())
        seen += r.method + " " + r.target + " " + r.body + "\n";

    return seen;
}
} // namespace

TEST (AccountRequest, ALoggedInUsersAccountIsAskedForOnceWhenThePluginLoads)
{
    standin::StandInService service;
    ASSERT_TRUE (service.start());
    service.setReply ("/registration/get_user_info/", standin::Reply::json (R"({"email": "ann@example.com", "userId": 42})"));

    ASSERT_TRUE (pluginSettingsFolder().createDirectory());
    pointWebServiceAt (service.baseAddress());
    writeUserFile ("ann@example.com");

    const auto accountRequests = [&]
    { return service.requestsTo ("/registration/get_user_info/"); };

    {
        auto plugin = bundlesupport::loadPrepared ({});
        ASSERT_NE (plugin, nullptr);

        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! accountRequests().empty(); },
                                             10000));
        // Time for a second request, were there one.
        testsupport::pumpMessages (1500);

        SCOPED_TRACE (requestsSeen (service));
        const auto first = accountRequests();

        // Loading makes two processors: the host's scan instance and the
        // real one. The plug-in's own message thread may let the scan
        // instance ask before the host deletes it, and its request goes
        // with it unanswered, so the real one asks again; no more.
        ASSERT_GE (first.size(), 1u);
        ASSERT_LE (first.size(), 2u);

        for (const auto& request : first)
            EXPECT_EQ (request.formField ("user_email"), "ann@example.com");

        // Once asked, another instance beside this one asks nothing.
        auto second = bundlesupport::loadPrepared ({});
        ASSERT_NE (second, nullptr);
        testsupport::pumpMessages (1500);
        EXPECT_EQ (accountRequests().size(), first.size());
    }

    service.stop();
}
