// The editor side of the processor base: its editor and its windows.

#include "InternalPlugin.h"

#include "editor/AP_Editor.h"
#include "editor/PluginWindow.h"
#include "editor/SettingsWindow.h"
#include "editor/StyleSheet.h"

bool InternalPlugin::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    // The host owns the editor; the editor's layout owns the panel. A
    // processor without a panel of its own (a member of another) has none.
    auto* panel = createUI();

    if (panel == nullptr)
        return nullptr;

    return new AP_Editor (panel, this);
}

void InternalPlugin::closeOwnWindows()
{
    // The windows of hosted plug-ins go with the main instance.
    if (mainInstance)
        PluginWindow::closeAllWindowsOnMessageThread();

    // The panels of these windows point into the processor.
    const juce::MessageManagerLock mml;
    SettingsWindow::removeDetachedWindows (this);

    if (mainInstance)
        SettingsWindow::removeDetachedWindows();
}
