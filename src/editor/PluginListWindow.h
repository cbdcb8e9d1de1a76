#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MySharedData;

/** "Available Plugins": a window on the shared object's list of known
    plug-ins and its format manager, with the framework's list editor. Its
    close button deletes it; one left open goes at shutdown. Message thread
    only. */
class PluginListWindow : public juce::DocumentWindow,
                         public juce::DeletedAtShutdown
{
public:
    static constexpr int titleBarHeight = 20;

    PluginListWindow();
    ~PluginListWindow() override;

    /** The crash guard of a scan: "RecentlyCrashedPluginsList" in the
        settings folder. */
    static juce::File getDeadMansPedalFile();

    juce::PluginListComponent* getListComponent() const;

    void closeButtonPressed() override;

private:
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};
