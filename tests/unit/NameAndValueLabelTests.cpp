/*
 * Checks the caption that shows a slider's value and its name in turn, and the text made from that
 * value. The table calls formatParameterValue directly, without any component. The other tests
 * build a slider on the fixture's parameter and take the caption from it. Going back from value to
 * name depends on a timer, so those tests must keep the message loop running and wait for the text
 * to change. The fixture is declared before the slider because the slider is built from its
 * parameter.
 */
#include "SliderFixture.h"
#include "controls/NameAndValueLabel.h"

#include <gtest/gtest.h>

namespace
{
// The bytes go through CharPointer_UTF8 because a juce::String made from a plain char pointer
// expects ASCII.
const juce::String infinity (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
} // namespace

TEST (NameAndValueLabel, FormatterTable)
{
    struct Case
    {
        float value;
        const char* tag;
        const char* units;
        // Selects how "meas" values are written: 0.125 with index 2 becomes "1/8 ", 2.0 with index
        // 3 becomes "2 meas", and 0.3 with index 0 becomes "0.30 meas".
        int beatIndex;
        juce::Range<float> range;
        // A blank follows the number even when there are no units, so many of these texts end in
        // one.
        juce::String expected;
    };

    const juce::Range<float> unit (0.0f, 1.0f);

    // With ":1" the ratio is 1 / (1 - value): 0.75 gives 4.0, and 1.0 gives the infinity sign. A
    // triplet is 2/3 of its note (1/6 = 1/4 * 2/3), a dotted note 3/2 of it (0.375 = 1/4 * 3/2).
    // Semitones turn into note names for the range 0 to 127 but stay a number for -24 to 24.
    // Whole-number texts cut the fraction off, so -12.7 reads "-12 dB".
    const Case cases[] {
        { 0.125f, "", "meas", 2, { 1.0f / 64.0f, 4.0f }, "1/8 " },
        { 0.3f, "", "meas", 0, { 1.0f / 64.0f, 4.0f }, "0.30 meas" },
        { 2.0f, "", "meas", 3, { 1.0f / 64.0f, 4.0f }, "2 meas" },
        { 1.0f, "", "meas", 3, { 1.0f / 64.0f, 4.0f }, "1 meas" },
        { -0.25f, "1/", "", 0, { -1.0f, 1.0f }, "-1/4 " },
        { -2.0f, "1/", "", 0, { -4.0f, 4.0f }, "-2 " },
        { 0.25f, "1:", "", 0, unit, "1:4 " },
        { 0.75f, ":1", "", 0, unit, "4.0:1 " },
        { 0.5f, ":1", "dB", 0, unit, "2.0:1 dB" },
        { 1.0f, ":1", "", 0, unit, infinity + ":1 " },
        { 1500.0f, "", "ms", 0, { 0.0f, 5000.0f }, "1.5 s" },
        { 12000.0f, "", "Hz", 0, { 20.0f, 20000.0f }, "12 kHz" },
        { 2500.0f, "", "", 0, { 0.0f, 5000.0f }, "2.5 k" },
        { 12.5f, "", "%", 0, { 0.0f, 100.0f }, "12 %" },
        { 60.0f, "", "semis", 0, { 0.0f, 127.0f }, "C4" },
        { 61.0f, "", "semis", 0, { 0.0f, 127.0f }, "Db4" },
        { 61.7f, "", "semis", 0, { 0.0f, 127.0f }, "Db4" },
        { 7.0f, "", "semis", 0, { -24.0f, 24.0f }, "7 semis" },
        { 130.0f, "", "semis", 0, { 0.0f, 200.0f }, "" },
        { 1.0f / 6.0f, "1/", "", 0, unit, "1/4 trip" },
        { 1.0f / 12.0f, "1/", "", 0, unit, "1/8 trip" },
        { 0.375f, "1/", "", 0, unit, "1/4 dot" },
        { 3.0f / 16.0f, "1/", "", 0, unit, "1/8 dot" },
        { 3.0f / 32.0f, "1/", "", 0, unit, "1/16 dot" },
        { 0.25f, "1/", "", 0, unit, "1/4 " },
        { 0.5f, "", "", 0, unit, "0.50 " },
        { 2.26f, "", "dB", 0, { -10.0f, 10.0f }, "2.3 dB" },
        { -12.7f, "", "dB", 0, { -80.0f, 0.0f }, "-12 dB" },
        { 3.4f, "", "", 6, { 0.0f, 10.0f }, "3 " },
    };

    for (const auto& c : cases)
    {
        ParameterValueText input;
        input.value = c.value;
        input.tag = c.tag;
        input.units = c.units;
        input.beatIndex = c.beatIndex;
        input.currentRange = c.range;
        EXPECT_EQ (formatParameterValue (input), c.expected) << c.value << " " << c.tag << " " << c.units;
    }
}

TEST (NameAndValueLabel, NewCaptionShowsTheValueThenTheNameAfterOneSecond)
{
    SliderFixture f (0.0f, 20000.0f);
    f.param->setUnits ("Hz");
    // Set before the slider exists, so the value shown at first is the one the caption was created
    // with.
    f.setReal (12000.0f);
    ZM_Slider slider (f.param);
    slider.setSize (40, 40);
    slider.setVisible (true);
    auto* caption = slider.getNameLabel();

    EXPECT_EQ (caption->getText(), "12 kHz");
    EXPECT_TRUE (caption->isShowingValue());

    // A timer never fires early: a moment later the value is still there.
    testsupport::pumpMessages (200);
    EXPECT_EQ (caption->getText(), "12 kHz");

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "Drive"; }));
    EXPECT_FALSE (caption->isShowingValue());

    // Any value change shows the value again.
    f.param->setValueFromReal (1500.0);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "1.5 kHz"; }));
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "Drive"; }));
}

