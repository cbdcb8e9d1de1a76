/*
 * Drives the metronome strip as a host and a user would and checks the tempo, the state and the
 * pixels that come of it. Tempo and position live in a transport in the shared data, which the
 * strip both reads and sets. A test therefore starts from a Strip, which puts known values there,
 * then sends host values, taps or types, and calls refresh before it reads the tempo label.
 * Pictures are compared with stock components drawn over the same background, one area at a time.
 */
#include "EditorSketch.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "editor/MetronomeDisplay.h"
#include "editor/MetronomeWidget.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The widget at its strip size in a window of its own (buttons only take
    clicks while they are showing), on a clock the test moves by hand, with
    the shared transport at a known tempo and position. */
struct Strip
{
    Strip()
    {
        ensureStyleSheetIsDefault();
        // The widget reads the time through this pointer to the Strip, so adding to now is all it
        // takes to let time pass, and no test has to wait for real.
        widget.setClock ([this]
                         { return now; });
        widget.setBounds (0, 0, 130, 18);
        widget.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        widget.setVisible (true);
        // The transport is shared and may still hold another test's values, so each Strip sets 120
        // bpm, position 0 and four beats.
        sendFromHost (120.0, 0.0, 4);
    }

    void sendFromHost (double bpm, double ppq, int numerator)
    {
        // The play head lives only for this call, so the transport has to take its values now. The
        // denominator stays 4, which makes one quarter note one beat.
        testsupport::TestPlayHead host;
        host.position->setBpm (bpm);
        host.position->setPpqPosition (ppq);
        host.position->setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
        shared->playHead.syncToHost (&host);
    }

    double tempo() const { return shared->playHead.getBpmOrDefault(); }

    void tap() { testsupport::click (widget.getTapButton()); }

    /** Clicks the tempo field once, types into its editor and presses Return. */
    void type (const juce::String& text)
    {
        auto& label = widget.getTempoLabel();
        testsupport::click (label);
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        testsupport::typeText (*editor, text);
        testsupport::pressKey (*editor, juce::KeyPress::returnKey);
        // The label passes the typed text on when its editor closes. The result of the wait isn't
        // used here; the check below reports an editor that stayed open.
        testsupport::pumpUntil ([&]
                                { return label.getCurrentTextEditor() == nullptr; });
        EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    }

    // The shared data and the clock's value are declared before the widget that reads them, and so
    // are destroyed after it.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    double now = 50000.0;
    MetronomeWidget widget;
};

/** A stock button of the tap button's size, text, edges and colours, drawn
    over the strip's background: how the tap button must look. */
juce::Image expectedTapButton (MetronomeWidget& widget, juce::Colour button, juce::Colour text)
{
    const auto bounds = widget.getTapButton().getBounds();
    juce::TextButton stock ("Tap");
    // Joined edges on both sides change the button's outline, so without them the stock button's
    // corners would not match.
    stock.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    stock.setColour (juce::TextButton::buttonColourId, button);
    stock.setColour (juce::TextButton::textColourOffId, text);
    stock.setColour (juce::TextButton::textColourOnId, text);
    stock.setBounds (bounds);

    EditorSketch strip (widget.getLocalBounds(), [&] (juce::Graphics& g, juce::Component& c)
                        { g.fillAll (c.findColour (StyleSheet::backgroundColourId)); });
    // Lets the paint function above find the widget's own background colour, not the default one.
    strip.withColoursOf (widget, { StyleSheet::backgroundColourId });
    strip.addAndMakeVisible (stock);
    return strip.render();
}

/** A stock label of the tempo field's size showing the text over the strip. */
juce::Image expectedTempoField (MetronomeWidget& widget, const juce::String& text)
{
    // Font, colours and justification stay at the label's defaults, so the tempo field has to look
    // like a plain label.
    juce::Label stock;
    stock.setText (text, juce::dontSendNotification);
    stock.setBounds (widget.getTempoLabel().getBounds());

    EditorSketch strip (widget.getLocalBounds(), [&] (juce::Graphics& g, juce::Component& c)
                        { g.fillAll (c.findColour (StyleSheet::backgroundColourId)); });
    strip.withColoursOf (widget, { StyleSheet::backgroundColourId });
    strip.addAndMakeVisible (stock);
    return strip.render();
}

// Zero means that no pixel in the area differs. What lies outside the area isn't compared.
int differenceIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    return testsupport::largestDifference (a, b, area);
}
} // namespace

