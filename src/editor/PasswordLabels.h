#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Password labels are masked by state, not by what they hold: a label whose
    component name contains "password" (in any letter case) draws one "*" per
    character of its text, and draws its text plainly only while it shows the
    hint its panel put there with showPlaceholder. A typed password is thus
    never shown, whatever words it contains. Every panel that keeps a password
    in a label (the account forms, the knobs' captions) goes through these
    helpers; the look's label drawing reads them too. Message thread only. */

/** True when the label's component name contains "password", ignoring case. */
bool isPasswordLabel (const juce::Label& label);

/** Sets the hint as the label's text, without notification, and marks the
    label as showing it. The mark goes as soon as the label's editor opens or
    its text becomes anything else. */
void showPlaceholder (juce::Label& label, const juce::String& hint);

/** True while the label still shows the hint set by showPlaceholder. */
bool isShowingPlaceholder (const juce::Label& label);

/** The text the label is drawn with: its own text, or one "*" per character
    for a password label that does not show its placeholder. */
juce::String getDrawnText (const juce::Label& label);
