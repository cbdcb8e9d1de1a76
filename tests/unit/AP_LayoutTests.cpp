/*
 * Checks the frame that AP_Layout draws around a processor's panel: the bar geometry, the buttons,
 * the menu, the windows it opens, and the veil and light it paints. LayoutFixture supplies a test
 * processor with a layout around its panel, and the tests either read positions straight from it
 * or drive it through clicks and the static menu functions. Menu contents are built without a
 * layout and flattened into maps by entriesOf, while menu choices go to menuItemChosen with an id
 * and a layout pointer. Windows opened that way are found as new desktop components, closed
 * through their own button and awaited. Shared user data, the style sheet and the web endpoint
 * outlive a fixture, so tests that depend on them set them first and put back what they change.
 */
#include "EditorSketch.h"
#include "EditorTestProcessor.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "account/AccountUI.h"
#include "account/UserLayoutStrip.h"
#include "controls/AutomationControl.h"
#include "editor/AP_Layout.h"
#include "editor/AutoUpdaterUI.h"
#include "editor/ColorShifter.h"
#include "editor/CustomMenuItem.h"
#include "editor/Screen.h"
#include "editor/SettingsWindow.h"
#include "online/AutoUpdater.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Options = EditorTestProcessor::Options;

/** A layout around the test processor's 900 x 380 panel. */
struct LayoutFixture
{
    // The body runs after processor and layout have been constructed, so the default style sheet
    // is ensured before a test reads colours or paints, not before the layout exists.
    explicit LayoutFixture (Options options = {})
        : processor (options)
    {
        ensureStyleSheetIsDefault();
    }

    // Must stay declared before layout: the layout's initialiser calls createUI() on it and takes
    // its address. Destruction runs the other way round, so the layout goes while its processor
    // still exists.
    EditorTestProcessor processor;
    AP_Layout layout { processor.createUI(), &processor };
};

/** What a menu entry shows: its text, whether it can be chosen and ticked. */
struct Entry
{
    // The text a user sees. For a CustomMenuItem that is the component's own text, which can
    // differ from the text stored in the menu item.
    juce::String text;
    bool enabled = false;
    bool ticked = false;
};

/** The entries of a menu and its submenus by id; a submenu's own entry under
    id 0 by its name. */
std::map<int, Entry> entriesOf (const juce::PopupMenu& menu, std::map<juce::String, juce::String>* submenus = nullptr)
{
    // Keyed by item id, so a later entry with the same id replaces an earlier one. Separators are
    // visited too and share id 0, which is why the tests look up positive ids only.
    std::map<int, Entry> entries;

    // The true makes the iterator descend into submenus: it yields the submenu's own item first
    // and then the items inside it, so the Admin tools end up in the same map as the top-level
    // entries.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // Callers that pass no map simply lose the submenu headings. Otherwise the value
            // records whether the heading has an image, with "icon" standing for one that does.
            if (submenus != nullptr)
                (*submenus)[item.text] = item.image != nullptr ? "icon" : "";

            continue;
        }

        auto text = item.text;

        // The cast gives null for an item with no custom component as well as for one of another
        // type, and in both cases the item's plain text is kept.
        if (auto* custom = dynamic_cast<CustomMenuItem*> (item.customComponent.get()))
            text = custom->getText();

        entries[item.itemID] = { text, item.isEnabled, item.isTicked };
    }

    return entries;
}

/** The pixel a veil of that alpha makes over the panel's colour. */
juce::Colour veiled (juce::Colour background, float alpha)
{
    // Alpha is the share of the background: 0 leaves the panel's colour untouched, 0.35 keeps 65
    // percent of it and 0.75 keeps a quarter.
    return juce::Colour (EditorTestProcessor::panelColour).interpolatedWith (background, alpha);
}

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs rounding when a
// veil is blended: 100 against 102 passes by default, 100 against 103 does not.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

