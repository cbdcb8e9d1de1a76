/*
 * Drives a VST3 plug-in offline, from loading the bundle to writing the rendered audio. loadPlugin
 * yields the instance that the other calls work on; the caller sets its parameters by name, or
 * swaps the value tree inside its saved state and then waits until the plug-in reports that state
 * back. Input comes from makeSignal or from an audio file, render pushes it through processBlock
 * in order, and writeWavFile stores the result. render shares one sample counter with the plug-in
 * through TransportPlayHead, so tempo and bar position follow from the samples already processed.
 * The functions that return a juce::String as a verdict use the empty string for success and a
 * readable reason otherwise.
 */
#include "PluginHost.h"

// The VST3 interfaces themselves, for what JUCE's hosting does not pass on
// (the program list); their identifiers are defined in JUCE's hosting code.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace zhost
{
// Derives the musical position from samplePosition alone, so equal counters give equal answers and
// no rounding error builds up between blocks. At 48000 Hz, 120 bpm and 4/4, sample 240000 is 5
// seconds and quarter note 10, which puts the last bar start at 8 and the bar count at 2. Sample
// rate and denominator must not be zero, since both are divisors.
juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    const auto seconds = (double) samplePosition / settings.sampleRate;
    const auto ppq = seconds * settings.bpm / 60.0;
    // A bar is measured in quarter notes whatever the denominator: 6/8 gives 3.0 and 7/8 gives
    // 3.5. The 4.0 keeps the division in floating point; with integers 7/8 would shrink to 3.
    const auto quartersPerBar = settings.numerator * 4.0 / settings.denominator;

    info.setBpm (settings.bpm);
    info.setTimeSignature (TimeSignature { settings.numerator, settings.denominator });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (std::floor (ppq / quartersPerBar) * quartersPerBar);
    info.setBarCount ((juce::int64) std::floor (ppq / quartersPerBar));
    // The flag is only reported to the plug-in. The position advances in render whatever its
    // value.
    info.setIsPlaying (settings.playing);
    return info;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }

    // The first description is dereferenced here, so the empty check above has to come before it.
    // A bundle with several plug-ins yields its first one.
    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

    // Callers can rely on a null result coming with a non-empty error, even when the format gave
    // no reason of its own.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be created";

    return instance;
}

// Takes a pointer because a plug-in may have no bus in a direction, as an instrument without audio
// input; that reads as "none".
static juce::String busText (const juce::AudioProcessor::Bus* bus)
{
    if (bus == nullptr)
        return "none";

    return bus->getName() + " (" + bus->getCurrentLayout().getDescription() + ", "
           + juce::String (bus->getNumberOfChannels()) + " channels)";
}

// Reads the plug-in without changing it. Only the first bus in each direction is listed, so side
// chains and extra outputs do not appear.
juce::String describe (juce::AudioPluginInstance& plugin)
{
    const auto desc = plugin.getPluginDescription();
    juce::String text;
    text << "name: " << desc.name << "\n"
         << "vendor: " << desc.manufacturerName << "\n"
         << "version: " << desc.version << "\n"
         << "category: " << desc.category << "\n"
         << "format: " << desc.pluginFormatName << "\n"
         << "accepts midi: " << (plugin.acceptsMidi() ? "yes" : "no") << "\n"
         << "input bus: " << busText (plugin.getBus (true, 0)) << "\n"
         << "output bus: " << busText (plugin.getBus (false, 0)) << "\n"
         << "latency: " << plugin.getLatencySamples() << "\n"
         << "tail seconds: " << plugin.getTailLengthSeconds() << "\n";

    // JUCE's VST3 wrapper turns MIDI controllers into 2080 parameters of its
    // own; they say nothing about the plug-in, so they are only counted.
    int midiControllerParameters = 0;

    for (auto* parameter : plugin.getParameters())
    {
        const auto name = parameter->getName (128);

        if (name.startsWith ("MIDI CC "))
        {
            ++midiControllerParameters;
            continue;
        }

        const auto label = parameter->getLabel();
        // Shows the current value both as the plug-in's text and normalised. The range is found by
        // asking for the text of 0 and of 1, so for a parameter whose text runs backwards the
        // larger figure comes first.
        text << "parameter " << parameter->getParameterIndex() << ": " << name
             << " = " << parameter->getCurrentValueAsText() << " (" << parameter->getValue() << ")"
             << ", " << parameter->getText (0.0f, 64) << " to " << parameter->getText (1.0f, 64)
             << (label.isNotEmpty() ? " " + label : juce::String()) << "\n";
    }

    if (midiControllerParameters > 0)
        text << "(" << midiControllerParameters << " MIDI controller parameters of the VST3 wrapper)\n";

    return text;
}

