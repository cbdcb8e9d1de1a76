#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The program's look and feel, shared by every window of every instance in
    the process (it is made the default look by the shared object).

    It holds the colour scheme: own colour ids 10000 to 10034, all derived from
    one seed colour, a saturation and a contrast, and mapped onto the
    framework's colour ids so that stock widgets follow the scheme. Every font
    resolves to one of the two embedded Poppins typefaces, which all live
    style sheets share. It also keeps the icon set: vector pictograms drawn in
    code, rebuilt in place whenever the scheme changes because a few of them
    take scheme colours. Components never change the look's icons; they copy
    them or draw them into their own bounds.

    Message thread only, apart from getSharedTypefaces(). */
class StyleSheet : public juce::LookAndFeel_V4,
                   public juce::DeletedAtShutdown
{
public:
    enum ColourIds
    {
        backgroundColourId = 10000,
        panelColourId = 10001,
        accentColourId = 10002,
        complementColourId = 10005,
        textColourId = 10006,
        dimTextColourId = 10007,
        translucentTextColourId = 10008,
        textMixColourId = 10009,
        textMixStrongColourId = 10010,
        darkPanelColourId = 10017,
        raisedPanelColourId = 10020,
        tintColourId = 10021,
        seedColourId = 10022,
        linkColourId = 10023,
        redColourId = 10024,
        greenColourId = 10025,
        blueColourId = 10026,
        greyColourId = 10027,
        soloColourId = 10028,
        muteColourId = 10029,
        orangeColourId = 10030,
        captionFillColourId = 10031,
        captionTextColourId = 10032,
        whiteColourId = 10033,
        deepBackgroundColourId = 10034
    };

    /** The two embedded typefaces: 0 Poppins SemiBold, 1 Poppins SemiBold
        Italic. One record serves every style sheet alive at the same time. */
    struct Typefaces
    {
        Typefaces();

        juce::Typeface::Ptr regular;
        juce::Typeface::Ptr italic;
    };

    static constexpr int numIcons = 83;

    /** The seed of the default scheme: sky blue's hue and saturation at
        brightness 0.1. */
    static juce::Colour getDefaultSeed();

    StyleSheet();
    ~StyleSheet() override;

    /** The process's default look when it is a style sheet, else null.
        Message thread. */
    static StyleSheet* getDefault();

    /** Derives every scheme colour from the seed and the two factors and maps
        them onto the framework's ids. Repaints nothing: callers repaint their
        top-level component. */
    void setColourScheme (juce::Colour seed, float saturation, float contrastAmount);

    /** Writes the framework colour ids from the scheme colours. */
    void applyStandardColours();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    void playAlertSound() override {}

    //==============================================================================
    // The stock widgets in the program's finish: scheme colours with a hue
    // that drifts slightly with a widget's position, rounded shapes, radial
    // gradients and thin outlines.
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 10; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** A framed caption that turns gold when on; there is no tick box. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The button body, then the icon recoloured so that its outline stands
        out from the scheme's background and its fill from its outline. */
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    /** Password labels are masked by state (see PasswordLabels.h). */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The two-value styles in the program's own drawing; the others as the
        base look draws them. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    /** A fader cap: across the whole height for a horizontal slider, a
        two-part cap centred on the value for every other style. */
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    /** Nothing: the program's rotary sliders draw themselves. */
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    /** The filled and outlined body of every text, toggle-style and icon
        button, and of the program's own parameter buttons. Nothing on a button narrower or lower than 10 pixels. A button
        whose properties hold "alwaysOn" is drawn lit whatever its state; one
        whose "square" property is true gets square corners. */
    void drawButtonShape (juce::Graphics&, juce::Component&, bool highlighted, bool down, bool on);
    /** The up and down arrows in the right-hand square of a combo box. */
    void drawComboArrows (juce::Graphics&, juce::Component&);

    /** The live shared typeface record, or a new one when none is alive.
        Callable from any thread. */
    static std::shared_ptr<Typefaces> getSharedTypefaces();

    std::shared_ptr<Typefaces> getTypefaces() const { return typefaces; }

    /** An icon of the set, by its fixed index 0 .. numIcons - 1. The
        drawables stay the same objects for the look's whole life; only their
        paths and fills change when the scheme does. Index 75 stays empty. */
    juce::DrawablePath& getIcon (int index);
    const juce::DrawablePath& getIcon (int index) const;

    /** Redraws every icon in place in the current scheme colours. The noise
        icon takes new random points each time. */
    void buildIcons();

    /** The padlock of things for sale (icon 58). */
    const juce::DrawablePath& buyIcon() const { return getIcon (58); }
    /** A green "$" (icon 59), shown while the pointer is over a buy button. */
    const juce::DrawablePath& dollarIcon() const { return getIcon (59); }
    /** A green tick (icon 60) for things already owned. */
    const juce::DrawablePath& tickIcon() const { return getIcon (60); }
    /** A person (icon 66), the stand-in for a missing profile picture. */
    const juce::DrawablePath& profileIcon() const { return getIcon (66); }
    /** A stack of three squares standing for a pack of presets; not one of
        the indexed icons. */
    const juce::DrawablePath& packIcon() const { return packDrawable; }
    /** The magnifying glass of icon 61 as a bare path, for drawings that
        choose their own colours. */
    const juce::Path& getBrowseIconPath() const { return browsePath; }

    /** The factors of the last setColourScheme call (0 before the first). */
    float contrast = 0.0f;
    float sat = 0.0f;

private:
    std::shared_ptr<Typefaces> typefaces;

    std::array<juce::DrawablePath, 19> icons;
    std::array<juce::DrawablePath, 64> moreIcons;
    juce::DrawablePath packDrawable;
    juce::Path browsePath;

    // Copies of the scheme colours just set, read by applyStandardColours and
    // by the icons that follow the scheme.
    juce::Colour seedColour, backgroundColour, deepBackgroundColour, panelColour, raisedPanelColour,
        accentColour, complementColour, textColour, translucentTextColour, textMixColour, textMixStrongColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};

/** True when the default look's tint colour (10021) has a brightness of at
    least 0.5, that is when the current scheme is a light one. */
bool isLightScheme();

/** The text with its first character upper-cased. */
juce::String capitalizeFirstLetter (const juce::String& text);