//==============================================================================
TEST (AP_Layout, BarGeometryAroundTheEffectPanel)
{
    LayoutFixture f;
    auto& layout = f.layout;

    // The frame adds 4 pixels on the left and right, 26 above and 8 below the 900 x 380 panel: 900
    // + 4 + 4 = 908 and 380 + 26 + 8 = 414.
    EXPECT_EQ (layout.getBounds(), juce::Rectangle<int> (0, 0, 908, 414));
    EXPECT_EQ (layout.getContent().getBounds(), juce::Rectangle<int> (4, 26, 900, 380));
    // Right-hand items are placed from the right edge: 908 - 4 - 18 = 886 for the menu button. The
    // CPU read-out ends 4 pixels before it, at 832 + 50 = 882.
    EXPECT_EQ (layout.getMenuButton().getBounds(), juce::Rectangle<int> (886, 4, 18, 18));
    EXPECT_EQ (layout.getEnabledButton().getBounds(), juce::Rectangle<int> (4, 4, 18, 18));
    EXPECT_EQ (layout.getLiveButton().getBounds(), juce::Rectangle<int> (22, 4, 18, 18));
    EXPECT_TRUE (layout.getEnabledButton().isVisible());
    EXPECT_TRUE (layout.getLiveButton().isVisible());
    EXPECT_EQ (layout.getCpuMonitor().getBounds(), juce::Rectangle<int> (832, 4, 50, 18));
    EXPECT_TRUE (layout.getCpuMonitor().isVisible());
    EXPECT_FALSE (layout.getMetronome().isVisible());
    EXPECT_FALSE (layout.getNotificationScreen().isVisible());

    // "<", the preset selector (62 to 162), ">", a gap, save, browse and
    // favourites.
    EXPECT_EQ (layout.getPreviousButton().getBounds(), juce::Rectangle<int> (44, 4, 18, 18));
    EXPECT_EQ (layout.getPresetSelector().getBounds(), juce::Rectangle<int> (62, 4, 100, 18));
    EXPECT_TRUE (layout.getPresetSelector().isVisible());
    // The selector ends at 62 + 100 = 162 and the next button follows without a gap. That button
    // ends at 180, and the 4 pixel gap puts save at 184, with browse and favourites 18 pixels
    // apart after it.
    EXPECT_EQ (layout.getNextButton().getX(), 162);
    EXPECT_EQ (layout.getSaveButton().getBounds(), juce::Rectangle<int> (184, 4, 18, 18));
    EXPECT_EQ (layout.getBrowseButton().getX(), 202);
    EXPECT_EQ (layout.getFavoritesButton().getX(), 220);

    for (auto* button : std::initializer_list<juce::Button*> { &layout.getPreviousButton(), &layout.getNextButton(), &layout.getSaveButton(), &layout.getBrowseButton(), &layout.getFavoritesButton(), &layout.getMenuButton() })
        EXPECT_TRUE (button->isVisible()) << button->getName();

    EXPECT_EQ (layout.getPreviousButton().getTooltip(), "Previous Preset");
    EXPECT_EQ (layout.getNextButton().getTooltip(), "Next Preset");
    EXPECT_EQ (layout.getSaveButton().getTooltip(), "Save preset");
    EXPECT_EQ (layout.getBrowseButton().getTooltip(), "Browse presets");
    EXPECT_EQ (layout.getMenuButton().getName(), "menu");
    EXPECT_EQ (layout.getFavoritesButton().getName(), "favorites");
    EXPECT_FALSE (layout.getDebugButton().isShowing());
}

TEST (AP_Layout, SwitchesAreBoundToTheHostsEnabledAndToLive)
{
    LayoutFixture f;

    // The registered "Enabled", whose gestures reach the host, shares the
    // processor's own "Enabled" value.
    EXPECT_EQ (f.layout.getEnabledButton().getMidiParam(), f.processor.enabled);
    // JUCE gives a parameter the index -1 until it is added to a processor, so zero or more shows
    // that this one is registered and can be reached by the host.
    EXPECT_GE (f.processor.enabled->getParameterIndex(), 0);
    EXPECT_EQ (f.layout.getLiveButton().getMidiParam(), f.processor.liveParam.get());
}