// Searches twice so that an exact match wins over one that differs in case: with both "gain" and
// "Gain" present, each stays reachable by its own spelling. Among equal names the first in the
// plug-in's order is taken. Returns null when neither pass finds the name.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024).equalsIgnoreCase (name))
            return parameter;

    return nullptr;
}

// Returns false only for an unknown name, and then nothing is changed. A text that the plug-in
// cannot convert is not reported as a failure.
bool setParameter (juce::AudioProcessor& plugin, const juce::String& name, const juce::String& value)
{
    auto* parameter = findParameter (plugin, name);

    if (parameter == nullptr)
        return false;

    // "=0.25" bypasses the plug-in's text conversion and sets 0.25 of the range, while "0.25" is
    // handed to the plug-in to interpret in the parameter's own unit.
    const auto normalised = value.startsWithChar ('=') ? value.substring (1).getFloatValue()
                                                       : parameter->getValueForText (value);

    // The gesture calls bracket the change as a user's edit would, and have to stay paired. The
    // limit keeps a direct value inside the normalised range: "=1.7" sets 1.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter->endChangeGesture();
    return true;
}

// Unpacks in three layers: the binary blob to XML, the text of the "IComponent" element to bytes,
// and those bytes to a tree. A failure in any layer gives an invalid tree, so callers test
// isValid().
juce::ValueTree readComponentTree (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
        return {};

    auto* chunk = xml->getChildByName ("IComponent");
    juce::MemoryBlock component;

    if (chunk == nullptr || ! component.fromBase64Encoding (chunk->getAllSubText()))
        return {};

    // Any bytes read as some tree; only a tree whose own stream begins the
    // chunk (a JUCE plug-in may append private data) is the plug-in's state.
    const auto tree = juce::ValueTree::readFromData (component.getData(), component.getSize());

    if (! tree.isValid())
        return {};

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    // The size is compared first so that memcmp never reads past the chunk. A tree that writes
    // back as 200 bytes is accepted from a 260 byte chunk if those 200 bytes match; one that
    // writes back as 300 bytes is rejected without a comparison.
    if (stream.getDataSize() > component.getSize() || std::memcmp (stream.getData(), component.getData(), stream.getDataSize()) != 0)
        return {};

    return tree;
}

// Reverses readComponentTree while leaving the other elements of the XML as they were. The new
// chunk holds just the tree's stream; bytes that followed the old tree are not carried over.
juce::MemoryBlock withComponentTree (const juce::MemoryBlock& hostState, const juce::ValueTree& tree)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryOutputStream component;
    tree.writeToStream (component);

    auto* chunk = xml->getChildByName ("IComponent");
    chunk->deleteAllTextElements();
    // MemoryBlock's text encoding is JUCE's own and not standard Base64, so it has to be paired
    // with fromBase64Encoding, which readComponentTree uses.
    chunk->addTextElement (component.getMemoryBlock().toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

namespace
{
    bool sameValue (const juce::var& expected, const juce::var& held)
    {
        // A flag kept as a bool is the number 0 or 1.
        const auto isNumber = [] (const juce::var& v)
        { return v.isInt() || v.isInt64() || v.isDouble() || v.isBool(); };

        // If either side is not a number, the texts decide, so the string "3" matches the integer
        // 3.
        if (! (isNumber (expected) && isNumber (held)))
            return expected.toString() == held.toString();

        const auto a = (double) expected, b = (double) held;
        const auto inFloatRange = [] (double x)
        { return std::abs (x) <= (double) std::numeric_limits<float>::max(); };

        // Exact equality comes first and also covers large equal values. Narrowing a double beyond
        // the range of float is undefined behaviour, hence both range checks before the casts. NaN
        // fails both tests and so matches nothing, not even itself.
        return a == b || (inFloatRange (a) && inFloatRange (b) && (float) a == (float) b);
    }
} // namespace

// The comparison runs one way: properties that only held has are ignored, so swapping the
// arguments changes the result. Child trees are not looked at. An invalid held tree lacks
// everything, and every expected name is returned.
juce::StringArray propertiesNotHeld (const juce::ValueTree& expected, const juce::ValueTree& held)
{
    juce::StringArray missing;

    for (int i = 0; i < expected.getNumProperties(); ++i)
    {
        const auto name = expected.getPropertyName (i);

        if (! held.hasProperty (name) || ! sameValue (expected[name], held[name]))
            missing.add (name.toString());
    }

    return missing;
}

juce::String waitForComponentState (juce::AudioPluginInstance& plugin, const juce::ValueTree& expected, int timeoutMilliseconds)
{
    juce::ValueTree current;

    // Besides returning the missing names, each call refreshes current, which the report at the
    // end reads. That keeps the values in the report from the same snapshot as the list of names.
    auto notHeld = [&]
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        current = readComponentTree (state);
        return propertiesNotHeld (expected, current);
    };

    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    // Checked once before any waiting, so a state that is already there returns without running
    // the message loop.
    auto missing = notHeld();

    while (! missing.isEmpty() && juce::Time::getMillisecondCounterHiRes() <= end)
    {
        // The loop is pumped instead of sleeping because work the plug-in posts to the message
        // thread would otherwise never run while this function holds that thread. Each turn lasts
        // about 10 ms and is followed by a check, so the total can slightly exceed the timeout.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        missing = notHeld();
    }

    juce::StringArray lines;

    // Gives lines such as "gain holds 0.2, not 0.5" or "mode holds nothing, not 3", joined by
    // semicolons.
    for (const auto& name : missing)
        lines.add (name + " holds " + (current.hasProperty (name) ? current[juce::Identifier (name)].toString() : juce::String ("nothing"))
                   + ", not " + expected[juce::Identifier (name)].toString());

    return lines.joinIntoString ("; ");
}

