/*
 * Checks how MidiParam turns normalised values into real ones, hands changes to the host, and
 * converts to and from text. ParameterTestProcessor stands on the host's side and records value
 * changes and gestures. Values written on another thread reach it only when the message loop runs,
 * so those tests write first and then pump. Direct gestures are expected at once. That choice is
 * the static flag MidiParam::directGestures, shared by all parameters, so a test that changes it
 * must put it back.
 */
#include "ParameterTestProcessor.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The first setRange call defines the full range, while a later one only narrows the current
// range. The helper therefore skips the call for the default 0 to 1.
std::unique_ptr<MidiParam> makeParam (const juce::String& name, float start = 0.0f, float end = 1.0f)
{
    auto param = std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f));
    if (start != 0.0f || end != 1.0f)
        param->setRange (start, end);
    return param;
}

/** Writes from a thread that is not the message thread, as the host's audio
    thread does. */
void writeFromAnotherThread (std::function<void()> work)
{
    // The message thread is blocked in join until the work is done. References captured by the
    // work stay valid, and no change can be delivered to the host before the caller starts
    // pumping.
    std::thread thread (std::move (work));
    thread.join();
}
} // namespace

TEST (MidiParam, InvertedParameterStoresTheMirroredValue)
{
    auto param = makeParam ("Gain", -20.0f, 20.0f);
    param->setInverted (true);
    param->setValueInternal (0.25f, false, 0.0);

    // 0.25 of -20 to 20 would be -10; mirrored it becomes 0.75, which is 10. getValue mirrors
    // back, so the host still reads the 0.25 it wrote.
    EXPECT_FLOAT_EQ (param->getRawValue(), 10.0f);
    EXPECT_FLOAT_EQ (param->getValue(), 0.25f);
    EXPECT_TRUE (param->isOrientationInverted());
}

TEST (MidiParam, BeatQuantisationAndIntegerTruncation)
{
    auto length = makeParam ("Length");
    length->configureQuantizationMode (1, { 1.0f / 64.0f, 4.0f }, false);
    length->setBeatQuantization (3);
    const auto& range = length->getNormalisableRange();
    EXPECT_EQ (length->getLabel(), "meas");

    // 0.3 lies between steps of the beat grid and is pulled to 0.25.
    length->setValueInternal (range.convertTo0to1 (0.3f), false, 0.0);
    EXPECT_FLOAT_EQ (length->getRawValue(), 0.25f);

    auto steps = makeParam ("Steps", -4.0f, 4.0f);
    steps->getValueObject()->integerOnly = true;
    steps->setValueInternal (steps->getNormalisableRange().convertTo0to1 (2.7f), false, 0.0);
    EXPECT_FLOAT_EQ (steps->getRawValue(), 2.0f);
    // The negative case tells truncation apart from rounding and floor, which would both give -3.
    steps->setValueInternal (steps->getNormalisableRange().convertTo0to1 (-2.7f), false, 0.0);
    EXPECT_FLOAT_EQ (steps->getRawValue(), -2.0f);
}

TEST (MidiParam, ValueWrittenOnAnotherThreadReachesTheHostOnceOnTheMessageThread)
{
    ParameterTestProcessor processor;
    auto& param = processor.addParam (makeParam ("Drive", 0.0f, 10.0f));
    processor.registerParameters();

    // Two writes before the message loop runs must merge into one host change that carries the
    // last value, 0.7.
    writeFromAnotherThread ([&]
                            {
        param.setValue (0.5f);
        param.setValue (0.7f); });

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! processor.changes.isEmpty(); }));
    // Pumping goes on after the first change, so that a second, unwanted one would have time to
    // show up.
    testsupport::pumpMessages (100);

    ASSERT_EQ (processor.changes.size(), 1);
    EXPECT_EQ (processor.changes[0].index, 0);
    EXPECT_FLOAT_EQ (processor.changes[0].value, 0.7f);
    EXPECT_TRUE (processor.changes[0].onMessageThread);
    // The state tree keeps the normalised value, 0.7, not the real value of 7 on the 0 to 10
    // range.
    EXPECT_FLOAT_EQ ((float) (double) param.paramState["value"], 0.7f);

    // Setting the value it already reports does nothing at all.
    param.setValue (param.getValue());
    testsupport::pumpMessages (50);
    EXPECT_EQ (processor.changes.size(), 1);
}

