/*
 * Keeps a list box in step with a processor's parameter automations and turns clicks, menu choices
 * and the delete key into changes to them. A change message or a new processor makes
 * changeListenerCallback scan the parameters and hand results to setParameterAutomated, which
 * edits rows and automators and refreshes the box. Rows hold only cut names, so getting from a row
 * to its parameter takes a search through findParameterNamed. The selected index and the selected
 * automator are separate state: an automator can stay selected while no row is.
 */
#include "AutomationList.h"

#include "core/InternalPlugin.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"

namespace
{
constexpr int addIconIndex = 54;
constexpr int addButtonSize = 15;
constexpr int nameLength = 10;
const juce::Colour addButtonColour { 0xffffff00 };

// An automator whose target is a different parameter does not count, even when it is enabled.
bool isAutomated (MidiParam& parameter)
{
    auto* automator = parameter.getAutomator();
    return automator != nullptr && automator->target == &parameter && automator->isEnabled();
}
} // namespace

AutomationList::AutomationList()
    : juce::ListBox ({}, nullptr)
{
    addAndMakeVisible (addButton);

    if (auto* look = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
    {
        const auto icon = look->getIcon (addIconIndex).createCopy();
        addButton.setImages (icon.get());
    }

    addButton.addListener (this);
    addButton.setColour (juce::TextButton::buttonColourId, addButtonColour);
    addButton.setColour (StyleSheet::raisedPanelColourId, addButtonColour);
    addButton.setWantsKeyboardFocus (false);
    addButton.setToggleState (true, juce::dontSendNotification);

    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::accentColourId));
    setModel (this);
    setOutlineThickness (1);
}

AutomationList::~AutomationList()
{
    if (auto* plugin = processor.get())
        plugin->removeChangeListener (this);

    addButton.removeListener (this);
    // Detached while the rows still exist, because the base list box is destroyed after them and
    // must not call back into this model.
    setModel (nullptr);
}

juce::String AutomationList::cutName (const MidiParam& parameter)
{
    // The length passed to getName is only a request, so substring enforces it: "Modulation Rate"
    // and "Modulation Depth" both give "Modulation".
    return parameter.getName (nameLength).substring (0, nameLength);
}

ParameterAutomator* AutomationList::getSelectedAutomator() const
{
    return selectedAutomator.get();
}

void AutomationList::setPlugin (InternalPlugin* newProcessor)
{
    // From another thread the components are touched under the message
    // manager's lock; a thread told to exit while waiting for it leaves
    // everything as it was rather than going on without the lock.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    if (auto* previous = processor.get())
        previous->removeChangeListener (this);

    processor = newProcessor;

    if (newProcessor != nullptr)
        newProcessor->addChangeListener (this);

    changeListenerCallback (newProcessor);
}

MidiParam* AutomationList::findParameterNamed (const juce::String& name) const
{
    if (auto* plugin = processor.get())
        for (int i = 0; i < plugin->getNumParams(); ++i)
            if (auto* parameter = plugin->getParam (i); parameter != nullptr && cutName (*parameter) == name)
                return parameter;

    return nullptr;
}

void AutomationList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* plugin = processor.get();

    if (plugin == nullptr)
    {
        setParameterAutomated (-1, false);
        return;
    }

    // A row stands for every parameter of its name: it stays while any of
    // them is automated.
    juce::StringArray automatedNames;

    for (int i = 0; i < plugin->getNumParams(); ++i)
        if (auto* parameter = plugin->getParam (i); parameter != nullptr && isAutomated (*parameter))
            automatedNames.addIfNotAlreadyThere (cutName (*parameter));

    for (int i = 0; i < plugin->getNumParams(); ++i)
    {
        auto* parameter = plugin->getParam (i);

        if (parameter == nullptr)
            continue;

        const auto automated = isAutomated (*parameter);

        // An unautomated parameter is passed on only when no automated one shares its cut name,
        // since passing it on would remove the shared row. If "Modulation Rate" is automated and
        // "Modulation Depth" is not, the second is skipped and the row "Modulation" stays.
        if (automated || ! automatedNames.contains (cutName (*parameter)))
            setParameterAutomated (i, automated);
    }

    if (plugin->getNumParams() == 0)
        refreshListBox();
}

void AutomationList::setParameterAutomated (int parameterIndex, bool automated)
{
    auto* plugin = processor.get();

    if (plugin == nullptr || parameterIndex == -1)
    {
        selectedAutomator = nullptr;
        rows.clear();
        selectedRow = -1;
        refreshListBox();
        return;
    }

    auto* parameter = plugin->getParam (parameterIndex);

    if (parameter == nullptr)
        return;

    const auto name = cutName (*parameter);

    if (automated)
    {
        parameter->getOrCreateAutomator().setEnabled (true);
        rows.addIfNotAlreadyThere (name);

        // With no automator selected, the newly automated one takes its place. It is found through
        // the name search, as when a row is chosen, so parameters sharing a row lead to the same
        // automator.
        if (selectedAutomator == nullptr)
        {
            selectedRow = rows.size() - 1;

            if (auto* first = findParameterNamed (name))
                selectedAutomator = &first->getOrCreateAutomator();

            sendChangeMessage();
        }

        // Change messages are delivered later and merged, so this one and the one above reach a
        // listener as a single callback.
        sendChangeMessage();
    }
    else
    {
        rows.removeString (name);

        // A parameter that never had an automator is not automated already.
        if (auto* automator = parameter->getAutomator())
            automator->setEnabled (false);
    }

    refreshListBox();
}

