// The plug-in's editor window as a host shows it: the built bundle loaded
// through JUCE's VST3 hosting, its editor embedded in a window on the test's
// virtual display, drawn in software, through OpenGL (Mesa's software
// renderer), and in software on a display without OpenGL. Each run keeps a
// screenshot of the window among the test artefacts. The effect's panel also takes real pointer events, made
// through the X server's test extension as a user's mouse would make them.

#include "EditorDesktop.h"

#include <cstdlib>
#include <optional>

using namespace editordesktop;

namespace
{
/** The product's child of the user file's tree (invalid when unreadable). */
juce::ValueTree storedProductSettings()
{
    juce::FileInputStream in (userFile());

    if (! in.openedOk())
        return {};

    return juce::ValueTree::readFromStream (in).getChildWithName ("Zembla");
}

/** Opens, resizes, closes and reopens the editor. The user file holds
    storedUseGL when given, else nothing (fresh settings, which ask for
    OpenGL); after closing it must hold runsGL. */
void runEditorWindow (std::optional<bool> storedUseGL, bool runsGL, const juce::String& screenshotName)
{
    if (storedUseGL.has_value())
        writeUseGL (*storedUseGL);

    auto plugin = bundlesupport::loadPrepared ({});
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);

        // The effect's 900 x 380 panel under the top bar.
        ASSERT_TRUE (window.hasSize (908, 414)) << window.editor->getWidth() << " x " << window.editor->getHeight();

        // Time to draw, in software or through OpenGL (whose first frames
        // take a while in Mesa's software renderer on a loaded machine).
        juce::Image shot;
        testsupport::pumpUntil ([&]
                                {
                                    shot = grabScreen (window.editor->getScreenBounds());
                                    return colourCount (shot) > 50; },
                                20000);
        ASSERT_TRUE (shot.isValid());
        saveArtefact (shot, screenshotName);
        EXPECT_GT (colourCount (shot), (size_t) 50);

        // The height follows the width.
        window.editor->setSize (1200, 600);
        EXPECT_TRUE (window.hasSize (1200, 547)) << window.editor->getWidth() << " x " << window.editor->getHeight();
    }

    {
        // A reopened editor comes back at the stored width.
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_TRUE (window.hasSize (1200, 547)) << window.editor->getWidth() << " x " << window.editor->getHeight();
    }

    // The last instance going saves the user file.
    plugin.reset();
    testsupport::pumpMessages (100);

    const auto settings = storedProductSettings();
    ASSERT_TRUE (settings.isValid());
    EXPECT_EQ ((int) settings["width"], 1200);
    EXPECT_EQ ((bool) settings["useGL"], runsGL);
}
} // namespace

TEST (EditorWindow, DrawsInSoftware)
{
    runEditorWindow (false, false, "editor-software.png");
}

TEST (EditorWindow, DrawsThroughOpenGL)
{
    // Mesa's software renderer: OpenGL without a graphics card. The stored
    // choice still says true after closing only when the context ran.
    ::setenv ("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    runEditorWindow (true, true, "editor-opengl.png");
}

// Remote sessions, virtual machines and minimal desktops offer no GLX. With
// fresh settings the editor asks for OpenGL, finds none, draws in software
// and stores that OpenGL did not run. The test runs again in a process of its
// own whose display has no GLX.
TEST (EditorWindow, DrawsInSoftwareOnADisplayWithoutOpenGL)
{
    if (std::getenv ("ZEMBLA_TEST_NO_GLX") == nullptr)
    {
        const auto run = testsupport::runAloneInFreshProcess ("EditorWindow.DrawsInSoftwareOnADisplayWithoutOpenGL", { "ZEMBLA_TEST_NO_GLX=1" });
        EXPECT_TRUE (run.passed()) << run.output;
        return;
    }

    runEditorWindow ({}, false, "editor-without-opengl.png");
}

namespace
{
/** How many pixels of the image are vivid (strongly saturated and bright):
    the colour panel's rainbow strip has many, the editor's scheme none. */
int vividPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getSaturation() > 0.8f && c.getBrightness() > 0.6f)
                ++count;

    return count;
}

/** Where the colour panel shows on the screen: 150 x 150 at the top of the
    908 px wide layout, centred. */
juce::Rectangle<int> colourPanelArea (const HostWindow& window)
{
    return juce::Rectangle<int> (908 / 2 - 75, 0, 150, 150) + window.editor->getScreenPosition();
}

/** Whether the colour panel is on the screen: its rainbow strip, under the
    colour slider 37 px down, is the only vivid thing the editor draws. */
bool colourPanelShown (const HostWindow& window)
{
    const auto strip = juce::Rectangle<int> (14, 37, 122, 4) + colourPanelArea (window).getPosition();
    return vividPixels (grabScreen (strip)) > 50;
}