TEST (AP_Layout, PresetButtonsAreEnabled)
{
    LayoutFixture f;

    EXPECT_TRUE (f.layout.getSaveButton().isEnabled());
    EXPECT_TRUE (f.layout.getBrowseButton().isEnabled());
    EXPECT_TRUE (f.layout.getFavoritesButton().isEnabled());
    EXPECT_TRUE (f.layout.getPreviousButton().isEnabled());
    EXPECT_TRUE (f.layout.getNextButton().isEnabled());
}

TEST (AP_Layout, AnInstrumentStartsItsPresetControlsAtTheEdge)
{
    // These options give a processor whose layout shows no enabled and live switches. The preset
    // controls then move from x = 44 to the 4 pixel margin instead of leaving a hole.
    LayoutFixture instrument ({ false, true });

    EXPECT_FALSE (instrument.layout.showsSwitches());
    EXPECT_FALSE (instrument.layout.getEnabledButton().isVisible());
    EXPECT_FALSE (instrument.layout.getLiveButton().isVisible());
    EXPECT_EQ (instrument.layout.getPreviousButton().getX(), 4);
    // Margin, previous button, selector, next button and gap add up to 144, the same spacing as
    // with switches but 40 pixels further left (184 - 40).
    EXPECT_EQ (instrument.layout.getSaveButton().getX(), 4 + 18 + 100 + 18 + 4);

    LayoutFixture effect;
    EXPECT_TRUE (effect.layout.showsSwitches());
}

TEST (AP_Layout, TheStripMovesThePanelDown)
{
    LayoutFixture f;
    auto& layout = f.layout;

    // The toggle is set without a notification, so no click handler runs and resized() has to be
    // called by hand. It reads the button's state to decide whether the strip is shown.
    layout.getFavoritesButton().setToggleState (true, juce::dontSendNotification);
    layout.resized();

    // The strip takes 35 pixels from y = 25 and ends at 60. A 4 pixel gap puts the panel at 64
    // instead of 26, and the 38 extra pixels make the height 414 + 38 = 452.
    EXPECT_EQ (layout.getStripArea(), juce::Rectangle<int> (4, 25, 900, 35));
    EXPECT_EQ (layout.getContent().getPosition(), juce::Point<int> (4, 64));
    EXPECT_EQ (layout.getBounds(), juce::Rectangle<int> (0, 0, 908, 452));
    EXPECT_TRUE (layout.getQuickLaunch().isVisible());
    EXPECT_EQ (layout.getQuickLaunch().getBounds(), layout.getStripArea());

    // Switching back has to restore the original height exactly, so that repeated toggling cannot
    // make the window creep.
    layout.getFavoritesButton().setToggleState (false, juce::dontSendNotification);
    layout.resized();
    EXPECT_FALSE (layout.getQuickLaunch().isVisible());
    EXPECT_EQ (layout.getBounds(), juce::Rectangle<int> (0, 0, 908, 414));
}

TEST (AP_Layout, FollowsThePanelsSize)
{
    LayoutFixture f;

    // Only the panel is resized here. The layout has to notice its child's new size and fit itself
    // at once, since neither resized() nor the message loop is run by the test: 500 + 8 = 508 and
    // 300 + 34 = 334.
    f.layout.getContent().setSize (500, 300);

    EXPECT_EQ (f.layout.getBounds(), juce::Rectangle<int> (0, 0, 508, 334));
    EXPECT_EQ (f.layout.getMenuButton().getX(), 508 - 22);
}

TEST (AP_Layout, StepButtonsStepThroughThePresets)
{
    LayoutFixture f;

    // triggerClick() only posts a message, so the three clicks take effect while messages are
    // pumped below. The counts are unequal, two against one, so swapped buttons would be noticed.
    f.layout.getNextButton().triggerClick();
    f.layout.getNextButton().triggerClick();
    f.layout.getPreviousButton().triggerClick();
    testsupport::pumpMessages (20);

    EXPECT_EQ (f.processor.nextRequests, 2);
    EXPECT_EQ (f.processor.previousRequests, 1);
}