TEST (MetronomeWidget, LaysOutTheStrip)
{
    Strip s;
    // The parts touch each other: 25 pixels for the word, the button up to 55, the field up to 95
    // and the boxes up to 127 of 130.
    EXPECT_EQ (s.widget.getTapButton().getBounds(), juce::Rectangle<int> (25, 2, 30, 14));
    EXPECT_EQ (s.widget.getTempoLabel().getBounds(), juce::Rectangle<int> (55, 3, 40, 12));
    EXPECT_EQ (s.widget.getDisplay().getBounds(), juce::Rectangle<int> (95, 4, 32, 10));
    EXPECT_EQ (s.widget.getTempoLabel().getText(), "120");

    // Background, outline and "BPM" in the italic face at the left.
    const auto image = snapshotOf (s.widget);
    const auto background = s.widget.findColour (StyleSheet::backgroundColourId);
    // This point lies above the tempo field, which begins at y = 3, so the bare strip shows. The
    // next two are the outermost columns at half height, where the outline runs.
    EXPECT_EQ (image.getPixelAt (60, 1), background);
    EXPECT_EQ (image.getPixelAt (0, 9), s.widget.findColour (StyleSheet::panelColourId));
    EXPECT_EQ (image.getPixelAt (129, 9), s.widget.findColour (StyleSheet::panelColourId));

    EditorSketch expected (s.widget.getLocalBounds(), [&] (juce::Graphics& g, juce::Component& c)
                           {
                               g.fillAll (background);
                               g.setFont (juce::Font (11.0f, juce::Font::italic));
                               g.setColour (c.findColour (StyleSheet::textColourId));
                               g.drawText ("BPM", 3, 0, 25, c.getHeight(), juce::Justification::centredLeft, true); });
    expected.withColoursOf (s.widget, { StyleSheet::textColourId });
    const auto bpm = expected.render();
    // Two blank pictures would agree as well, so the word must first be seen to be there. The
    // compared area then leaves out the outline and stops before the button at x = 25.
    EXPECT_TRUE (hasInk (image, { 3, 1, 22, 16 }, background));
    EXPECT_EQ (differenceIn (image, bpm, { 1, 1, 24, 16 }), 0);
}

// The tempo is 60000 ms divided by the distance: 500 gives 120 and 1000 gives 60. Two taps at the
// same moment have no such quotient and get the upper limit.
TEST (MetronomeWidget, TwoTapsSetTheTempoFromTheirDistance)
{
    struct Case
    {
        double distanceMs;
        double bpm;
    };

    // 100 ms apart would be 600 bpm: limited to 300. 6000 ms would be 10:
    // limited to 20 (reachable only with a clock that skips the expiry).
    for (const auto c : { Case { 500.0, 120.0 }, Case { 100.0, 300.0 }, Case { 0.0, 300.0 }, Case { 1000.0, 60.0 } })
    {
        Strip s;
        // Moves off the 120 bpm a Strip starts with, which the 500 ms case would otherwise find
        // without any tapping.
        s.shared->playHead.setBpm (90.0f);

        s.tap();
        EXPECT_TRUE (s.widget.isTapPending());
        // A first tap only notes its time; the tempo waits for the second.
        EXPECT_EQ (s.tempo(), 90.0);

        s.now += c.distanceMs;
        s.tap();
        EXPECT_FALSE (s.widget.isTapPending());
        EXPECT_EQ (s.tempo(), c.bpm) << c.distanceMs << " ms";

        s.widget.refresh();
        EXPECT_EQ (s.widget.getTempoLabel().getText(), juce::String ((int) c.bpm));
    }
}

TEST (MetronomeWidget, AFirstTapTurnsGoldAndExpiresAfterTwoSeconds)
{
    Strip s;
    const auto bounds = s.widget.getTapButton().getBounds();
    const auto panel = s.widget.findColour (StyleSheet::panelColourId);
    const auto text = s.widget.findColour (StyleSheet::textColourId);

    // At first the button is in the strip's background colour.
    EXPECT_EQ (differenceIn (snapshotOf (s.widget),
                             expectedTapButton (s.widget, s.widget.findColour (StyleSheet::backgroundColourId), text),
                             bounds),
               0);

    s.tap();
    // Taken without a refresh, so the tap itself has to change the colours.
    const auto armed = snapshotOf (s.widget);
    EXPECT_EQ (differenceIn (armed, expectedTapButton (s.widget, juce::Colour (0xffffd700), juce::Colours::black), bounds), 0);

    // At exactly the expiry time the tap still counts. One millisecond more ends it, and it is
    // refresh that notices.
    s.now += MetronomeWidget::tapExpiryMs;
    s.widget.refresh();
    EXPECT_TRUE (s.widget.isTapPending());

    s.now += 1.0;
    s.widget.refresh();
    EXPECT_FALSE (s.widget.isTapPending());
    // After the expiry the button takes the panel colour, not the background colour it had at
    // first.
    EXPECT_EQ (s.widget.getTapButton().findColour (juce::TextButton::buttonColourId), panel);
    EXPECT_EQ (s.widget.getTapButton().findColour (juce::TextButton::textColourOffId), text);
    EXPECT_EQ (differenceIn (snapshotOf (s.widget), expectedTapButton (s.widget, panel, text), bounds), 0);

    // The next tap starts over instead of completing the expired one.
    s.tap();
    EXPECT_TRUE (s.widget.isTapPending());
    // Had the expired tap still counted, a distance of just over two seconds would have set about
    // 30 bpm.
    EXPECT_EQ (s.tempo(), 120.0);
}

