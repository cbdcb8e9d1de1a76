#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;
class MidiParam;
class ParameterAutomator;

/** The list of a processor's automated parameters, with an "add" button that
    offers every parameter in a menu. It is its own list-box model.

    A parameter is known by its name cut to 10 characters, across rows, menu
    and processor: parameters whose names agree that far share one row, and
    a row stands for the first of them. Choosing a row selects that
    parameter's automator (created when missing); the list tells its
    listeners with a change message. Deleting a row switches that automation
    off but leaves the selection alone. Automators belong to their
    parameters: the list never deletes one.

    The processor and the selected automator are held weakly, so either may
    go first: a gone automator reads as none, and a gone processor empties
    the list. Message thread, apart from setPlugin (see there). */
class AutomationList : public juce::ListBoxModel,
                       public juce::ListBox,
                       public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::Button::Listener
{
public:
    AutomationList();
    ~AutomationList() override;

    /** Lists the processor's automated parameters and follows its change
        messages. Callable from another thread: it takes the message
        manager's lock, and changes nothing when the calling thread is told to
        exit before it has it. */
    void setPlugin (InternalPlugin* processor);

    /** Turns parameter i's automation on (adding its row) or off (removing
        it); -1 or a gone processor empties the list. */
    void setParameterAutomated (int parameterIndex, bool automated);

    /** The add menu over the processor's parameters (id = index + 1), with a
        tinted section per named group; empty without a processor. */
    juce::PopupMenu buildAddMenu();

    /** A closed add menu's result: r > 0 automates parameter r - 1 and
        selects the last row; 0 does nothing. */
    void handleAddMenuResult (int result);

    /** The automator the panel edits, or null. */
    ParameterAutomator* getSelectedAutomator() const;
    int getSelectedRowIndex() const noexcept { return selectedRow; }
    const juce::StringArray& getRowNames() const noexcept { return rows; }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }

    /** The name by which rows, menu and processor know a parameter. */
    static juce::String cutName (const MidiParam& parameter);

    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    // ListBox
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    /** The first parameter whose cut name is the text, or null. */
    MidiParam* findParameterNamed (const juce::String& name) const;
    void selectParameterOfRow (int row);
    void refreshListBox();

    juce::StringArray rows;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    juce::WeakReference<ParameterAutomator> selectedAutomator;
    int selectedRow = -1;
    juce::WeakReference<InternalPlugin> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationList)
};
