#pragma once

#include "BareProcessor.h"
#include "parameters/ObjectWithParamArray.h"

/** A bare processor that registers the parameters of its array with the host
    side of JUCE in array order, so that parameter tests can see what a host
    sees: value changes and gestures reported through the processor. */
class ParameterTestProcessor final : public testsupport::BareProcessor,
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

    bool acceptsMidi() const override { return true; }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.add ("end " + juce::String (index)); }
};
