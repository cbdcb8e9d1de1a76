// The account request of a freshly loaded plug-in: the built bundle, with the
// web-service settings of this test's sandbox pointing at the stand-in
// service and a user file naming a logged-in user.

#include "BundleSupport.h"
#include "StandInService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The plug-in's settings folder in this process's sandbox. */
juce::File pluginSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Pellomar Software")
        .getChildFile ("Settings");
}

void pointWebServiceAt (const std::string& baseAddress)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (pluginSettingsFolder().getChildFile ("Web Service.settings"), options);
    settings.setValue ("apiEndpoint", juce::String (baseAddress));
    ASSERT_TRUE (settings.saveIfNeeded());
}

void writeUserFile (const juce::String& email)
{
    juce::ValueTree user ("userData");
    user.setProperty ("email", email, nullptr);

    juce::MemoryOutputStream out;
    user.writeToStream (out);
    ASSERT_TRUE (pluginSettingsFolder().getChildFile ("user").replaceWithData (out.getData(), out.getDataSize()));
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

    {
        auto plugin = bundlesupport::loadPrepared ({});
        ASSERT_NE (plugin, nullptr);

        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo ("/registration/get_user_info/") > 0; },
                                             10000));
        // Time for a second request, were there one.
        testsupport::pumpMessages (1500);

        std::string seen;

        for (const auto& r : service.requests())
            seen += r.method + " " + r.target + "\n";

        SCOPED_TRACE (seen);
        const auto requests = service.requestsTo ("/registration/get_user_info/");
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].formField ("user_email"), "ann@example.com");
    }

    service.stop();
}