/** Picks "Change Colors" from the top bar's menu and waits for the panel.
    The menu button sits at the bar's right end (886, 4, 18, 18); the menu
    opens under it, 25 px an entry: "My Account", then "Change Colors". A
    loaded machine opens the menu late and lights the entry late, so each step
    waits for what it should show on screen before the pointer moves on, and
    the pick starts again when the panel has not come. */
void openColourPanel (HostWindow& window, Pointer& pointer, const juce::String& artefactName)
{
    const auto origin = window.editor->getScreenPosition();
    const auto menuButton = origin + juce::Point<int> (895, 13);
    const auto entry = menuButton + juce::Point<int> (30, 9 + 2 + 25 + 12);
    const auto entryArea = juce::Rectangle<int> (entry.x - 20, entry.y - 8, 40, 16);
    juce::String steps;
    bool opened = false;

    const auto closedMenu = grabScreen (entryArea);
    const auto menuIsClosed = [&]
    { return testsupport::largestDifference (closedMenu, grabScreen (entryArea), closedMenu.getBounds()) <= 60; };

    for (int attempt = 0; attempt < 5 && ! opened; ++attempt)
    {
        // A menu left open by a lost pick goes with a click on the top bar's
        // empty middle.
        if (! menuIsClosed())
        {
            pointer.clickAndStay (origin + juce::Point<int> (300, 13));
            testsupport::pumpUntil (menuIsClosed, 3000);
        }

        pointer.moveTo (menuButton);
        pointer.press (true);
        pointer.press (false);
        juce::Image menuShown, entryLit;
        const auto menuOpened = waitForChange (entryArea, closedMenu, 2, menuShown, 3000);
        steps << "attempt " << attempt << ": menu " << (menuOpened ? "shown" : "not shown") << "; ";

        if (! menuOpened)
            continue;

        // The entry takes the press once the pointer has lit it, and a menu
        // takes a release only 250 ms after it opened.
        pointer.moveTo (entry);
        const auto lit = waitForChange (entryArea, menuShown, 2, entryLit, 3000);
        steps << "entry " << (lit ? "lit" : "not lit") << "; ";
        testsupport::pumpMessages (400);
        pointer.press (true);
        pointer.press (false);
        opened = testsupport::pumpUntil ([&]
                                         { return colourPanelShown (window); },
                                         5000);
    }

    pointer.moveTo ({ 0, 0 });

    saveArtefact (grabScreen (window.editor->getScreenBounds().withHeight (200)), artefactName);
    ASSERT_TRUE (opened) << "the colour panel did not open (" << steps << ")";
}

/** Opens the colour panel from the top bar's menu, leaves it alone for three
    seconds, drags its colour slider and clicks outside it; then opens it
    again for the window to close with it. */
void changeColoursThroughThePanel (HostWindow& window, Pointer& pointer)
{
    const auto origin = window.editor->getScreenPosition();
    const auto panel = colourPanelArea (window);
    ASSERT_FALSE (colourPanelShown (window));

    ASSERT_NO_FATAL_FAILURE (openColourPanel (window, pointer, "colour-panel-open.png"));
    testsupport::pumpMessages (3000);
    EXPECT_TRUE (colourPanelShown (window)) << "the colour panel closed by itself";

    // A drag along the brightness slider (the lowest, 98 to 145 px down)
    // changes the whole editor's colours, the chance grid's among them.
    const auto grid = juce::Rectangle<int> (48, 89, 541, 190) + origin;
    const auto gridBefore = grabScreen (grid);
    pointer.drag (panel.getPosition() + juce::Point<int> (20, 121), panel.getPosition() + juce::Point<int> (130, 121), 6);
    juce::Image gridAfter;
    EXPECT_TRUE (waitForChange (grid, gridBefore, 10, gridAfter, 5000)) << "the editor kept its colours";
    EXPECT_TRUE (colourPanelShown (window));
    saveArtefact (grabScreen (window.editor->getScreenBounds()), "colour-panel.png");

    // A click outside it, on the top bar's empty middle, closes it; one that
    // a loaded machine lost is made again.
    bool closed = false;

    for (int attempt = 0; attempt < 3 && ! closed; ++attempt)
    {
        pointer.clickAndStay (origin + juce::Point<int> (300, 13));
        closed = testsupport::pumpUntil ([&]
                                         { return ! colourPanelShown (window); },
                                         3000);
    }

    pointer.moveTo ({ 0, 0 });

    EXPECT_TRUE (closed) << "the colour panel stayed after a click outside";

    // The window may close with the panel open: the panel goes with it (the
    // test's end finds no assertion and no leak).
    ASSERT_NO_FATAL_FAILURE (openColourPanel (window, pointer, "colour-panel-reopened.png"));
}
} // namespace

