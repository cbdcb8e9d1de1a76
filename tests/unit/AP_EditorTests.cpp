#include "EditorSketch.h"
#include "EditorTestProcessor.h"
#include "TestSupport.h"
#include "editor/AP_Editor.h"
#include "editor/OpenGLProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace
{
using Options = EditorTestProcessor::Options;

/** The default look, with its scheme put back as it was after each test. A
    new shared object makes a new default look, so the look is read once the
    test's processor exists. */
class AP_EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureStyleSheetIsDefault();
        auto& current = look();
        savedSeed = current.findColour (StyleSheet::seedColourId);
        savedSat = current.sat;
        savedContrast = current.contrast;
    }

    void TearDown() override { look().setColourScheme (savedSeed, savedSat, savedContrast); }

    static StyleSheet& look()
    {
        auto* current = StyleSheet::getDefault();

        if (current == nullptr)
        {
            ADD_FAILURE() << "the default look is not the program's";
            ensureStyleSheetIsDefault();
            current = StyleSheet::getDefault();
        }

        return *current;
    }

    juce::Colour savedSeed;
    float savedSat = 0.0f, savedContrast = 0.0f;
};

/** The editor as a window of its own on the virtual display. */
struct OnScreen
{
    explicit OnScreen (juce::Component& c)
        : component (c)
    {
        component.setTopLeftPosition (60, 60);
        component.addToDesktop (0);
        component.setVisible (true);
        testsupport::pumpMessages (20);
    }

    ~OnScreen() { component.removeFromDesktop(); }

    juce::Component& component;
};

juce::ValueTree productSettingsOf (EditorTestProcessor& processor)
{
    return processor.sharedData->getProductSettings();
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

void storeLook (EditorTestProcessor& processor, const juce::String& seed, double sat, double contrast, bool useGL)
{
    auto settings = productSettingsOf (processor);
    settings.setProperty ("UISeedColor", seed, nullptr);
    settings.setProperty ("sat", sat, nullptr);
    settings.setProperty ("contrast", contrast, nullptr);
    settings.setProperty ("useGL", useGL, nullptr);
}
} // namespace

//==============================================================================
// The window's geometry as pure functions.

TEST (AP_EditorGeometry, ResizeLimitsAndAspectOfTheEffectsLayout)
{
    const juce::Point<int> layout (908, 414);

    EXPECT_EQ (AP_Editor::getMinimumSize (layout), juce::Rectangle<int> (0, 0, 605, 276));
    EXPECT_EQ (AP_Editor::getMaximumSize (layout), juce::Rectangle<int> (0, 0, 1816, 828));
    EXPECT_NEAR (AP_Editor::getAspectRatio (layout), 2.193, 0.0005);
    EXPECT_EQ (AP_Editor::getAspectRatio ({ 0, 414 }), 0.0);
}

