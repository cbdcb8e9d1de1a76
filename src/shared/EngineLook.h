#pragma once

#include <juce_graphics/juce_graphics.h>

/** Everything the engine asks of the program's look. The look (StyleSheet)
    belongs to the editor side, which defines these in EngineLookEditor.cpp:
    the engine never includes an editor header, so its calls into the look go
    through here, by the look's own names for its colours.

    The default look belongs to the message thread: the colour and icon
    getters are called there only. */

/** Makes the program's look the process's default look when the default is
    not one already. On another thread the change is posted to the message
    thread and not waited for (a juce::Thread asked to exit changes nothing). */
void ensureStyleSheetIsDefault();

/** Makes a new look with the default scheme the process's default look, on
    the same terms. */
void makeNewStyleSheetDefault();

/** The look's colours that the engine copies into its parameters and menus. */
enum class LookColour
{
    solo,  // the look's soloColourId: the gain stage's "Solo" button
    mute,  // the look's muteColourId: the gain stage's "Mute" button
    mapped // the look's greenColourId: learned MIDI mappings in the learn menu
};

/** The default look's colour, or the fallback when the look does not set it.
    Message thread. */
juce::Colour getDefaultLookColour (LookColour which, juce::Colour fallback);

/** The default look's icon of that index; an empty path when the default look
    is not the program's own. Message thread. */
juce::Path getDefaultLookIcon (int index);
