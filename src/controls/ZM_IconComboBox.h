#pragma once

#include "editor/ColorShiftingComponent.h"

/** A one-choice selector that shows the chosen entry as a vector icon and,
    on a click, offers every icon in a pop-up menu. Used for the filter type
    and, through WaveformComboBox, for an oscillator's wave shape.

    The choice starts at -1, which shows no icon; any index outside the list
    shows none. Listeners hear of a changed choice through an asynchronous
    change message (several changes in a row may arrive as one), never of a
    re-selection of the same entry. Message thread only. */
class ZM_IconComboBox : public ColorShiftingComponent,
                        public juce::ChangeBroadcaster
{
public:
    explicit ZM_IconComboBox (const juce::String& componentName);
    ~ZM_IconComboBox() override;

    /** Appends a copy of the icon's shape, stroked 2 thick (joints and ends
        kept) in the scheme's tint at brightness 0.8, with no fill. */
    void addIcon (const juce::DrawablePath& source);

    int getNumIcons() const noexcept { return icons.size(); }

    /** Icon i, or null outside the list. */
    const juce::DrawablePath* getIcon (int index) const noexcept { return icons[index]; }

    /** Stores a different index, repaints and tells the listeners; the same
        index does nothing. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** The pop-up: one entry per icon, result id = index + 1. */
    juce::PopupMenu buildPopupMenu() const;

    /** Where and how the pop-up shows: at this control, at least as wide as
        it, one column, entries as high as the control within 12..24 pixels. */
    juce::PopupMenu::Options getPopupOptions();

    /** A closed pop-up's result: 0 (dismissed) does nothing, r selects r - 1. */
    void handlePopupResult (int result);

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void colourChanged() override;
    void paint (juce::Graphics& g) override;

protected:
    /** Empties the list (WaveformComboBox rebuilds it). */
    void clearIcons() { icons.clear(); }

private:
    juce::OwnedArray<juce::DrawablePath> icons;
    int selectedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZM_IconComboBox)
};