TEST (MetronomeWidget, TypingATempoSetsTheTransportAndTheFieldShowsItWhole)
{
    struct Case
    {
        const char* typed;
        float bpm;
        const char* shown;
    };

    // Text without a number gives the lowest tempo, and numbers outside 20 to 300 go to the nearer
    // limit. The field cuts the fraction off and doesn't round: 85.7 shows as 85 and 120.9 as 120.
    const Case cases[] = { { "85.7", 85.7f, "85" },
                           { "abc", 20.0f, "20" },
                           { "1000", 300.0f, "300" },
                           { "-5", 20.0f, "20" },
                           { "120.9", 120.9f, "120" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        Strip s;
        s.type (c.typed);
        // The transport's value comes from a float, so the expected one is a float widened to
        // double. The double 85.7 would not be equal to it.
        EXPECT_EQ (s.tempo(), (double) c.bpm);

        s.widget.refresh();
        EXPECT_EQ (s.widget.getTempoLabel().getText(), c.shown);

        const auto field = s.widget.getTempoLabel().getBounds();
        EXPECT_EQ (differenceIn (snapshotOf (s.widget), expectedTempoField (s.widget, c.shown), field), 0);
    }
}

TEST (MetronomeWidget, TheFieldFollowsTheHostAndShows120ForATempoThatIsNoNumber)
{
    struct Case
    {
        double bpm;
        const char* shown;
    };

    // The host's tempo isn't held to the 300 that limits typing: 1e300 is cut only for display, at
    // 99999. Both NaN and infinity show as 120.
    const Case cases[] = { { 97.6, "97" },
                           { std::numeric_limits<double>::quiet_NaN(), "120" },
                           { std::numeric_limits<double>::infinity(), "120" },
                           { 1.0e300, "99999" } };

    for (const auto& c : cases)
    {
        Strip s;
        s.sendFromHost (c.bpm, 0.0, 4);
        s.widget.refresh();
        EXPECT_EQ (s.widget.getTempoLabel().getText(), c.shown) << c.bpm;
    }
}

TEST (MetronomeDisplay, LightsOneBoxPerBeatOfTheBar)
{
    struct Case
    {
        double ppq;
        int numerator;
        int boxes;
        // How many boxes are lit, counted from the left, and so also the current beat counted from
        // 1.
        int lit;
    };

    // 5.5 quarter notes in 4/4: 5 mod 4 + 1. Before the timeline's start
    // nothing is lit. A numerator of 0 counts four beats.
    const Case cases[] = { { 5.5, 4, 4, 2 },
                           { -1.5, 4, 4, 0 },
                           { 0.0, 4, 4, 1 },
                           { 3.99, 4, 4, 4 },
                           { 7.0, 3, 3, 2 },
                           { 5.5, 0, 4, 2 },
                           { 5.5, -3, 4, 2 },
                           { 1.0e30, 4, 4, 1 },
                           { std::numeric_limits<double>::quiet_NaN(), 4, 4, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ppq) + " in " + juce::String (c.numerator));
        Strip s;
        s.sendFromHost (120.0, c.ppq, c.numerator);

        const auto beats = s.widget.getDisplay().currentBeats();
        EXPECT_EQ (beats.boxes, c.boxes);
        EXPECT_EQ (beats.lit, c.lit);
        EXPECT_FALSE (beats.hidden);

        // Boxes of 32 / n pixels, each a further 0.02 round the hue and 5 %
        // darker; the strip's background where a box is not lit.
        const auto image = snapshotOf (s.widget);
        const auto& display = s.widget.getDisplay();
        // Divided as floats, since the boxes need not be whole pixels wide: four are 8 each, three
        // are about 10.67.
        const auto width = (float) display.getWidth() / (float) c.boxes;
        auto colour = display.findColour (StyleSheet::complementColourId);

        for (int i = 0; i < c.boxes; ++i)
        {
            // The change comes before the check, so even the first box is one step away from the
            // complement colour.
            colour = colour.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
            // Rounding up and going 2 further keeps the point off an edge that falls between
            // pixels. With three boxes the second starts at 10.67 and is read at 13.
            const auto x = display.getX() + (int) std::ceil ((float) i * width) + 2;
            const auto y = display.getY() + display.getHeight() / 2;
            EXPECT_EQ (image.getPixelAt (x, y), i < c.lit ? colour : s.widget.findColour (StyleSheet::backgroundColourId)) << "box " << i;
        }
    }
}

TEST (MetronomeDisplay, ATempoOfZeroHidesTheBoxes)
{
    Strip s;
    // At this position two boxes would be lit at any ordinary tempo, so an empty display can only
    // come from the tempo of 0.
    s.sendFromHost (0.0, 5.5, 4);
    EXPECT_TRUE (s.widget.getDisplay().currentBeats().hidden);

    const auto image = snapshotOf (s.widget);
    EXPECT_FALSE (hasInk (image, s.widget.getDisplay().getBounds(), s.widget.findColour (StyleSheet::backgroundColourId)));
}