TEST (NameAndValueLabel, NameStaysAwayWhileTyping)
{
    SliderFixture f;
    TestWindow window;
    ZM_Slider slider (f.param);
    slider.setSize (40, 40);
    window.addAndMakeVisible (slider);
    auto* caption = slider.getNameLabel();
    // Waiting for the name first makes sure that the value seen later comes from the click and not
    // from the caption's start.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "Drive"; }));

    const juce::Point<float> at (5.0f, 5.0f);
    slider.mouseDown (testsupport::mouseEventOn (slider, at, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    auto* editor = caption->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // A half-typed number, which differs from any text the formatter would produce for the value
    // sent below.
    editor->setText ("0.", false);

    // A value arriving meanwhile leaves the editor and what was typed alone.
    f.param->setValueInternal (0.6f, true, 0.0);
    // Longer than the one second after which the name would normally return, so a caption that
    // ignored the open editor would have changed by now.
    testsupport::pumpMessages (1300);

    ASSERT_TRUE (caption->isBeingEdited());
    EXPECT_EQ (editor->getText(), "0.");
    EXPECT_TRUE (caption->isShowingValue());

    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! caption->isBeingEdited(); }));
    // Escape throws the typed text away, and the parameter keeps the 0.6 that arrived during
    // typing.
    EXPECT_FLOAT_EQ (f.getReal(), 0.6f);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "Drive"; }));
}

TEST (NameAndValueLabel, CaptionColoursAndFont)
{
    SliderFixture f;
    ZM_Slider slider (f.param);
    slider.updateNameLabel();
    auto* caption = slider.getNameLabel();

    EXPECT_EQ (caption->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (caption->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (caption->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (caption->isColourSpecified (juce::TextEditor::textColourId));
    EXPECT_EQ (caption->getJustificationType(), juce::Justification::centred);
    // Compares typeface pointers, so the caption must use the very typeface the slider's look and
    // feel supplies, not merely a similar one.
    EXPECT_EQ (caption->getFont().getTypefacePtr(), slider.getLookAndFeel().getTypefaceForFont (juce::Font (12.0f)));
}

TEST (NameAndValueLabel, VerticalCaptionReadsUpwardsAlongTheBar)
{
    SliderFixture f;
    f.setReal (0.0f);
    ZM_Slider slider (f.param);
    // Taller than wide, which is what turns the caption upright.
    slider.setSize (20, 120);
    slider.setVisible (true);
    auto* caption = slider.getNameLabel();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "Drive"; }));
    caption->setColour (juce::Label::textColourId, juce::Colours::white);

    const auto image = caption->createComponentSnapshot (caption->getLocalBounds(), true, 1.0f);
    // The caption's background is transparent, so opaque pixels can only belong to the text. The
    // limit of 128 leaves out the faint edges of the letters.
    const auto ink = testsupport::inkBounds (image, [] (juce::Colour c)
                                             { return c.getAlpha() > 128; });

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GT (ink.getHeight(), ink.getWidth()) << "the text runs along the bar";
    // 60 is half of the slider's height of 120; the tolerance leaves room for the shapes of the
    // letters.
    EXPECT_NEAR (ink.getCentreY(), 60, 8) << "centred along the bar";
}
