/*
 * Runs the editor window: it picks the opening size, scales the layout to the window width, and
 * moves between software and OpenGL drawing. The constructor restores the look, sets the global
 * scale and sizes the window; from then on a 100 ms timer watches the context and the window
 * position. The rendering thread reports through two atomic flags in the renderer, and the message
 * thread polls them and does the attaching and detaching. The destructor stores the settings, then
 * detaches the context before the members go.
 */
#include "AP_Editor.h"

#include "OpenGLProbe.h"
#include "StyleSheet.h"
#include "core/InternalPlugin.h"
#include "shared/MySharedData.h"

namespace
{
constexpr float fullWidth = 1280.0f;

/** A colour as the settings keep it: its ARGB value in lower-case hex. */
juce::String hexOf (juce::Colour colour)
{
    // Opaque black gives "ff000000". restoreLook() reads the text back with getHexValue32(), so
    // the two must keep the same format.
    return juce::String::toHexString ((int) colour.getARGB());
}
} // namespace

//==============================================================================
juce::Rectangle<int> AP_Editor::getMinimumSize (juce::Point<int> layoutSize)
{
    // Multiplying first matters in integer arithmetic: a width of 1000 gives 666, while 2 / 3 on
    // its own would be 0.
    return { 0, 0, layoutSize.x * 2 / 3, layoutSize.y * 2 / 3 };
}

juce::Rectangle<int> AP_Editor::getMaximumSize (juce::Point<int> layoutSize)
{
    return { 0, 0, layoutSize.x * 2, layoutSize.y * 2 };
}

double AP_Editor::getAspectRatio (juce::Point<int> layoutSize)
{
    // Besides avoiding a division by zero, the 0 tells JUCE's constrainer to apply no fixed ratio.
    if (layoutSize.x <= 0 || layoutSize.y <= 0)
        return 0.0;

    return (double) layoutSize.x / (double) layoutSize.y;
}

juce::Point<int> AP_Editor::getInitialSize (juce::Point<int> layoutSize, int storedWidth, int largestWorkAreaHeight)
{
    const auto lw = layoutSize.x;
    const auto lh = layoutSize.y;

    if (lw < 1 || lh < 1)
        return { 100, 100 };

    if (storedWidth < 1)
        return layoutSize;

    const auto aspect = (float) lw / (float) lh;
    juce::Point<int> size (storedWidth, (int) ((float) storedWidth / aspect));

    // A 1200 x 800 layout with a stored width of 1500 would open at 1500 x 1000. On a work area
    // 900 high it becomes 1282 x 855 instead. A height of 0 or less means no limit.
    if (largestWorkAreaHeight > 0 && largestWorkAreaHeight < size.y)
    {
        const auto hmax = (double) largestWorkAreaHeight;
        size = { (int) ((double) aspect * 0.95 * hmax), (int) (hmax * 0.95) };
    }

    return size;
}

float AP_Editor::getGlobalScaleFor (const juce::Array<int>& workAreaWidths)
{
    // Starting at the full width caps the scale at 1, which is also the result for an empty list.
    // A narrowest width of 1024 gives 0.8.
    auto w = fullWidth;

    for (const auto width : workAreaWidths)
        if (width > 0 && (float) width < w)
            w = (float) width;

    return w / fullWidth;
}

juce::String AP_Editor::getVersionText()
{
    return juce::String (MySharedData::getVersion());
}

