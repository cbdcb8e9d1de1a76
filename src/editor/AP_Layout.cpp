/*
 * Builds the editor's inside around the processor's panel and keeps it fitted to it. Sizes flow
 * outwards: resized() places the bar, then the panel, then takes the layout's own size from the
 * panel, and childBoundsChanged() starts this again when the panel or the strip changes. Clicks
 * reach buttonClicked() and menu choices menuItemChosen(); from there they lead to calls on the
 * processor or to newly opened panels. paint() draws the light under the children,
 * paintOverChildren() the veil and vignette over them, recording the veil it used so that
 * refreshVeil() can skip needless repaints.
 */
#include "AP_Layout.h"

#include "account/AccountUI.h"

#include "AutoUpdaterUI.h"
#include "ColorShifter.h"
#include "CustomMenuItem.h"
#include "MonitorArea.h"
#include "Screen.h"
#include "SettingsWindow.h"
#include "StyleSheet.h"
#include "controls/AutomationControl.h"
#include "core/InternalPlugin.h"
#include "presets/PresetBrowserLayout.h"
#include "presets/PresetSavePanel.h"
#include "presets/Preset_Scanner.h"
#include "shared/MySharedData.h"

namespace
{
/** A copy of an icon of the look, or an empty drawable while the look is not
    the program's. */
std::unique_ptr<juce::Drawable> iconCopy (int index)
{
    if (auto* look = StyleSheet::getDefault())
        return look->getIcon (index).createCopy();

    // Callers pass the result straight on to a button or a submenu, so a drawable without a path
    // stands in for the missing icon rather than a null pointer.
    return std::make_unique<juce::DrawablePath>();
}

/** Shows a panel in a titled window on a backdrop; closing either deletes
    all three. */
void showOverlay (const juce::String& title, juce::Component* panel, const InternalPlugin* owner)
{
    // No pointer is kept here: once handed over, the panel belongs to its window, and the caller
    // must not delete it.
    new Screen (new SettingsWindow (title, panel, owner));
}

void prepareIconButton (juce::DrawableButton& button, int iconIndex, int connectedEdges)
{
    // setImages() makes its own copies, so this one may go at the end of the function. The first
    // and the fifth argument are the normal image for the "off" and the "on" state; the nulls fall
    // back to these.
    const auto icon = iconCopy (iconIndex);
    button.setImages (icon.get(), nullptr, nullptr, nullptr, icon.get());
    button.setConnectedEdges (connectedEdges);
    // "On" is a fixed look here, not a state that clicks change. Without a notification the
    // listeners hear nothing of it.
    button.setToggleState (true, juce::dontSendNotification);
}

// Marks a button as joined to a neighbour on all four sides, which the look may use to leave its
// corners square.
constexpr int allEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                         | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
} // namespace

