// zembla-host: loads a VST3 bundle through JUCE's VST3 hosting, prints what it
// announces and renders audio through it. Used by the demo and the
// end-to-end tests.

#include "PluginHost.h"

#include <iostream>

namespace
{
void printUsage()
{
    std::cout <<
        "usage: zembla-host <bundle.vst3> [options]\n"
        "  --info                 print the description and parameters (the default without --out)\n"
        "  --in <file>            render this audio file\n"
        "  --signal <spec>        or a generated signal: sine:<hz>, saw:<hz>, noise, impulse:<n>[:<first>], ramp, silence\n"
        "  --seconds <s>          length of a generated signal (default 4)\n"
        "  --rate <hz>            sample rate (default 48000, or the input file's)\n"
        "  --block <n>            block size (default 512)\n"
        "  --bpm <bpm>            tempo of the transport (default 120)\n"
        "  --timesig <n>/<d>      time signature (default 4/4)\n"
        "  --channels <1|2>       mono or stereo buses (default 2)\n"
        "  --set <name>=<value>   set a parameter from its text; '<name>==<x>' sets the normalised value\n"
        "  --load-state <file>    restore a state blob before rendering\n"
        "  --state-set <key>=<v>  set a property of the plug-in's own state tree (after --load-state)\n"
        "  --save-state <file>    save the state blob after setting parameters\n"
        "  --out <file.wav>       write the rendered audio\n";
}

int fail (const juce::String& message)
{
    std::cerr << "zembla-host: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        printUsage();
        return args.isEmpty() ? 1 : 0;
    }

    juce::String bundlePath, inputPath, signal, outputPath, loadStatePath, saveStatePath;
    juce::StringArray parameterSettings, stateSettings;
    zhost::RenderSettings settings;
    double seconds = 4.0;
    int channels = 2;
    bool info = false;
    bool rateGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };

        if (arg == "--info") info = true;
        else if (arg == "--in") inputPath = next();
        else if (arg == "--signal") signal = next();
        else if (arg == "--seconds") seconds = next().getDoubleValue();
        else if (arg == "--rate") { settings.sampleRate = next().getDoubleValue(); rateGiven = true; }
        else if (arg == "--block") settings.blockSize = next().getIntValue();
        else if (arg == "--bpm") settings.bpm = next().getDoubleValue();
        else if (arg == "--timesig")
        {
            const auto sig = next();
            settings.numerator = sig.upToFirstOccurrenceOf ("/", false, false).getIntValue();
            settings.denominator = sig.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        }
        else if (arg == "--channels") channels = next().getIntValue();
        else if (arg == "--set") parameterSettings.add (next());
        else if (arg == "--load-state") loadStatePath = next();
        else if (arg == "--state-set") stateSettings.add (next());
        else if (arg == "--save-state") saveStatePath = next();
        else if (arg == "--out") outputPath = next();
        else if (arg.startsWith ("--")) return fail ("unknown option " + arg);
        else bundlePath = arg;
    }

    if (bundlePath.isEmpty())
        return fail ("no bundle given");
    if (settings.blockSize < 1 || settings.sampleRate < 1000.0 || settings.bpm <= 0.0
        || settings.numerator < 1 || settings.denominator < 1 || (channels != 1 && channels != 2))
        return fail ("invalid render settings");

    juce::AudioBuffer<float> input;

    if (inputPath.isNotEmpty())
    {
        double fileRate = 0.0;
        if (! zhost::readAudioFile (juce::File::getCurrentWorkingDirectory().getChildFile (inputPath), input, fileRate))
            return fail ("cannot read " + inputPath);
        if (! rateGiven)
            settings.sampleRate = fileRate;
    }
    else if (outputPath.isNotEmpty())
    {
        input = zhost::makeSignal (signal.isEmpty() ? juce::String ("sine:220") : signal, seconds, settings.sampleRate, channels);
    }

    juce::String error;
    auto plugin = zhost::loadPlugin (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath),
                                     settings.sampleRate, settings.blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses the " + set.getDescription() + " layout");

    if (loadStatePath.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (loadStatePath).loadFileAsData (state))
            return fail ("cannot read " + loadStatePath);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        const auto loaded = zhost::readComponentTree (state);

        if (loaded.isValid() && ! zhost::waitForComponentState (*plugin, loaded, 10000))
            return fail ("the plug-in did not take the state of " + loadStatePath);
    }

    if (! stateSettings.isEmpty())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        auto tree = zhost::readComponentTree (state);

        if (! tree.isValid())
            return fail ("the plug-in's state is not a value tree");

        for (const auto& setting : stateSettings)
            tree.setProperty (setting.upToFirstOccurrenceOf ("=", false, false),
                              setting.fromFirstOccurrenceOf ("=", false, false).getDoubleValue(),
                              nullptr);

        const auto changed = zhost::withComponentTree (state, tree);
        plugin->setStateInformation (changed.getData(), (int) changed.getSize());

        if (! zhost::waitForComponentState (*plugin, tree, 10000))
            return fail ("the plug-in did not take the changed state");
    }

    for (const auto& setting : parameterSettings)
    {
        const auto name = setting.upToFirstOccurrenceOf ("=", false, false);
        const auto value = setting.fromFirstOccurrenceOf ("=", false, false);
        if (! zhost::setParameter (*plugin, name, value))
            return fail ("no parameter named " + name);
    }

    // Parameter changes made through the host reach some plug-ins through
    // messages; let them arrive before anything is saved or rendered.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    plugin->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    if (info || outputPath.isEmpty())
        std::cout << zhost::describe (*plugin);

    if (saveStatePath.isNotEmpty())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (saveStatePath).replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + saveStatePath);
    }

    if (outputPath.isNotEmpty())
    {
        const auto output = zhost::render (*plugin, input, settings);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);

        if (! zhost::writeWavFile (file, output, settings.sampleRate))
            return fail ("cannot write " + outputPath);

        std::cout << "rendered " << output.getNumSamples() << " samples at " << settings.sampleRate
                  << " Hz to " << file.getFullPathName() << std::endl;
    }

    plugin->releaseResources();
    plugin.reset();
    return 0;
}