TEST (MidiParam, MidiChangeFromTheAudioThreadReachesTheHostInsideAGesture)
{
    ParameterTestProcessor processor;
    auto& param = processor.addParam (makeParam ("Level"));
    processor.registerParameters();
    // The mapping is added before the other thread starts, so the map does not change while
    // processMidi reads it.
    param.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 0), {}));

    writeFromAnotherThread ([&]
                            {
        juce::MidiBuffer in, out;
        in.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
        param.processMidi (in, out, {}, param.getNormalisedValue()); });

    // Waits for both gesture entries, since the end follows the change. Controller value 127
    // arrives as exactly 1.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return processor.gestures.size() == 2; }));
    EXPECT_EQ (processor.gestures, juce::StringArray ({ "begin 0", "end 0" }));
    ASSERT_EQ (processor.changes.size(), 1);
    EXPECT_EQ (processor.changes[0].value, 1.0f);
    EXPECT_FALSE (param.isInGesture());
}

TEST (MidiParam, ToggleButtonModeIgnoresZeroAndFlips)
{
    auto param = makeParam ("Live");
    param->buttonMode = MidiParam::ButtonMode::toggle;

    // A button that sends 0 on release would otherwise flip twice per press. Any other value flips
    // the state whatever its size: 0.8 switches on and 0.3 switches off again.
    param->handleMidiValue (0.0f, 0.0);
    EXPECT_EQ (param->getRawValue(), 0.0f);
    param->handleMidiValue (0.8f, 0.0);
    EXPECT_EQ (param->getRawValue(), 1.0f);
    param->handleMidiValue (0.3f, 0.0);
    EXPECT_EQ (param->getRawValue(), 0.0f);
}

TEST (MidiParam, RangeUnitsAndName)
{
    auto param = std::make_unique<MidiParam> ("Freq", juce::NormalisableRange<float> (0.0f, 1.0f));
    param->setRange (10.0f, 20.0f);
    EXPECT_EQ (param->getRangeStart(), 10.0f);
    EXPECT_EQ (param->getRangeEnd(), 20.0f);
    EXPECT_EQ (param->getCurrentRangeStart(), 10.0f);
    // Setting the range moves the value to its start, 10, instead of leaving it at 0.
    EXPECT_EQ (param->getRawValue(), 10.0f);

    param->setUnits ("Hz");
    // Units can be set once; the second call has no effect.
    param->setUnits ("meas");
    EXPECT_EQ (param->getLabel(), "Hz");

    // A narrower range later only narrows the current range.
    param->setRange (12.0f, 15.0f);
    EXPECT_EQ (param->getRangeStart(), 10.0f);
    EXPECT_EQ (param->getCurrentRangeStart(), 12.0f);
    // The old value of 10 lies below the narrowed range, so it is raised to 12.
    EXPECT_EQ (param->getRawValue(), 12.0f);

    auto unnamed = std::make_unique<MidiParam> ("", juce::NormalisableRange<float> (0.0f, 1.0f));
    EXPECT_EQ (unnamed->getName (100), "none");
    EXPECT_EQ (param->getName (3), "Freq"); // the length limit is ignored
    EXPECT_EQ (param->getParameterID(), "Freq");
}