TEST (EditorWindow, TheEffectsPanelTakesRealPointerEvents)
{
    writeUseGL (false);
    auto plugin = bundlesupport::loadPrepared ({});
    ASSERT_NE (plugin, nullptr);

    Pointer pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "the display has no test extension";

    auto* repeats = zhost::findParameter (*plugin, "Repeats");
    ASSERT_NE (repeats, nullptr);
    const auto repeatsBefore = repeats->getValue();

    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.hasSize (908, 414));

        juce::Image shot;
        testsupport::pumpUntil ([&]
                                {
                                    shot = grabScreen (window.editor->getScreenBounds());
                                    return colourCount (shot) > 50; },
                                20000);
        saveArtefact (shot, "zembla-panel.png");

        // The panel lies under the top bar, 4 px in; at 900 x 380 the
        // "Repeats" knob is the second of the row and the grid's top-right
        // corner is step 15 at full chance.
        const auto panel = window.editor->getScreenPosition() + juce::Point<int> (4, 26);
        const auto knob = panel + juce::Rectangle<int> (111, 269, 67, 110).getCentre();
        const auto gridTopRight = panel + juce::Point<int> (44 + 541 - 1, 63);

        // Drawn where the layout puts it: the grid's frame differs from the
        // panel behind it.
        const auto grid = juce::Rectangle<int> (44, 63, 541, 190) + juce::Point<int> (4, 26);
        EXPECT_GT (colourCount (shot.getClippedImage (grid)), (size_t) 10);

        // Up and to the right turns a knob up. A loaded machine may lose a
        // press, so a drag that changed nothing is made again.
        const auto turnedUp = [&]
        { return repeats->getValue() > repeatsBefore + 0.1f; };

        for (int attempt = 0; attempt < 3 && ! turnedUp(); ++attempt)
        {
            pointer.drag (knob, knob + juce::Point<int> (30, -60), 6);
            testsupport::pumpUntil (turnedUp, 3000);
        }

        EXPECT_TRUE (turnedUp()) << repeatsBefore << " -> " << repeats->getValue();

        // A press on the grid sets the step's chance from its height; the
        // same press again sets the same chance.
        const auto lastStepFull = [&]
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            return (double) zhost::readComponentTree (state)["prob15"] == 1.0;
        };

        for (int attempt = 0; attempt < 3 && ! lastStepFull(); ++attempt)
        {
            pointer.moveTo (gridTopRight);
            pointer.press (true);
            pointer.press (false);
            testsupport::pumpUntil (lastStepFull, 3000);
        }

        pointer.moveTo ({ 0, 0 });

        EXPECT_TRUE (lastStepFull());

        // "Change Colors" from the top bar's menu: the panel stays until the
        // user clicks outside it, and its sliders re-colour the editor.
        ASSERT_NO_FATAL_FAILURE (changeColoursThroughThePanel (window, pointer));
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto tree = zhost::readComponentTree (state);
    EXPECT_EQ ((double) tree["prob15"], 1.0);

    for (int step = 0; step < 15; ++step)
        EXPECT_EQ ((double) tree["prob" + juce::String (step)], 0.0) << step;
}

TEST (EditorWindow, TheSaveButtonOpensThePresetSavePanel)
{
    writeUseGL (false);
    auto plugin = bundlesupport::loadPrepared ({});
    ASSERT_NE (plugin, nullptr);

    Pointer pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "the display has no test extension";

    const auto displayArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    // The panel's window (300 x 420 and its frame) is centred on the display.
    const auto panelArea = juce::Rectangle<int> (320, 460).withCentre (displayArea.getCentre());

    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.hasSize (908, 414));
        window.waitUntilDrawn();

        const auto before = grabScreen (panelArea);

        // The top bar's save button: 18 x 18 at (184, 4). A busy machine
        // (the instrumented build) has been seen to lose the click, so it is
        // clicked again while nothing has shown.
        juce::Image after;
        bool shown = false;

        for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
        {
            pointer.click (window.editor->getScreenPosition() + juce::Point<int> (193, 13));
            shown = waitForChange (panelArea, before, 20, after, 8000);
        }

        EXPECT_TRUE (shown);
        saveArtefact (grabScreen (displayArea), "preset-save-panel.png");
    }

    // The processor going takes its windows with it.
    plugin.reset();
    testsupport::pumpMessages (100);
}

