#include "StateTestProcessor.h"
#include "WebServiceFixture.h"

#include "TestSupport.h"

class PresetDownloadRequest : public WebServiceFixture
{
protected:
    /** Asks for a preset and lets the request reach the service (a repeat
        could otherwise be merged with the one still queued). */
    void request (const juce::String& name)
    {
        processor.requestPresetDownload (name);
        testsupport::pumpMessages (300);
        ASSERT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! processor.apiAdaptor.isThreadRunning(); }));
    }

    size_t downloadsOf (const juce::String& name) const
    {
        size_t count = 0;

        for (const auto& r : service.requestsTo ("/presets/download_preset/"))
            for (const auto& field : r.queryFields)
                count += field.name == "preset_name" && field.value == name.toStdString() ? 1u : 0u;

        return count;
    }

    StateTestEffect processor;
};

TEST_F (PresetDownloadRequest, OnlyARepeatOfTheLastNameIsSuppressed)
{
    // Names of their own: the last name asked for is shared by the process.
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    const auto a = "Alpha " + tag, b = "Beta " + tag;

    request (a);
    request (a);
    EXPECT_EQ (downloadsOf (a), 1u);

    request (b);
    request (a);
    EXPECT_EQ (downloadsOf (a), 2u);
    EXPECT_EQ (downloadsOf (b), 1u);
}

TEST_F (PresetDownloadRequest, AnEmptyNameAsksForNothingFirstOrLater)
{
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());

    request ({});
    request ("Gamma " + tag);
    request ({});
    EXPECT_EQ (downloadsOf ({}), 0u);
    EXPECT_EQ (downloadsOf ("Gamma " + tag), 1u);
    EXPECT_TRUE (service.requestsTo ("/presets/download_preset/").size() == 1u);
}
