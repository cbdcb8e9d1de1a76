#pragma once

#include "parameters/ObjectWithParamArray.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A bare processor that registers the parameters of its array with the host
    side of JUCE in array order, so that parameter tests can see what a host
    sees: value changes and gestures reported through the processor. */
class ParameterTestProcessor final : public juce::AudioProcessor,
                                     public ObjectWithParamArray,
                                     private juce::AudioProcessorListener
{
public:
    ParameterTestProcessor() { addListener (this); }
    ~ParameterTestProcessor() override
    {
        removeListener (this);
        clearParams();
    }

    void registerParameters()
    {
        for (auto i = getParameters().size(); i < getNumParams(); ++i)
            addParameter (getParam (i));
    }

    struct Change
    {
        int index;
        float value;
        bool onMessageThread;
    };

    juce::Array<Change> changes;
    juce::StringArray gestures; // "begin 3", "end 3"

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.add ("end " + juce::String (index)); }
};