namespace
{
/** The plug-in's settings file, where it keeps its quick-launch slots. */
juce::ValueTree storedPluginSettings()
{
    juce::FileInputStream in (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Application Support")
                                  .getChildFile ("Pellomar Software")
                                  .getChildFile ("Midi Maps")
                                  .getChildFile ("Zembla"));
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}
} // namespace

TEST (EditorWindow, TheTopBarsMenuLoadsAPresetAndAQuickLaunchSlotOutlivesThePlugin)
{
    writeUseGL (false);
    juce::File presetFile;

    {
        auto plugin = bundlesupport::loadPrepared ({});
        ASSERT_NE (plugin, nullptr);

        // A fixture preset with the plug-in's default state.
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        const auto state = zhost::readComponentTree (block);
        ASSERT_TRUE (state.isValid());
        presetFile = writeCorePreset ("Lead", state);
    }

    Pointer pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "the display has no test extension";

    {
        auto plugin = bundlesupport::loadPrepared ({});
        ASSERT_NE (plugin, nullptr);

        auto* repeats = zhost::findParameter (*plugin, "Repeats");
        ASSERT_NE (repeats, nullptr);
        const auto preset = repeats->getValue();
        ASSERT_NO_FATAL_FAILURE (moveAwayFromPreset (*repeats));

        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.hasSize (908, 414));
        window.waitUntilDrawn();

        // The selector lies at (62, 4, 100, 18); its menu opens below it with
        // the "Core" submenu first; the submenu opens to its right once the
        // pointer has rested on its row. A busy machine (the instrumented
        // build) may open it late, so the pick is tried again from the start
        // when the preset has not arrived.
        const auto origin = window.editor->getScreenPosition();
        const auto loaded = [&]
        { return std::abs (repeats->getValue() - preset) < 0.01f; };

        for (int attempt = 0; attempt < 3 && ! loaded(); ++attempt)
        {
            pointer.moveTo (origin + juce::Point<int> (112, 13));
            pointer.press (true);
            pointer.press (false);
            testsupport::pumpMessages (300 + 500 * attempt);

            if (attempt == 0)
                saveArtefact (grabScreen (window.editor->getScreenBounds()), "preset-menu.png");

            const auto packRow = origin + juce::Point<int> (90, 22 + 4 + 9);
            pointer.moveTo (packRow);
            testsupport::pumpMessages (600 + 800 * attempt);

            for (int x = 90; x <= 262; x += 8)
                pointer.moveTo (origin + juce::Point<int> (x, packRow.y - origin.y));

            testsupport::pumpMessages (400 + 600 * attempt);
            pointer.press (true);
            pointer.press (false);
            pointer.moveTo ({ 0, 0 });
            testsupport::pumpUntil (loaded, 5000);
        }

        EXPECT_TRUE (loaded()) << repeats->getValue() << " instead of " << preset;

        // The favourites' star at (220, 4) shows the strip; its first slot
        // takes the current preset. The slots are 95 wide, 99 apart from
        // (10, 32): once the first holds the preset it no longer looks like
        // the second, still unset. A busy machine may show the strip late or
        // lose a click, so each step is repeated while its result has not
        // shown.
        const auto slot = [&] (int index)
        { return grabScreen (juce::Rectangle<int> (12 + 99 * index, 34, 90, 16) + origin); };
        const auto noStrip = slot (1);
        const auto stripShown = [&]
        { return testsupport::largestDifference (noStrip, slot (1), noStrip.getBounds()) > 60; };
        const auto slotSet = [&]
        { return stripShown() && testsupport::largestDifference (slot (0), slot (1), noStrip.getBounds()) > 60; };

        for (int attempt = 0; attempt < 3 && ! slotSet(); ++attempt)
        {
            if (! stripShown())
            {
                pointer.click (origin + juce::Point<int> (229, 13));
                testsupport::pumpUntil (stripShown, 3000 + 2000 * attempt);
            }

            pointer.click (origin + juce::Point<int> (40, 42));
            testsupport::pumpUntil (slotSet, 3000 + 2000 * attempt);
        }

        EXPECT_TRUE (slotSet()) << "the first quick-launch slot shows no preset";
        saveArtefact (grabScreen (window.editor->getScreenBounds()), "quick-launch.png");
    }

    testsupport::pumpMessages (200);
    EXPECT_EQ (storedPluginSettings()["favorite0"].toString(), "Lead");

    // Opened and closed again, the plug-in keeps the slot.
    {
        auto plugin = bundlesupport::loadPrepared ({});
        ASSERT_NE (plugin, nullptr);
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        testsupport::pumpMessages (300);
    }

    testsupport::pumpMessages (200);
    EXPECT_EQ (storedPluginSettings()["favorite0"].toString(), "Lead");
    presetFile.getParentDirectory().getParentDirectory().deleteRecursively();
}