//==============================================================================
AP_Editor::AP_Editor (juce::Component* content, juce::AudioPluginInstance* processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , layout (content, processorToEdit)
    , plugin (dynamic_cast<InternalPlugin*> (processorToEdit))
    , sharedData (MySharedData::getInstance())
{
    // The assertion is only active in debug builds, so the code that uses plugin tests it for null
    // again.
    jassert (plugin != nullptr);

    addAndMakeVisible (layout);
    // JUCE wants the renderer and the painting mode set before the context is attached, and
    // restoreLook() below may already attach it.
    openGLContext.setRenderer (&renderer);

    // The context only shows the frame that the message thread paints, and
    // only when something in it changed: JUCE's own component painting
    // would hold the message-manager lock on its thread for every frame.
    openGLContext.setComponentPaintingEnabled (false);
    openGLContext.setContinuousRepainting (false);

    ownsLook = plugin != nullptr && plugin->mainInstance;

    if (ownsLook)
    {
        // Has to run before the button's toggle state is set, since it settles both wantsOpenGL
        // and openGLFailed.
        restoreLook();

        // Added hidden; resized() shows it when the shared debug flag is on.
        addChildComponent (openGLButton);
        openGLButton.setColour (juce::TextButton::buttonColourId, juce::Colours::darkgreen);
        openGLButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
        openGLButton.setColour (StyleSheet::raisedPanelColourId, juce::Colours::green);
        openGLButton.setClickingTogglesState (true);
        openGLButton.setToggleState (wantsOpenGL && ! openGLFailed, juce::dontSendNotification);
        openGLButton.onClick = [this]
        { setOpenGL (openGLButton.getToggleState()); };
    }

    // Must precede the display loop below, because the work areas are reported in units of the
    // global scale.
    applyGlobalScale();

    // The layout's own bounds are its natural size: the transform that resized() applies does not
    // change them.
    const juce::Point<int> layoutSize (layout.getWidth(), layout.getHeight());
    const auto minimum = getMinimumSize (layoutSize);
    const auto maximum = getMaximumSize (layoutSize);
    setResizeLimits (minimum.getWidth(), minimum.getHeight(), maximum.getWidth(), maximum.getHeight());
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (getAspectRatio (layoutSize));

    auto largestHeight = 0;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        largestHeight = juce::jmax (largestHeight, display.userArea.getHeight());

    const auto stored = plugin != nullptr ? sharedData->getStoredWindowSize (plugin->getName()).getWidth() : 0;
    const auto size = getInitialSize (layoutSize, stored, largestHeight);
    // Triggers resized(), which gives the layout its first scale.
    setSize (size.x, size.y);

    removeMouseListener (this);
    // The true also delivers clicks on nested child components to mouseDown() and mouseUp(), so a
    // press on a control inside the layout counts as well.
    addMouseListener (this, true);
    startTimer (100);
}

AP_Editor::~AP_Editor()
{
    stopTimer();
    removeMouseListener (this);
    storeSettings();
    // Detaching ends the rendering callbacks. The renderer and the frame are destroyed before the
    // context, so a context still attached at that point could call into objects that no longer
    // exist.
    stopOpenGL();

    // The layout leaves while the frame that follows the children is still
    // here: a member's own destructor would tell this editor of it after the
    // frame had gone.
    removeAllChildren();
}

//==============================================================================
void AP_Editor::restoreLook()
{
    auto settings = sharedData->getProductSettings();

    if (! settings.isValid())
    {
        wantsOpenGL = true;
        return;
    }

    // Without a stored seed, the colour of the current look is used, so the scheme is rebuilt
    // around the same seed.
    const auto seedText = settings.getProperty ("UISeedColor", hexOf (findColour (StyleSheet::seedColourId))).toString();
    const auto contrast = (float) (double) settings.getProperty ("contrast", 0.0);
    const auto sat = (float) (double) settings.getProperty ("sat", 0.0);

    // An empty stored seed leaves the scheme alone; read as hex it would be 0, a fully transparent
    // black.
    if (seedText.isNotEmpty())
    {
        if (auto* look = StyleSheet::getDefault())
        {
            look->setColourScheme (juce::Colour ((juce::uint32) seedText.getHexValue32()), sat, contrast);
            look->applyStandardColours();
        }
    }

    wantsOpenGL = (bool) settings.getProperty ("useGL", true);

    if (wantsOpenGL)
        startOpenGL();

    // While the constructor runs, the editor has no parent, so the top-level component is the
    // editor itself.
    if (auto* top = getTopLevelComponent())
        top->sendLookAndFeelChange();
}

void AP_Editor::storeSettings()
{
    if (plugin == nullptr)
        return;

    // Every editor keeps its own size; the look is the main instance's, which
    // alone could have tried OpenGL.
    sharedData->storeWindowSize (plugin->getName(), getBounds());

    // Editors of other instances stop here, so they cannot overwrite the shared look or the OpenGL
    // choice.
    if (! ownsLook)
        return;

    auto settings = sharedData->getProductSettings();

    if (! settings.isValid())
        return;

    if (auto* look = StyleSheet::getDefault())
    {
        settings.setProperty ("UISeedColor", hexOf (look->findColour (StyleSheet::seedColourId)), nullptr);
        settings.setProperty ("contrast", (double) look->contrast, nullptr);
        settings.setProperty ("sat", (double) look->sat, nullptr);
    }

    // Whether OpenGL is on and could run: false where the display could not
    // make a context or the context failed. A window that closes before its
    // context drew anything keeps the choice it was opened with.
    settings.setProperty ("useGL", wantsOpenGL && ! openGLFailed, nullptr);
}

void AP_Editor::setOpenGL (bool shouldUseOpenGL)
{
    wantsOpenGL = shouldUseOpenGL;

    if (shouldUseOpenGL)
    {
        // Clearing the flag gives a renewed request a fresh attempt. startOpenGL() sets it again
        // if the probe fails, and the button then drops back to off below.
        openGLFailed = false;
        startOpenGL();
    }
    else
    {
        stopOpenGL();
    }

    // Sent without notification, so that correcting the button does not call onClick and come back
    // here.
    openGLButton.setToggleState (wantsOpenGL && ! openGLFailed, juce::dontSendNotification);
}

void AP_Editor::startOpenGL()
{
    // An attached target is the sign that OpenGL is running, so a second call changes nothing.
    if (openGLContext.getTargetComponent() != nullptr)
        return;

    // JUCE's context would take the host down on a display that cannot make
    // one; such a display gets the editor drawn in software.
    if (! OpenGLProbe::canDrawThroughOpenGL (juce::OpenGLPixelFormat()))
    {
        openGLFailed = true;
        return;
    }

    // The flags are cleared and the frame is started before attaching, because the rendering
    // thread may call the renderer as soon as the context is attached.
    renderer.reset();
    waitingForOpenGLSince = 0;
    frame.start();
    openGLContext.attachTo (*this);
}

void AP_Editor::stopOpenGL()
{
    if (openGLContext.getTargetComponent() == nullptr)
        return;

    // Detach first: once it returns, the rendering thread no longer uses the frame, which can then
    // be stopped. The repaint fills the window by software drawing.
    openGLContext.detach();
    frame.stop();
    repaint();
}

void AP_Editor::checkOpenGL()
{
    if (openGLContext.getTargetComponent() == nullptr)
        return;

    // The rendering thread only raises the flag; the context is detached here, on the message
    // thread.
    auto givesUp = renderer.hasFailed();

    if (! givesUp && isShowing() && ! renderer.hasDrawnAFrame())
    {
        // A context JUCE could not create stays silent: nothing is drawn.
        const auto now = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());

        if (waitingForOpenGLSince == 0)
            waitingForOpenGLSince = now;

        // The unsigned difference stays right when the counter wraps. With a start at 5000, a
        // reading of 15000 still waits and 15001 gives up.
        givesUp = now - waitingForOpenGLSince > openGLStartLimitMs;
    }
    else
    {
        // Hiding the window restarts the wait, so time off screen does not count against the
        // context.
        waitingForOpenGLSince = 0;
    }

    if (! givesUp)
        return;

    stopOpenGL();
    // wantsOpenGL stays as it was; storeSettings() combines the two flags and so saves false after
    // a failure.
    openGLFailed = true;
    openGLButton.setToggleState (false, juce::dontSendNotification);
}

