#pragma once

// A processor on the processor base whose editor tests open: it exposes a
// linked "Enabled" as the effect does, and its panel is a plain component of
// one colour at the effect's panel size.

#include "core/InternalPlugin.h"
#include "editor/AP_Editor.h"
#include "shared/MySharedData.h"

class EditorTestProcessor final : public InternalPlugin
{
public:
    struct Options
    {
        bool main = false;
        bool instrument = false;
    };

    static constexpr int panelWidth = 900;
    static constexpr int panelHeight = 380;
    static constexpr juce::uint32 panelColour = 0xff204080;

    EditorTestProcessor()
        : EditorTestProcessor (Options {})
    {
    }

    explicit EditorTestProcessor (Options options)
        : InternalPlugin (options.instrument ? BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                             : defaultBuses())
    {
        loadDefaultPresetOnFirstBlock = false;
        mainInstance = options.main;
        enabled = &addParam (std::make_unique<MidiParam> ("Enabled", enabledParam.get()));
        finishConstruction();
    }

    ~EditorTestProcessor() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "Editor Test"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    struct Panel final : juce::Component
    {
        Panel() { setSize (panelWidth, panelHeight); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (panelColour)); }
        void resized() override { ++layouts; }
        int layouts = 0;
    };

    juce::Component* createUI() override { return new Panel(); }

    juce::Component* createDebugComponent() override
    {
        ++debugRequests;
        return InternalPlugin::createDebugComponent();
    }

    void selectNextPreset() override { ++nextRequests; }
    void selectPreviousPreset() override { ++previousRequests; }

    /** The editor as the host gets it. */
    std::unique_ptr<AP_Editor> openEditor()
    {
        return std::unique_ptr<AP_Editor> (dynamic_cast<AP_Editor*> (createEditor()));
    }

    MidiParam* enabled = nullptr;
    int debugRequests = 0, nextRequests = 0, previousRequests = 0;
};
