/*
 * Connects one parameter to a control on the screen: clicks, drags, double clicks and typed text
 * go out to the parameter, and its changes come back as repaints. A press opens a gesture, drags
 * write normalised values while it is open, and the release closes it. The attachment repaints on
 * a new value, a change message re-reads the rest of the state through refreshFromParameter, and a
 * timer repaints while automation runs. The change listener and the attachments must move together
 * whenever the control is bound to another parameter.
 */
#include "ZM_Slider.h"

#include "NameAndValueLabel.h"
#include "parameters/MidiParam.h"

#include <cmath>

namespace
{
// 1000 / 33 gives about 30 repaints a second while automation runs.
constexpr int automationRepaintMs = 33;
constexpr int captionStripHeight = 12;
constexpr int minimumHeight = 14;

const juce::Colour learnMappedColour { 0xffffa500 };
const juce::Colour learnUnmappedColour { 0xff008000 };
const juce::Colour idleGlowColour { 0xff0000ff };
} // namespace

ZM_Slider::ZM_Slider (MidiParam* parameter)
    : ParamLinkableComponent ("noname")
{
    // The glow is the control's component effect only while it shows
    // something: JUCE draws a control with an effect into a picture of its
    // own and blurs that on every paint, which for a glow of radius 0 draws
    // nothing more than the control itself.
    learnGlow.setGlowProperties (2.0f, juce::Colours::white);
    learnGlow.setGlowProperties (0.0f, juce::Colour (0xffadd8e6));

    if (parameter == nullptr)
    {
        // From here on param is never null: setMidiParam falls back to the same private parameter
        // when it is given null.
        ownParam = std::make_unique<MidiParam> ("none", juce::NormalisableRange<float> (0.0f, 1.0f));
        parameter = ownParam.get();
    }

    param = parameter;
    juce::Component::setName (param->getName (1024));

    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::none);

    attachToParameter();
    param->addChangeListener (this);
    startTimer (automationRepaintMs);

    refreshFromParameter();
}

ZM_Slider::~ZM_Slider()
{
    // Whatever could call back into this object is cut off first. The effect is only pointed to by
    // the component, so it is taken out before the learnGlow member is destroyed.
    stopTimer();
    param->removeChangeListener (this);
    nameLabel.reset();
    attachment.reset();
    setComponentEffect (nullptr);
}

void ZM_Slider::attachToParameter()
{
    // The callback ignores the value it is handed, because paint reads the parameter itself. The
    // previous attachment is destroyed by the assignment, after the new one has been built.
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float)
                                                              { repaint(); });
    attachment->sendInitialUpdate();
}

//==============================================================================
void ZM_Slider::refreshFromParameter()
{
    if (param == nullptr || param->getValueObject() == nullptr)
        return;

    if (param->isLearning())
        learnGlow.setGlowProperties (3.0f, param->getNumMapEntries() > 0 ? learnMappedColour : learnUnmappedColour);
    else
        learnGlow.setGlowProperties (0.0f, idleGlowColour);

    // Setting the effect repaints.
    auto* const wantedEffect = param->isLearning() ? &learnGlow : nullptr;

    if (getComponentEffect() != wantedEffect)
        setComponentEffect (wantedEffect);
    else
        repaint();

    // Only a control with a link target takes its name from the parameter again; the others keep
    // the name their owner gave them.
    if (linkTarget != nullptr)
    {
        juce::Component::setName (param->getName (1024));
        updateNameLabel();
    }

    // A refresh in the middle of a press must not disable the control: canEdit would then refuse
    // the rest of the drag.
    if (! isButtonHeldOnThis())
        setEnabled (param->isGestureOrFlagSet());

    repaint();
}

bool ZM_Slider::isButtonHeldOnThis() const
{
    // JUCE has a source for each mouse or finger, and isDragging is true as soon as a button is
    // down, moved or not.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getComponentUnderMouse() == this && source.isDragging())
            return true;

    return false;
}

void ZM_Slider::updateNameLabel()
{
    const auto name = getName();

    if (nameLabel == nullptr)
    {
        nameLabel = std::make_unique<NameAndValueLabel> (this, "SliderName-nameLabel", name);
        // Listening to the caption is what brings its closing editor to editorHidden, where the
        // typed text is read.
        nameLabel->addListener (this);
        addAndMakeVisible (*nameLabel);
    }

    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setVisible (true);
    nameLabel->setWantsKeyboardFocus (false);
    nameLabel->setName (name);

    // Setting the text would close an open editor and take what it holds.
    if (! nameLabel->isShowingValue() && ! nameLabel->isBeingEdited())
        nameLabel->setText (name, juce::dontSendNotification);

    copyAllExplicitColoursTo (*nameLabel);
    nameLabel->setVisible (true);
    // Called directly because a newly made caption needs its bounds although the control's size
    // has not changed.
    resized();
}

