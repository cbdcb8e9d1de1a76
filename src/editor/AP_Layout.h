#pragma once

#include "CPU_Monitor.h"
#include "CachedLayer.h"
#include "ColorShiftingComponent.h"
#include "MetronomeWidget.h"
#include "NotificationScreen.h"
#include "controls/ZM_Button.h"
#include "presets/PresetQuickLaunch.h"
#include "presets/PresetsComboBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;
class MySharedData;

/** The whole inside of the editor window: a 26-pixel top bar (the processor's
    "Enabled" and "Live" switches, the preset stepping buttons around the
    preset selector's place, the preset buttons, the CPU read-out and the
    menu button), an optional 35-pixel strip for the quick-launch slots, and
    the processor's own panel below with a 4-pixel margin.

    The layout is always laid out at the panel's natural size: the editor
    window scales it as a whole. It also opens the panels reached from the bar
    and its menu as overlays, and paints the light effects that follow the
    window's place on its monitor: a radial light behind everything, a veil
    over a disabled processor and a vignette on top.

    Message thread only. */
class AP_Layout : public ColorShiftingComponent,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener,
                  public juce::AudioProcessorListener
{
public:
    /** The menu's item ids. */
    enum MenuIds
    {
        accountItem = 1,
        audioMidiItem = 2,
        coloursItem = 3,
        automationItem = 4,
        updatesItem = 5,
        showDebugItem = 6,
        refreshCurrentPresetItem = 7,
        refreshAllPresetsItem = 8,
        downloadAllPackPresetsItem = 9,
        exportCurrentItem = 10,
        exportAllPacksItem = 11
    };

    static constexpr int barHeight = 26;
    static constexpr int stripHeight = 35;
    static constexpr int margin = 4;
    static constexpr int itemSize = 18;

    /** Takes ownership of the content; the processor must be an
        InternalPlugin and outlive the layout. */
    AP_Layout (juce::Component* contentToOwn, juce::AudioPluginInstance* processor);
    ~AP_Layout() override;

    //==========================================================================
    /** The menu for a processor run by that wrapper, for an administrator or
        not, with debug mode on or off: "My Account", "Audio & Midi" (only
        stand-alone or with an undefined wrapper), "Change Colors",
        "Automation", "Get Updates" and, for administrators, the "Admin"
        submenu, whose "Show Debug" is ticked while debug mode is on. Admin
        entries start in adminTextColour, each next one 0.02 further in hue. */
    static juce::PopupMenu buildMenu (juce::AudioProcessor::WrapperType wrapper,
                                      bool administrator,
                                      bool debug,
                                      juce::Colour adminTextColour);

    /** Builds the menu for this processor and shows it under the menu button;
        the choice comes back through menuItemChosen. */
    void showMenu();

    /** Opens the update panel with the process's update check and the
        user's account tree. */
    void showUpdates();

    /** The menu's result callback: 0 (dismissed) does nothing, and neither
        does a layout that has gone (an editor closed with its menu open). */
    static void menuItemChosen (int result, AP_Layout* layout);

    /** Opens the account window for the processor in a window titled
        "My Account" over the editor. */
    void showAccount();

    /** Opens the preset save panel for the processor in a window titled
        "Save Preset" over the editor. */
    void showSavePanel();

    /** Opens the preset browser for the processor in a window captioned with
        the processor's name and " Presets" over the editor. */
    void showPresetBrowser();

    /** Makes the bar's members visible. */
    void showTopBar();

    //==========================================================================
    /** The veil over the panel: 0 while "Enabled" is on, 0.75 while it is
        off, 0.35 while it is off in live mode. */
    float getVeilAlpha() const;

    /** Repaints when the veil's alpha differs from the one last painted (the
        editor's timer and the processor's change reports call it). */
    void refreshVeil();

    /** The centres the light effects are drawn around: the layout's own
        centre, and its monitor's centre minus the layout's centre on
        screen. */
    struct LightGeometry
    {
        juce::Point<int> centre;
        juce::Point<int> offset;
    };

    LightGeometry getLightGeometry() const;

    /** Whether the processor shows the "Enabled" and "Live" switches: not for
        an instrument nor in a stand-alone application. */
    bool showsSwitches() const;

    /** The quick-launch strip's slot in the bar, (4, 25, w - 8, 35). */
    juce::Rectangle<int> getStripArea() const;

    juce::Component& getContent() const noexcept { return *content; }
    CPU_Monitor& getCpuMonitor() noexcept { return cpuMonitor; }
    ZM_Button& getEnabledButton() noexcept { return *enabledButton; }
    ZM_Button& getLiveButton() noexcept { return *liveButton; }
    MetronomeWidget& getMetronome() noexcept { return metronome; }
    NotificationScreen& getNotificationScreen() noexcept { return notificationScreen; }
    juce::DrawableButton& getFavoritesButton() noexcept { return favoritesButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    juce::TextButton& getDebugButton() noexcept { return debugButton; }
    PresetsComboBox& getPresetSelector() noexcept { return *presetSelector; }
    PresetQuickLaunch& getQuickLaunch() noexcept { return *quickLaunch; }

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;

private:
    void showColourPanel();
    void showAutomation();
    void showDebug();

    void placePresetControls (int x);

    /** The host's "Enabled": the registered parameter that shares the
        processor's "Enabled" value, so that the button's gestures reach the
        host; the processor's own parameter when none is registered. */
    MidiParam* findHostEnabledParam() const;

    std::unique_ptr<juce::Component> content;
    NotificationScreen notificationScreen;
    MetronomeWidget metronome;
    CPU_Monitor cpuMonitor;
    std::unique_ptr<ZM_Button> enabledButton, liveButton;
    juce::DrawableButton favoritesButton { "favorites", juce::DrawableButton::ImageFitted };
    std::unique_ptr<PresetQuickLaunch> quickLaunch;
    std::unique_ptr<PresetsComboBox> presetSelector;
    InternalPlugin* plugin;
    std::shared_ptr<MySharedData> sharedData;
    bool topBarShown = true;
    juce::TextButton nextButton { ">" }, previousButton { "<" };
    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::TextButton debugButton { "DEBUG" };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    float paintedVeilAlpha = 0.0f;

    // The light behind everything and the vignette over it, kept as pictures.
    CachedLayer backgroundLayer, vignetteLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Layout)
};