//==============================================================================
TEST (AP_Layout, MenuEntriesByWrapperAndAccount)
{
    // No LayoutFixture is made in this test, so the style sheet has to be ensured directly before
    // the menu is built.
    ensureStyleSheetIsDefault();

    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool administrator;
        // Whether "Audio & Midi" (id 2) is expected. Among these cases it is for the standalone
        // and undefined wrappers, and not for VST3 and AAX, with or without an administrator.
        bool audioAndMidi;
    };

    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, false, false },
        { juce::AudioProcessor::wrapperType_VST3, true, false },
        { juce::AudioProcessor::wrapperType_AAX, false, false },
        { juce::AudioProcessor::wrapperType_Standalone, false, true },
        { juce::AudioProcessor::wrapperType_Undefined, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("wrapper " + juce::String ((int) c.wrapper).toStdString() + (c.administrator ? " admin" : ""));

        std::map<juce::String, juce::String> submenus;
        const auto entries = entriesOf (AP_Layout::buildMenu (c.wrapper, c.administrator, false, juce::Colours::white), &submenus);

        // at() throws for a missing id, which fails the test with an exception, whereas operator[]
        // would quietly add an empty entry.
        EXPECT_EQ (entries.at (1).text, "My Account");
        EXPECT_EQ (entries.at (3).text, "Change Colors");
        EXPECT_EQ (entries.at (4).text, "Automation");
        EXPECT_EQ (entries.at (5).text, "Get Updates");
        EXPECT_EQ (entries.count (2) == 1, c.audioAndMidi);
        EXPECT_EQ (submenus.count ("Admin") == 1, c.administrator);
        EXPECT_EQ (entries.count (6) == 1, c.administrator);

        // Every entry of the menu works.
        EXPECT_TRUE (entries.at (1).enabled);
        EXPECT_TRUE (entries.at (3).enabled);
        EXPECT_TRUE (entries.at (4).enabled);
        EXPECT_TRUE (entries.at (5).enabled);

        if (c.audioAndMidi)
        {
            EXPECT_EQ (entries.at (2).text, "Audio & Midi");
        }

        if (c.administrator)
        {
            EXPECT_EQ (submenus.at ("Admin"), "icon");
            EXPECT_EQ (entries.at (6).text, "Show Debug");
            EXPECT_TRUE (entries.at (6).enabled);

            const juce::StringArray tools { "Refresh Current Preset", "Refresh All Presets", "Download All Pack Presets", "Export Current", "Export All Packs" };

            // The ids run on without gaps in the order of tools, so id 9 is tools[2], "Download
            // All Pack Presets". Reordering the menu means changing both the ids and this list.
            for (int id = 7; id <= 11; ++id)
            {
                EXPECT_EQ (entries.at (id).text, tools[id - 7]);
                EXPECT_TRUE (entries.at (id).enabled);
            }
        }
    }
}

TEST (AP_Layout, MenuTicksShowDebugInDebugModeAndColoursTheAdminEntries)
{
    ensureStyleSheetIsDefault();
    const auto base = juce::Colour (0xff3366cc);

    const auto plain = AP_Layout::buildMenu (juce::AudioProcessor::wrapperType_VST3, true, false, base);
    const auto debug = AP_Layout::buildMenu (juce::AudioProcessor::wrapperType_VST3, true, true, base);

    EXPECT_FALSE (entriesOf (plain).at (6).ticked);
    EXPECT_TRUE (entriesOf (debug).at (6).ticked);

    juce::Array<juce::Colour> colours;

    // Ids from 6 upwards are the administrators' entries, 6 to 11, which makes the six colours
    // expected below. The submenu heading and separators carry lower ids and drop out.
    for (juce::PopupMenu::MenuItemIterator it (plain, true); it.next();)
        if (it.getItem().itemID >= 6)
            colours.add (it.getItem().colour);

    ASSERT_EQ (colours.size(), 6);
    EXPECT_EQ (colours[0], base);

    // Each colour is compared with the one before it, not with the base turned i times, because
    // every turn rounds to 8-bit channels and the rounding adds up. Five turns of 0.02 move the
    // last entry about a tenth of the colour wheel.
    for (int i = 1; i < colours.size(); ++i)
        EXPECT_EQ (colours[i], colours[i - 1].withRotatedHue (0.02f));
}