TEST (AP_EditorGeometry, InitialSizeFromTheStoredWidth)
{
    struct Case
    {
        juce::Point<int> layout;
        int stored;
        int workAreaHeight;
        juce::Point<int> expected;
    };

    const Case cases[] = {
        { { 908, 414 }, 0, 1024, { 908, 414 } },     // nothing stored: the natural size
        { { 908, 414 }, -20, 1024, { 908, 414 } },   // nonsense counts as nothing
        { { 908, 414 }, 1200, 1024, { 1200, 547 } }, // the height follows the width
        { { 908, 414 }, 1200, 500, { 1041, 475 } },  // too high for the work area: 95 % of it
        { { 908, 414 }, 1200, 547, { 1200, 547 } },  // exactly fits
        { { 908, 414 }, 1200, 0, { 1200, 547 } },    // no display known
        { { 908, 452 }, 908, 1024, { 908, 452 } },   // with the strip
        { { 0, 414 }, 1200, 1024, { 100, 100 } },    // an empty layout
        { { 908, 0 }, 0, 1024, { 100, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + " in " + juce::String (c.workAreaHeight));
        EXPECT_EQ (AP_Editor::getInitialSize (c.layout, c.stored, c.workAreaHeight), c.expected);
    }
}

TEST (AP_EditorGeometry, GlobalScaleFromTheNarrowestDisplay)
{
    struct Case
    {
        juce::Array<int> widths;
        float expected;
    };

    const Case cases[] = {
        { { 1024 }, 0.8f },
        { { 1280 }, 1.0f },
        { { 1920 }, 1.0f },
        { { 1920, 1024 }, 0.8f },
        { { 640, 2560 }, 0.5f },
        { { 0, -1, 1024 }, 0.8f },
        { {}, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (AP_Editor::getGlobalScaleFor (c.widths), c.expected);
}

TEST (AP_EditorGeometry, VersionCorner)
{
    EXPECT_EQ (AP_Editor::getVersionText(), "8.27");
    EXPECT_EQ (AP_Editor::getVersionArea (908, 414), juce::Rectangle<int> (856, 394, 40, 14));
}

//==============================================================================
TEST_F (AP_EditorTest, OpensAtTheLayoutsSizeWithItsLimits)
{
    EditorTestProcessor processor;
    auto editor = processor.openEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 908, 414));
    EXPECT_EQ (editor->getLayout().getBounds(), juce::Rectangle<int> (0, 0, 908, 414));
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 605);
    EXPECT_EQ (constrainer->getMinimumHeight(), 276);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1816);
    EXPECT_EQ (constrainer->getMaximumHeight(), 828);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 908.0 / 414.0, 1.0e-9);

    // The scale of the whole program stays 1 on the 1280-pixel test display.
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST_F (AP_EditorTest, TheHeightFollowsTheWidthAndTheLayoutIsScaled)
{
    EditorTestProcessor processor;
    auto editor = processor.openEditor();

    for (const auto width : { 1200, 1000, 700, 908 })
    {
        editor->setSize (width, 300);

        const auto s = (float) width / 908.0f;
        EXPECT_EQ (editor->getHeight(), (int) (414.0f * s)) << width;
        EXPECT_EQ (editor->getLayout().getBounds(), juce::Rectangle<int> (0, 0, 908, 414));
        EXPECT_EQ (editor->getLayout().getTransform(), juce::AffineTransform::scale (s));
    }

    editor->setSize (1200, 600);
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1200, 547));
}

TEST_F (AP_EditorTest, StoresItsWidthAndReopensAtIt)
{
    EditorTestProcessor processor;

    {
        auto editor = processor.openEditor();
        editor->setSize (1200, 547);
    }

    EXPECT_EQ (processor.sharedData->getStoredWindowSize (processor.getName()).getWidth(), 1200);

    auto reopened = processor.openEditor();
    EXPECT_EQ (reopened->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1200, 547));
}

TEST_F (AP_EditorTest, TheLayoutGrowingChangesTheAspect)
{
    EditorTestProcessor processor;
    auto editor = processor.openEditor();

    editor->getLayout().getFavoritesButton().setToggleState (true, juce::dontSendNotification);
    editor->getLayout().resized();

    EXPECT_EQ (editor->getLayout().getBounds(), juce::Rectangle<int> (0, 0, 908, 452));
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 908.0 / 452.0, 1.0e-9);
    EXPECT_EQ (editor->getHeight(), 452);
}

