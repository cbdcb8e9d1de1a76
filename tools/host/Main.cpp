// zembla-host: loads a VST3 bundle through JUCE's VST3 hosting, prints what it
// announces and renders audio through it. Used by the demo and the
// end-to-end tests.

#include "PluginHost.h"

#include <iostream>

namespace
{
// The defaults quoted in this text are kept by hand. The 4 seconds and 2 channels are initialised
// in main, while rate, block size, tempo and time signature are whatever a fresh
// zhost::RenderSettings holds, so a change in either place needs a change here.
void printUsage()
{
    std::cout << "usage: zembla-host <bundle.vst3> [options]\n"
                 "  --info                 print the description and parameters (the default without --out)\n"
                 "  --in <file>            render this audio file\n"
                 "  --signal <spec>        or a generated signal: sine:<hz>, saw:<hz>, noise, impulse:<n>[:<first>], ramp, silence,\n"
                 "                         drums (kick, snare and hats at the --bpm tempo)\n"
                 "  --seconds <s>          length of a generated signal (default 4)\n"
                 "  --rate <hz>            sample rate (default 48000, or the input file's)\n"
                 "  --block <n>            block size (default 512)\n"
                 "  --bpm <bpm>            tempo of the transport (default 120)\n"
                 "  --timesig <n>/<d>      time signature (default 4/4)\n"
                 "  --channels <1|2>       mono or stereo buses (default 2)\n"
                 "  --set <name>=<value>   set a parameter from its text (\"-6 dB\", \"2k\", \"1/16\", \"on\");\n"
                 "                         '<name>==<x>' sets the normalised value 0..1\n"
                 "  --load-state <file>    restore a state blob before rendering\n"
                 "  --state-set <key>=<v>  set a property of the plug-in's own state tree (after --load-state)\n"
                 "  --save-state <file>    save the state blob after setting parameters\n"
                 "  --out <file.wav>       write the rendered audio\n";
}

// Returns the exit status 1 so that main can report and leave in one statement, "return fail
// (...)". Errors go to stderr, which keeps stdout for the description and the render summary.
int fail (const juce::String& message)
{
    std::cerr << "zembla-host: " << message << std::endl;
    return 1;
}

/** A whole number or decimal, nothing else. */
bool readNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    // Signs are stripped only for the checks below. The number itself is parsed from trimmed, so
    // "-6" keeps its minus.
    const auto body = trimmed.trimCharactersAtStart ("+-");

    // The character set turns away units and words such as "6 dB", "inf" or "nan"; the test of the
    // first character turns away text such as "e5", which the set alone would let through.
    if (body.isEmpty() || ! body.containsOnly ("0123456789.eE+-")
        || ! (juce::CharacterFunctions::isDigit (body[0]) || body[0] == '.'))
        return false;

    value = trimmed.getDoubleValue();
    // By this point value has been overwritten even if the result is false, so callers must look
    // at the result before using it.
    return std::isfinite (value);
}

/** The chance steps of the effect's state: "prob0" to "prob15". */
bool isChanceStep (const juce::String& key)
{
    // The length test is needed because containsOnly is true for an empty string, so a bare "prob"
    // would otherwise count as a step. The step number is not bounded here; the later lookup in
    // the state tree decides whether the key exists.
    return key.startsWith ("prob") && key.length() > 4 && key.substring (4).containsOnly ("0123456789");
}
} // namespace