namespace
{
    const juce::StringArray signalKinds { "sine", "saw", "noise", "impulse", "ramp", "silence", "drums" };

    /** One bar-long pattern of a small drum kit, as a sample at time t (seconds)
        into the pattern; beat is the length of a quarter note. */
    float drumSample (double t, double beat, juce::Random& random)
    {
        const auto bar = 4.0 * beat;
        const auto inBar = std::fmod (t, bar);
        const auto inBeat = std::fmod (inBar, beat);
        const auto beatIndex = (int) (inBar / beat);
        const auto inEighth = std::fmod (inBar, beat * 0.5);
        float sample = 0.0f;

        // Kick on one and three: a sine falling from 150 to 50 Hz.
        if (beatIndex % 2 == 0 && inBeat < 0.35)
        {
            // The phase is the integral of the frequency 50 + 100 * exp(-30t), which starts at 150
            // Hz and is near 55 Hz after 0.1 s. Multiplying the momentary frequency by the time
            // instead would give a different, wrong pitch curve. A change to the 30 has to be made
            // in both places.
            const auto phase = juce::MathConstants<double>::twoPi * (50.0 * inBeat + (100.0 / 30.0) * (1.0 - std::exp (-30.0 * inBeat)));
            sample += 0.8f * (float) (std::sin (phase) * std::exp (-9.0 * inBeat));
        }

        // Snare on two and four: a noise burst with a short body.
        if (beatIndex % 2 == 1 && inBeat < 0.2)
        {
            const auto envelope = std::exp (-22.0 * inBeat);
            sample += (float) envelope * (0.45f * (random.nextFloat() * 2.0f - 1.0f) + 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 190.0 * inBeat));
        }

        // Closed hat on every eighth.
        if (inEighth < 0.05)
            sample += 0.18f * (float) std::exp (-90.0 * inEighth) * (random.nextFloat() * 2.0f - 1.0f);

        // Kick and snare fall on different beats, so the peaks add up to at most 0.98 (kick and
        // hat) or 0.88 (snare and hat). The limit matters only if those levels are raised.
        return juce::jlimit (-1.0f, 1.0f, sample);
    }

    // Accepts plain decimals such as "440" or "0.5". Signs and exponents are refused by the
    // character set, so "-5" and "1e3" fail, and "0" fails the final comparison.
    bool isPositiveNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.") && trimmed.getDoubleValue() > 0.0;
    }
} // namespace