void ZM_Slider::setMidiParam (MidiParam* other)
{
    if (other == nullptr)
    {
        if (ownParam == nullptr)
            ownParam = std::make_unique<MidiParam> ("none", juce::NormalisableRange<float> (0.0f, 1.0f));

        other = ownParam.get();
    }

    if (other == param)
        return;

    // The gesture is closed while param still points to the old parameter; afterwards mouseUp
    // would reach only the new one and the old gesture would stay open.
    param->endGesture();
    param->removeChangeListener (this);
    param = other;
    param->addChangeListener (this);

    // Both attachments follow the new parameter, so that the knob and its
    // caption show its values rather than the old one's.
    attachToParameter();

    if (nameLabel != nullptr)
        nameLabel->attachToParameter();

    if (param->getValueObject() != nullptr)
    {
        refreshFromParameter();
        setEnabled (true);
    }
    else
    {
        juce::Component::setName ("none");
        updateNameLabel();
    }

    refreshFromParameter();
}

void ZM_Slider::setValueObject (ParameterValueObject* value)
{
    if (value != nullptr)
    {
        param->setValueObject (value);
        refreshFromParameter();
        setEnabled (true);
    }
    else
    {
        juce::Component::setName ("none");
        updateNameLabel();
    }
}

juce::String ZM_Slider::getUnits() const
{
    if (auto* object = param->getValueObject())
        return object->units;

    return {};
}

juce::String ZM_Slider::getTag() const
{
    if (param->getValueObject() != nullptr)
        return param->getTag();

    return {};
}

float ZM_Slider::getRangeEnd() const
{
    if (auto* object = param->getValueObject())
        return object->getCurrentRange().end;

    return 0.0f;
}

void ZM_Slider::setSkew (double skew)
{
    if (auto* object = param->getValueObject())
        object->getCurrentRange().skew = (float) skew;
}

bool ZM_Slider::isHorizontalBar() const noexcept
{
    // At a height of 40 a width of 60 is already a bar (60 >= 1.5 * 40), while 59 still is not.
    return ! forceRotary && (float) getWidth() >= 1.5f * (float) getHeight();
}

bool ZM_Slider::isVerticalBar() const noexcept
{
    return ! forceRotary && (float) getHeight() >= 1.5f * (float) getWidth();
}

//==============================================================================
void ZM_Slider::resized()
{
    if (style == 7)
    {
        if (getHeight() < minimumHeight)
        {
            // setSize runs resized again with the valid height, and that call does the layout.
            setSize (getWidth(), minimumHeight);
            return;
        }

        if (nameLabel == nullptr)
            return;

        if (isHorizontalBar() || isVerticalBar())
        {
            nameLabel->setBounds (getLocalBounds());
            return;
        }

        const auto w = getWidth();
        const auto h = getHeight();
        // The caption ends one radius above the line h / 2 + 7.5. For 60 x 70 the radius is min
        // (27, 30) - 2 = 25, and y = 35 + 7.5 - 25 - 12 = 5.5, cut to 5.
        const auto radius = juce::jmin ((h - 15) / 2, w / 2) - 2;
        const auto y = (int) std::trunc ((double) h * 0.5 + 7.5 - (double) radius - (double) captionStripHeight);
        nameLabel->setBounds (0, y, w, captionStripHeight);
        return;
    }

    if (nameLabel != nullptr)
        nameLabel->setBounds (0, 0, getWidth(), captionStripHeight);
}

void ZM_Slider::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    // Showing the control also creates a missing caption, so a control gets one when its parent
    // makes it visible.
    if (shouldBeVisible)
        updateNameLabel();
    else if (nameLabel != nullptr)
        nameLabel->setVisible (false);
}

void ZM_Slider::lookAndFeelChanged()
{
    if (nameLabel != nullptr)
        copyAllExplicitColoursTo (*nameLabel);

    repaint();
}

//==============================================================================
bool ZM_Slider::canEdit() const
{
    return param != nullptr && param->getValueObject() != nullptr && isEnabled();
}

void ZM_Slider::mouseDown (const juce::MouseEvent& e)
{
    // A control disabled by its own flag still answers clicks; only a
    // disabled parent blocks them.
    setEnabled (true);

    if (! canEdit())
        return;

    // Without a showing caption a left press with Ctrl goes on below and starts a drag at a tenth
    // of the speed.
    if (e.mods.isCtrlDown() && nameLabel != nullptr && nameLabel->isShowing())
    {
        // Kept so that editorHidden can tell an edited text from an untouched one.
        typingStartText = juce::String (param->getValueObject()->getValue());
        nameLabel->setText (typingStartText, juce::dontSendNotification);
        nameLabel->showEditor();
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        showContextMenu (e);
        return;
    }

    // No gesture is opened here, so the drag that may follow changes nothing: mouseDrag asks for
    // an open one.
    if (param->isLearning())
    {
        param->startLearning();
        return;
    }

    param->beginGesture();

    // The start is taken in the host's orientation, which is what
    // setValueInternal expects: an inverted parameter is not mirrored by a click.
    dragStartValue = param->getValue();
    // Bars jump to the pressed position at once. A knob stays where it is, since its drag distance
    // is still 0.
    dragToValue (e);
}