// The cast is repeated because members are initialised in the order of their declaration: the
// notification screen and the CPU monitor come before plugin, which holds no value yet when they
// are built. A missing panel is replaced by an empty component, so content is never null
// afterwards.
AP_Layout::AP_Layout (juce::Component* contentToOwn, juce::AudioPluginInstance* processor)
    : content (contentToOwn != nullptr ? contentToOwn : new juce::Component())
    , notificationScreen (dynamic_cast<InternalPlugin*> (processor))
    , cpuMonitor (dynamic_cast<InternalPlugin*> (processor))
    , plugin (dynamic_cast<InternalPlugin*> (processor))
    , sharedData (MySharedData::getInstance())
{
    // Every processor of the program is an InternalPlugin, and every panel
    // is one the processor made.
    jassert (plugin != nullptr && contentToOwn != nullptr);

    // Added without being made visible; it stays hidden until something shows it. The metronome
    // and the quick-launch strip below are added the same way.
    addChildComponent (notificationScreen);

    // Both buttons are made even without a processor, then with a null parameter, because
    // resized() and the getters use them without a test.
    enabledButton = std::make_unique<ZM_Button> (findHostEnabledParam());
    liveButton = std::make_unique<ZM_Button> (plugin != nullptr ? plugin->liveParam.get() : nullptr);
    addAndMakeVisible (*enabledButton);
    addAndMakeVisible (*liveButton);

    addAndMakeVisible (cpuMonitor);
    addChildComponent (metronome);

    // With no parent component the tooltips float in a desktop window of their own and are not cut
    // off at the layout's edge. They appear after 700 ms.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    tooltipWindow->setWantsKeyboardFocus (false);
    tooltipWindow->setOpaque (false);

    juce::DrawablePath star;
    juce::Path starPath;
    // Five points around (10, 10), with an inner radius of 5 and an outer one of 10, so the star
    // fits a 20 by 20 square. Its fill is transparent, which leaves a yellow outline. The button
    // copies the drawable, so the local one may go.
    starPath.addStar ({ 10.0f, 10.0f }, 5, 5.0f, 10.0f, 0.0f);
    star.setPath (starPath);
    star.setStrokeThickness (2.0f);
    star.setStrokeFill (juce::Colours::yellow);
    star.setFill (juce::Colours::transparentBlack);
    addAndMakeVisible (favoritesButton);
    favoritesButton.setClickingTogglesState (true);
    favoritesButton.setImages (&star);
    // The toggle state has already changed when this runs. resized() reads it to show or hide the
    // strip and moves the panel down or up to match.
    favoritesButton.onClick = [this]
    { resized(); };

    quickLaunch = std::make_unique<PresetQuickLaunch> (plugin);
    addChildComponent (*quickLaunch);

    setRepaintsOnMouseActivity (true);
    setOpaque (true);

    addAndMakeVisible (*content);
    presetSelector = std::make_unique<PresetsComboBox> (processor);
    addAndMakeVisible (*presetSelector);

    // These two carry text instead of an icon, so they are set up here and not through
    // prepareIconButton().
    for (auto* button : { &nextButton, &previousButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setColour (StyleSheet::raisedPanelColourId, juce::Colours::transparentBlack);
        button->setToggleState (true, juce::dontSendNotification);
    }

    nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    nextButton.setTooltip ("Next Preset");
    previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    previousButton.setTooltip ("Previous Preset");

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    prepareIconButton (saveButton, 19, allEdges);
    saveButton.setTooltip ("Save preset");
    saveButton.setColour (StyleSheet::raisedPanelColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (menuButton);
    menuButton.addListener (this);
    prepareIconButton (menuButton, 40, allEdges);
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    menuButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (browseButton);
    // Hidden only until showTopBar() runs further down, which makes it visible with the other
    // preset controls.
    browseButton.setVisible (false);
    browseButton.addListener (this);
    prepareIconButton (browseButton, 61, juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    browseButton.setTooltip ("Browse presets");
    browseButton.setColour (StyleSheet::raisedPanelColourId, juce::Colours::transparentBlack);

    // Not added as a child yet: resized() does that once debug mode is on.
    debugButton.addListener (this);
    debugButton.setColour (juce::TextButton::buttonColourId, juce::Colours::orange);
    debugButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);

    // Needs the preset selector to exist, and must come before the first layout, because
    // placePresetControls() places nothing while the selector is hidden.
    showTopBar();

    if (plugin != nullptr)
        plugin->addListener (this);

    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // Starts from the panel's bare size; resized() then adds the bar and the margins. The explicit
    // call covers a panel of size zero, for which setSize() changes nothing and so triggers no
    // layout.
    setSize (content->getWidth(), content->getHeight());
    resized();
}

AP_Layout::~AP_Layout()
{
    // Done first, so that the processor cannot report a change to a layout whose members are
    // already going.
    if (plugin != nullptr)
        plugin->removeListener (this);

    tooltipWindow.reset();

    // An open colour panel goes with the window that holds it. Left behind,
    // it would keep its timer and its ear on every press of the program, and
    // be deleted only when the plug-in's library unloads, on a thread that
    // may no longer be the message thread.
    juce::Array<ColorShifter*> openPanels;

    // Collected before any is deleted: a deleted component takes itself out of its parent's child
    // list, which would upset a loop still running over that list.
    for (auto* child : getChildren())
        if (auto* panel = dynamic_cast<ColorShifter*> (child))
            openPanels.add (panel);

    for (auto* panel : openPanels)
        delete panel;
}

//==============================================================================
void AP_Layout::showTopBar()
{
    topBarShown = true;

    // The list's type is spelled out because the pointers are of different classes and no common
    // type could be deduced from them.
    for (auto* item : std::initializer_list<juce::Component*> { presetSelector.get(), &nextButton, &previousButton, &browseButton, &saveButton, &favoritesButton })
        item->setVisible (true);
}

bool AP_Layout::showsSwitches() const
{
    if (plugin == nullptr || plugin->wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        return false;

    // The description is filled in anew on each call, so the answer is the processor's current
    // one. resized() asks on every pass.
    juce::PluginDescription description;
    plugin->fillInPluginDescription (description);
    return ! description.isInstrument;
}

MidiParam* AP_Layout::findHostEnabledParam() const
{
    if (plugin == nullptr || plugin->enabledParam == nullptr)
        return nullptr;

    // Two parameter objects may stand for one value, so they are matched by the value object they
    // share and not by name. An index of 0 or more marks the one registered with the host; the
    // processor's own object may have none.
    const auto* value = plugin->enabledParam->getValueObject();

    for (int i = 0; i < plugin->getNumParams(); ++i)
        if (auto* param = plugin->getParam (i); param != nullptr && param->getValueObject() == value && param->getParameterIndex() >= 0)
            return param;

    return plugin->enabledParam.get();
}

juce::Rectangle<int> AP_Layout::getStripArea() const
{
    // Starts one pixel above the bar's lower edge, at 25, and so ends at 25 + 35 = 60.
    return { margin, barHeight - 1, getWidth() - 2 * margin, stripHeight };
}

void AP_Layout::resized()
{
    // The bar is filled from both ends: menu, CPU read-out and metronome from the right, switches
    // and preset controls from the left. With a width of 608 the menu button starts at 608 - 4 -
    // 18 = 586.
    const auto w = getWidth();

    menuButton.setBounds (w - margin - itemSize, margin, itemSize, itemSize);
    menuButton.setVisible (true);
    menuButton.toFront (false);

    // a is the left edge of the right-hand group and moves left with each item. The 54 are the
    // read-out's 50 pixels and a gap of 4: at a width of 608 it covers 532 to 582, and a visible
    // metronome 398 to 528.
    auto a = menuButton.getX() - 54;
    cpuMonitor.setBounds (a, margin, 50, itemSize);

    if (metronome.isVisible())
    {
        a -= 134;
        metronome.setBounds (a, margin, 130, itemSize);
    }

    // x is where the preset controls begin: 4 without switches. With them, "Enabled" covers 4 to
    // 22 and "Live" 22 to 40, which makes it 44.
    auto x = margin;
    const auto switches = showsSwitches();
    enabledButton->setVisible (switches);
    liveButton->setVisible (switches);

    if (switches)
    {
        enabledButton->setBounds (margin, margin, itemSize, itemSize);
        liveButton->setBounds (enabledButton->getRight(), margin, itemSize, itemSize);
        x = liveButton->getRight() + margin;
    }

    placePresetControls (x);

    if (sharedData->showDebug)
    {
        // Adding a button that is already a child changes nothing, so this may run on every pass.
        // The panel is laid out again too, even if its size stayed the same, so that it can react
        // to debug mode.
        addAndMakeVisible (debugButton);
        debugButton.setBounds (a - 35, margin, 35, itemSize);
        content->resized();
    }

    const auto stripShown = favoritesButton.getToggleState();
    quickLaunch->setVisible (stripShown);

    if (stripShown)
        quickLaunch->setBounds (getStripArea());

    // Without the strip the panel starts right under the bar at 26; with it, at 60 + 4 = 64.
    const auto contentTop = stripShown ? getStripArea().getBottom() + margin : barHeight;
    // Moving the panel calls childBoundsChanged() and so enters resized() again before this pass
    // ends. That stops by itself, because bounds set to the values they already have report no
    // change.
    content->setTopLeftPosition (margin, contentTop);

    // The panel decides the size, not the caller: a panel of 600 by 300 without the strip gives
    // 608 by 334, with the strip 608 by 372. A size set from outside is therefore replaced at
    // once.
    const auto newWidth = content->getWidth() + 2 * margin;
    const auto newHeight = content->getBottom() + 2 * margin;

    // The test ends the recursion: setSize() runs resized() again, and that pass finds the size
    // already right.
    if (getWidth() != newWidth || getHeight() != newHeight)
        setSize (newWidth, newHeight);
}

void AP_Layout::placePresetControls (int x)
{
    // Starting at x = 44 the row is: previous 44 to 62, selector to 162, next to 180, a gap of 4,
    // save 184 to 202, browse to 220 and the star to 238.
    constexpr int selectorWidth = 100;

    if (! presetSelector->isVisible())
        return;

    previousButton.setBounds (x, margin, itemSize, itemSize);
    x += itemSize;
    presetSelector->setBounds (x, margin, selectorWidth, itemSize);
    x += selectorWidth;
    nextButton.setBounds (x, margin, itemSize, itemSize);
    x += itemSize + margin;
    saveButton.setVisible (true);
    saveButton.setBounds (x, margin, itemSize, itemSize);
    x += itemSize;
    browseButton.setBounds (x, margin, itemSize, itemSize);
    x += itemSize;
    favoritesButton.setBounds (x, margin, itemSize, itemSize);
}

void AP_Layout::childBoundsChanged (juce::Component* child)
{
    // Only these two children affect the layout's size or the panel's place. Reacting to the bar's
    // buttons as well would start a layout for each one that resized() moves.
    if (child == content.get() || child == quickLaunch.get())
        resized();
}

//==============================================================================
AP_Layout::LightGeometry AP_Layout::getLightGeometry() const
{
    const auto centreOf = [] (juce::Rectangle<int> r)
    { return juce::Point<int> (r.getX() + r.getWidth() / 2,
                               r.getY() + r.getHeight() / 2); };

    // Both centres are in screen coordinates. On a 1920 by 1080 monitor at the origin, a layout
    // centred at (720, 480) gets the offset (960 - 720, 540 - 480) = (240, 60); it is zero when
    // the layout sits in the middle.
    const auto monitor = centreOf (getMonitorArea (this));
    const auto onScreen = centreOf (getScreenBounds());

    return { centreOf (getLocalBounds()), monitor - onScreen };
}

float AP_Layout::getVeilAlpha() const
{
    // A missing processor or "Enabled" parameter counts as enabled, so no veil is drawn. Values
    // from 0.5 up are on.
    if (plugin == nullptr || plugin->enabledParam == nullptr || plugin->enabledParam->getValue() >= 0.5f)
        return 0.0f;

    const auto live = plugin->liveParam != nullptr && plugin->liveParam->getValue() != 0.0f;
    return live ? 0.35f : 0.75f;
}

void AP_Layout::paint (juce::Graphics& g)
{
    updateColours();

    const auto background = findColour (StyleSheet::backgroundColourId);
    const auto panel = findColour (StyleSheet::panelColourId);
    // The names are captured again below as c = c and offset = offset because a C++17 lambda
    // cannot capture a structured binding directly.
    const auto [c, offset] = getLightGeometry();
    const auto w = getWidth();
    const auto h = getHeight();

    // Drawn again only when the window moved on the screen or the colours
    // or the size changed; every other repaint copies it.
    backgroundLayer.paint (g, w, h, { CachedLayer::keyOf (background), CachedLayer::keyOf (panel), c.x, c.y, offset.x, offset.y }, false, [&, c = c, offset = offset] (juce::Graphics& lg)
                           {
        // What is drawn here may depend only on the values in the key list above and on the size.
        // Anything else that changes would leave the old picture in place.
        lg.fillAll (background);

        // A light behind everything that moves against the window's offset
        // from the centre of its monitor.
        const auto c2 = panel.withBrightness (juce::jmin (1.0f, panel.getBrightness() * 0.75f))
                            .withRotatedHue ((float) w / 15000.0f);

        // A radial gradient from c + offset to offset, two points exactly c apart, so its radius
        // is half the layout's diagonal wherever the window stands. For a layout of 600 by 400, c
        // is (300, 200) and the radius about 361.
        juce::ColourGradient light (panel, (c + offset).toFloat(), c2, offset.toFloat(), true);
        // A ring two thirds of the way out, a fifth brighter than the outer colour, keeps the
        // light from fading evenly.
        light.addColour (0.66, c2.withBrightness (juce::jmin (1.0f, c2.getBrightness() * 1.2f)));
        lg.setGradientFill (light);
        lg.fillAll(); });
}

void AP_Layout::paintOverChildren (juce::Graphics& g)
{
    const auto background = findColour (StyleSheet::backgroundColourId);

    const auto veil = getVeilAlpha();
    // Stored even when no veil is drawn, so that refreshVeil() compares with what is really on
    // screen.
    paintedVeilAlpha = veil;

    if (veil > 0.0f)
    {
        // Over the disabled processor; the bar stays clear.
        g.setColour (background.withAlpha (veil));
        g.fillRect (getLocalBounds().withTrimmedTop (24));
    }

    const auto [c, offset] = getLightGeometry();

    vignetteLayer.paint (g, getWidth(), getHeight(), { CachedLayer::keyOf (background), c.x, c.y, offset.x, offset.y }, true, [&, c = c, offset = offset] (juce::Graphics& lg)
                         {
        // The vignette follows the window at a sixth of the light's offset: (240, 60) moves its
        // centre by (40, 10). Its radius is again the length of c.
        const auto p1 = c + offset / 6;
        const auto p2 = p1 + c;

        juce::ColourGradient vignette (background.withAlpha (0.0f), p1.toFloat(), background.withAlpha (0.66f), p2.toFloat(), true);
        // Still fully transparent at 0.3 of the radius, so the middle stays clear and the
        // darkening up to 0.66 begins outside it. The hue turned by a quarter tints the
        // transition.
        vignette.addColour (0.3, background.withRotatedHue (0.25f).withAlpha (0.0f));
        lg.setGradientFill (vignette);
        lg.fillAll(); });
}

//==============================================================================
void AP_Layout::buttonClicked (juce::Button* button)
{
    // showMenu() and showPresetBrowser() use the processor without a test of their own and rely on
    // this one.
    if (plugin == nullptr)
        return;

    if (button == &menuButton)
        showMenu();
    else if (button == &nextButton)
        plugin->selectNextPreset();
    else if (button == &previousButton)
        plugin->selectPreviousPreset();
    else if (button == &saveButton)
        showSavePanel();
    else if (button == &browseButton)
        showPresetBrowser();
}

void AP_Layout::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // A state or preset the processor took may have switched "Enabled"; the
    // veil follows on the message thread. The processor reports changes from
    // the message thread only, and a SafePointer belongs to it: the check
    // finds no layout when the editor has closed meanwhile.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AP_Layout> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->refreshVeil(); });
}

void AP_Layout::refreshVeil()
{
    // An exact comparison of floats works here because getVeilAlpha() returns one of three
    // constants: 0, 0.35 or 0.75.
    if (const auto alpha = getVeilAlpha(); alpha != paintedVeilAlpha)
    {
        // Stored before the repaint happens, so further calls in the meantime do not ask for
        // another one.
        paintedVeilAlpha = alpha;
        repaint();
    }
}

//==============================================================================
juce::PopupMenu AP_Layout::buildMenu (juce::AudioProcessor::WrapperType wrapper,
                                      bool administrator,
                                      bool debug,
                                      juce::Colour adminTextColour)
{
    juce::PopupMenu menu;

    // The title is the item's own text, while the custom component draws the text; for the first
    // entry these are "Account" and "My Account". The item counts references to its component, so
    // nobody has to delete it.
    const auto addEntry = [&menu] (int id, int iconIndex, const juce::String& text, const juce::String& title, bool enabled)
    {
        juce::PopupMenu::Item item (title);
        item.itemID = id;
        item.isEnabled = enabled;

        if (auto* look = StyleSheet::getDefault())
            item.customComponent = new CustomMenuItem (look->getIcon (iconIndex), text, false);
        else
            item.customComponent = new CustomMenuItem (juce::DrawablePath(), text, false);

        menu.addItem (std::move (item));
    };

    addEntry (accountItem, 48, "My Account", "Account", true);

    if (wrapper == juce::AudioProcessor::wrapperType_Standalone || wrapper == juce::AudioProcessor::wrapperType_Undefined)
        addEntry (audioMidiItem, 72, "Audio & Midi", "Audio & Midi", true);

    addEntry (coloursItem, 71, "Change Colors", "Change Colors", true);
    addEntry (automationItem, 70, "Automation", "Automation", true);
    addEntry (updatesItem, 18, "Get Updates", "Get Updates", true);

    if (administrator)
    {
        juce::PopupMenu admin;
        auto colour = adminTextColour;

        // colour is captured by reference, so each entry leaves it 0.02 further for the next: the
        // first has the given colour, the sixth is turned by 0.10.
        const auto addAdminEntry = [&admin, &colour] (int id, const juce::String& text, bool enabled, bool ticked)
        {
            admin.addColouredItem (id, text, colour, enabled, ticked);
            colour = colour.withRotatedHue (0.02f);
        };

        addAdminEntry (showDebugItem, "Show Debug", true, debug);
        addAdminEntry (refreshCurrentPresetItem, "Refresh Current Preset", true, false);
        addAdminEntry (refreshAllPresetsItem, "Refresh All Presets", true, false);
        addAdminEntry (downloadAllPackPresetsItem, "Download All Pack Presets", true, false);
        addAdminEntry (exportCurrentItem, "Export Current", true, false);
        addAdminEntry (exportAllPacksItem, "Export All Packs", true, false);

        // The submenu takes ownership of its icon, so it gets a copy and not the look's own
        // drawable.
        menu.addSubMenu ("Admin", admin, true, iconCopy (68));
    }

    return menu;
}

void AP_Layout::showMenu()
{
    auto menu = buildMenu (plugin->wrapperType,
                           sharedData->isAdministrator(),
                           sharedData->showDebug,
                           findColour (StyleSheet::textColourId));

    // Returns at once, with the menu still open. forComponent() holds the layout weakly and passes
    // null if it has gone by the time a choice is made.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        juce::ModalCallbackFunction::forComponent (menuItemChosen, this));
}

void AP_Layout::menuItemChosen (int result, AP_Layout* layout)
{
    if (layout == nullptr || layout->plugin == nullptr)
        return;

    switch (result)
    {
        case accountItem:
            layout->showAccount();
            break;
        case coloursItem:
            layout->showColourPanel();
            break;
        case automationItem:
            layout->showAutomation();
            break;
        case updatesItem:
            layout->showUpdates();
            break;
        case showDebugItem:
            layout->showDebug();
            break;
        // The ids 7 to 11 become the actions 0 to 4, for example 11 - 7 = 4 for "Export All
        // Packs". These five must stay consecutive and in this order, or the scanner would start a
        // different action.
        case refreshCurrentPresetItem:
        case refreshAllPresetsItem:
        case downloadAllPackPresetsItem:
        case exportCurrentItem:
        case exportAllPacksItem:
            // The entries are only a gate of the user interface, checked
            // again now; the web service decides on every request.
            if (layout->sharedData->isAdministrator())
                Preset_Scanner::start (*layout->plugin, result - refreshCurrentPresetItem);
            break;
        default:
            // 0: dismissed; "Audio & Midi" has nothing to do in a plug-in.
            break;
    }
}

void AP_Layout::showColourPanel()
{
    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::tintColourId);

    // The panel deletes itself once the user presses outside it.
    auto* shifter = new ColorShifter (seed);
    // Added last, so it lies above the panel and the bar. It is a plain child with no member
    // pointing to it, which is why the destructor looks for it among the children.
    addAndMakeVisible (shifter);
    // Centred at the top edge: with a width of 600 it starts at 300 - 75 = 225.
    shifter->setBounds (getWidth() / 2 - 75, 0, 150, 150);

    // Only a window on the screen can take the focus.
    if (shifter->isShowing())
        shifter->grabKeyboardFocus();
}

void AP_Layout::showAutomation()
{
    // The panel holds only a weak reference to the processor.
    auto* panel = new AutomationControl();
    panel->bindToPlugin (plugin);
    panel->setTarget();
    showOverlay ("Automation", panel, plugin);
}

void AP_Layout::showUpdates()
{
    showOverlay ("Pellomar Software Plugins",
                 new AutoUpdaterUI (sharedData->getAutoUpdater(), sharedData->getUserData()),
                 plugin);
}

void AP_Layout::showAccount()
{
    showOverlay ("My Account", new AccountUI (plugin), plugin);
}

void AP_Layout::showSavePanel()
{
    showOverlay ("Save Preset", new PresetSavePanel (plugin), plugin);
}

void AP_Layout::showPresetBrowser()
{
    showOverlay (plugin->getName() + " Presets", new PresetBrowserLayout (plugin), plugin);
}

void AP_Layout::showDebug()
{
    // The processor may return no debug panel. Then no overlay opens, but the layout below still
    // runs and picks up the debug flag.
    if (auto* panel = plugin->createDebugComponent())
        showOverlay ("DEBUG", panel, plugin);

    resized();

    // The editor shows its debug controls as it lays itself out.
    if (auto* parent = getParentComponent())
        parent->resized();
}
