// The one place where the processor base reaches into the editor: its
// editor window and the icons of the look.

#include "InternalPlugin.h"

#include "editor/PluginWindow.h"
#include "editor/SettingsWindow.h"
#include "editor/StyleSheet.h"

juce::Path getDefaultLookIcon (int index)
{
    // The default look lives on the desktop, which the message thread owns.
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    if (auto* look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return look->getIcon (index).getPath();

    return {};
}

bool InternalPlugin::hasEditor() const
{
    // The editor shell that wraps a processor's panel is not part of the
    // program yet; until then hosts are told there is no editor.
    return false;
}

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    return nullptr;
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
