#pragma once

#include "editor/ColorShiftingComponent.h"
#include "shared/MessageThreadHub.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InternalPlugin;

/** The strip of ten quick-launch slots under the top bar. A click on an
    empty slot stores the name of the preset loaded now, a click on a filled
    slot loads its preset again, and a click on the "x" at its right end (the
    rightmost clearZone pixels) empties it. The slots are the processor's
    favourites: read when the strip is built, written back when it goes; the
    processor keeps them in its settings file.

    As many slots show as 100-pixel widths fit (4 to 10). Message thread
    only. */
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    static constexpr int numSlots = 10;
    static constexpr int clearZone = 25;

    /** One slot: a remembered preset name, empty for an empty slot. */
    class PresetButton : public ColorShiftingComponent,
                         public juce::AudioProcessorListener
    {
    public:
        /** The processor must outlive the slot. */
        explicit PresetButton (InternalPlugin* processor);
        ~PresetButton() override;

        const juce::String& getPresetName() const noexcept { return presetName; }
        void setPresetName (const juce::String& name) { presetName = name; }

        /** Whether the slot holds the processor's current preset (an empty
            slot while no preset name is current counts). */
        bool showsCurrentPreset() const;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    private:
        InternalPlugin* processor;
        juce::String presetName;

        /** Carries the processor's notifications, which may come from any
            thread, to a repaint on the message thread. */
        MessageThreadHub::Work repaintWork { [this]
                                             { repaint(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };

    /** The processor may be null (slots that stay empty); it must outlive
        the strip. */
    explicit PresetQuickLaunch (InternalPlugin* processor);
    ~PresetQuickLaunch() override;

    PresetButton& getSlot (int index) { return *buttons[index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    InternalPlugin* processor;
    juce::OwnedArray<PresetButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