// Works in stages: parse the options, check every value that can be checked without the plug-in,
// read the input and state files, then load the plug-in and apply the bus layout, the state blob,
// the state edits and the parameters in that order. Only then is it prepared, described, saved and
// rendered. A bad command line therefore fails before the bundle is loaded, and each failure
// returns 1 at once.
int main (int argc, char* argv[])
{
    // Declared first so that it is destroyed last: on the early returns the plug-in is torn down
    // while JUCE's message manager still exists.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Help wins wherever it appears, even in the place of an option's value. Running without
    // arguments prints the same text but counts as an error.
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
    // Tells an explicit --rate from the default, since only the default gives way to the input
    // file's own rate.
    bool rateGiven = false;

    // Must stay in step with the chain of branches below: an option missing here is reported as
    // unknown, and one listed here without a branch would be swallowed together with its value.
    const juce::StringArray withValue { "--in", "--signal", "--seconds", "--rate", "--block", "--bpm", "--timesig", "--channels", "--set", "--load-state", "--state-set", "--save-state", "--out" };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--info")
        {
            info = true;
            continue;
        }

        // Values are consumed together with their option further down, so only free-standing
        // arguments get here. One with a single dash, such as "-x", is taken as the bundle path.
        if (! arg.startsWith ("--"))
        {
            if (bundlePath.isNotEmpty())
                return fail ("more than one bundle given: " + bundlePath + " and " + arg);

            bundlePath = arg;
            continue;
        }

        if (! withValue.contains (arg))
            return fail ("unknown option " + arg);

        if (i + 1 >= args.size())
            return fail (arg + " needs a value");

        // Advancing i here keeps the value from being read as an option or a bundle, so a value
        // may itself begin with "--".
        const auto value = args[++i];
        double number = 0.0;
        // Parsed once for all options; those that take text ignore the result.
        const auto numeric = readNumber (value, number);

        if (arg == "--in")
            inputPath = value;
        else if (arg == "--signal")
            signal = value;
        else if (arg == "--set")
            parameterSettings.add (value);
        else if (arg == "--load-state")
            loadStatePath = value;
        else if (arg == "--state-set")
            stateSettings.add (value);
        else if (arg == "--save-state")
            saveStatePath = value;
        else if (arg == "--out")
            outputPath = value;
        else if (arg == "--seconds")
        {
            if (! numeric || number <= 0.0)
                return fail ("--seconds must be a number of seconds above 0, not '" + value + "'");

            seconds = number;
        }
        else if (arg == "--rate")
        {
            if (! numeric || number < 8000.0 || number > 384000.0)
                return fail ("--rate must be a sample rate from 8000 to 384000 Hz, not '" + value + "'");

            settings.sampleRate = number;
            rateGiven = true;
        }
        else if (arg == "--block")
        {
            // The range and whole-number tests come before the cast to int, which makes the cast
            // exact: "512" passes, "512.5" does not.
            if (! numeric || number < 1.0 || number > 65536.0 || number != std::floor (number))
                return fail ("--block must be a whole number of samples from 1 to 65536, not '" + value + "'");

            settings.blockSize = (int) number;
        }
        else if (arg == "--bpm")
        {
            if (! numeric || number < 20.0 || number > 999.0)
                return fail ("--bpm must be a tempo from 20 to 999, not '" + value + "'");

            settings.bpm = number;
        }
        else if (arg == "--timesig")
        {
            const auto top = value.upToFirstOccurrenceOf ("/", false, false).trim();
            const auto bottom = value.fromFirstOccurrenceOf ("/", false, false).trim();

            // The split is at the first slash, so a second one stays in bottom and "4/4/4" fails
            // the digits test. "7/8" passes, while "5/6" fails because 6 is not a power of two.
            if (! value.contains ("/") || ! top.containsOnly ("0123456789") || ! bottom.containsOnly ("0123456789")
                || top.getIntValue() < 1 || top.getIntValue() > 32 || ! juce::isPowerOfTwo (bottom.getIntValue())
                || bottom.getIntValue() > 32)
                return fail ("--timesig must be <beats>/<note value>, such as 4/4 or 7/8, not '" + value + "'");

            settings.numerator = top.getIntValue();
            settings.denominator = bottom.getIntValue();
        }
        else if (arg == "--channels")
        {
            // Compared as text, so other spellings of the same number, such as "2.0", are refused.
            if (value != "1" && value != "2")
                return fail ("--channels must be 1 (mono) or 2 (stereo), not '" + value + "'");

            channels = value.getIntValue();
        }
    }

    if (bundlePath.isEmpty())
        return fail ("no bundle given");

    if (inputPath.isNotEmpty() && signal.isNotEmpty())
        return fail ("--in and --signal both given: render one or the other");

    if (signal.isNotEmpty())
        if (const auto problem = zhost::checkSignal (signal); problem.isNotEmpty())
            return fail (problem);

    // Only the form of each setting is checked here; whether the parameter exists is known once
    // the plug-in is loaded, when setParameter looks for it.
    for (const auto& setting : parameterSettings)
    {
        if (! setting.contains ("=") || setting.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            return fail ("--set needs <name>=<value>, not '" + setting + "'");

        const auto value = setting.fromFirstOccurrenceOf ("=", false, false);
        double number = 0.0;

        // The split at the first '=' leaves the second one at the front of the value, which marks
        // the normalised form. "Mix==0.5" gives the value "=0.5", read from its second character
        // as 0.5 and accepted; "Mix==1.5" is refused. A single '=' leaves the text to
        // looksLikeValue.
        if (value.startsWithChar ('=') ? ! (readNumber (value.substring (1), number) && number >= 0.0 && number <= 1.0)
                                       : ! zhost::looksLikeValue (value))
            return fail ("cannot read the value '" + value + "' of " + setting.upToFirstOccurrenceOf ("=", false, false)
                         + (value.startsWithChar ('=') ? " (a normalised value is a number from 0 to 1)" : ""));
    }

    for (const auto& setting : stateSettings)
    {
        const auto key = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = setting.fromFirstOccurrenceOf ("=", false, false);
        double number = 0.0;

        if (! setting.contains ("=") || key.isEmpty())
            return fail ("--state-set needs <key>=<value>, not '" + setting + "'");

        if (! readNumber (value, number))
            return fail ("cannot read the value '" + value + "' of state key " + key + " (a number)");

        // Keys other than chance steps may hold any finite number, as no range is known for them
        // here.
        if (isChanceStep (key) && (number < 0.0 || number > 1.0))
            return fail ("the step probability " + key + "=" + value + " is outside 0..1");
    }

    juce::AudioBuffer<float> input;

    // This has to come before the plug-in is loaded, because the file's rate may become the rate
    // that loadPlugin, prepareToPlay and the render use. The input file is read even without
    // --out, so a bad path is still reported.
    if (inputPath.isNotEmpty())
    {
        double fileRate = 0.0;
        const auto problem = zhost::readAudioFileChecked (juce::File::getCurrentWorkingDirectory().getChildFile (inputPath), input, fileRate);

        if (problem.isNotEmpty())
            return fail (problem);

        if (! rateGiven)
            settings.sampleRate = fileRate;
    }
    else if (outputPath.isNotEmpty())
    {
        input = zhost::makeSignal (signal.isEmpty() ? juce::String ("sine:220") : signal, seconds, settings.sampleRate, channels, settings.bpm);
    }

    juce::MemoryBlock stateToLoad;

    if (loadStatePath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (loadStatePath);

        if (! file.loadFileAsData (stateToLoad))
            return fail ("cannot read " + loadStatePath);

        // What --save-state writes: the state of JUCE's VST3 hosting.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (stateToLoad.getData(), (int) stateToLoad.getSize());

        // setStateInformation returns nothing, so a foreign file could not be reported from its
        // result. Checking the blob's outer structure here gives a clear message before the
        // plug-in is touched.
        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
            return fail (loadStatePath + " is not a plug-in state (as --save-state writes it)");
    }

    juce::String error;
    auto plugin = zhost::loadPlugin (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath),
                                     settings.sampleRate,
                                     settings.blockSize,
                                     error);
    if (plugin == nullptr)
        return fail (error);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    // One input and one output bus share the same channel set. The layout is settled before
    // prepareToPlay, which prepares the plug-in for it.
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses the " + set.getDescription() + " layout");

    if (loadStatePath.isNotEmpty())
    {
        plugin->setStateInformation (stateToLoad.getData(), (int) stateToLoad.getSize());

        const auto loaded = zhost::readComponentTree (stateToLoad);

        // An empty result means the plug-in now reports the loaded state; otherwise the text says
        // what was not taken. A blob whose component part is not a value tree gives nothing to
        // compare, so it is passed on without this confirmation.
        if (loaded.isValid())
            if (const auto notTaken = zhost::waitForComponentState (*plugin, loaded, 10000); notTaken.isNotEmpty())
                return fail ("the plug-in did not take the state of " + loadStatePath + ": " + notTaken);
    }

    if (! stateSettings.isEmpty())
    {
        // Edits are made by read, change and write back: the current state, including one just
        // loaded, is the base, so properties not named on the command line keep their values.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        auto tree = zhost::readComponentTree (state);

        if (! tree.isValid())
            return fail ("the plug-in's state is not a value tree");

        for (const auto& setting : stateSettings)
        {
            const auto key = setting.upToFirstOccurrenceOf ("=", false, false).trim();

            // setProperty would silently add a missing key, so a misspelt name is stopped here and
            // the known keys are listed.
            if (! tree.hasProperty (key))
            {
                juce::StringArray known;

                for (int i = 0; i < tree.getNumProperties(); ++i)
                    known.add (tree.getPropertyName (i).toString());

                return fail ("unknown state key " + key + " (the plug-in's state has: " + known.joinIntoString (", ") + ")");
            }

            tree.setProperty (key, setting.fromFirstOccurrenceOf ("=", false, false).getDoubleValue(), nullptr);
        }

        // The edited tree goes back into the blob it came from, since setStateInformation expects
        // the whole hosting state and not the tree alone.
        const auto changed = zhost::withComponentTree (state, tree);
        plugin->setStateInformation (changed.getData(), (int) changed.getSize());

        // Waiting here also keeps the order firm: the parameters below are set on top of a state
        // that has already arrived, instead of being overwritten by it.
        if (const auto notTaken = zhost::waitForComponentState (*plugin, tree, 10000); notTaken.isNotEmpty())
            return fail ("the plug-in did not take the changed state: " + notTaken);
    }

    // Runs after both state steps because restoring a state replaces parameter values. Settings
    // are applied in command-line order.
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

    // Uses the same rate and block size that render receives below, so the plug-in is prepared for
    // the blocks it will be given.
    plugin->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    // Printed after state and parameters are applied, so it shows the values in effect. It also
    // appears without --info when there is no --out, for instance with --save-state alone.
    if (info || outputPath.isEmpty())
        std::cout << zhost::describe (*plugin);

    // Saved before rendering, so the file holds the state as it was set up and nothing that
    // processing may change.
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

        // The file is labelled with the rate used for the render, which is the input file's unless
        // --rate was given.
        if (! zhost::writeWavFile (file, output, settings.sampleRate))
            return fail ("cannot write " + outputPath);

        std::cout << "rendered " << output.getNumSamples() << " samples at " << settings.sampleRate
                  << " Hz to " << file.getFullPathName() << std::endl;
    }

    // Pairs with prepareToPlay. The plug-in is then destroyed explicitly, while the JUCE
    // initialiser is still in scope.
    plugin->releaseResources();
    plugin.reset();
    return 0;
}
