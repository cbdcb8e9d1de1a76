/*
 * Turns one seed colour and two factors into the program's whole palette, and hands out the shared
 * typefaces and the icons. setColourScheme does the arithmetic, keeps the results in members and
 * under the scheme's own colour ids, then has the icons rebuilt and lets applyStandardColours
 * spread the colours over the framework's ids. The free functions that install a default look go
 * through onMessageThread, which runs the change at once or posts it, so a caller on another
 * thread can't count on the new look being there on return.
 */
#include "StyleSheet.h"

#include "shared/MySharedData.h"

#include <ZemblaFonts.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
juce::Typeface::Ptr loadTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

bool defaultLookIsStyleSheet()
{
    return StyleSheet::getDefault() != nullptr;
}

/** The default look belongs to the message thread. Another thread (a host
    that builds its processors on a thread of its own, possibly while its
    message thread waits for that thread) never takes the message manager's
    lock: the change is posted to the message thread. A juce::Thread that is
    asked to exit leaves the look alone. */
void onMessageThread (const std::function<void()>& job)
{
    // Also true for a thread that holds the message manager's lock. The job then runs before this
    // call returns.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        job();
        return;
    }

    // Asking without creating keeps this thread from bringing a message manager to life. Where
    // none exists, the job is dropped, not kept for later.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::Thread::currentThreadShouldExit())
        return;

    // The job is copied and runs after this function has returned, so it must not refer to a
    // caller's locals. The two jobs below capture nothing.
    juce::MessageManager::callAsync (job);
}
} // namespace

//==============================================================================
StyleSheet* StyleSheet::getDefault()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

void ensureStyleSheetIsDefault()
{
    // The test runs inside the job, not before posting: if two threads ask at once, the second job
    // finds the first one's style sheet and makes no other.
    onMessageThread ([]
                     {
                         if (! defaultLookIsStyleSheet())
                             juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet()); });
}

// Replaces the default even when it is a style sheet already. setDefaultLookAndFeel takes no
// ownership, so the previous look is not deleted here; a StyleSheet is a DeletedAtShutdown object,
// which JUCE deletes at shutdown.
void makeNewStyleSheetDefault()
{
    onMessageThread ([]
                     { juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet()); });
}

// The tint keeps the seed's brightness, so this agrees with the light test in setColourScheme. The
// default seed, at about 0.1, gives false.
bool isLightScheme()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::tintColourId).getBrightness() >= 0.5f;
}

juce::String capitalizeFirstLetter (const juce::String& text)
{
    if (text.isEmpty())
        return text;

    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

//==============================================================================
StyleSheet::Typefaces::Typefaces()
    : regular (loadTypeface (ZemblaFonts::Poppins_600SemiBold_ttf, ZemblaFonts::Poppins_600SemiBold_ttfSize))
    , italic (loadTypeface (ZemblaFonts::Poppins_600SemiBold_Italic_ttf, ZemblaFonts::Poppins_600SemiBold_Italic_ttfSize))
{
}

std::shared_ptr<StyleSheet::Typefaces> StyleSheet::getSharedTypefaces()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Typefaces> shared;

    // The lock covers both the look-up and the creation; otherwise two threads could each find
    // nothing and load the fonts twice.
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (auto live = shared.lock())
        return live;

    auto created = std::make_shared<Typefaces>();
    // Only a weak reference stays here, so the typefaces are freed with their last user and loaded
    // again on the next request.
    shared = created;
    return created;
}

juce::Colour StyleSheet::getDefaultSeed()
{
    const juce::Colour skyBlue (0xff87ceeb);
    return juce::Colour (skyBlue.getHue(), skyBlue.getSaturation(), 0.1f, (juce::uint8) 0xff);
}

StyleSheet::StyleSheet()
    : typefaces (getSharedTypefaces())
{
    setColourScheme (getDefaultSeed(), 1.0f, 0.0f);
    buildIcons();
    setDefaultSansSerifTypeface (typefaces->regular);
}

StyleSheet::~StyleSheet() = default;