//==============================================================================
TEST_F (AP_EditorTest, TheMainInstanceRestoresTheStoredLook)
{
    EditorTestProcessor processor ({ true });
    storeLook (processor, "ff336699", 0.2, 0.1, false);

    auto editor = processor.openEditor();

    EXPECT_EQ (look().findColour (StyleSheet::seedColourId), juce::Colour (0xff336699));
    EXPECT_FLOAT_EQ (look().sat, 0.2f);
    EXPECT_FLOAT_EQ (look().contrast, 0.1f);

    // The OpenGL toggle is there, hidden outside debug mode, and off.
    EXPECT_EQ (editor->getOpenGLButton().getParentComponent(), editor.get());
    EXPECT_FALSE (editor->getOpenGLButton().isVisible());
    EXPECT_FALSE (editor->getOpenGLButton().getToggleState());
    EXPECT_EQ (editor->getOpenGLContext().getTargetComponent(), nullptr);

    // The colour panel changes the look directly; closing stores the change.
    look().setColourScheme (juce::Colour (0xff884422), 0.3f, 0.05f);
    editor.reset();

    const auto settings = productSettingsOf (processor);
    EXPECT_EQ (settings["UISeedColor"].toString(), "ff884422");
    EXPECT_NEAR ((double) settings["sat"], 0.3, 1.0e-6);
    EXPECT_NEAR ((double) settings["contrast"], 0.05, 1.0e-6);
    EXPECT_FALSE ((bool) settings["useGL"]);
}

TEST_F (AP_EditorTest, FirstOpeningReappliesTheCurrentSeedPlainly)
{
    EditorTestProcessor processor ({ true });
    look().setColourScheme (juce::Colour (0xff4682b4).withBrightness (0.1f), 0.66f, 0.02f);
    const auto seed = look().findColour (StyleSheet::seedColourId);

    auto editor = processor.openEditor();

    EXPECT_EQ (look().findColour (StyleSheet::seedColourId), seed);
    EXPECT_EQ (look().sat, 0.0f);
    EXPECT_EQ (look().contrast, 0.0f);

    // OpenGL is wanted by default: the context waits for the window to show.
    EXPECT_EQ (editor->getOpenGLContext().getTargetComponent(), editor.get());
    EXPECT_TRUE (editor->getOpenGLButton().getToggleState());

    // Never shown, the window had no chance to start OpenGL, and keeps the choice.
    editor.reset();
    const auto settings = productSettingsOf (processor);
    EXPECT_TRUE ((bool) settings["useGL"]);
    EXPECT_EQ (settings["UISeedColor"].toString(), juce::String::toHexString ((int) seed.getARGB()));
}

TEST_F (AP_EditorTest, AnEmptySeedLeavesTheSchemeAlone)
{
    EditorTestProcessor processor ({ true });
    look().setColourScheme (juce::Colour (0xff102030), 0.4f, 0.1f);

    storeLook (processor, "", 0.9, 0.9, false);
    auto editor = processor.openEditor();

    EXPECT_EQ (look().findColour (StyleSheet::seedColourId), juce::Colour (0xff102030));
    EXPECT_FLOAT_EQ (look().sat, 0.4f);
    EXPECT_FLOAT_EQ (look().contrast, 0.1f);
}

TEST_F (AP_EditorTest, AnotherInstanceRestoresAndStoresNoLook)
{
    EditorTestProcessor processor;
    const auto seedBefore = look().findColour (StyleSheet::seedColourId);

    storeLook (processor, "ff00ff00", 0.3, 0.1, true);

    {
        auto editor = processor.openEditor();
        EXPECT_EQ (look().findColour (StyleSheet::seedColourId), seedBefore);
        EXPECT_EQ (editor->getOpenGLButton().getParentComponent(), nullptr);
        EXPECT_EQ (editor->getOpenGLContext().getTargetComponent(), nullptr);

        OnScreen shown (*editor);
        EXPECT_FALSE (editor->getOpenGLContext().isAttached());
        editor->setSize (1000, 400);
    }

    // Only the size is stored; the main instance's look keys stay as they were.
    const auto settings = productSettingsOf (processor);
    EXPECT_EQ (settings["UISeedColor"].toString(), "ff00ff00");
    EXPECT_TRUE ((bool) settings["useGL"]);
    EXPECT_NEAR ((double) settings["sat"], 0.3, 1.0e-9);
    EXPECT_EQ (processor.sharedData->getStoredWindowSize (processor.getName()).getWidth(), 1000);
}

