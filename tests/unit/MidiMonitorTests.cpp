/*
 * Checks the MIDI monitor, which lists recent messages from a ring in MySharedData, newest on top.
 * Tests push messages into that ring, then read entries back, render the component to an image, or
 * send it a mouse press. Rendered rows are judged by colour: text is grey to white, highlighted
 * text red, the frame blue. Since the ring is shared, its content is not the fixture's own, and
 * tests that depend on it call fill first to replace all of it.
 */
#include "controls/MidiMonitor.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The colours differ clearly by channel, so smoothed text on black stays grey or dark red and
// cannot be mistaken for the blue frame.
const juce::Colour background { 0xff000000 };
const juce::Colour text { 0xffffffff };
const juce::Colour highlight { 0xffff0000 };
const juce::Colour frame { 0xff0000ff };

/** A monitor with fixed colours, and the shared ring it reads. */
struct MonitorFixture
{
    MonitorFixture()
    {
        // The default style sheet is put in place before the monitor's own colours are set.
        // Colours set on a component take precedence over those of its look and feel.
        ensureStyleSheetIsDefault();
        monitor.setColour (StyleSheet::deepBackgroundColourId, background);
        monitor.setColour (StyleSheet::textColourId, text);
        monitor.setColour (StyleSheet::complementColourId, highlight);
        monitor.setColour (StyleSheet::raisedPanelColourId, frame);
    }

    /** Fills the whole ring: controller 20 + i for i = 0..19, then the
        given messages, the last one the newest. */
    void fill (std::initializer_list<juce::MidiMessage> newest = {})
    {
        // Pushing as many messages as the ring holds drives out whatever was there before.
        for (int i = 0; i < MySharedData::MidiMonitorRing::numEntries; ++i)
            shared->midiMonitorMessages.push (juce::MidiMessage::controllerEvent (1, 20 + i, i));

        for (const auto& m : newest)
            shared->midiMonitorMessages.push (m);
    }

    // Painting goes straight into an image, so no window is needed. At scale 1 a pixel of the
    // image is a pixel of the component.
    juce::Image render() { return monitor.createComponentSnapshot (monitor.getLocalBounds(), true, 1.0f); }

    // Only y varies, because the row alone decides what a press selects.
    void press (int y)
    {
        monitor.mouseDown (testsupport::mouseEventAt (monitor, { 50.0f, (float) y }, juce::ModifierKeys::leftButtonModifier));
    }

    // Declared before the monitor, so the shared data is obtained first and, as members are
    // destroyed in reverse order, released after the monitor is gone.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    MidiMonitor monitor;
};

// Faint edges of smoothed text, at 100 or below in red, count as neither kind. Blue frame pixels
// have no red and fail both tests.
bool isRed (juce::Colour c) { return c.getRed() > 100 && c.getGreen() < 60 && c.getBlue() < 60; }
bool isGrey (juce::Colour c) { return c.getRed() > 100 && std::abs (c.getRed() - c.getGreen()) < 10 && std::abs (c.getRed() - c.getBlue()) < 10; }

/** Ink of the kind in row m of the list (its text band, inside the frame). */
juce::Rectangle<int> rowInk (const juce::Image& image, int m, const std::function<bool (juce::Colour)>& isInk)
{
    // Rows are 20 pixels high. Row 1, for example, is searched from y = 23 to 38, which leaves out
    // its edges, and two pixels are cut off on the left and right for the frame.
    const auto band = juce::Rectangle<int> (2, 20 * m + 3, image.getWidth() - 4, 16);
    return testsupport::inkBounds (image.getClippedImage (band), isInk);
}

// Compares the raw bytes only, so timestamps do not matter. The sizes are compared first, which
// keeps memcmp within both messages.
bool sameMessage (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    return a.getRawDataSize() == b.getRawDataSize()
           && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
}
} // namespace