TEST (MidiParam, TextToValueAndBack)
{
    struct Case
    {
        juce::NormalisableRange<float> range;
        const char* text;
        float real;
    };

    const Case cases[] = {
        { { 0.0f, 1.0f }, "0.25", 0.25f },
        { { -80.0f, 6.0f, 0.0f, 4.0f }, "-12", -12.0f },
        { { 20.0f, 20000.0f, 0.0f, 0.3f }, "1000 Hz", 1000.0f },
        { { 0.0f, 100.0f, 1.0f }, "42.4", 42.0f }, // snapped to the interval
        { { 0.0f, 100.0f }, "250", 100.0f },       // clamped into the range
    };

    for (const auto& c : cases)
    {
        MidiParam param ("P", c.range);
        // The value object gets the same range as the parameter, so that the text of the current
        // value can be checked below as well.
        param.getValueObject()->configureMode (0, c.range, false);

        const auto normalised = param.getValueForText (c.text);
        EXPECT_NEAR (normalised, c.range.convertTo0to1 (c.real), 1.0e-5f) << c.text;
        // The tolerance grows with the value, as floats lose absolute precision: 1000 may be off
        // by about 0.1, while small values keep a floor of 0.0001.
        EXPECT_NEAR (param.getText (normalised, 20).getFloatValue(), c.real, std::abs (c.real) * 1.0e-4f + 1.0e-4f) << c.text;

        param.setValueInternal (normalised, false, 0.0);
        EXPECT_NEAR (param.getCurrentValueAsText().getFloatValue(), c.real, 0.01f) << c.text;
    }
}