TEST_F (AP_EditorTest, DebugModeShowsTheOpenGLToggle)
{
    EditorTestProcessor processor ({ true });
    storeLook (processor, "ff336699", 0.0, 0.0, false);
    auto editor = processor.openEditor();

    AP_Layout::menuItemChosen (AP_Layout::showDebugItem, &editor->getLayout());

    EXPECT_TRUE (editor->getOpenGLButton().isVisible());
    EXPECT_EQ (editor->getOpenGLButton().getBounds(), juce::Rectangle<int> (908 / 2 - 50, 30, 60, 20));
    EXPECT_TRUE (editor->getLayout().getDebugButton().isVisible());
}

//==============================================================================
TEST_F (AP_EditorTest, LiveModeHoldsEnabledWhileTheMouseIsDown)
{
    EditorTestProcessor processor;
    auto editor = processor.openEditor();
    OnScreen shown (*editor);

    auto& panel = editor->getLayout().getContent();
    const auto where = panel.getLocalBounds().getCentre();

    processor.setLiveMode (true);
    processor.enabledParam->setValue (0.0f);

    testsupport::sendMouseThroughPeer (panel, where, {});
    testsupport::sendMouseThroughPeer (panel, where, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (processor.enabledParam->getValue(), 1.0f);
    EXPECT_EQ (processor.enabled->getValue(), 1.0f); // the host's "Enabled" shares the value

    testsupport::pumpMessages (30);
    EXPECT_EQ (processor.enabledParam->getValue(), 1.0f);

    testsupport::sendMouseThroughPeer (panel, where, {});
    EXPECT_EQ (processor.enabledParam->getValue(), 0.0f);

    // The same on a bar button.
    auto& next = editor->getLayout().getNextButton();
    testsupport::sendMouseThroughPeer (next, next.getLocalBounds().getCentre(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (processor.enabledParam->getValue(), 1.0f);
    testsupport::sendMouseThroughPeer (next, next.getLocalBounds().getCentre(), {});
    EXPECT_EQ (processor.enabledParam->getValue(), 0.0f);

    // Out of live mode presses leave "Enabled" alone.
    processor.setLiveMode (false);
    processor.enabledParam->setValue (0.0f);
    testsupport::sendMouseThroughPeer (panel, where, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (processor.enabledParam->getValue(), 0.0f);
    testsupport::sendMouseThroughPeer (panel, where, {});
    EXPECT_EQ (processor.enabledParam->getValue(), 0.0f);
}

TEST_F (AP_EditorTest, TheVersionSitsInTheBottomRightCorner)
{
    EditorTestProcessor processor;
    auto editor = processor.openEditor();

    const auto withVersion = snapshotOf (*editor);
    const auto without = snapshotOf (editor->getLayout());
    const auto area = AP_Editor::getVersionArea (908, 414);
    const auto text = editor->findColour (StyleSheet::textColourId);

    // Outside the corner's resizer, the label is the only difference, and
    // some of it is in the text colour.
    const auto corner = juce::Rectangle<int> (908 - 18, 414 - 18, 18, 18);
    auto textPixels = 0;

    for (int y = 0; y < 414; ++y)
    {
        for (int x = 0; x < 908; ++x)
        {
            if (corner.contains (x, y))
                continue;

            const auto a = withVersion.getPixelAt (x, y);
            const auto b = without.getPixelAt (x, y);

            if (a == b)
                continue;

            ASSERT_TRUE (area.contains (x, y)) << x << ", " << y;

            if (distance (a, text) + 30 < distance (b, text))
                ++textPixels;
        }
    }

    EXPECT_GT (textPixels, 10);
}

TEST_F (AP_EditorTest, RepaintsWhenTheWindowMoves)
{
    EditorTestProcessor processor;
    auto editor = processor.openEditor();

    struct PaintCounter final : juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    PaintCounter counter;
    counter.setInterceptsMouseClicks (false, false);
    editor->addAndMakeVisible (counter);
    counter.setBounds (0, 0, 10, 10);

    OnScreen shown (*editor);
    testsupport::pumpMessages (250);

    counter.paints = 0;
    testsupport::pumpMessages (250);
    const auto still = counter.paints;

    editor->setTopLeftPosition (200, 120);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return counter.paints > still; },
                                         1000));

    editor->removeChildComponent (&counter);
}

//==============================================================================
// OpenGL: the message thread paints the editor in software into a frame that
// the context's thread only puts on the screen.

namespace
{
/** A square of one colour that notes on which thread it was painted. */
struct PaintWitness final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;

        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++paintsElsewhere;

        g.fillAll (colour);
    }

    juce::Colour colour { 0xff30c040 };
    std::atomic<int> paints { 0 }, paintsElsewhere { 0 };
};

