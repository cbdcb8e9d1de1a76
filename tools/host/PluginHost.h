#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

/** A small VST3 host built on JUCE's own hosting: it loads a bundle, describes
    it, sets parameters by name and renders audio through it while feeding a
    transport whose position advances with the rendered samples. */
namespace zhost
{
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
};

/** A play head whose musical position follows an integer sample counter. */
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    explicit TransportPlayHead (const RenderSettings& settingsToUse)
        : settings (settingsToUse)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override;

    juce::int64 samplePosition = 0;
    RenderSettings settings;
};

/** Loads the first plug-in of a .vst3 bundle; on failure returns null and
    says why in error. Must be called on the message thread. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error);

/** Name, vendor, version, category, buses and parameters, one per line. */
juce::String describe (juce::AudioPluginInstance& plugin);

/** The name of the plug-in's current program as a VST3 host reads it: the
    first program of the plug-in's first program list (IUnitInfo); empty when
    the plug-in offers none. */
juce::String programNameOf (juce::AudioPluginInstance& plugin);

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name);

/** Sets a parameter from its text form (as the plug-in converts text); a text
    that starts with '=' sets the normalised value directly. */
bool setParameter (juce::AudioProcessor& plugin, const juce::String& name, const juce::String& value);

/** The plug-in's own state inside a state blob of JUCE's VST3 hosting (the
    "IComponent" chunk of its "VST3PluginState"), read as a value tree; an
    invalid tree when the chunk does not begin with a value-tree stream. */
juce::ValueTree readComponentTree (const juce::MemoryBlock& hostState);

/** The blob with its "IComponent" chunk replaced by the tree's binary stream;
    an empty block when the blob is not such a state. */
juce::MemoryBlock withComponentTree (const juce::MemoryBlock& hostState, const juce::ValueTree& tree);

/** The properties of expected's root that held's root lacks or holds with
    another value. Numbers are compared as numbers, to single precision: a
    plug-in may keep a value as a float and give back the double nearest that
    float (0.6 comes back as 0.6000000238418579), which is the value it took.
    Other values are compared as text. */
juce::StringArray propertiesNotHeld (const juce::ValueTree& expected, const juce::ValueTree& held);

/** Pumps the message loop until the plug-in's state (getStateInformation)
    holds every property of expected's root (as propertiesNotHeld compares
    them), or the time runs out. Plug-ins apply a state on their own threads;
    this is how a caller knows it has arrived. Returns what the state still
    lacks at the end, key by key with the value it holds and the value
    expected; empty when everything arrived. Message thread. */
juce::String waitForComponentState (juce::AudioPluginInstance& plugin, const juce::ValueTree& expected, int timeoutMilliseconds);

/** Test signals: "sine:<hz>", "saw:<hz>", "noise", "impulse:<interval in samples>[:<first sample>]",
    "ramp" (a rising counter, handy for locating replayed samples), "silence",
    and "drums": a kick on beats one and three, a snare on two and four and a
    closed hat on every eighth, at the given tempo. */
juce::AudioBuffer<float> makeSignal (const juce::String& spec, double seconds, double sampleRate, int channels, double bpm = 120.0);

/** Why a signal spec cannot be made (an unknown kind, a frequency or
    interval that is not a positive number); empty when it can. */
juce::String checkSignal (const juce::String& spec);

/** Why a file cannot be rendered: unreadable, not audio, empty, or a WAV
    file whose data ends before its header says; empty when it can. On
    success buffer and sampleRate hold its audio. */
juce::String readAudioFileChecked (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

/** Whether a text reads as a value of a parameter: a number (perhaps a
    fraction such as "1/16", perhaps followed by a unit or "k"), or a word
    a switch takes ("on", "off", "true", "false", "yes", "no"). */
bool looksLikeValue (const juce::String& text);

/** Renders input through the plug-in block by block with a fresh transport
    starting at sample 0. The plug-in must already be prepared. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                 const juce::AudioBuffer<float>& input,
                                 const RenderSettings& settings);

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace zhost