// makeSignal does not call this itself, so a caller has to run it first to get a message for a bad
// spec. Arguments of kinds that take none are ignored.
juce::String checkSignal (const juce::String& spec)
{
    const auto kind = spec.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
    const auto argument = spec.fromFirstOccurrenceOf (":", false, false).trim();

    if (! signalKinds.contains (kind))
        return "unknown signal '" + spec + "' (known: " + signalKinds.joinIntoString (", ") + ")";

    if ((kind == "sine" || kind == "saw") && ! isPositiveNumber (argument))
        return "signal '" + spec + "' needs a frequency in Hz above 0, as in " + kind + ":220";

    if (kind == "impulse")
    {
        const auto interval = argument.upToFirstOccurrenceOf (":", false, false);
        const auto first = argument.fromFirstOccurrenceOf (":", false, false);

        // A missing interval passes containsOnly as an empty string but reads as 0 and is caught
        // by the second test. A colon promises a first sample, so "4800:" is refused while "4800"
        // and "4800:0" pass.
        if (! interval.containsOnly ("0123456789") || interval.getIntValue() < 1
            || (argument.contains (":") && (first.isEmpty() || ! first.containsOnly ("0123456789"))))
            return "signal '" + spec + "' needs an interval of at least 1 sample, as in impulse:4800[:<first sample>]";
    }

    return {};
}

// Writes the same sample to all channels. A very short duration still gives one sample, and a
// tempo of zero or less falls back to 120. "silence" has no branch below: it keeps the initial 0,
// as would an unknown kind.
juce::AudioBuffer<float> makeSignal (const juce::String& spec, double seconds, double sampleRate, int channels, double bpm)
{
    const auto numSamples = juce::jmax (1, juce::roundToInt (seconds * sampleRate));
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();

    const auto kind = spec.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
    const auto argument = spec.fromFirstOccurrenceOf (":", false, false).trim();
    const auto beat = 60.0 / (bpm > 0.0 ? bpm : 120.0);
    // The fixed seed makes noise and drums identical from run to run, so renders can be compared.
    juce::Random random (1234);

    for (int i = 0; i < numSamples; ++i)
    {
        float sample = 0.0f;

        if (kind == "sine")
            sample = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * argument.getDoubleValue() * i / sampleRate);
        else if (kind == "saw")
        {
            const auto phase = std::fmod (argument.getDoubleValue() * i / sampleRate, 1.0);
            sample = (float) (phase * 2.0 - 1.0) * 0.5f;
        }
        else if (kind == "noise")
            sample = random.nextFloat() - 0.5f;
        else if (kind == "impulse")
        {
            const auto first = argument.fromFirstOccurrenceOf (":", false, false).getIntValue();
            // getIntValue stops at the colon, so "4800:100" gives interval 4800 and first sample
            // 100, with pulses at 100, 4900 and 9700. Without a second number the first pulse is
            // at 0. The lower bound of 1 prevents a remainder by zero.
            sample = i >= first && ((i - first) % juce::jmax (1, argument.getIntValue())) == 0 ? 1.0f : 0.0f;
        }
        else if (kind == "ramp")
            sample = (float) i / (float) numSamples;
        else if (kind == "drums")
            sample = drumSample ((double) i / sampleRate, beat, random);

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, sample);
    }

    return buffer;
}

