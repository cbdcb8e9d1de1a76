/*
 * Turns slider positions into a colour scheme and applies it to the whole window. The constructor
 * loads the sliders from the seed and the current look without notifying, so opening the panel
 * changes nothing; after that slider, button and drag events all lead to applyScheme, which reads
 * every slider afresh. Closing takes two steps: a press outside or Escape sets closeRequested, and
 * the timer later detaches and deletes the panel, which therefore has to be allocated with new.
 */
#include "ColorShifter.h"

#include "DrawingHelpers.h"
#include "StyleSheet.h"

namespace
{
void prepare (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void drawCaptionOver (juce::Graphics& g, const juce::Slider& slider, const juce::String& caption)
{
    g.drawText (caption, slider.getX(), slider.getY() + 2, slider.getWidth(), 12, juce::Justification::centred, true);
}
} // namespace

ColorShifter::ColorShifter (juce::Colour seed)
{
    // Listens to the child components too, so a drag that starts on a slider also reaches
    // mouseDrag.
    addMouseListener (this, true);

    addAndMakeVisible (themeButton);
    themeButton.addListener (this);
    themeButton.setClickingTogglesState (true);

    if (getLookAndFeel().findColour (StyleSheet::backgroundColourId).getBrightness() < 0.5f)
    {
        themeButton.setToggleState (false, juce::dontSendNotification);
        themeButton.setButtonText ("Dark");
    }
    else
    {
        themeButton.setToggleState (true, juce::dontSendNotification);
    }

    for (auto* slider : { &hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider })
        prepare (*slider);

    hueSlider.setRange (0.0, 1.0);
    hueSlider.setValue (seed.getHue(), juce::dontSendNotification);

    // The scheme's own contrast, so that touching a slider keeps it.
    const auto* look = dynamic_cast<const StyleSheet*> (&getLookAndFeel());
    contrastSlider.setRange (0.0, 0.25);
    // Limited to the slider's range; a look that is not a StyleSheet gives 0.
    contrastSlider.setValue (juce::jlimit (0.0f, 0.25f, look != nullptr ? look->contrast : 0.0f), juce::dontSendNotification);

    saturationSlider.setValue (juce::jlimit (0.0f, 0.33f, seed.getSaturation()), juce::dontSendNotification);
    saturationSlider.setRange (0.0, 0.33);

    brightnessSlider.setRange (0.05, 0.65);
    brightnessSlider.setValue (seed.getBrightness(), juce::dontSendNotification);
    // Puts 0.25 at the middle of the track, so the darker values from 0.05 to 0.25 get half of the
    // travel and are easier to set finely.
    brightnessSlider.setSkewFactorFromMidPoint (0.25);

    for (auto* slider : { &hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider })
    {
        addAndMakeVisible (*slider);
        slider->addListener (this);
    }

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    juce::Desktop::getInstance().addGlobalMouseListener (&outsidePresses);
    startTimer (closeCheckIntervalMs);
}

ColorShifter::~ColorShifter()
{
    // The desktop keeps a plain pointer to outsidePresses, so it must be taken out before that
    // member is destroyed.
    juce::Desktop::getInstance().removeGlobalMouseListener (&outsidePresses);
    removeMouseListener (this);
}

void ColorShifter::OutsidePresses::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.originalComponent;

    // Sliders and the button are descendants of the panel, so pressing them leaves it open.
    if (pressed != &panel && ! panel.isParentOf (pressed))
        panel.closeRequested = true;
}

bool ColorShifter::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets other keys travel on to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;

    closeRequested = true;
    return true;
}

void ColorShifter::applyScheme()
{
    // The seed carries hue and brightness only, at full saturation; the chosen saturation goes to
    // setColourScheme as a separate value.
    const auto seed = juce::Colour::fromHSV ((float) hueSlider.getValue(), 1.0f, (float) brightnessSlider.getValue(), 1.0f);
    repaint();

    if (auto* look = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        look->setColourScheme (seed, (float) saturationSlider.getValue(), (float) contrastSlider.getValue());

    // Has to come after setColourScheme, because components re-read their colours during this call
    // and would otherwise pick up the old scheme.
    getTopLevelComponent()->sendLookAndFeelChange();
}

void ColorShifter::mouseDrag (const juce::MouseEvent&)
{
    applyScheme();
}

void ColorShifter::buttonClicked (juce::Button*)
{
    applyScheme();
}

void ColorShifter::sliderValueChanged (juce::Slider*)
{
    applyScheme();
}

void ColorShifter::timerCallback()
{
    if (! closeRequested)
        return;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // Nothing may follow this line, as the members and the timer base are gone once it returns.
    delete this;
}

void ColorShifter::resized()
{
    const auto w = getWidth();
    // Three rows share the height less a margin of 4 at the top and bottom. Height 100 gives a =
    // 30.67, so rows are 30 high with tops at 4, 34 and 65; keeping the fraction stops the
    // rounding loss from adding up.
    const auto a = (float) (getHeight() - 8) / 3.0f;
    const auto rowHeight = (int) a;

    hueSlider.setBounds (4, 4, w - 8, rowHeight);
    saturationSlider.setBounds (4, (int) (a + 4.0f), w - 8, rowHeight);
    brightnessSlider.setBounds (4, (int) (2.0f * a + 4.0f), w - 8, rowHeight);
    // The constructor made this slider visible along with the others, so it is hidden here;
    // applyScheme still reads its value.
    contrastSlider.setVisible (false);
    repaint();
}

void ColorShifter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    g.fillAll (findColour (StyleSheet::panelColourId));

    const juce::Colour red (0xffff0000);
    juce::ColourGradient rainbow (red, 0.0f, 0.0f, red, w, 0.0f, false);

    // Both ends are red, so without stops between them the strip would be plain red. Each stop
    // turns the hue by a tenth of the circle: p = 0.5 gives cyan in the middle.
    for (int i = 1; i <= 9; ++i)
    {
        const auto p = (float) i / 10.0f;
        rainbow.addColour (p, red.withRotatedHue (p));
    }

    g.setGradientFill (rainbow);
    g.fillRect (juce::Rectangle<int> (hueSlider.getX() + 10, hueSlider.getBottom() - 14, hueSlider.getWidth() - 20, 4));

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));

    // Child components paint after their parent, so the captions lie beneath the sliders and a
    // thumb can pass over them.
    drawCaptionOver (g, saturationSlider, "Saturation");
    drawCaptionOver (g, brightnessSlider, "Brightness");
    drawCaptionOver (g, hueSlider, "Color");

    drawPanelBackground (g, *this);
}
