#pragma once

// A processor for the browser's tests: named as a test asks (the audio
// product's name changes what the search page starts with), it notes what
// the browser asks it to load, open or hear of.

#include "core/InternalPlugin.h"
#include "online/API_Response.h"

class BrowserTestProcessor final : public InternalPlugin
{
public:
    explicit BrowserTestProcessor (juce::String nameToUse = "Browser Test")
        : InternalPlugin (defaultBuses())
        , name (std::move (nameToUse))
    {
        loadDefaultPresetOnFirstBlock = false;
        finishConstruction();
    }

    ~BrowserTestProcessor() override { stopBackgroundWork(); }

    const juce::String getName() const override { return name; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    void loadPreset (const juce::String& presetName) override { loaded.add (presetName); }
    void openMediaFile (const juce::String& path) override { opened.add (path); }
    void downloadFinished (const API_Response& reply) override { downloads.add (reply.text); }

    const juce::String name;
    juce::StringArray loaded, opened, downloads;
};
