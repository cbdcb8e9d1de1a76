/*
 * Sets the shared transport's tempo from taps or typed text and keeps the number on screen in step
 * with it. Both inputs are limited to minBpm..maxBpm and pass through setTempo into the shared
 * play head; neither writes the label itself. The timer's refresh reads the tempo back and writes
 * the label without notification, so a shown tempo never returns through labelTextChanged as typed
 * input.
 */
#include "MetronomeWidget.h"

#include "StyleSheet.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
double highResolutionMilliseconds()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

MetronomeWidget::MetronomeWidget()
    : sharedData (MySharedData::getInstance())
    , clock (highResolutionMilliseconds)
{
    tapButton.setButtonText ("Tap");
    tapButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setTapColours (findColour (StyleSheet::backgroundColourId), findColour (StyleSheet::textColourId));
    tapButton.addListener (this);
    addAndMakeVisible (tapButton);

    addAndMakeVisible (display);

    // Matches the starting value of shownBpm, so refresh leaves the text alone until the
    // transport's tempo differs from 120.
    tempoLabel.setText ("120", juce::dontSendNotification);
    // One click opens the editor, and losing focus keeps the typed text rather than discarding it.
    tempoLabel.setEditable (true, false, false);
    tempoLabel.addListener (this);
    addAndMakeVisible (tempoLabel);

    setSize (130, 18);
    startTimer (refreshIntervalMs);
}

MetronomeWidget::~MetronomeWidget()
{
    stopTimer();
    tapButton.removeListener (this);
    tempoLabel.removeListener (this);
}

void MetronomeWidget::setClock (MillisecondClock newClock)
{
    clock = newClock != nullptr ? std::move (newClock) : MillisecondClock (highResolutionMilliseconds);
}

int MetronomeWidget::shownTempo (double bpm)
{
    // A tempo that is not a finite number has no whole part to show; one out
    // of every sensible range must still not overflow the cast.
    if (! std::isfinite (bpm))
        return 120;

    return (int) juce::jlimit (-99999.0, 99999.0, bpm);
}

void MetronomeWidget::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    tapButton.setBounds (25, 2, 30, h - 4);
    tempoLabel.setBounds (tapButton.getRight(), 3, 40, h - 6);
    // At a width of 130 the button spans x 25 to 55, the label 55 to 95 and the boxes the next 32,
    // leaving 3 at the right edge.
    display.setBounds (tempoLabel.getRight(), 4, w - 95 - 3, h - 8);
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    g.setColour (findColour (StyleSheet::panelColourId));
    g.drawRect (getLocalBounds(), 1);

    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText ("BPM", 3, 0, 25, getHeight(), juce::Justification::centredLeft, true);
}

void MetronomeWidget::setTapColours (juce::Colour button, juce::Colour text)
{
    tapButton.setColour (juce::TextButton::buttonColourId, button);
    tapButton.setColour (juce::TextButton::textColourOffId, text);
    tapButton.setColour (juce::TextButton::textColourOnId, text);
}

void MetronomeWidget::setTempo (float bpm)
{
    sharedData->playHead.setBpm (bpm);
}

// Taps 500 ms apart give 60000 / 500 = 120 BPM; 100 ms apart give 600, limited to 300. The second
// tap uses up the pair, so a third starts a new measurement.
void MetronomeWidget::buttonClicked (juce::Button*)
{
    const auto now = clock();

    if (! firstTapTime.has_value())
    {
        firstTapTime = now;
        setTapColours (juce::Colour (0xffffd700), juce::Colour (0xff000000));
        return;
    }

    // Taps at the same instant give an infinite tempo, limited like any other.
    const auto bpm = 60000.0 / (now - *firstTapTime);
    firstTapTime.reset();
    setTapColours (findColour (StyleSheet::panelColourId), findColour (StyleSheet::textColourId));

    // NaN compares false with both limits and would pass through jlimit unchanged.
    if (! std::isnan (bpm))
        setTempo ((float) juce::jlimit ((double) minBpm, (double) maxBpm, bpm));
}

void MetronomeWidget::labelTextChanged (juce::Label*)
{
    // The leading number of the text; none (or "nan") reads as 0.
    auto typed = (float) tempoLabel.getText().getDoubleValue();

    if (std::isnan (typed))
        typed = 0.0f;

    // Text without a leading number arrives as 0 and so sets 20 BPM.
    setTempo (juce::jlimit (minBpm, maxBpm, typed));

    // The field then shows the transport's tempo again, whole, even when the
    // typed text meant the tempo it already had.
    shownBpm.reset();
}

void MetronomeWidget::timerCallback()
{
    refresh();
}

void MetronomeWidget::refresh()
{
    const auto bpm = sharedData->playHead.getBpmOrDefault();
    // NaN never equals itself, so keeping it in shownBpm would rewrite the label at every tick.
    const auto shown = std::isfinite (bpm) ? bpm : 120.0;

    // Label::setText closes an open editor and drops what was typed, so the label is written only
    // on a change.
    if (! shownBpm.has_value() || *shownBpm != shown)
    {
        shownBpm = shown;
        tempoLabel.setText (juce::String (shownTempo (shown)), juce::dontSendNotification);
    }

    if (firstTapTime.has_value() && clock() - *firstTapTime > tapExpiryMs)
    {
        firstTapTime.reset();
        setTapColours (findColour (StyleSheet::panelColourId), findColour (StyleSheet::textColourId));
    }
}
