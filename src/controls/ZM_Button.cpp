/*
 * Switches a parameter on and off with the mouse and paints its state. A press opens a gesture and
 * writes 0 or 1; the release closes it, first writing 0 if a momentary button is still on. Two
 * flags carry the press from one to the other. Change messages from the parameter refresh the
 * glow, colours and name, while its attachment only triggers repaints. When the parameter is
 * replaced, the open gesture is closed and the listener and attachment move to the new one.
 */
#include "ZM_Button.h"

#include "editor/StyleSheet.h"
#include "parameters/MidiParam.h"

#include <utility>

namespace
{
const juce::Colour learnMappedColour { 0xffffa500 };
const juce::Colour learnUnmappedColour { 0xff008000 };
const juce::Colour idleGlowColour { 0xff0000ff };

// The component's own look comes first, then the default one. The result is null when neither is a
// StyleSheet, so callers must check it.
StyleSheet* findStyleSheet (juce::Component& c)
{
    if (auto* look = dynamic_cast<StyleSheet*> (&c.getLookAndFeel()))
        return look;

    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}
} // namespace

ZM_Button::ZM_Button (MidiParam* parameter)
    : ParamLinkableComponent ("noname")
{
    glow.setGlowProperties (2.0f, juce::Colours::white);
    setTooltip ({});

    if (parameter == nullptr)
    {
        ownParam = std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f));
        parameter = ownParam.get();
    }

    param = parameter;

    if (auto* object = param->getValueObject())
    {
        juce::Component::setName (param->getName (1024));

        const auto c = object->getColour();
        setColour (juce::TextButton::buttonOnColourId, c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.5f))));
        setColour (juce::TextButton::buttonColourId, c.withMultipliedAlpha (0.15f));
    }

    setWantsKeyboardFocus (false);
    attachToParameter();
    param->addChangeListener (this);
    refreshFromParameter();
}

ZM_Button::~ZM_Button()
{
    // The gesture and the listener need param while it is still alive, and the attachment must be
    // gone before ownParam is destroyed.
    endOwnGesture();
    param->removeChangeListener (this);
    attachment.reset();
    // The component keeps only a pointer to glow, and glow is destroyed before the Component base.
    setComponentEffect (nullptr);
}

void ZM_Button::attachToParameter()
{
    // The callback ignores the value it is given because paint reads the current one from the
    // value object.
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float)
                                                              { repaint(); });
    attachment->sendInitialUpdate();
}

void ZM_Button::setMidiParam (MidiParam* other)
{
    if (other == nullptr)
    {
        if (ownParam == nullptr)
            ownParam = std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f));

        other = ownParam.get();
    }

    // Rebinding the same parameter leaves a press in progress alone.
    if (other == param)
        return;

    // Closes the gesture on the old parameter before param changes, and clears the press so that
    // its release cannot write to the new one.
    endOwnGesture();
    pressActive = false;
    param->removeChangeListener (this);
    param = other;
    param->addChangeListener (this);
    attachToParameter();

    if (param->getValueObject() != nullptr)
        juce::Component::setName (param->getName (1024));

    refreshFromParameter();
}

//==============================================================================
void ZM_Button::refreshFromParameter()
{
    auto* object = param != nullptr ? param->getValueObject() : nullptr;

    if (object == nullptr)
        return;

    // Learning wins over automation; with neither, the effect stays attached with a radius of 0.
    if (param->isLearning())
        glow.setGlowProperties (3.0f, param->getNumMapEntries() > 0 ? learnMappedColour : learnUnmappedColour);
    else if (param->isAutomationEnabled())
        glow.setGlowProperties (3.0f, findColour (StyleSheet::accentColourId).interpolatedWith (idleGlowColour, 0.5f));
    else
        glow.setGlowProperties (0.0f, idleGlowColour);

    if (getComponentEffect() != &glow)
        setComponentEffect (&glow);

    setColour (juce::TextButton::buttonColourId, object->getColour());
    setColour (StyleSheet::raisedPanelColourId, object->getColour());

    if (linkTarget != nullptr)
        juce::Component::setName (param->getName (1024));

    repaint();
}

void ZM_Button::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromParameter();
}

//==============================================================================
bool ZM_Button::isMomentary() const noexcept
{
    return param->buttonMode == MidiParam::ButtonMode::momentary;
}

float ZM_Button::getRealValue() const
{
    if (auto* object = param->getValueObject())
        return object->getValue();

    return 0.0f;
}

// Does nothing when no gesture is open, so the destructor, setMidiParam and mouseUp can call it
// without checking.
void ZM_Button::endOwnGesture()
{
    if (gestureOpen)
        param->endGesture();

    gestureOpen = false;
}

