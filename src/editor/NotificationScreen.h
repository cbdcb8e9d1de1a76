#pragma once

#include "ColorShiftingComponent.h"

class InternalPlugin;

/** A veil over the whole editor while the processor's web client downloads
    or the processor loads: an animated " Downloading " or " Loading " with one
    to four dots in a bevelled box, and a progress bar for downloads. It lets
    every click through and hides itself when there is nothing to show.
    Message thread only. */
class NotificationScreen : public ColorShiftingComponent,
                           public juce::Timer
{
public:
    /** The processor may be null; the screen keeps only a weak reference. */
    explicit NotificationScreen (InternalPlugin* processor);
    ~NotificationScreen() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    int getDotCount() const noexcept { return dotCount; }

    /** The filled part of the download bar in a screen of w x h at a
        percentage: 18 pixels wide at 0 %, 116 at 100 %. */
    static juce::Rectangle<float> getProgressBarFill (int w, int h, int percent);

private:
    bool isDownloading() const;
    bool isLoading() const;
    void fillParent();

    juce::WeakReference<InternalPlugin> plugin;
    int dotCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};