TEST (MidiParam, TypedTextWithUnitsSuffixesAndNoteLengths)
{
    struct Case
    {
        const char* text;
        const char* units;
        bool isSwitch;
        // Empty when the text must be refused.
        std::optional<double> real;
    };

    // "k" multiplies by 1000. A "t" takes two thirds of the length, so 1/8t is 1/12, while "." or
    // "d" adds half, so 1/4. is 0.375. Words such as "on" count only for a switch, where numbers
    // also snap to 0 or 1. Foreign units, a bare unit, infinities and a zero denominator are
    // refused.
    const Case cases[] = {
        { "1000", "Hz", false, 1000.0 },
        { "2k", "Hz", false, 2000.0 },
        { " 2.5 kHz ", "Hz", false, 2500.0 },
        { "440 Hz", "Hz", false, 440.0 },
        { "-6 dB", "dB", false, -6.0 },
        { "-6dB", "dB", false, -6.0 },
        { "25%", "%", false, 25.0 },
        { "1/16", "meas", false, 0.0625 },
        { "1/8t", "meas", false, 1.0 / 12.0 },
        { "1/4.", "meas", false, 0.375 },
        { "1/4d", "meas", false, 0.375 },
        { "3 / 16", "meas", false, 0.1875 },
        { ".5", "meas", false, 0.5 },
        { "+7 semis", "semis", false, 7.0 },
        { "1e3", "Hz", false, 1000.0 },
        { "on", "", true, 1.0 },
        { "Off", "", true, 0.0 },
        { "TRUE", "", true, 1.0 },
        { "no", "", true, 0.0 },
        { "0.81", "", true, 1.0 },
        { "0.37", "", true, 0.0 },
        { "on", "", false, std::nullopt },
        { "loud", "dB", false, std::nullopt },
        { "", "dB", false, std::nullopt },
        { "dB", "dB", false, std::nullopt },
        { "inf", "dB", false, std::nullopt },
        { "nan", "dB", false, std::nullopt },
        { "-6 furlongs", "dB", false, std::nullopt },
        { "1/0", "meas", false, std::nullopt },
        { "2kk", "Hz", false, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto real = ParameterText::read (c.text, c.units, c.isSwitch);
        // ASSERT leaves the test on a mismatch, so both optionals hold a value when they are
        // dereferenced below.
        ASSERT_EQ (real.has_value(), c.real.has_value()) << c.text;

        if (real.has_value())
        {
            EXPECT_NEAR (*real, *c.real, 1.0e-12) << c.text;
        }
    }
}

TEST (MidiParam, TextOfAValueReadsBackAsTheSameTextOverTheWholeRange)
{
    // A range whose two conversions are not each other's inverse, a skewed
    // one, a snapping one and a plain one.
    juce::NormalisableRange<float> uneven (
        20.0f,
        20000.0f,
        [] (float s, float e, float p)
        { return s + (e - s) * p * p; },
        [] (float s, float e, float v)
        { return std::sqrt ((v - s) / (e - s)) * 0.999f; });
    const juce::NormalisableRange<float> ranges[] = { uneven, { 1.0f / 64.0f, 1.0f, 0.0f, 0.43f }, { 1.0f, 16.0f, 1.0f }, { -80.0f, 0.0f } };

    for (const auto& range : ranges)
    {
        MidiParam param ("P", range);

        for (int i = 0; i <= 100; ++i)
        {
            const auto text = param.getText ((float) i / 100.0f, 64);
            // Compares texts, not positions: on a snapping range many positions share one text, so
            // the position itself need not come back.
            EXPECT_EQ (param.getText (param.getValueForText (text), 64), text) << i;
        }
    }

    // Unreadable text leaves the value as it is.
    MidiParam param ("Gain", juce::NormalisableRange<float> (-80.0f, 0.0f));
    param.setValueInternal (0.3f, false, 0.0);
    EXPECT_EQ (param.getValueForText ("loud"), param.getValue());
}

TEST (MidiParam, SkewHelpers)
{
    auto param = makeParam ("Cutoff", 20.0f, 20000.0f);
    param->setSkewForCentre (1000.0);
    // The skew is chosen so that the middle position lands on 1000, although the range runs from
    // 20 to 20000.
    EXPECT_NEAR (param->getNormalisableRange().convertFrom0to1 (0.5f), 1000.0f, 0.5f);

    param->setSkew (0.5);
    // With skew 0.5 the value is raised to that power: the root of 0.25 is 0.5, and the inverse
    // squares it again. Input above 1 is clamped, so 2 gives 1.
    EXPECT_FLOAT_EQ (param->applySkew (0.25f), 0.5f);
    EXPECT_FLOAT_EQ (param->applyInverseSkew (0.5f), 0.25f);
    EXPECT_EQ (param->applySkew (0.0f), 0.0f);
    EXPECT_EQ (param->applySkew (2.0f), 1.0f);
}

TEST (MidiParam, DirectGesturesReachTheHostAtOnce)
{
    ParameterTestProcessor processor;
    auto& param = processor.addParam (makeParam ("Pan"));
    processor.registerParameters();

    // The second begin is ignored rather than counted, so a single end closes the gesture. Nothing
    // is pumped before the check, which means the host must be told within the calls themselves.
    param.beginGesture();
    param.beginGesture();
    EXPECT_TRUE (param.isInGesture());
    param.endGesture();
    EXPECT_EQ (processor.gestures, juce::StringArray ({ "begin 0", "end 0" }));

    // A parameter that belongs to no processor has no host to notify; its gesture calls must do no
    // harm and add nothing to the record.
    auto unregistered = makeParam ("Loose");
    unregistered->beginGesture();
    unregistered->endGesture();
    EXPECT_EQ (processor.gestures.size(), 2);
}

TEST (MidiParam, DelayedGestureEndComesNoEarlierThan100msAfterTheLastChange)
{
    ParameterTestProcessor processor;
    auto& param = processor.addParam (makeParam ("Drag"));
    processor.registerParameters();
    // From here on the end of a gesture is delayed instead of being sent from endGesture.
    MidiParam::directGestures = false;

    param.beginGesture();
    param.setValueInternal (0.2f, true, 0.0);
    param.endGesture();
    // Taken after the change, so the measured time can only be shorter than the real delay, which
    // keeps the lower limit strict.
    const auto lastChange = juce::Time::getMillisecondCounter();

    const auto ended = testsupport::pumpUntil ([&]
                                               { return processor.gestures.contains ("end 0"); },
                                               3000);
    const auto endedAt = juce::Time::getMillisecondCounter();
    // Restored before the first ASSERT, because a failing one returns at once and would leave the
    // flag off for the tests that follow.
    MidiParam::directGestures = true;

    ASSERT_TRUE (ended);
    EXPECT_EQ (processor.gestures[0], "begin 0");
    // The counter is unsigned, so the difference stays correct even if it wraps around in between.
    EXPECT_GE (endedAt - lastChange, 100u);
}