bool AP_Editor::isDrawnThroughOpenGL() const noexcept
{
    return openGLContext.getTargetComponent() != nullptr && renderer.hasDrawnAFrame() && ! renderer.hasFailed();
}

void AP_Editor::repaintWhole()
{
    repaint();
    frame.invalidateAll();
}

void AP_Editor::applyGlobalScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto current = desktop.getGlobalScaleFactor();

    // The displays report their areas at the current global scale; measured
    // at a scale of 1 the choice does not depend on an earlier editor's.
    juce::Array<int> widths;

    for (const auto& display : desktop.getDisplays().displays)
        if (display.userArea.getHeight() > 0)
            widths.add (juce::roundToInt ((float) display.userArea.getWidth() * current));

    const auto scale = getGlobalScaleFor (widths);

    if (! juce::approximatelyEqual (scale, current))
        desktop.setGlobalScaleFactor (scale);
}

//==============================================================================
void AP_Editor::timerCallback()
{
    checkOpenGL();
    layout.refreshVeil();

    auto* top = getTopLevelComponent();
    // getTopLevelComponent() returns the editor itself when it has no parent, so top is not null.
    const auto position = top->getScreenPosition();

    // A window that has not moved since the last tick needs no repaint; a move on screen repaints
    // all of it.
    if (position.x == lastScreenX && position.y == lastScreenY)
        return;

    lastScreenX = position.x;
    lastScreenY = position.y;
    repaintWhole();
}

void AP_Editor::childrenChanged()
{
    frame.followChildren();
}

