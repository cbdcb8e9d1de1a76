#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A desktop window around a hosted plug-in's editor, framed by the
    program's window panel. Every open one is listed in activeWindows; its
    close button deletes it, and closeAllWindows deletes them all. The hosted
    processor must outlive its window. Message thread only. */
class PluginWindow : public juce::DocumentWindow
{
public:
    static constexpr int titleBarHeight = 20;

    /** Opens the processor's editor (the framework's generic one when the
        processor has none) in a new window on the desktop. */
    explicit PluginWindow (juce::AudioProcessor& processorToShow);

    /** Tells the processor that its editor goes, then deletes it. */
    ~PluginWindow() override;

    /** Deletes every open plug-in window, the last opened first. */
    static void closeAllWindows();

    /** closeAllWindows, run on the message thread itself, since hosted
        editors expect to be taken down there: another thread waits for it
        (one that holds the message manager's lock runs it directly). Callable
        from any thread that does not hold a lock the message thread may be
        waiting for. */
    static void closeAllWindowsOnMessageThread();

    /** The open windows, in the order they were opened. */
    static juce::Array<PluginWindow*> activeWindows;

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor; }

    void closeButtonPressed() override;

private:
    class Frame;

    juce::AudioProcessor* processor;
    juce::AudioProcessorEditor* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
