/*
 * Shows the framework's plug-in list editor over the format manager and known list of the shared
 * object, which the window keeps alive through its own shared pointer for as long as the editor
 * refers to it.
 */
#include "PluginListWindow.h"

#include "StyleSheet.h"
#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

PluginListWindow::PluginListWindow()
    : juce::DocumentWindow ("Available Plugins",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            true)
    , sharedData (MySharedData::getInstance())
{
    setContentOwned (new juce::PluginListComponent (sharedData->pluginFormatManager,
                                                    sharedData->knownPluginList,
                                                    getDeadMansPedalFile(),
                                                    nullptr),
                     true);

    setVisible (true);
    setAlwaysOnTop (true);

    const auto* content = getContentComponent();
    centreWithSize (content->getWidth() + 20, content->getHeight() + 20);

    setTitleBarHeight (titleBarHeight);
    // Replaces the button set given to the base class: only the close button stays, on the right.
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);

    setBackgroundColour (findColour (StyleSheet::backgroundColourId));
    setColour (juce::DocumentWindow::textColourId, findColour (StyleSheet::complementColourId));
}

// Members are destroyed before the base class, which would otherwise delete the content only after
// sharedData had let go.
PluginListWindow::~PluginListWindow()
{
    // The list component refers into the shared object.
    clearContentComponent();
    sharedData.reset();
}

juce::File PluginListWindow::getDeadMansPedalFile()
{
    return settingsFolder.getChildFile ("RecentlyCrashedPluginsList");
}

juce::PluginListComponent* PluginListWindow::getListComponent() const
{
    return dynamic_cast<juce::PluginListComponent*> (getContentComponent());
}

// The window must therefore live on the heap, and nothing may touch it after this call.
void PluginListWindow::closeButtonPressed()
{
    delete this;
}
