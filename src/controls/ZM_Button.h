#pragma once

#include "ParamLinkableComponent.h"
#include "editor/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MidiParam;

/** The on/off control of a parameter: a square or rounded button that
    switches its parameter between 0 and 1, as a toggle or, for a parameter
    whose button mode is 2, only while it is held. It shows the value
    object's off or on icon (or, without one, the parameter's name), glows
    while the parameter learns MIDI or is automated, and offers the learn
    menu on a right press.

    It writes the parameter only through MidiParam (setValueInternal between
    beginGesture and endGesture); its attachment only listens. A null
    parameter is replaced by a private 0..1 parameter named "button", kept for
    the control's lifetime. Message thread only. */
class ZM_Button : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public juce::SettableTooltipClient,
                  public juce::KeyListener,
                  public ParamLinkableComponent
{
public:
    explicit ZM_Button (MidiParam* parameter);
    ~ZM_Button() override;

    /** Re-reads the learning and automation state, the colour and the link
        name, and repaints. */
    void refreshFromParameter();

    /** The bound parameter; never null. */
    MidiParam* getMidiParam() const noexcept { return param; }

    /** Binds the button to another parameter, as the constructor does; null
        binds it to its private one. */
    void setMidiParam (MidiParam* other);

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The button handles no keys. */
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool, juce::Component*) override { return false; }

private:
    void attachToParameter();
    bool isMomentary() const noexcept;
    float getRealValue() const;
    void toggleOnPress();
    void endOwnGesture();

    // The private parameter of a button made without one; declared before
    // the attachment so that the attachment goes first.
    std::unique_ptr<MidiParam> ownParam;
    MidiParam* param = nullptr;

    std::unique_ptr<juce::ParameterAttachment> attachment;
    juce::GlowEffect glow;

    // The current press acted on the value (a left press on an enabled
    // button); a release after any other press, such as the one that opened
    // the learn menu, must not touch the value.
    bool pressActive = false;

    // A gesture this button opened and has not closed yet, closed at the
    // latest when the button goes, so that the host never stays in touch mode.
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZM_Button)
};
