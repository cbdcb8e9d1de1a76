#pragma once

#include "editor/ColorShiftingComponent.h"
#include "shared/MessageThreadHub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;
class MySharedData;

/** The top bar's preset selector: shows the current preset's name ("*name*"
    while it has unsaved changes) and, on a click, a menu with one submenu per
    preset pack ("No Pack" last, for the files lying directly in the
    processor's preset folder) and one row per preset; picking a row loads
    that preset. Without packs the menu stays empty. A processor that is not
    one of ours lists its own programs instead.

    Refreshes on every change message of the processor. Message thread only,
    except audioProcessorChanged, which may arrive on any thread and only
    posts the refresh. */
class PresetsComboBox : public ColorShiftingComponent,
                        public juce::AudioProcessorListener,
                        public juce::ChangeListener
{
public:
    /** The hint shown while no preset name is known. */
    static constexpr const char* emptyHint = " presets ";

    /** The processor may be null (the box is then disabled); it must outlive
        the box. */
    explicit PresetsComboBox (juce::AudioProcessor* processor);
    ~PresetsComboBox() override;

    /** Rebuilds the shown text and the menu from the processor. */
    void refreshPresetMenu();

    /** The menu's result callback: 0 (dismissed) does nothing, and neither
        does a box that has gone. A preset row's id is its index in the
        processor's preset names plus 1, a program row's the program's index
        plus 1. */
    static void presetMenuResult (int result, PresetsComboBox* box);

    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    const juce::String& getText() const noexcept { return text; }

    /** The index of the shown text among the processor's preset names (-1
        when it names none, as for a modified preset). */
    int getCurrentIndex() const noexcept { return currentIndex; }

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void buildPresetRows (InternalPlugin& plugin);
    void buildProgramRows (juce::AudioProcessor& other);

    juce::PopupMenu menu;
    juce::AudioProcessor* processor;
    InternalPlugin* plugin;
    juce::String text;
    int currentIndex = -1;
    std::shared_ptr<MySharedData> sharedData;

    /** Carries the host-display notification, which may come from any
        thread, to a refresh on the message thread. */
    MessageThreadHub::Work refreshWork { [this]
                                         { refreshPresetMenu(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