TEST (AP_Layout, MenuEntriesDrawTheirIconsAndTexts)
{
    ensureStyleSheetIsDefault();
    const auto menu = AP_Layout::buildMenu (juce::AudioProcessor::wrapperType_VST3, false, false, juce::Colours::white);
    auto* look = StyleSheet::getDefault();
    ASSERT_NE (look, nullptr);

    // Icon numbers in the style sheet by menu id. Ids 2 and 6 are absent because a VST3 menu for a
    // non-administrator has neither entry; an unexpected id would make at() throw.
    const std::map<int, int> icons { { 1, 48 }, { 3, 71 }, { 4, 70 }, { 5, 18 } };
    // These are the texts stored in the menu items, not the ones entriesOf reports: id 1 stores
    // "Account" while its component's text is "My Account".
    const std::map<int, juce::String> titles { { 1, "Account" }, { 3, "Change Colors" }, { 4, "Automation" }, { 5, "Get Updates" } };

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        auto* custom = dynamic_cast<CustomMenuItem*> (item.customComponent.get());
        // The iterator also visits separators, and those have no custom component, so this menu
        // must consist of CustomMenuItem entries alone.
        ASSERT_NE (custom, nullptr) << item.itemID;
        EXPECT_EQ (custom->getIcon().getPath().getBounds(), look->getIcon (icons.at (item.itemID)).getPath().getBounds());
        EXPECT_EQ (item.text, titles.at (item.itemID));
    }
}

TEST (AP_Layout, ChoosingWithoutALayoutDoesNothing)
{
    // An editor closed while its menu was open leaves no layout.
    AP_Layout::menuItemChosen (3, nullptr);
    AP_Layout::menuItemChosen (6, nullptr);

    LayoutFixture f;
    // The two counts cover both ways a choice can show something: the colour panel becomes a child
    // of the layout, while the other panels open as desktop windows.
    const auto children = f.layout.getNumChildComponents();
    const auto windows = juce::Desktop::getInstance().getNumComponents();

    // JUCE reports 0 when a menu is dismissed without a choice, so this id has to be accepted and
    // ignored.
    AP_Layout::menuItemChosen (0, &f.layout);
    AP_Layout::menuItemChosen (2, &f.layout);

    // The administrators' entries do nothing for anybody else.
    for (int id : { 7, 8, 9, 10, 11 })
        AP_Layout::menuItemChosen (id, &f.layout);

    EXPECT_EQ (f.layout.getNumChildComponents(), children);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
}

TEST (AP_Layout, ChangeColorsOpensTheColourPanelOverTheBar)
{
    LayoutFixture f;

    AP_Layout::menuItemChosen (AP_Layout::coloursItem, &f.layout);

    ColorShifter* shifter = nullptr;

    for (auto* child : f.layout.getChildren())
        if (auto* s = dynamic_cast<ColorShifter*> (child))
            shifter = s;

    ASSERT_NE (shifter, nullptr);
    // The panel is 150 wide and centred on the 908 pixel frame, so x = 454 - 75 = 379. It starts
    // at y = 0 and therefore covers the bar.
    EXPECT_EQ (shifter->getBounds(), juce::Rectangle<int> (908 / 2 - 75, 0, 150, 150));
    EXPECT_TRUE (shifter->isVisible());
    // The slider has to start at the hue in use, so that opening the panel does not by itself
    // change the colours.
    EXPECT_FLOAT_EQ ((float) shifter->getHueSlider().getValue(),
                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::tintColourId).getHue());

    // A JUCE parent does not delete its children. Deleting the panel takes it out of the layout's
    // child list, so the layout can be destroyed afterwards without a stale pointer.
    delete shifter;
}

