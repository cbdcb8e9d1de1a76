/*
 * Turns a parameter's value into text and shows it in a slider's caption until the name returns. A
 * change reaches the attachment, showValue gathers the value's parts, formatParameterValue builds
 * the string, and the timer later puts idleText back. The running timer is itself the record that
 * a value is showing. The attachment stays bound to the parameter it was made with, so
 * attachToParameter must run again once the slider has another one.
 */
#include "NameAndValueLabel.h"

#include "ZM_Slider.h"
#include "parameters/MidiParam.h"

#include <cmath>

namespace
{
constexpr int valueShowMs = 1000;

// n & (n - 1) clears the lowest set bit, which leaves 0 only for powers of two: 8 & 7 is 0, 6 & 5
// is 4.
bool isPowerOfTwoAboveOne (double x)
{
    const auto n = (juce::int64) x;
    return n > 1 && (n & (n - 1)) == 0;
}

/** x lies within 0.01 of the whole number n. */
bool isNearWhole (double x, double n)
{
    return std::abs (x - n) <= 0.01;
}

// The limits lie just inside the 64-bit range, about 9.22e18; converting a double beyond it to an
// integer is undefined.
juce::String wholeNumber (double f)
{
    return juce::String ((juce::int64) juce::jlimit (-9.0e18, 9.0e18, f));
}
} // namespace

juce::String formatParameterValue (const ParameterValueText& input)
{
    auto f = (double) input.value;
    auto prefix = input.tag;
    auto suffix = input.units;

    if (std::isnan (f))
        return {};

    if (input.beatIndex == 6)
        f = std::round (f);

    if (input.units == "meas")
        prefix = input.beatIndex != 0 ? "1/" : "";

    auto isRatio = false;

    if (prefix == "1/" || prefix == "1:")
    {
        const auto negative = f < 0.0;

        // The steps below work on the magnitude; the sign moves into the prefix, so -0.125 reads
        // -1/8.
        if (negative)
        {
            prefix = "-" + prefix;
            f = -f;
        }

        if (f < 0.0001 || f + 0.0001 > 1.0)
        {
            // Whole bars and more read as a plain number of the units.
            prefix = {};

            if (negative)
                f = -f;
        }
        else
        {
            suffix = {};
            f = 1.0 / f;

            // Triplets and dotted lengths are recognised only at whole
            // numbers, so that 3/16 reads as a dotted eighth.
            if (const auto third = std::round (f / 3.0); isPowerOfTwoAboveOne (third) && isNearWhole (f / 3.0, third))
            {
                // For a sixth, f is 6 and third is 2, so f becomes 4 and reads 1/4 trip. The
                // dotted test below cannot match as well: 3 * f is now 6 * third, never a power of
                // two.
                f = std::round (2.0 * f / 3.0);
                suffix = "trip";
            }

            if (const auto triple = std::round (3.0 * f); isPowerOfTwoAboveOne (triple) && isNearWhole (3.0 * f, triple))
            {
                // For 3/8, f is 2.667 and triple is 8, so f becomes 4 and reads 1/4 dot.
                f = std::round (1.5 * f);
                suffix = "dot";
            }
        }
    }
    else if (prefix == ":1")
    {
        // 0.75 gives 1 / 0.25, shown as 4.0:1; at exactly 1 the division gives infinity, shown by
        // its sign.
        const auto w = 1.0 / (1.0 - f);
        prefix = (std::isfinite (w) ? juce::String (w, 1) : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))) + ":";
        f = 1.0;
        isRatio = true;
    }

    if (! isRatio && f >= 1000.0)
    {
        suffix = suffix == "ms" ? juce::String ("s") : "k" + suffix;
        f /= 1000.0;
    }

    // Only a range that starts at 0 or above and ends above 24 is read as notes; -12 to 12 stays a
    // number. The fraction is dropped, so 60.7 reads C4.
    if (input.units == "semis" && input.currentRange.getStart() >= 0.0f && input.currentRange.getEnd() > 24.0f)
    {
        const auto note = std::trunc (f);

        if (note < 0.0 || note > 127.0)
            return {};

        return juce::MidiMessage::getMidiNoteName ((int) note, false, true, 4);
    }

    juce::String number;

    // Infinity is tested first because it equals its own trunc and would print as the clamped
    // whole number. Below that, 12.7 reads 12, 2.54 reads 2.5 and 0.5 reads 0.50.
    if (! std::isfinite (f))
        number = f > 0 ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) : juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    else if (f == std::trunc (f) || std::abs (f) > 10.0)
        number = wholeNumber (std::trunc (f));
    else if (std::abs (f) > 1.0)
        number = juce::String (f, 1);
    else
        number = juce::String (f, 2);

    return prefix + number + " " + suffix;
}