void ZM_Slider::dragToValue (const juce::MouseEvent& e)
{
    const auto w = (float) juce::jmax (1, getWidth());
    const auto h = (float) juce::jmax (1, getHeight());
    float v;

    // Bars, and style 1, take the position under the mouse, upwards counting as more. Otherwise
    // the drag is relative and 300 pixels make the full travel: from 0.5, 30 pixels right and 30
    // up give 0.5 + 60 / 300 = 0.7.
    if (style == 1 || isVerticalBar())
        v = (h - (float) e.y) / h;
    else if (isHorizontalBar())
        v = (float) e.x / w;
    else
        v = dragStartValue + (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY()) / 300.0f;

    v = juce::jlimit (0.0f, 1.0f, v);

    // Fine adjustment keeps a tenth of the distance from the start: a target of 0.9 from 0.4
    // becomes 0.45. It works on the limited value, so the result stays between the start and the
    // target.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        v = (v - dragStartValue) / 10.0f + dragStartValue;

    param->setValueInternal (v, true, 0.0);
    repaint();
}

void ZM_Slider::mouseDrag (const juce::MouseEvent& e)
{
    // The open gesture tells a value drag from a press that opened the editor, the menu or
    // learning.
    if (canEdit() && ! e.mods.isRightButtonDown() && param->isInGesture())
        dragToValue (e);
}

void ZM_Slider::mouseUp (const juce::MouseEvent&)
{
    if (! param->isGestureOrFlagSet())
        setEnabled (false);

    param->endGesture();
}

void ZM_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! canEdit())
        return;

    // The default is a position of the real value; like a click it is handed
    // over in the host's orientation.
    auto v = param->applySkew (param->getDefaultValue());

    if (param->isInverted())
        v = 1.0f - v;

    // JUCE reports a double click after the second release, when mouseUp has closed its gesture,
    // so the reset opens one of its own.
    param->beginGesture();
    param->setValueInternal (v, true, 0.0);
    param->endGesture();
    repaint();
}

void ZM_Slider::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ZM_Slider::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ZM_Slider::focusLost (FocusChangeType)
{
    param->endGesture();
}

void ZM_Slider::enablementChanged()
{
    repaint();
}

void ZM_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromParameter();
}

void ZM_Slider::timerCallback()
{
    // Automation moves the value without notifications: follow it while it
    // runs and the control can be seen.
    if (isShowing() && param->getValueObject() != nullptr && param->isAutomationEnabled())
        repaint();
}

//==============================================================================
void ZM_Slider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // JUCE tells listeners before the caption takes the typed text, and on
    // Escape too (with the text put back): the editor holds what counts.
    const auto text = editor.getText().trim();
    const auto startText = typingStartText;
    typingStartText.clear();

    // An unchanged text is not written back, as its rounding could move the value. At least one
    // digit is needed, so a lone "-" or "." is ignored, and so is a text with a unit or an
    // exponent.
    if (text != startText && text.containsOnly ("0123456789.-") && text.containsAnyOf ("0123456789")
        && param->getValueObject() != nullptr)
    {
        const auto x = text.getDoubleValue();
        // With the tag ":1" the typed number is a ratio: 4 becomes 1 - 1/4 = 0.75 and 1 becomes 0.
        // Typing 0 gives an infinite result, which the check below drops.
        const auto real = getTag() == ":1" ? 1.0 - 1.0 / x : x;

        if (std::isfinite (real))
            param->setValueFromReal (real);
    }

    // Whatever was typed, the caption shows the value for a moment and then
    // its name again, rather than keeping the text of the edit.
    if (nameLabel != nullptr)
        nameLabel->showValue();
}

//==============================================================================
void setSliderDefaultFromReal (ZM_Slider* slider, double realValue)
{
    if (slider == nullptr || slider->getMidiParam() == nullptr)
        return;

    auto* object = slider->getMidiParam()->getValueObject();

    if (object == nullptr)
        return;

    auto& record = object->getActiveRecord();
    const auto start = (double) record.currentRange.start;
    const auto end = (double) record.currentRange.end;

    if (start == end)
        return;

    // The proportion is linear, without the range's skew, which mouseDoubleClick applies when it
    // resets: in a range of 20 to 220 the real value 70 is stored as 0.25.
    record.defaultProportion = (float) ((realValue - start) / (end - start));
}