/** The screen's pixel at a point of the component. */
juce::Colour screenPixel (juce::Component& component, juce::Point<int> where)
{
    const auto shot = testsupport::grabScreen ({ component.getScreenX() + where.x, component.getScreenY() + where.y, 1, 1 });
    return shot.isValid() ? shot.getPixelAt (0, 0) : juce::Colour();
}

/** Whether the screen shows at that point of the editor what the software
    renderer paints there. */
bool showsWhatSoftwarePaints (juce::Component& editor, juce::Point<int> where)
{
    return distance (screenPixel (editor, where), snapshotOf (editor).getPixelAt (where.x, where.y)) <= 6;
}

/** Runs the named test again in a process of its own, with these variables
    set, and says whether it passed; false in that process itself, which then
    goes on with the test. Mesa's software renderer compiles its shaders to
    machine code that keeps caches for the life of the process, allocated from
    code that LeakSanitizer cannot name, so no suppression can match them:
    the process that draws through OpenGL runs without the leak check, as the
    end-to-end program does. */
bool ranInOpenGLProcess (const char* testName, juce::StringArray environment = {})
{
    if (std::getenv ("ZEMBLA_TEST_OPENGL_PROCESS") != nullptr)
        return false;

    const auto* lsan = std::getenv ("LSAN_OPTIONS");
    environment.add ("ZEMBLA_TEST_OPENGL_PROCESS=1");
    environment.add ("LSAN_OPTIONS=" + juce::String (lsan != nullptr ? lsan : "") + ":detect_leaks=0");

    const auto run = testsupport::runAloneInFreshProcess (testName, environment);
    EXPECT_TRUE (run.passed()) << run.output;
    return true;
}
} // namespace

TEST (OpenGLProbe, AnswersForTheDisplay)
{
    // The test's display offers GLX through Mesa's software renderer; no
    // server listens on the other.
    EXPECT_TRUE (OpenGLProbe::probeDisplay (nullptr, {}));
    EXPECT_FALSE (OpenGLProbe::probeDisplay (":65000", {}));
    EXPECT_TRUE (OpenGLProbe::canDrawThroughOpenGL ({}));
}

