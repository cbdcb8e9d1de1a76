/*
 * Covers the parent with a dimmed busy message while the plugin downloads or loads. The timer
 * polls the plugin every 100 ms, shows or hides the overlay and advances the dots; paint then asks
 * for the state again and draws the matching message. The timer keeps running while the overlay is
 * hidden, as it is what brings it back.
 */
#include "NotificationScreen.h"

#include "DrawingHelpers.h"
#include "MonitorArea.h"
#include "StyleSheet.h"
#include "core/InternalPlugin.h"

NotificationScreen::NotificationScreen (InternalPlugin* processor)
    : plugin (processor)
{
    startTimer (100);
    toFront (false);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    setSize (10, 10);
}

NotificationScreen::~NotificationScreen()
{
    stopTimer();
}

bool NotificationScreen::isDownloading() const
{
    return plugin != nullptr && plugin->apiAdaptor.isDownloading ({});
}

bool NotificationScreen::isLoading() const
{
    return plugin != nullptr && plugin->isLoading();
}

void NotificationScreen::fillParent()
{
    const auto size = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : getMonitorArea();
    setBounds (getX(), getY(), size.getWidth(), size.getHeight());
}

// The setBounds in fillParent calls resized again when the size changes; the second pass finds the
// size already right, which ends the recursion.
void NotificationScreen::resized()
{
    fillParent();
}

void NotificationScreen::timerCallback()
{
    if (plugin == nullptr)
        return;

    if (! isDownloading() && ! isLoading())
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    repaint();
    // Runs 0 to 3, drawn as one to four dots, so the cycle takes about 400 ms.
    dotCount = (dotCount + 1) % 4;
}

// The fill starts at 18 pixels for 0 percent, reaches 67 at 50 and 116 at 100, which leaves 2
// pixels on each side inside the 120 wide frame.
juce::Rectangle<float> NotificationScreen::getProgressBarFill (int w, int h, int percent)
{
    const auto p = (double) percent / 100.0;
    const auto width = 116.0 - juce::jmin (116.0, (1.0 - p) * 98.0);
    return { (float) (w / 2 - 58), (float) (h / 2 + 6), (float) width, 8.0f };
}

void NotificationScreen::paint (juce::Graphics& g)
{
    if (plugin == nullptr)
        return;

    updateColours();
    // Resizing the parent does not call resized here, so the size is matched at each paint, before
    // width and height are read.
    fillParent();

    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (findColour (StyleSheet::backgroundColourId).withAlpha ((juce::uint8) 0x80));

    const auto bw = juce::jmin (210, w / 2);
    const auto bh = juce::jmin (90, h / 2);
    drawBevelledBox (g,
                     juce::Rectangle<int> (w / 2 - bw / 2, h / 2 - bh / 2, bw, bh).toFloat(),
                     findColour (StyleSheet::panelColourId));

    const auto dots = juce::String::repeatedString (".", dotCount + 1);
    const auto textX = w / 2 - bw / 2;
    const auto text = findColour (StyleSheet::textColourId);
    g.setColour (text);

    if (isDownloading())
    {
        g.drawText (" Downloading " + dots, textX, h / 2 - 15, bw, 15, juce::Justification::centred, true);

        // Read once, so the colour and the bar's width show the same progress.
        const auto percent = plugin->apiAdaptor.downloadProgress.load();
        g.setColour (text.interpolatedWith (findColour (StyleSheet::complementColourId), (float) percent / 100.0f));
        g.drawRect (w / 2 - 60, h / 2 + 4, 120, 12, 1);
        g.fillRect (getProgressBarFill (w, h, percent));
    }
    else if (isLoading())
    {
        g.drawText (" Loading " + dots, textX, (int) ((float) (h / 2) - 7.5f), bw, 15, juce::Justification::centred, true);

        // Asked again after drawing, so a load that ended meanwhile hides the overlay without
        // waiting for the next tick.
        if (! isLoading())
            setVisible (false);
    }
}