TEST (AP_Layout, AutomationOpensThePanelForTheProcessorInAnOverlay)
{
    LayoutFixture f;
    auto& desktop = juce::Desktop::getInstance();
    // Counted before the choice, because other windows may already be on the desktop. Exactly one
    // more is expected, and the last component in the desktop's list is then the new overlay.
    const auto windows = desktop.getNumComponents();

    AP_Layout::menuItemChosen (AP_Layout::automationItem, &f.layout);

    ASSERT_EQ (desktop.getNumComponents(), windows + 1);
    // A SafePointer turns null when its component is deleted, which lets the wait at the end see
    // that the overlay is gone without touching freed memory.
    juce::Component::SafePointer<Screen> screen (dynamic_cast<Screen*> (desktop.getComponent (desktop.getNumComponents() - 1)));
    ASSERT_NE (screen, nullptr);

    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Automation");
    EXPECT_NE (dynamic_cast<AutomationControl*> (window->getContent()), nullptr);

    // Closing the window takes the panel and the backdrop with it.
    window->getCloseButton().triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return screen == nullptr; },
                                         2000));
}

TEST (AP_Layout, GetUpdatesOpensTheUpdatePanelWithTheSharedUpdateCheck)
{
    // The panel asks for the product list at once: nowhere that answers.
    const auto savedEndpoint = WebServiceSettings::getApiEndpoint();
    // Has to come before the menu choice, as the request goes out when the panel opens. A closed
    // port on the local machine refuses the connection, so the test does not depend on a real
    // server.
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/"));

    LayoutFixture f;
    auto& desktop = juce::Desktop::getInstance();
    const auto windows = desktop.getNumComponents();
    // Taken before the panel opens, so that the updater shown can be compared with the shared one.
    // The pointers must be equal: a second updater would run its own checks beside the first.
    const auto shared = MySharedData::getInstance();

    AP_Layout::menuItemChosen (AP_Layout::updatesItem, &f.layout);

    ASSERT_EQ (desktop.getNumComponents(), windows + 1);
    juce::Component::SafePointer<Screen> screen (dynamic_cast<Screen*> (desktop.getComponent (desktop.getNumComponents() - 1)));
    ASSERT_NE (screen, nullptr);

    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Pellomar Software Plugins");
    auto* panel = dynamic_cast<AutoUpdaterUI*> (window->getContent());
    ASSERT_NE (panel, nullptr);
    EXPECT_NE (panel->getAutoUpdater(), nullptr);
    EXPECT_EQ (panel->getAutoUpdater(), shared->getAutoUpdater());
    EXPECT_FALSE (panel->getAutoUpdater()->isThreadRunning()) << "opening the panel starts no check";

    window->getCloseButton().triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return screen == nullptr; },
                                         2000));
    // The endpoint belongs to static settings rather than to the fixture, so the saved value is
    // put back for the tests that run afterwards.
    WebServiceSettings::setApiEndpoint (savedEndpoint);
}

TEST (AP_Layout, MyAccountOpensTheAccountWindowForTheProcessor)
{
    // The news page asks at once: nowhere that answers.
    const auto savedEndpoint = WebServiceSettings::getApiEndpoint();
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/"));

    LayoutFixture f;
    auto& desktop = juce::Desktop::getInstance();
    const auto windows = desktop.getNumComponents();

    AP_Layout::menuItemChosen (AP_Layout::accountItem, &f.layout);

    ASSERT_EQ (desktop.getNumComponents(), windows + 1);
    juce::Component::SafePointer<Screen> screen (dynamic_cast<Screen*> (desktop.getComponent (desktop.getNumComponents() - 1)));
    ASSERT_NE (screen, nullptr);

    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "My Account");
    auto* account = dynamic_cast<AccountUI*> (window->getContent());
    ASSERT_NE (account, nullptr);
    // The window has to work on the processor behind this layout. Several editors can be open in
    // one host, so picking up some other processor would be wrong.
    EXPECT_EQ (account->getProcessor(), &f.processor);
    // The settings window adds 20 to the width and 40 to the height of its content, so the account
    // page keeps its fixed size inside the frame.
    EXPECT_EQ (window->getWidth(), AccountUI::fixedWidth + 20);
    EXPECT_EQ (window->getHeight(), AccountUI::fixedHeight + 40);

    window->getCloseButton().triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return screen == nullptr; },
                                         2000));
    WebServiceSettings::setApiEndpoint (savedEndpoint);
}