void AutomationList::refreshListBox()
{
    // The box must learn the new row count before a row can be selected in it, and resized moves
    // the add button, whose place depends on that count.
    updateContent();
    selectRow (selectedRow, true, true);
    resized();
    repaint();
}

//==============================================================================
juce::PopupMenu AutomationList::buildAddMenu()
{
    juce::PopupMenu menu;
    auto* plugin = processor.get();

    if (plugin == nullptr)
        return menu;

    juce::String previousGroup;
    int sections = 0;

    for (int i = 0; i < plugin->getNumParams(); ++i)
    {
        auto* parameter = plugin->getParam (i);

        if (parameter == nullptr)
            continue;

        const auto name = cutName (*parameter);
        const auto group = plugin->getParameterGroupName (i);

        if (group.isNotEmpty())
        {
            // Headers follow changes of group in parameter order, so groups running A, A, B, A
            // give three headers.
            if (group != previousGroup)
            {
                menu.addSectionHeader (group);
                previousGroup = group;
                ++sections;
            }

            const auto base = findColour (StyleSheet::textColourId).withSaturation (0.5f);
            // Each new header turns the hue by a further tenth: from a base hue of 0.2, the first
            // section gets 0.3 and the third 0.5.
            const auto tint = base.withHue (base.getHue() + (float) sections / 10.0f);
            menu.addColouredItem (i + 1, name, tint, true, false);
        }
        else
        {
            menu.addItem (i + 1, name, true, false);
        }
    }

    return menu;
}

void AutomationList::handleAddMenuResult (int result)
{
    if (result <= 0)
        return;

    setParameterAutomated (result - 1, true);
    selectRow (rows.size() - 1, true, true);
}

void AutomationList::buttonClicked (juce::Button*)
{
    if (processor == nullptr)
        return;

    buildAddMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton),
                                  [safeThis = juce::Component::SafePointer<AutomationList> (this)] (int result)
                                  {
                                      // The menu is asynchronous, so the list may have been
                                      // deleted by the time a choice arrives.
                                      if (safeThis != nullptr)
                                          safeThis->handleAddMenuResult (result);
                                  });
}

//==============================================================================
int AutomationList::getNumRows()
{
    return rows.size();
}

void AutomationList::selectParameterOfRow (int row)
{
    // Stored even when out of range, so a deselection records -1 while the selected automator is
    // left as it was.
    selectedRow = row;

    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    if (auto* parameter = findParameterNamed (rows[row]))
    {
        selectedAutomator = &parameter->getOrCreateAutomator();
        sendChangeMessage();
    }
}

void AutomationList::selectedRowsChanged (int)
{
    selectParameterOfRow (getSelectedRow (0));
}

void AutomationList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Clicking the row that is already selected causes no selection change, so the click is
    // handled too. Taking the focus lets the delete key reach the list.
    selectParameterOfRow (row);
    grabKeyboardFocus();
}

void AutomationList::deleteKeyPressed (int row)
{
    if (row < 0)
        return;

    // Cleared because a later refreshListBox reselects this index, which would bring the selection
    // back on another row.
    selectedRow = -1;

    if (auto* parameter = findParameterNamed (rows[row]))
    {
        parameter->getOrCreateAutomator().setEnabled (false);
        parameter->postChangeMessage();
    }

    // No row stays selected, and the panel keeps editing what it edited.
    deselectAllRows();

    if (juce::isPositiveAndBelow (row, rows.size()))
        rows.remove (row);

    rows.minimiseStorageOverheads();
    updateContent();
    repaint();
}

void AutomationList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto text = findColour (StyleSheet::textColourId);

    if (rowIsSelected)
    {
        const auto background = text.interpolatedWith (findColour (StyleSheet::complementColourId), 0.5f);
        g.setColour (background.withBrightness (0.2f));
        g.fillRect (0, 0, width, height);
    }

    auto textColour = text;

    if (isLightScheme())
        textColour = text.withBrightness (0.66f);
    else if (rowIsSelected)
        textColour = text.withBrightness (0.8f);

    g.setColour (textColour);
    g.drawText (rows[row], 10, 0, width - 20, height, juce::Justification::centredLeft, false);
}

void AutomationList::paint (juce::Graphics& g)
{
    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::accentColourId));

    if (getWidth() > 49)
        juce::ListBox::paint (g);
}

void AutomationList::paintOverChildren (juce::Graphics& g)
{
    drawBevelFrame (g, *this);
    drawLitPanel (g, *this);

    if (! rows.isEmpty())
        return;

    // The cast picks the 0 to 255 alpha overload, where 178 is about 70 percent; the float
    // overload expects 0 to 1.
    g.setColour (isLightScheme() ? findColour (StyleSheet::raisedPanelColourId)
                                 : findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 178));
    g.setFont (juce::Font (14.0f, juce::Font::italic));
    g.drawText ("Add Automation", juce::Rectangle<int> (5, 4, getWidth() - 10, getHeight() - 4), juce::Justification::centred, false);
}

void AutomationList::resized()
{
    juce::ListBox::resized();

    const auto w = getWidth();
    const auto h = getHeight();

    // An empty list centres the button above the hint: at 200 by 100 pixels it sits at x 93, y 27.
    // Otherwise it goes at the right, just under the last row: with three rows of 22 pixels, y is
    // 70.
    if (rows.isEmpty())
        addButton.setBounds (w / 2 - 7, h / 2 - addButtonSize - 8, addButtonSize, addButtonSize);
    else
        addButton.setBounds (w - addButtonSize - 4, rows.size() * getRowHeight() + 4, addButtonSize, addButtonSize);
}