juce::String readAudioFileChecked (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    if (! file.existsAsFile())
        return "cannot read " + file.getFullPathName() + ": no such file";

    // A WAV file's chunks must all lie inside the file: a truncated one
    // would otherwise play its missing end as silence.
    if (file.hasFileExtension ("wav;wave"))
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return "cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage();

        char riff[4] = {}, wave[4] = {};
        in.read (riff, 4);
        // Skips the overall RIFF size; the check relies on the sizes of the individual chunks.
        in.readInt();
        in.read (wave, 4);

        if (std::memcmp (riff, "RIFF", 4) == 0 && std::memcmp (wave, "WAVE", 4) == 0)
        {
            const auto length = in.getTotalLength();
            bool foundData = false;

            while (in.getPosition() + 8 <= length)
            {
                char id[4] = {};
                in.read (id, 4);
                // Going through uint32 keeps chunk sizes of 2 GB and more positive, and int64
                // keeps the sum with the position from overflowing.
                const auto size = (juce::int64) (juce::uint32) in.readInt();

                if (in.getPosition() + size > length)
                    return "cannot read " + file.getFullPathName() + ": the file is truncated (its \""
                           + juce::String (id, 4) + "\" chunk ends after the end of the file)";

                foundData = foundData || std::memcmp (id, "data", 4) == 0;
                // RIFF chunks are padded to an even length and the pad byte is not counted in the
                // size: a 5 byte chunk is followed by 1 byte to skip. Without this the next header
                // would be read one byte off.
                in.setPosition (in.getPosition() + size + (size & 1));
            }

            if (! foundData)
                return "cannot read " + file.getFullPathName() + ": the WAV file has no audio data";
        }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return "cannot read " + file.getFullPathName() + ": not an audio file this tool reads (WAV, AIFF, FLAC, Ogg Vorbis)";

    // The reader counts samples in 64 bits but AudioBuffer in int, so the upper bound must hold
    // before the casts below.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
        return "cannot read " + file.getFullPathName() + ": the file holds no audio";

    // From here the caller's buffer and sample rate are overwritten, even if the read that follows
    // fails.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;

    if (! reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
        return "cannot read " + file.getFullPathName() + ": reading its audio failed";

    return {};
}

bool looksLikeValue (const juce::String& input)
{
    const auto text = input.trim().toLowerCase();

    if (juce::StringArray { "on", "off", "true", "false", "yes", "no" }.contains (text))
        return true;

    // Signs are dropped before looking for a digit, or a point followed by a digit: "-6 dB", ".5"
    // and "1/16" pass, while "-" and "gain" do not. What follows the number is not checked, apart
    // from "inf" and "nan" below.
    auto rest = text.trimCharactersAtStart ("+-");

    if (rest.isEmpty() || ! (juce::CharacterFunctions::isDigit (rest[0]) || (rest[0] == '.' && juce::CharacterFunctions::isDigit (rest[1]))))
        return false;

    return ! (text.contains ("inf") || text.contains ("nan"));
}

// The output is as long as the input: plug-in latency is not trimmed, and a tail past the last
// input sample is not rendered. settings.blockSize must be above zero because the loop advances by
// it, and should not exceed the size the plug-in was prepared for.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                 const juce::AudioBuffer<float>& input,
                                 const RenderSettings& settings)
{
    // processBlock works in place, so the block needs room for whichever side has more channels.
    const auto numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const auto numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output (plugin.getTotalNumOutputChannels(), numSamples);
    output.clear();

    TransportPlayHead playHead (settings);
    plugin.setPlayHead (&playHead);

    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += settings.blockSize)
    {
        const auto length = juce::jmin (settings.blockSize, numSamples - start);
        // The last block may be shorter: 1000 samples at a block size of 512 give 512 and then
        // 488. The final argument reuses the existing memory instead of allocating again.
        block.setSize (numChannels, length, false, false, true);
        block.clear();

        // When the plug-in has more inputs than the signal has channels, the last channel is
        // repeated, so a mono signal feeds both sides of a stereo input.
        for (int ch = 0; ch < juce::jmin (numChannels, plugin.getTotalNumInputChannels()); ++ch)
            block.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), start, length);

        // The plug-in may leave its own MIDI output in the buffer, which would otherwise return as
        // input with the next block.
        midi.clear();
        plugin.processBlock (block, midi);

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);

        playHead.samplePosition += length;
    }

    // playHead lives on this function's stack, so the plug-in must let go of it before the return.
    plugin.setPlayHead (nullptr);
    return output;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    return readAudioFileChecked (file, buffer, sampleRate).isEmpty();
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // JUCE opens an existing file for writing at its end, so without the delete the new WAV data
    // would be appended to the old file.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return false;

    // createWriterFor takes over the stream only on success. Releasing it earlier would leak it on
    // failure, and not releasing it would delete it twice.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
juce::String programNameOf (juce::AudioPluginInstance& plugin)
{
    // The cast holds only for an instance of JUCE's VST3 hosting, such as loadPlugin creates. The
    // pointer is borrowed and is not released here.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin.getPlatformSpecificData());
    Steinberg::Vst::IUnitInfo* units = nullptr;

    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
        || units == nullptr)
        return {};

    juce::String name;
    Steinberg::Vst::ProgramListInfo list {};

    if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, list) == Steinberg::kResultOk && list.programCount > 0)
    {
        Steinberg::Vst::String128 text {};

        // String128 holds UTF-16, so the text is converted explicitly. If a call fails, name stays
        // empty, which callers see as no program.
        if (units->getProgramName (list.id, 0, text) == Steinberg::kResultOk)
            name = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text)));
    }

    // A successful queryInterface added a reference, so the code after it has to reach this line;
    // an early return in between would leak the interface.
    units->release();
    return name;
}
} // namespace zhost