TEST (MidiMonitor, StartsWithTheDefaultMessageSelected)
{
    MonitorFixture f;
    EXPECT_TRUE (sameMessage (f.monitor.selectedMessage, juce::MidiMessage()));
}

TEST (MidiMonitor, EntriesGoBackInTimeFromTheNewest)
{
    MonitorFixture f;
    f.fill ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 61) });

    EXPECT_TRUE (sameMessage (f.monitor.getEntry (0), juce::MidiMessage::noteOff (1, 61)));
    EXPECT_TRUE (sameMessage (f.monitor.getEntry (1), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    // After the two notes comes the last message of fill, controller 20 + 19 = 39. The two notes
    // pushed out controllers 20 and 21, so the oldest entry left, number 19, is controller 22.
    EXPECT_TRUE (sameMessage (f.monitor.getEntry (2), juce::MidiMessage::controllerEvent (1, 39, 19)));
    EXPECT_TRUE (sameMessage (f.monitor.getEntry (19), juce::MidiMessage::controllerEvent (1, 22, 2)));

    // Outside the ring: the default message.
    EXPECT_TRUE (sameMessage (f.monitor.getEntry (20), juce::MidiMessage()));
    EXPECT_TRUE (sameMessage (f.monitor.getEntry (-1), juce::MidiMessage()));
}

TEST (MidiMonitor, UnderTwentySixPixelsOnlyTheNewestShowsCentred)
{
    MonitorFixture f;
    f.fill ({ juce::MidiMessage::controllerEvent (3, 7, 64) });

    f.monitor.setSize (400, 25);
    const auto compact = f.render();

    // The expected picture is drawn by hand in the same order: background, centred text, then the
    // frame on top.
    juce::Image expected (juce::Image::ARGB, 400, 25, true);
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.setColour (text);
        g.drawText (juce::MidiMessage::controllerEvent (3, 7, 64).getDescription(), 0, 0, 400, 25, juce::Justification::centred, true);
        g.setColour (frame);
        g.drawRect (0, 0, 400, 25, 2);
    }

    EXPECT_LE (testsupport::largestDifference (compact, expected, { 0, 0, 400, 25 }), 2);

    // One pixel more and the list starts at the left.
    f.monitor.setSize (400, 26);
    const auto list = f.render();
    const auto ink = rowInk (list, 0, isGrey);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getX(), 6);
    // Guards the comparison itself: the same top 25 pixel rows must look clearly different once
    // the list layout takes over.
    EXPECT_GT (testsupport::largestDifference (compact, list.getClippedImage ({ 0, 0, 400, 25 }), { 0, 0, 400, 25 }), 100);
}

TEST (MidiMonitor, HighlightsTheRowsOfTheSelectedSource)
{
    MonitorFixture f;
    // The last message given is the newest, so row 0 is the note-off, row 1 the channel 2 note,
    // row 2 controller 7 on channel 1, row 3 controller 7 on channel 2, and row 4 comes from fill.
    f.fill ({ juce::MidiMessage::controllerEvent (2, 7, 1),
              juce::MidiMessage::controllerEvent (1, 7, 99),
              juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100),
              juce::MidiMessage::noteOff (1, 60) });
    f.monitor.setSize (400, 220);

    struct Case
    {
        juce::MidiMessage selected;
        std::vector<bool> redRows; // rows 0..4, newest first
    };

    // A source is kind, channel and number. The selected note-on with velocity 90 lights up the
    // note-off of the same note, and controller value 5 matches the row holding 99. Program 7 does
    // not match controller 7.
    const std::vector<Case> cases {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), { true, false, false, false, false } },
        { juce::MidiMessage::controllerEvent (1, 7, 5), { false, false, true, false, false } },
        { juce::MidiMessage::programChange (1, 7), { false, false, false, false, false } },
        { juce::MidiMessage(), { false, false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected.getDescription());
        f.monitor.selectedMessage = c.selected;
        const auto image = f.render();

        for (int m = 0; m < (int) c.redRows.size(); ++m)
        {
            SCOPED_TRACE (m);
            // A row must be wholly one kind: red text when it matches and no grey, or the reverse.
            EXPECT_EQ (! rowInk (image, m, isRed).isEmpty(), c.redRows[(size_t) m]);
            EXPECT_EQ (! rowInk (image, m, isGrey).isEmpty(), ! c.redRows[(size_t) m]);
        }
    }
}

