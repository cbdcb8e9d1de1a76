#pragma once

#include "ZM_IconComboBox.h"
#include "editor/ColorShiftingComponent.h"

#include <memory>

class AutoFilterProcessor;
class MidiParam;

/** The magnitude response of an AutoFilterProcessor, with a handle at its
    cut-off (x) and resonance (y) that the user drags on the chart itself,
    the filter-type selector in the top-right corner and the filter's output
    spectrum drawn over the curve.

    The curve is the one the audio thread filters with: the chosen design at
    the cut-off the filter last applied (the LFO's movement included) while
    the filter is being processed, at "Freq" otherwise. It is worked out from
    the filter's published values; the live design is never touched.

    Message thread only. It looks every 50 ms while the filter is on and
    showing, and repaints when the curve or the handle moved; it
    listens to the filter's change messages to keep the selector on the
    filter's type, and writes the two parameters only through MidiParam,
    inside gestures. */
class BrickWallChart : public ColorShiftingComponent,
                       public juce::ChangeListener,
                       private juce::Timer
{
public:
    /** The filter type (1 to 9) of a selector index: 0 low-pass, 1 high-pass,
        2 band-pass (0 dB peak), 3 band-stop, 4 low shelf, 5 high shelf, 6 band
        shelf. The chart, the filter panel and the effect panel share it. */
    static int filterTypeForIndex (int index);

    /** The selector index that shows a filter type, or -1 when none does
        (the selection then stays as it is). Type 3 shows the high-pass icon;
        type 9 gives index 7, which has no icon. */
    static int indexForFilterType (int type);

    /** Selects the index of a filter type on a selector and notes it in
        followedIndex; a type without an index leaves both alone (false). */
    static bool followFilterType (ZM_IconComboBox& selector, int type, int& followedIndex);

    /** Whether the selector's index, as its change message reports it, is a
        user's choice rather than one given to follow a filter of that type. */
    static bool isUsersChoice (const ZM_IconComboBox& selector, int type, int followedIndex);

    /** Gives a selector the seven filter-type pictures of the look, in
        selector order. */
    static void addFilterIcons (ZM_IconComboBox& selector);

    explicit BrickWallChart (AutoFilterProcessor& filterToShow);
    ~BrickWallChart() override;

    /** Shows the type selector, selects the filter's type on it and lets it
        fade out while the user drags on the chart. */
    void showTypeSelector();

    /** The parameters the handle edits; either may be null. */
    void setParameters (MidiParam* frequency, MidiParam* resonance);

    ZM_IconComboBox& getTypeSelector() noexcept { return typeSelector; }
    juce::Component* getSpectrumView() const noexcept { return spectrumView.get(); }
    const juce::Path& getResponsePath() const noexcept { return responsePath; }

    /** The cut-off the curve is drawn at, in Hz. */
    double getDrawnCutoff() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void focusLost (FocusChangeType cause) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void timerCallback() override;
    /** The response curve in the chart's pixels, and the mapping used. */
    juce::Path makeResponseCurve (juce::AffineTransform& transform) const;
    juce::Point<float> getHandlePosition() const;
    void drawBaseLine (juce::Graphics& g);
    void setFromPosition (juce::Point<int> position, bool clampResonance);
    void endGestures();
    void selectFilterType();

    /** The mapping of a curve's bounds onto the chart, 4 px in, y upward. */
    juce::AffineTransform transformFor (juce::Rectangle<float> bounds) const;

    AutoFilterProcessor* filter = nullptr;
    MidiParam* freqParam = nullptr;
    MidiParam* resParam = nullptr;

    juce::Path responsePath;
    juce::AffineTransform responseTransform;
    juce::Point<float> paintedHandle { -1.0f, -1.0f };
    std::unique_ptr<juce::Component> spectrumView;

    bool autoHideSelector = false;
    bool inGesture = false;

    // The index the chart last gave the selector to follow the filter: a
    // change message carrying it is the chart's own, however late it comes.
    int followedIndex = -1;
    ZM_IconComboBox typeSelector { {} };
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrickWallChart)
};
