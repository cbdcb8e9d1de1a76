#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The browser's search field: a label edited in place on a single click.
    While it holds no real search text (its text contains "Search" in any
    case, or only blanks) it shows the placeholder "Search" with the look's
    browse icon; otherwise it shows the text and an "X" at its right end that
    clears the search.

    Clearing (the "X", or committing an empty text) puts the default text
    back and tells the listeners, so they hear the default text as the empty
    search. Message thread. */
class SearchBox : public juce::Label
{
public:
    /** defaultText doubles as the placeholder text and should contain
        "Search" in some case ("search" in this program). */
    SearchBox (const juce::String& name, const juce::String& defaultText);
    ~SearchBox() override;

    const juce::String& getDefaultText() const noexcept { return defaultText; }

    /** True when the field shows the placeholder rather than its text. */
    bool isShowingPlaceholder() const;

    /** A press on the fresh field clears it to a blank for typing (without
        telling the listeners); a press in the square at the right end clears
        the search. */
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The colour of the "X": dark red two thirds of the way to grey. */
    static juce::Colour getClearMarkColour();

protected:
    void textWasChanged() override;
    void editorShown (juce::TextEditor* inPlaceEditor) override;

private:
    const juce::String defaultText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};
