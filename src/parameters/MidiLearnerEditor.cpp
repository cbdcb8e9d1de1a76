// The learner's menus: shown in the look, so they live on the editor side.

#include "MidiLearner.h"

#include "shared/EngineLook.h"

// The lock is held while the entries are read, as the load thread may be adding to them.
void MidiLearner::fillLearnMenu (juce::PopupMenu& menu, std::optional<juce::Colour> mappedColour, int mappedIdBase)
{
    menu.addItem (learnItemId, "Add Midi Trigger", true, false);
    menu.addItem (clearItemId, "Clear Shortcuts", true, false);

    const juce::ScopedLock sl (entriesLock);

    if (entries.isEmpty())
        return;

    menu.addSectionHeader ("Mapped:");

    // Counting down puts the newest first while each id keeps the list index: three mappings with
    // a base of 3 get the ids 5, 4 and 3.
    for (auto i = entries.size(); --i >= 0;)
    {
        const auto text = entries.getUnchecked (i)->message.getDescription();

        if (mappedColour.has_value())
            menu.addColouredItem (mappedIdBase + i, text, *mappedColour);
        else
            menu.addItem (mappedIdBase + i, text);
    }
}

void MidiLearner::addLearnMenuItems (juce::PopupMenu& menu, int mappedIdBase)
{
    fillLearnMenu (menu, std::nullopt, mappedIdBase);
}

bool MidiLearner::showLearnMenu (juce::Component* target)
{
    // False tells the caller that no menu was opened.
    if (! juce::ModifierKeys::getCurrentModifiers().isRightButtonDown())
        return false;

    juce::PopupMenu menu;
    fillLearnMenu (menu, getDefaultLookColour (LookColour::mapped, juce::Colours::green), 3);

    // The menu outlives this call and possibly the learner; the weak reference is then null and
    // the choice is dropped.
    juce::WeakReference<MidiLearner> weakThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [weakThis] (int result)
                        {
                            if (auto* learner = weakThis.get())
                                learner->handleLearnMenuResult (result);
                        });
    return true;
}