//==============================================================================
NameAndValueLabel::NameAndValueLabel (ZM_Slider* owner, const juce::String& name, const juce::String& text)
    : juce::Label (name, text)
    , slider (owner)
    , idleText (text)
{
    setJustificationType (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);

    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    setFont (juce::Font (getLookAndFeel().getTypefaceForFont (juce::Font (12.0f))));

    // Replaces the idleText taken from text above: it is name that comes back after a value.
    setName (name);
    setSize (50, 10);

    attachToParameter();
}

NameAndValueLabel::~NameAndValueLabel()
{
    stopTimer();
    attachment.reset();
}

void NameAndValueLabel::attachToParameter()
{
    attachment.reset();

    if (slider == nullptr || slider->getMidiParam() == nullptr)
        return;

    attachment = std::make_unique<juce::ParameterAttachment> (*slider->getMidiParam(), [this] (float value)
                                                              {
        // The value passed in is only tested for NaN; showValue reads the value object itself.
        if (! std::isnan (value))
            showValue(); });

    attachment->sendInitialUpdate();
}

void NameAndValueLabel::setName (const juce::String& newName)
{
    idleText = newName;
    juce::Label::setName (newName);
}

void NameAndValueLabel::showValue()
{
    auto* param = slider != nullptr ? slider->getMidiParam() : nullptr;

    if (param == nullptr)
        return;

    ParameterValueText input;

    if (auto* object = param->getValueObject())
    {
        input.value = object->getValue();
        input.tag = param->getTag();
        input.units = object->units;
        input.beatIndex = object->QIndex.load();
        const auto& current = object->getCurrentRange();
        input.currentRange = { current.start, current.end };
    }

    // While the user types, the text belongs to the editor: setting it would
    // close the editor and take what was typed so far.
    if (! isBeingEdited())
        setText (formatParameterValue (input), juce::dontSendNotification);

    // Starting a running timer restarts its second, so during a drag the value stays until one
    // second after the last change.
    startTimer (valueShowMs);
}

// While the user types, the timer keeps running and tries again a second later. Setting the name,
// unlike the value, notifies the label's listeners, and isShowingValue is still true during that
// call because the timer stops last.
void NameAndValueLabel::timerCallback()
{
    if (isBeingEdited())
        return;

    setText (idleText, juce::sendNotification);
    stopTimer();
}

//==============================================================================
void NameAndValueLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());

    if ((float) h >= 1.5f * (float) w && slider != nullptr && ! slider->forceRotary)
    {
        // Along a vertical bar the name reads upwards from the bottom.
        const auto s = juce::jmin (15, w);
        auto colour = findColour (juce::Label::textColourId);

        if (disabled)
            colour = colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * 0.5f)).withAlpha ((juce::uint8) 102);

        const juce::Graphics::ScopedSaveState state (g);
        // The quarter turn pivots on the centre of the s-sized square at the bottom, so the box
        // drawn below, h - 3 long, runs upwards from there: at a height of 100 it ends about 3
        // pixels from the top.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) w / 2.0f, (float) h - (float) s / 2.0f));
        g.setColour (colour);
        g.setFont (juce::Font ((float) s));
        g.drawText (getText(), juce::Rectangle<int> (w / 2 - s / 2, h - s, h - 3, s), juce::Justification::centred, false);
        return;
    }

    if (w < 10 || isBeingEdited())
        return;

    auto colour = findColour (juce::Label::textColourId);

    if (disabled)
        colour = colour.withMultipliedAlpha (0.25f);

    g.setColour (colour);
    g.setFont (getFont());
    g.drawFittedText (getText(), juce::Rectangle<int> (3, 3, w - 6, h - 6), getJustificationType(), juce::jmax (1, h - 6), getMinimumHorizontalScale());
}
