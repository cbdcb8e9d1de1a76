#pragma once

// A stand-in web service on loopback for the length of one test, with the web
// client's API endpoint pointing at it.

#include "StandInService.h"
#include "online/API_Adaptor.h"
#include "online/WebServiceSettings.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <string>
#include <utility>
#include <vector>

class WebServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.start());
        ASSERT_TRUE (WebServiceSettings::setApiEndpoint (service.baseAddress()));
    }

    void TearDown() override
    {
        service.releaseAll();
        service.stop();
    }

    /** The path the service sees for an API request path. */
    static std::string servicePath (const std::string& apiPath) { return "/" + apiPath; }

    standin::StandInService service;
};

/** Counts the change messages of one broadcaster. */
struct ChangeCounter : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b)
        : broadcaster (&b)
    {
        b.addChangeListener (this);
    }

    ~ChangeCounter() override
    {
        if (broadcaster != nullptr)
            broadcaster->removeChangeListener (this);
    }

    /** For a broadcaster that is about to be destroyed while still heard. */
    void forgetBroadcaster() { broadcaster = nullptr; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster* broadcaster;
    int count = 0;
};

/** A port on which nothing listens: one the system gave out and took back. */
inline int closedLoopbackPort()
{
    standin::StandInService probe;
    EXPECT_TRUE (probe.start());
    const auto port = probe.port();
    probe.stop();
    return port;
}

/** The cache entries of a web client's finished downloads, by target path. */
inline juce::StringArray finishedDownloads (const API_Adaptor& adaptor)
{
    juce::StringArray paths;
    const API_ResponseList copy (adaptor.responses);

    for (const auto& entry : copy)
        if (entry.isDownload())
            paths.add (entry.text);

    return paths;
}

/** Puts the account into the shared object's user tree for the length of a
    test, which publishes it to the web client. */
struct ScopedUserData
{
    explicit ScopedUserData (juce::ValueTree tree)
    {
        data->clearUserData();
        data->setUserData (tree);
    }

    ~ScopedUserData() { data->clearUserData(); }

    std::shared_ptr<MySharedData> data = MySharedData::getInstance();
};

/** Names and values of request fields, in the order they arrived. */
using Fields = std::vector<std::pair<std::string, std::string>>;

inline Fields fieldsOf (const std::vector<standin::Field>& fields)
{
    Fields result;

    for (const auto& f : fields)
        result.emplace_back (f.name, f.value);

    return result;
}

/** The form fields of a request (a URL-encoded body, or the non-file parts
    of a multipart one). */
inline Fields fieldsOf (const standin::Request& request)
{
    return fieldsOf (request.formFields);
}