juce::DrawablePath& StyleSheet::getIcon (int index)
{
    jassert (juce::isPositiveAndBelow (index, numIcons));
    // The two arrays form one range, 19 + 64 = 83: index 18 is the last of icons, 19 is the first
    // of moreIcons and 82 its last. A bad index asserts in debug builds and is then clamped, so 83
    // gives icon 82.
    index = juce::jlimit (0, numIcons - 1, index);

    if (index < (int) icons.size())
        return icons[(size_t) index];

    return moreIcons[(size_t) index - icons.size()];
}

const juce::DrawablePath& StyleSheet::getIcon (int index) const
{
    return const_cast<StyleSheet*> (this)->getIcon (index);
}

// Only the italic flag counts. The font's name and bold flag are ignored, so a bold font gets the
// same typeface as a plain one.
juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    return font.isItalic() ? typefaces->italic : typefaces->regular;
}

//==============================================================================
void StyleSheet::setColourScheme (juce::Colour seed, float saturation, float contrastAmount)
{
    using juce::Colour;

    sat = saturation;
    contrast = contrastAmount;

    const auto hue = seed.getHue();
    const auto seedSaturation = seed.getSaturation();
    const auto brightness = seed.getBrightness();
    const auto alpha = seed.getAlpha();

    const auto light = brightness >= 0.5f;
    // The upper limit of 0.7 keeps the raised panel, at h + 0.3, within a brightness of 1.0. The
    // default scheme (brightness about 0.1, saturation 1, contrast 0) gives h = 0.1, t = 0.25, l =
    // 0.23, v = 0.8 and c = 0.23, so its panel lies at 0.2 and its raised panel at 0.4.
    const auto h = juce::jlimit (0.1f, 0.7f, brightness);
    // Any saturation from 0.25 up gives the same scheme, since the factor is used only through
    // this clamped value.
    const auto t = juce::jlimit (0.05f, 0.25f, saturation);
    // Brighter schemes are paler: the bound falls from 0.23 at h = 0.1 to 0.11 at h = 0.7, and a
    // smaller t lowers it further.
    const auto l = juce::jmin (0.25f - 0.2f * h, t);
    // Text and accent brightness lies opposite the background: 0 to 0.04 in a light scheme, 0.8 to
    // 1.0 in a dark one.
    const auto v = light ? juce::jlimit (0.0f, 0.5f, h - 0.66f) : juce::jlimit (0.7f, 1.0f, h + 0.7f);
    // The contrast acts only here, on the complement's saturation, and so on the colours mixed
    // from the complement.
    const auto c = juce::jlimit (0.0f, 1.0f, l + contrastAmount);

    seedColour = seed;
    setColour (seedColourId, seed);
    setColour (tintColourId, Colour (hue, t, brightness, alpha));

    backgroundColour = Colour (hue, l, brightness, alpha);
    deepBackgroundColour = backgroundColour.withMultipliedBrightness (light ? 1.1f : 0.25f);
    panelColour = Colour (hue, seedSaturation, (float) ((double) h + 0.1), alpha).withSaturation (l);
    raisedPanelColour = Colour (hue, seedSaturation, (float) ((double) h + 0.3), alpha).withSaturation (l);

    const Colour accentBase (hue, seedSaturation, v, alpha);
    // The seed's own saturation scales the accent down further: with the default seed, 1.1 * 0.23
    // * 0.43 is about 0.11.
    accentColour = accentBase.withSaturation (juce::jmin (1.1f * l * accentBase.getSaturation(), 1.0f));
    textColour = Colour (hue, seedSaturation, v, alpha).withSaturation (light ? 0.05f : 0.07f);
    translucentTextColour = textColour.withAlpha ((juce::uint8) 0xcc);

    // Takes the hue opposite the raised panel's at middle brightness and mixes it half and half
    // with gold, so the result leans towards gold whatever the seed.
    complementColour = raisedPanelColour.withRotatedHue (0.5f)
                           .withSaturation (c)
                           .withBrightness (0.5f)
                           .interpolatedWith (Colour (0xffffd700), 0.5f);
    textMixColour = textColour.interpolatedWith (complementColour, 0.5f);
    textMixStrongColour = textColour.interpolatedWith (complementColour, 0.75f);

    setColour (backgroundColourId, backgroundColour);
    setColour (panelColourId, panelColour);
    setColour (raisedPanelColourId, raisedPanelColour);
    setColour (accentColourId, accentColour);
    setColour (complementColourId, complementColour);
    setColour (textColourId, textColour);
    setColour (dimTextColourId, textColour.withBrightness (0.75f));
    setColour (translucentTextColourId, translucentTextColour);
    setColour (textMixColourId, textMixColour);
    setColour (textMixStrongColourId, textMixStrongColour);
    setColour (whiteColourId, Colour (0xffffffff));
    setColour (linkColourId, Colour (0xffaaaaee).interpolatedWith (textColour, 0.3f));
    setColour (deepBackgroundColourId, deepBackgroundColour);

    setColour (redColourId, Colour (0xffff0000));
    setColour (greenColourId, Colour (0xff008000));
    setColour (blueColourId, Colour (0xff0000ff));
    setColour (greyColourId, Colour (0xff808080));
    setColour (soloColourId, Colour (0xffffff00));
    setColour (muteColourId, Colour (0xffadd8e6));
    setColour (orangeColourId, Colour (0xffff4500));

    // This reads back an id written above, so it has to stay after that setColour call. Captions
    // get a pale fill with text pulled towards black in a light scheme, and a dark fill with text
    // pulled towards white in a dark one.
    const auto complement = findColour (complementColourId);
    setColour (captionFillColourId, complement.withMultipliedBrightness (light ? 1.5f : 0.33f).withSaturation (light ? 0.2f : 0.6f));
    setColour (captionTextColourId, complement.interpolatedWith (light ? Colour (0xff000000) : Colour (0xffffffff), 0.55f));

    setColour (darkPanelColourId, panelColour.darker());

    // Both calls read the colours set above, so they come last.
    buildIcons();
    applyStandardColours();
}