void ZM_Button::toggleOnPress()
{
    auto v = 0.0f;

    if (auto* object = param->getValueObject())
    {
        const auto& range = object->getCurrentRange();
        // Snapped and normalised, so that 0 stands for the lower end of whatever range is set: in
        // a range of 0 to 10 without steps, 5 becomes 0.5 and the press writes 0. Without a value
        // object v stays 0 and the press writes 1.
        v = range.convertTo0to1 (range.snapToLegalValue (object->getValue()));
    }

    param->beginGesture();
    gestureOpen = true;
    param->setValueInternal (v == 0.0f ? 1.0f : 0.0f, false, 0.0);
    repaint();
}

void ZM_Button::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so that a press that returns early below leaves its release without effect.
    pressActive = false;

    if (! isEnabled())
        return;

    // A right press belongs to the learn menu, whether or not the menu could
    // be shown; its release changes nothing either, so that a value held on
    // (by MIDI or the host) does not drop to 0 when the menu opens.
    if (param->showLearnMenu (this) || e.mods.isRightButtonDown())
        return;

    pressActive = true;

    // A momentary button writes 1 here only when the value is 0 or there is no value object; a
    // value that is already on falls through to the toggle.
    if (isMomentary() && (param->getValueObject() == nullptr || getRealValue() == 0.0f))
    {
        param->beginGesture();
        gestureOpen = true;
        param->setValueInternal (1.0f, false, 0.0);
        repaint();
        return;
    }

    toggleOnPress();
}

void ZM_Button::mouseUp (const juce::MouseEvent&)
{
    // Only the release of a press that acted does anything.
    if (! std::exchange (pressActive, false))
        return;

    // Written before endOwnGesture, so that the change to 0 still belongs to the gesture of the
    // press.
    if (isMomentary() && getRealValue() != 0.0f)
        param->setValueInternal (0.0f, true, 0.0);

    // Every such release closes the gesture its press opened, also the
    // momentary release that finds the value at 0 already (MIDI held it on
    // when the press came, and the press switched it off).
    endOwnGesture();
    repaint();
}

//==============================================================================
void ZM_Button::paint (juce::Graphics& g)
{
    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    updateColours();
    const auto on = object->getValue() > 0.0f;

    // Without an alternate icon the normal one serves both states.
    const auto useOnIcon = on && ! object->alternateIcon.isEmpty();
    const auto& iconPath = useOnIcon ? object->alternateIcon : object->icon;
    const auto& iconFill = useOnIcon ? object->alternateIconFill : object->iconFill;
    const auto& iconStroke = useOnIcon ? object->alternateIconStroke : object->iconStroke;
    const auto hasIcon = ! iconPath.isEmpty();

    if (auto* look = findStyleSheet (*this))
        look->drawButtonShape (g, *this, isMouseOver (true), isMouseButtonDown(), on);

    auto k = object->getColour();

    // A fully transparent colour cannot serve as the base, so the icon's stroke colour or the text
    // colour steps in.
    if (k.getAlpha() == 0)
        k = hasIcon ? iconStroke.colour : findColour (StyleSheet::textColourId);

    const auto light = getLookAndFeel().findColour (StyleSheet::tintColourId).getBrightness() >= 0.5f;
    // Keeps the contrast with the tint: a brightness of 0.6 becomes 0.25 on a light tint and 0.75
    // on a dark one.
    k = k.withBrightness (light ? juce::jlimit (0.0f, 0.25f, k.getBrightness())
                                : juce::jlimit (0.75f, 1.0f, k.getBrightness()));

    if (! hasIcon)
        k = k.withSaturation (juce::jmin (0.25f, k.getSaturation()));

    // On doubles the saturation and off halves it: an icon at 0.4 gets 0.8 or 0.2, while a name,
    // capped at 0.25 above, gets 0.5 or 0.125.
    k = k.withSaturation (juce::jmin (1.0f, k.getSaturation() * (on ? 2.0f : 0.5f)));

    const auto w = getWidth(), h = getHeight();
    // A fifth of the shorter side: 40 by 20 gives 4, which leaves the icon 32 by 12.
    const auto m = juce::jmin (w / 5, h / 5);

    if (hasIcon)
    {
        juce::DrawablePath icon;
        icon.setPath (iconPath);
        icon.setStrokeType (juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        icon.setStrokeFill (k.interpolatedWith (iconStroke.colour, 0.5f));
        icon.setFill (k.interpolatedWith (iconFill.colour, 0.5f).withAlpha ((juce::uint8) 0x4c));
        icon.drawWithin (g, juce::Rectangle<int> (m, m, w - 2 * m, h - 2 * m).toFloat(), juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    if (w > 9 && h > 9)
    {
        g.setColour (k.withBrightness (findColour (StyleSheet::textColourId).getBrightness()));
        g.setFont (juce::Font (10.0f, juce::Font::plain));
        g.drawFittedText (param->getName (1024), m / 2, m / 2, w - m, h - m, juce::Justification::centred, 1);
    }
}