TEST_F (AP_EditorTest, OpenGLShowsTheFramePaintedOnTheMessageThread)
{
    if (ranInOpenGLProcess ("AP_EditorTest.OpenGLShowsTheFramePaintedOnTheMessageThread"))
        return;

    EditorTestProcessor processor ({ true });
    storeLook (processor, "ff336699", 0.0, 0.0, true);
    auto editor = processor.openEditor();

    // At (104, 86) in the editor: the panel lies 4 px in, under the 26-px bar.
    PaintWitness witness;
    editor->getLayout().getContent().addAndMakeVisible (witness);
    witness.setBounds (100, 60, 40, 30);
    const auto witnessCentre = juce::Point<int> (124, 101);

    {
        OnScreen shown (*editor);
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return editor->isDrawnThroughOpenGL(); },
                                             20000));

        // The screen shows what the software renderer paints, in place, the
        // right way up and in its colours (the panel and the witness).
        const auto panel = juce::Rectangle<int> (4, 26, EditorTestProcessor::panelWidth, EditorTestProcessor::panelHeight);
        juce::Image shot;
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             {
                                                 shot = testsupport::grabScreen (editor->getScreenBounds());
                                                 return testsupport::largestDifference (shot, snapshotOf (*editor), panel) <= 2; },
                                             10000))
            << testsupport::largestDifference (shot, snapshotOf (*editor), panel);
        const auto green = screenPixel (*editor, witnessCentre);
        EXPECT_GT (green.getGreen(), green.getRed() + 40);

        // A repaint of one component reaches the screen.
        witness.colour = juce::Colour (0xffd02020);
        witness.repaint();
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return showsWhatSoftwarePaints (*editor, witnessCentre) && distance (screenPixel (*editor, witnessCentre), green) > 60; },
                                             5000));

        // So does a larger window: right of the old width the panel shows.
        editor->setSize (1200, 547);
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return showsWhatSoftwarePaints (*editor, { 1100, 300 }); },
                                             5000));

        // Nothing was painted on the context's thread, where painting would
        // hold the message-manager lock and stall the host's message thread.
        EXPECT_GT (witness.paints.load(), 0);
        EXPECT_EQ (witness.paintsElsewhere.load(), 0);
        EXPECT_TRUE (editor->isDrawnThroughOpenGL());
    }

    editor->getLayout().getContent().removeChildComponent (&witness);
    editor.reset();
    EXPECT_TRUE ((bool) productSettingsOf (processor)["useGL"]);
}

// A context that comes to life but cannot show the frame (Mesa posing as
// OpenGL 1.4 without textures of any size) is given up on: the editor draws
// in software again and stores that OpenGL did not run. The test runs again
// in a process of its own, whose OpenGL has those limits from the start.
TEST_F (AP_EditorTest, AFailingContextGivesWayToSoftwareDrawing)
{
    if (ranInOpenGLProcess ("AP_EditorTest.AFailingContextGivesWayToSoftwareDrawing",
                            { "MESA_GL_VERSION_OVERRIDE=1.4", "MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two" }))
        return;

    EditorTestProcessor processor ({ true });
    storeLook (processor, "ff336699", 0.0, 0.0, true);
    auto editor = processor.openEditor();

    // The display can make a context, so the editor tries one.
    EXPECT_EQ (editor->getOpenGLContext().getTargetComponent(), editor.get());

    {
        OnScreen shown (*editor);
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return editor->hasOpenGLFailed(); },
                                             10000));
        EXPECT_EQ (editor->getOpenGLContext().getTargetComponent(), nullptr);
        EXPECT_FALSE (editor->getOpenGLButton().getToggleState());
        EXPECT_FALSE (editor->isDrawnThroughOpenGL());

        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return showsWhatSoftwarePaints (*editor, { 454, 216 }); },
                                             5000));
    }

    editor.reset();
    EXPECT_FALSE ((bool) productSettingsOf (processor)["useGL"]);
}

//==============================================================================
// The global scale on a narrow display: the test runs again in a process of
// its own with a 1024 x 768 virtual display.
TEST (AP_EditorDisplay, ANarrowDisplayShrinksEveryWindow)
{
    const auto* screen = std::getenv ("ZEMBLA_TEST_SCREEN");

    if (screen == nullptr)
    {
        const auto run = testsupport::runAloneInFreshProcess ("AP_EditorDisplay.ANarrowDisplayShrinksEveryWindow", { "ZEMBLA_TEST_SCREEN=1024x768" });
        EXPECT_TRUE (run.passed()) << run.output;
        return;
    }

    ensureStyleSheetIsDefault();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->userArea.getWidth(), 1024);

    EditorTestProcessor processor;

    for (int i = 0; i < 2; ++i)
    {
        // A second editor keeps the scale the first one set.
        auto editor = processor.openEditor();
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.8f) << i;
    }
}