// Needs a scheme set beforehand. Some entries read the members and others read the own ids through
// findColour, so a setColour on textColourId followed by this call changes the combo box and tab
// text but not the labels; only setColourScheme changes both. Framework ids not listed here keep
// the colours of the base look.
void StyleSheet::applyStandardColours()
{
    using juce::Colour;

    const Colour transparent (0x00000000);
    const auto background = findColour (backgroundColourId);
    const auto complement = findColour (complementColourId);
    const auto text = findColour (textColourId);
    const auto raised = findColour (raisedPanelColourId);
    const auto link = findColour (linkColourId);
    const auto translucentDarker = [] (Colour colour)
    { return colour.darker().withAlpha ((juce::uint8) 0xd9); };

    setColour (juce::ResizableWindow::backgroundColourId, raisedPanelColour);
    setColour (juce::DocumentWindow::textColourId, textColour);
    setColour (juce::FileSearchPathListComponent::backgroundColourId, raisedPanelColour);
    setColour (juce::AlertWindow::backgroundColourId, backgroundColour);
    setColour (juce::AlertWindow::textColourId, textColour);
    setColour (juce::AlertWindow::outlineColourId, raisedPanelColour);
    setColour (juce::ProgressBar::backgroundColourId, backgroundColour);
    setColour (juce::CaretComponent::caretColourId, textColour);

    setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::TextEditor::highlightedTextColourId, textColour);
    setColour (juce::TextEditor::highlightColourId, textColour.withAlpha ((juce::uint8) 0x66));
    setColour (juce::TextEditor::outlineColourId, raisedPanelColour);
    setColour (juce::TextEditor::focusedOutlineColourId, accentColour);

    setColour (juce::ListBox::backgroundColourId, deepBackgroundColour);
    setColour (juce::ListBox::outlineColourId, accentColour);
    setColour (juce::ListBox::textColourId, textColour);
    setColour (juce::FileChooserDialogBox::titleTextColourId, textColour);

    setColour (juce::TreeView::backgroundColourId, panelColour);
    setColour (juce::TreeView::selectedItemBackgroundColourId, raisedPanelColour);
    // Alternate rows differ only in hue, by 0.02 of the colour circle to either side of the panel
    // colour, so they stay equally bright.
    setColour (juce::TreeView::oddItemsColourId, panelColour.withRotatedHue (0.02f));
    setColour (juce::TreeView::evenItemsColourId, panelColour.withRotatedHue (-0.02f));
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, panelColour);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, textColour.withBrightness (0.8f));

    setColour (juce::ScrollBar::backgroundColourId, transparent);
    setColour (juce::ScrollBar::trackColourId, transparent);
    setColour (juce::ScrollBar::thumbColourId, raisedPanelColour);

    setColour (juce::ComboBox::backgroundColourId, deepBackgroundColour);
    setColour (juce::ComboBox::textColourId, text.withBrightness (0.8f));
    setColour (juce::ComboBox::outlineColourId, accentColour);
    setColour (juce::ComboBox::buttonColourId, accentColour);
    setColour (juce::ComboBox::arrowColourId, raised);

    setColour (juce::TabbedButtonBar::frontTextColourId, complement);
    setColour (juce::TabbedButtonBar::tabTextColourId, text);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, panelColour.withMultipliedBrightness (1.3f));
    setColour (juce::TabbedButtonBar::tabOutlineColourId, panelColour);
    setColour (juce::TabbedComponent::backgroundColourId, transparent);
    setColour (juce::TabbedComponent::outlineColourId, transparent);

    setColour (juce::Label::backgroundColourId, backgroundColour);
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::Label::outlineColourId, transparent);

    // JUCE checks whether this colour is opaque when it creates a menu window; a transparent one
    // allows a see-through window on desktops that support it.
    setColour (juce::PopupMenu::backgroundColourId, transparent);
    setColour (juce::PopupMenu::textColourId, textColour);
    setColour (juce::PopupMenu::headerTextColourId, textColour.brighter());
    setColour (juce::PopupMenu::highlightedTextColourId, textColour.brighter());
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha ((juce::uint8) 0x80));

    setColour (juce::Slider::rotarySliderFillColourId, panelColour.brighter());
    setColour (juce::Slider::rotarySliderOutlineColourId, panelColour.brighter());
    // The fixed brightness of thumb and track keeps them visible on dark backgrounds, where only
    // hue and saturation come from the scheme.
    setColour (juce::Slider::thumbColourId, background.withBrightness (0.8f));
    setColour (juce::Slider::trackColourId, background.withBrightness (0.66f));
    setColour (juce::Slider::textBoxBackgroundColourId, translucentDarker (background));
    setColour (juce::Slider::textBoxTextColourId, translucentDarker (text));
    setColour (juce::Slider::textBoxHighlightColourId, translucentDarker (text));
    setColour (juce::Slider::textBoxOutlineColourId, translucentDarker (raised));

    // The on state is the same colour at twice the opacity: 0x54 is about a third, 0xa8 about two
    // thirds.
    setColour (juce::TextButton::buttonColourId, raisedPanelColour.withAlpha ((juce::uint8) 0x54));
    setColour (juce::TextButton::buttonOnColourId, raisedPanelColour.withAlpha ((juce::uint8) 0xa8));
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::TextButton::textColourOnId, textColour);

    // Fixed brightness values keep white keys lighter than black ones in light and dark schemes
    // alike; the scheme only tints them.
    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, raisedPanelColour.withBrightness (0.75f));
    setColour (juce::MidiKeyboardComponent::blackNoteColourId, raisedPanelColour.withBrightness (0.1f));
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, deepBackgroundColour.withAlpha ((juce::uint8) 0x80));
    setColour (juce::MidiKeyboardComponent::shadowColourId, deepBackgroundColour.withAlpha ((juce::uint8) 0x80));
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, complementColour);
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, complementColour.withAlpha ((juce::uint8) 0xa8));
    setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, panelColour);
    setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, textColour);

    setColour (juce::TooltipWindow::backgroundColourId, backgroundColour);
    setColour (juce::TooltipWindow::textColourId, textColour);
    setColour (juce::TooltipWindow::outlineColourId, textColour);
    setColour (juce::HyperlinkButton::textColourId, link);
}
