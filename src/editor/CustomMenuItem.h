#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One entry of a pop-up menu drawn by the program itself: an icon, a text,
    a highlight while the pointer is over it and a tinted box when ticked;
    an entry that cannot be chosen is dimmed. The icon and the text share the
    entry's centre line, and the text is in the font of the menu's other
    entries.
    A click on it triggers its menu item and closes the menu. Without a text
    the icon spreads across the entry. Colours are the entry's own ids,
    falling back to the look's; nothing is drawn behind it, so the menu's own
    background shows through. Message thread only. */
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    /** Copies the icon's path and its two fills; the copy is stroked 1 thick
        whatever the original's thickness, keeping its joints and ends. */
    CustomMenuItem (const juce::DrawablePath& iconToCopy, juce::String textToShow, bool isTicked);
    ~CustomMenuItem() override;

    /** 25 high, and wide enough for the icon and the whole text (at least
        100): the menu takes its width from its widest entry. */
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    static constexpr int entryHeight = 25;
    static constexpr int minimumWidth = 100;
    /** Room kept right of the text, so that it stays clear of the menu's
        border. */
    static constexpr int textEndMargin = 8;

    /** The text's font for an entry of that height: the look's pop-up menu
        font, as the menu's own entries use it, no higher than they allow. */
    juce::Font getTextFont (int height) const;

    void paint (juce::Graphics& g) override;

    /** The entry's own copy of its icon. */
    const juce::DrawablePath& getIcon() const noexcept { return icon; }
    const juce::String& getText() const noexcept { return text; }
    bool isTicked() const noexcept { return ticked; }

    /** False while it stands for a menu item that cannot be chosen, which it
        then draws dimmed. */
    bool isEnabledItem() const;

private:
    juce::DrawablePath icon;
    juce::String text;
    bool ticked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMenuItem)
};
