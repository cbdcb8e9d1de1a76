#include "core/SharedHeader.h"
#include "online/WebServiceSettings.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

TEST (WebServiceSettings, AcceptsHttpsAndPlainHttpOnlyOnLoopback)
{
    const std::pair<const char*, bool> rows[] = {
        { "https://api.pellomar.com/", true },
        { "https://api.pellomar.com:8443/v2/", true },
        { "HTTPS://api.pellomar.com/", true },
        { "http://127.0.0.1:8080/", true },
        { "http://127.1.2.3/", true },
        { "http://localhost:3000/", true },
        { "http://[::1]:3000/", true },
        { "http://api.pellomar.com/", false },
        { "http://127.0.0.1.example.com/", false },
        { "http://127.0.0.1@example.com/", false },
        { "https://user:secret@api.pellomar.com/", false },
        { "http://128.0.0.1/", false },
        { "http://127.0.0.256/", false },
        { "ftp://127.0.0.1/", false },
        { "file:///etc/", false },
        { "https:///", false },
        { "https://api.pellomar.com:99999/", false },
        { "https://api.pellomar.com:/", false },
        { "https://api.pellomar.com/?x=1", false },
        { "api.pellomar.com/", false },
        { "", false },
    };

    for (const auto& [address, acceptable] : rows)
        EXPECT_EQ (WebServiceSettings::isAcceptableBaseAddress (address), acceptable) << address;
}

TEST (WebServiceSettings, DefaultsAreHttpsAndRefusedValuesChangeNothing)
{
    WebServiceSettings::reload();
    EXPECT_EQ (WebServiceSettings::getApiEndpoint(), WebServiceSettings::defaultApiEndpoint);
    EXPECT_EQ (WebServiceSettings::getWebHost(), WebServiceSettings::defaultWebHost);
    EXPECT_TRUE (WebServiceSettings::getApiEndpoint().startsWith ("https://"));
    EXPECT_TRUE (WebServiceSettings::getWebHost().startsWith ("https://"));

    EXPECT_FALSE (WebServiceSettings::setApiEndpoint ("http://api.example.com/"));
    EXPECT_EQ (WebServiceSettings::getApiEndpoint(), WebServiceSettings::defaultApiEndpoint);

    EXPECT_TRUE (WebServiceSettings::setApiEndpoint ("http://127.0.0.1:4000"));
    EXPECT_EQ (WebServiceSettings::getApiEndpoint(), "http://127.0.0.1:4000/");
    EXPECT_EQ (WebServiceSettings::apiUrl ("presets/get_preset/").toString (true), "http://127.0.0.1:4000/presets/get_preset/");
    EXPECT_EQ (WebServiceSettings::webUrl ("/products/ZM_Zembla").toString (true), "https://www.pellomar.com/products/ZM_Zembla");

    WebServiceSettings::reload();
}

TEST (WebServiceSettings, ReadsBothAddressesFromTheSettingsFile)
{
    const auto file = WebServiceSettings::getSettingsFile();
    EXPECT_EQ (file, settingsFolder.getChildFile ("Web Service.settings"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    const auto write = [&file] (const juce::String& api, const juce::String& web)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("apiEndpoint", api);
        settings.setValue ("webHost", web);
        ASSERT_TRUE (settings.save());
    };

    write ("https://api.test.example/", "http://127.0.0.1:9000");
    WebServiceSettings::reload();
    EXPECT_EQ (WebServiceSettings::getApiEndpoint(), "https://api.test.example/");
    EXPECT_EQ (WebServiceSettings::getWebHost(), "http://127.0.0.1:9000/");

    // A plain-http address off loopback is refused and the default kept.
    write ("http://api.test.example/", "https://www.test.example/");
    WebServiceSettings::reload();
    EXPECT_EQ (WebServiceSettings::getApiEndpoint(), WebServiceSettings::defaultApiEndpoint);
    EXPECT_EQ (WebServiceSettings::getWebHost(), "https://www.test.example/");

    // A file the framework's parser would never finish (a processing
    // instruction inside an element, followed by text) is not read at all.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"webHost\" val=\"https://www.test.example/\"/>"
                                       "<?x?> text</PROPERTIES>\n"));
    WebServiceSettings::reload();
    EXPECT_EQ (WebServiceSettings::getWebHost(), WebServiceSettings::defaultWebHost);

    ASSERT_TRUE (file.deleteFile());
    WebServiceSettings::reload();
    EXPECT_EQ (WebServiceSettings::getWebHost(), WebServiceSettings::defaultWebHost);
}