TEST (MidiMonitor, APressSelectsTheMessageOfItsRow)
{
    MonitorFixture f;
    f.fill();
    f.monitor.setSize (200, 220);

    struct Case
    {
        int y, entry;
    };

    // The entry is y / 20, so 80 to 99 select entry 4. The press at 390 lies below the 220 pixel
    // component and still selects entry 19.
    for (const auto c : { Case { 80, 4 }, Case { 99, 4 }, Case { 79, 3 }, Case { 100, 5 }, Case { 0, 0 }, Case { 390, 19 } })
    {
        SCOPED_TRACE (c.y);
        // Reset before each press, so a selection left by the previous case cannot make this one
        // pass.
        f.monitor.selectedMessage = {};
        f.press (c.y);
        EXPECT_TRUE (sameMessage (f.monitor.selectedMessage, f.monitor.getEntry (c.entry)));
    }

    // Rows outside the ring select nothing.
    for (const auto y : { 400, 1000, -1, -30 })
    {
        SCOPED_TRACE (y);
        f.monitor.selectedMessage = {};
        f.press (y);
        EXPECT_TRUE (sameMessage (f.monitor.selectedMessage, juce::MidiMessage()));
    }
}

TEST (MidiMonitor, FrameIsTwoPixels)
{
    MonitorFixture f;
    f.fill();

    for (const auto height : { 25, 220 })
    {
        SCOPED_TRACE (height);
        f.monitor.setSize (300, height);
        const auto image = f.render();
        // The lowest line above the bottom frame, which takes up height - 2 and height - 1. Only
        // the side frames should show at its ends.
        const auto y = height - 3;

        EXPECT_EQ (image.getPixelAt (0, y), frame);
        EXPECT_EQ (image.getPixelAt (1, y), frame);
        EXPECT_EQ (image.getPixelAt (2, y), background);
        EXPECT_EQ (image.getPixelAt (299, y), frame);
        EXPECT_EQ (image.getPixelAt (298, y), frame);
        EXPECT_EQ (image.getPixelAt (150, height - 1), frame);
        EXPECT_EQ (image.getPixelAt (150, height - 2), frame);
        EXPECT_EQ (image.getPixelAt (150, 0), frame);
    }
}

TEST (MidiMonitor, RepaintsWhenAMessageComesInAndOnlyThen)
{
    // Counts the paints and still draws as usual.
    struct CountingMonitor final : MidiMonitor
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            MidiMonitor::paint (g);
        }

        int paints = 0;
    };

    ensureStyleSheetIsDefault();
    auto shared = MySharedData::getInstance();
    CountingMonitor monitor;
    monitor.setBounds (100, 100, 200, 220);
    // Repaint requests lead to paint calls only for a component that is showing, so this one needs
    // a real window.
    monitor.addToDesktop (0);
    monitor.setVisible (true);

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return monitor.paints > 0; }));
    // The first wait lets the opening paints die down. The second, longer one must then pass
    // without a single paint, which rules out a monitor that redraws on a timer regardless of new
    // messages.
    testsupport::pumpMessages (150);
    const auto settled = monitor.paints;
    testsupport::pumpMessages (350);
    EXPECT_EQ (monitor.paints, settled);

    shared->midiMonitorMessages.push (juce::MidiMessage::noteOn (5, 70, (juce::uint8) 1));
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return monitor.paints > settled; },
                                         2000));

    monitor.removeFromDesktop();
}
