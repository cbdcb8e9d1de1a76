#pragma once

#include "ParamLinkableComponent.h"
#include "editor/CachedLayer.h"
#include "editor/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MidiParam;
class NameAndValueLabel;
class ParameterValueObject;

/** The control of one continuous parameter: a rotary knob, a horizontal or a
    vertical bar (chosen by its shape), or a fader. It shows the parameter's
    value, its LFO automation and MIDI learn, carries a caption that shows the
    name, briefly the value, and takes a typed value (Ctrl-click), and turns
    drags and clicks into value changes inside host gestures.

    It writes the parameter only through MidiParam (setValueInternal and
    setValueFromReal, between beginGesture and endGesture); the two
    attachments (its own and the caption's) only listen. Its enabled state
    follows MidiParam::isGestureOrFlagSet.

    A null parameter is replaced by a private 0..1 parameter named "none",
    kept for the control's lifetime. Message thread only. */
class ZM_Slider : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public ParamLinkableComponent,
                  public juce::SettableTooltipClient,
                  private juce::Timer,
                  private juce::Label::Listener
{
public:
    explicit ZM_Slider (MidiParam* parameter);
    ~ZM_Slider() override;

    /** Re-reads the learning state, the link name and the enabled state, and repaints. */
    void refreshFromParameter();

    /** Creates the caption on first use and gives it the control's current
        name. Whoever renames the control calls it right after setName. */
    void updateNameLabel();

    /** Binds the control (and its caption) to another parameter; null binds
        it back to its private one. */
    void setMidiParam (MidiParam* other);

    /** Makes the bound parameter use the given value object; null names the control "none". */
    void setValueObject (ParameterValueObject* value);

    MidiParam* getMidiParam() const noexcept { return param; }
    NameAndValueLabel* getNameLabel() const noexcept { return nameLabel.get(); }

    /** The value object's units; empty without one. */
    juce::String getUnits() const;

    /** The parameter's display tag ("1/", ":1"); empty without a value object. */
    juce::String getTag() const;

    /** The end of the value object's current range in its active mode (0 without one). */
    float getRangeEnd() const;

    /** Writes the skew of the value object's active current range. */
    void setSkew (double skew);

    /** Ids of the knob's right-click menu. The learn items keep their own
        (221, 222); the entries that list the mappings get ids from
        mappedItemBase on, which the result handler ignores. */
    enum MenuIds
    {
        invertItemId = 11,
        editParameterItemId = 12,
        linkItemBase = 30000,
        pitchItemBase = 40000,
        beatItemBase = 50000,
        baseKeyItemBase = 60000,
        mappedItemBase = 70000
    };

    /** The right-click menu: re-linking (when a link target is set), MIDI
        learn, beat and pitch quantisation and the base key as the value
        object offers them, inversion and the parameter editor. */
    juce::PopupMenu buildContextMenu();

    /** Acts on a result of the menu; does nothing for 0, for ids it does not
        know, or when the slider has gone (it is bound through a
        component-safe callback). */
    static void popupMenuResult (int id, ZM_Slider* slider);

    /** The shape the control has for dragging and layout. */
    bool isHorizontalBar() const noexcept;
    bool isVerticalBar() const noexcept;

    /** 7: the shape follows the aspect ratio; any other value paints a fader
        with the caption along the top, and 1 also drags vertically. */
    int style = 7;

    /** Keeps the rotary knob whatever the aspect ratio. */
    bool forceRotary = false;

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void setVisible (bool shouldBeVisible) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void focusLost (FocusChangeType cause) override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void timerCallback() override;
    void labelTextChanged (juce::Label*) override {}
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    void attachToParameter();
    bool canEdit() const;
    bool isButtonHeldOnThis() const;
    void dragToValue (const juce::MouseEvent& e);
    void showContextMenu (const juce::MouseEvent& e);
    void openParameterEditor();

    // Drawing (ZM_SliderPainting.cpp).
    void deriveColours();
    void drawRotary (juce::Graphics& g, float baseValue, float shownValue);
    void drawSmallRotary (juce::Graphics& g, juce::Rectangle<float> ring, float pointerAngle);
    void drawBar (juce::Graphics& g, float baseValue, float shownValue, bool vertical);
    void drawFader (juce::Graphics& g, float shownValue);
    juce::Point<float> getLightOffset (juce::Point<float> knobCentre, float xFactor, float yFactor) const;
    CachedLayer::Key pictureKey (float baseValue, float shownValue) const;

    // The private parameter of a control made without one; declared before
    // the attachments so that they go first.
    std::unique_ptr<MidiParam> ownParam;
    MidiParam* param = nullptr;

    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<NameAndValueLabel> nameLabel;
    juce::GlowEffect learnGlow;

    float dragStartValue = 0.0f;

    // The text the caption's editor was opened with.
    juce::String typingStartText;

    juce::Colour shadeColour, bodyColour, lightColour;

    // The last drawing of the knob, bar or fader (not the caption).
    CachedLayer picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZM_Slider)
};

/** A quantisation submenu: the beat entries (ids 50000 + QIndex) or, with
    pitch, the scales (ids 40000 + 12-bit scale mask), each after "none"; the
    entry whose own value equals current is ticked. */
juce::PopupMenu buildQuantizationMenu (int current, bool pitch);

/** Makes the real value the default of the parameter bound to the slider: its
    position in the current range of the value object's active mode, written
    into that mode's record. An empty range leaves the default as it was. */
void setSliderDefaultFromReal (ZM_Slider* slider, double realValue);
