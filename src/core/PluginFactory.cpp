#include "InternalPlugin.h"

#include "formats/ZemblaClientConfig.h"

namespace
{
/** The processor the host gets until the effect is built on the base: the
    framework's "Enabled", "Mix" and "Live" as host parameters, and a
    processing step that inverts the polarity, so that the dry/wet mix can be
    heard and measured. */
class FrameworkProcessor final : public InternalPlugin
{
public:
    FrameworkProcessor()
    {
        addParam (std::make_unique<MidiParam> ("Enabled", enabledParam.get()));
        addParam (std::make_unique<MidiParam> ("Mix", mixParam.get()));
        addParam (std::make_unique<MidiParam> ("Live", liveParam.get()));
        finishConstruction();
    }

    const juce::String getName() const override { return ZemblaClientConfig::productName; }
    void prepare (double, int) override {}

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (-1.0f);
    }

    juce::Component* createUI() override { return nullptr; }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new FrameworkProcessor();
    processor->mainInstance = true;
    processor->requestInitialLoad();
    processor->finishConstruction();
    return processor;
}