TEST (AP_Layout, TheUserStripsLoginButtonOpensTheAccountWindow)
{
    const auto savedEndpoint = WebServiceSettings::getApiEndpoint();
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/"));
    const auto shared = MySharedData::getInstance();
    // Clears any user left in the shared data before the strip is made, so that its main button
    // acts as the login button.
    shared->clearUserData();

    LayoutFixture f;
    // Lives on the stack after the fixture and is destroyed before it. It is also taken out of the
    // layout explicitly once the window has closed.
    UserLayoutStrip strip;
    f.layout.addAndMakeVisible (strip);
    auto& desktop = juce::Desktop::getInstance();
    const auto windows = desktop.getNumComponents();

    ASSERT_TRUE (strip.getMainButton().isEnabled());
    strip.getMainButton().triggerClick();
    // Here the window opens from a posted click, so the count has to be awaited. The tests that
    // call menuItemChosen directly can check it straight away.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return desktop.getNumComponents() == windows + 1; }));

    juce::Component::SafePointer<Screen> screen (dynamic_cast<Screen*> (desktop.getComponent (desktop.getNumComponents() - 1)));
    ASSERT_NE (screen, nullptr);
    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "My Account");
    EXPECT_NE (dynamic_cast<AccountUI*> (window->getContent()), nullptr);

    window->getCloseButton().triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return screen == nullptr; },
                                         2000));
    f.layout.removeChildComponent (&strip);
    WebServiceSettings::setApiEndpoint (savedEndpoint);
}

TEST (AP_Layout, ShowDebugWithoutADebugPanelShowsTheDebugButton)
{
    LayoutFixture f;
    const auto windows = juce::Desktop::getInstance().getNumComponents();

    AP_Layout::menuItemChosen (AP_Layout::showDebugItem, &f.layout);

    // The processor is asked once for a debug panel and has none to give. The shared flag is still
    // set and the button appears in the bar, without a window being opened.
    EXPECT_EQ (f.processor.debugRequests, 1);
    EXPECT_TRUE (f.processor.sharedData->showDebug);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
    EXPECT_TRUE (f.layout.getDebugButton().isVisible());
    EXPECT_EQ (f.layout.getDebugButton().getParentComponent(), &f.layout);
    // The button's right edge touches the CPU read-out: 832 - 35 = 797, and it shares the bar's 4
    // pixel top margin and 18 pixel height.
    EXPECT_EQ (f.layout.getDebugButton().getBounds(), juce::Rectangle<int> (832 - 35, 4, 35, 18));

    auto& panel = dynamic_cast<EditorTestProcessor::Panel&> (f.layout.getContent());
    EXPECT_GT (panel.layouts, 0);
}

TEST (AP_Layout, AMenuLeftOpenWhenTheLayoutGoesChoosesNothing)
{
    // Held by pointer so that the layout can be destroyed in the middle of the test, while its
    // menu is still open.
    auto f = std::make_unique<LayoutFixture>();
    juce::Component window;
    window.setBounds (100, 100, 908, 414);
    window.addAndMakeVisible (f->layout);
    window.addToDesktop (0);

    f->layout.showMenu();
    testsupport::pumpMessages (50);

    // The order matters: the layout leaves its window and is destroyed first, and only then is the
    // menu dismissed. The menu's result therefore arrives when there is no layout left to receive
    // it.
    window.removeChildComponent (&f->layout);
    f.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    testsupport::pumpMessages (50);

    window.removeFromDesktop();
    // Getting here is the result: a callback that still used the destroyed layout could crash
    // while the messages above are pumped.
    SUCCEED();
}