void AP_Editor::setEnabledFromMouse (float value)
{
    // Does nothing for a processor that lacks either parameter, or while liveParam reads 0.
    if (plugin == nullptr || plugin->liveParam == nullptr || plugin->enabledParam == nullptr)
        return;

    if (plugin->liveParam->getValue() != 0.0f)
        plugin->enabledParam->setValue (value);
}

void AP_Editor::mouseDown (const juce::MouseEvent&)
{
    setEnabledFromMouse (1.0f);
}

void AP_Editor::mouseUp (const juce::MouseEvent&)
{
    setEnabledFromMouse (0.0f);
}

void AP_Editor::paintOverChildren (juce::Graphics& g)
{
    // In a 1280 x 800 window the area starts at 1228, 780 and is 40 x 14. Drawing after the
    // children keeps the number on top of the layout.
    const auto area = getVersionArea (getWidth(), getHeight());

    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.4f));
    g.fillRect (area.withHeight (12));

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.7f));
    g.setFont (juce::Font (14.0f, juce::Font::italic));
    g.drawText (getVersionText(), area, juce::Justification::centred, true);
}

void AP_Editor::setAspectFromLayout()
{
    // An emptied layout yields 0 here, which lifts the fixed ratio until the layout has a size
    // again.
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio (juce::jmax (0.0, getAspectRatio ({ layout.getWidth(), layout.getHeight() })));
}

void AP_Editor::childBoundsChanged (juce::Component* child)
{
    if (child != &layout)
        return;

    // The ratio is renewed before resized() corrects the height, so the constrainer already
    // follows the layout's new shape.
    setAspectFromLayout();
    resized();
}

void AP_Editor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto lw = layout.getWidth();
    const auto lh = layout.getHeight();

    // An empty layout would make the scale a division by zero.
    if (lw > 0 && lh > 0)
    {
        // Width alone sets the scale: a 1200 x 800 layout in a window 1500 wide gets 1.25 and asks
        // for a height of 1000.
        const auto s = (float) w / (float) lw;
        layout.setTransform (juce::AffineTransform::scale (s));
        // The bounds stay at the natural size and the transform does the enlarging; setting scaled
        // bounds as well would apply the scale twice.
        layout.setBounds (0, 0, lw, lh);

        const auto followingHeight = (int) ((float) lh * s);

        if (h != followingHeight)
        {
            // Calls resized() again with the same width. That inner call finds the height already
            // matching, so the recursion ends there.
            setBounds (getX(), getY(), w, followingHeight);

            // A plug-in client may round the host's size up from the aspect
            // and resize this editor while it ignores the editor's own
            // changes; once that is over, the holder hears of the corrected
            // height, so that the host's window follows it.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AP_Editor> (this)]
                                             {
                                                 // The callback runs later from the message loop,
                                                 // when the editor may already have been deleted.
                                                 if (safe == nullptr)
                                                     return;

                                                 if (auto* holder = safe->getParentComponent())
                                                     holder->childBoundsChanged (safe.getComponent()); });
        }
    }

    if (sharedData->showDebug && ownsLook)
    {
        openGLButton.setVisible (true);
        openGLButton.setBounds (w / 2 - 50, 30, 60, 20);
        layout.resized();
    }

    frame.invalidateAll();
}

//==============================================================================
void AP_Editor::CustomOpenGlRenderer::reset() noexcept
{
    // Called while no context is attached, so the rendering thread cannot be writing these flags
    // at the same time.
    failed = false;
    drewAFrame = false;
}

void AP_Editor::CustomOpenGlRenderer::newOpenGLContextCreated()
{
    // The frame is handed the context only when it is active. A failure here makes renderOpenGL()
    // return at once until the next reset().
    if (! juce::OpenGLHelpers::isContextActive() || ! frame.contextCreated (context))
        failed = true;
}

void AP_Editor::CustomOpenGlRenderer::renderOpenGL()
{
    if (failed.load() || ! juce::OpenGLHelpers::isContextActive())
        return;

    // One failed frame is enough to give up, even after earlier ones succeeded. A first success
    // ends the start-up wait in checkOpenGL().
    if (frame.render (context))
        drewAFrame = true;
    else
        failed = true;
}

void AP_Editor::CustomOpenGlRenderer::openGLContextClosing()
{
    // JUCE calls this on the rendering thread while the context is still active, the last chance
    // for the frame to release what it holds in it.
    frame.contextClosing();
}