//==============================================================================
TEST (AP_Layout, VeilsADisabledProcessorAndLightensItInLiveMode)
{
    LayoutFixture f;
    auto& layout = f.layout;
    const auto background = layout.findColour (StyleSheet::backgroundColourId);

    // Around the vignette's centre the vignette is clear, so the panel shows
    // as it is or under the veil alone.
    const auto [centre, offset] = layout.getLightGeometry();
    // One sixth of the way from the light's centre along its offset, which stays inside the clear
    // part of the vignette. The assertion below makes sure the point lies on the panel and not on
    // the frame.
    const auto p = centre + offset / 6;
    ASSERT_TRUE (layout.getContent().getBounds().contains (p));

    struct Case
    {
        bool enabled;
        bool live;
        float alpha;
    };

    f.processor.enabledParam->setValue (1.0f);
    // Reference image with the processor enabled, against which the bar is compared in each case.
    const auto clear = snapshotOf (layout);

    // An enabled processor has no veil. A disabled one is veiled at 0.75, but live mode lowers
    // that to 0.35, so the panel stays easier to read.
    for (const auto& c : { Case { true, false, 0.0f }, Case { false, false, 0.75f }, Case { false, true, 0.35f } })
    {
        SCOPED_TRACE (juce::String (c.alpha).toStdString());
        f.processor.setLiveMode (c.live);
        f.processor.enabledParam->setValue (c.enabled ? 1.0f : 0.0f);

        EXPECT_FLOAT_EQ (layout.getVeilAlpha(), c.alpha);

        const auto image = snapshotOf (layout);
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), veiled (background, c.alpha)))
            << image.getPixelAt (p.x, p.y).toString() << " " << veiled (background, c.alpha).toString();

        // The bar stays clear (between the preset buttons and the CPU read-out).
        EXPECT_EQ (testsupport::largestDifference (image, clear, { 250, 0, 500, 24 }), 0);
    }
}

TEST (AP_Layout, TheLightFollowsTheWindowOnItsMonitor)
{
    LayoutFixture f;
    juce::Component window;
    window.addAndMakeVisible (f.layout);
    window.setSize (908, 414);

    const auto monitor = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto monitorCentre = juce::Point<int> (monitor.getX() + monitor.getWidth() / 2, monitor.getY() + monitor.getHeight() / 2);

    window.addToDesktop (0);
    // Half of 908 x 414 is 454 x 207, so subtracting it from the monitor's centre puts the two
    // centres together. On a 1920 x 1080 area at the origin the window's corner lands at (506,
    // 333).
    window.setTopLeftPosition (monitorCentre - juce::Point<int> (454, 207));
    testsupport::pumpMessages (20);
    const auto centred = f.layout.getLightGeometry();
    EXPECT_EQ (centred.centre, juce::Point<int> (454, 207));
    EXPECT_EQ (centred.offset, juce::Point<int>());
    const auto centredImage = snapshotOf (f.layout);

    window.setTopLeftPosition (monitor.getPosition());
    testsupport::pumpMessages (20);
    // The offset runs from the window's centre to the monitor's centre. With the window in the
    // corner of a 1920 x 1080 area at the origin, it is (960, 540) - (454, 207) = (506, 333).
    EXPECT_EQ (f.layout.getLightGeometry().offset, monitorCentre - juce::Point<int> (454, 207) - monitor.getPosition());

    // The light moved with the window: the corners no longer match.
    EXPECT_GT (testsupport::largestDifference (centredImage, snapshotOf (f.layout), { 0, 0, 908, 26 }), 0);

    window.removeFromDesktop();
}

TEST (AP_Layout, TheAdminEntriesStartAContentJobOnlyForAnAdministrator)
{
    auto shared = MySharedData::getInstance();

    // Both runs choose the same entry and differ only in the shared email, so the right to start
    // the job is checked when the entry is chosen and not just when the menu is built.
    for (const auto administrator : { false, true })
    {
        LayoutFixture f;

        if (administrator)
            shared->userData.setProperty ("email", MySharedData::defaultAdministrators[0], nullptr);

        AP_Layout::menuItemChosen (AP_Layout::exportAllPacksItem, &f.layout);
        // Removed before the assertion, which leaves the test on failure, so the administrator's
        // email cannot stay behind in the shared data. Removing it in the other run, where it was
        // not set, changes nothing.
        shared->userData.removeProperty ("email", nullptr);

        ASSERT_EQ (f.processor.backgroundJobs.size(), administrator ? 1u : 0u);

        if (administrator)
        {
            EXPECT_EQ (f.processor.backgroundJobs.front()->getThreadName(), "ZM Content RESCANNER");
        }

        // The processor stops the job it owns when it goes.
        f.processor.stopBackgroundWork();
        EXPECT_TRUE (f.processor.backgroundJobs.empty());
    }
}
