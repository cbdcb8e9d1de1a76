#pragma once

#include "AP_Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

class InternalPlugin;
class MySharedData;

/** The editor window every processor of the program hands to its host: the
    processor's panel inside the top bar (AP_Layout), scaled as a whole to the
    window size, with a fixed aspect ratio (the height follows the width).

    The processor's main instance restores the look (seed colour, saturation,
    contrast) and the OpenGL choice from the shared user data when an editor
    opens and stores them when it closes; every editor stores its width under
    the processor's name and opens at the stored width. In the processor's
    "Live" mode, holding the mouse button anywhere in the window switches
    "Enabled" on until the release. The version number sits in the
    bottom-right corner.

    Every editor also sets the process-wide global scale so that, on displays
    narrower than 1280 pixels, every window of the program shrinks in
    proportion.

    Message thread only. */
class AP_Editor : public juce::AudioProcessorEditor,
                  private juce::Timer
{
public:
    /** The layout takes ownership of the content; the processor must be an
        InternalPlugin. */
    AP_Editor (juce::Component* content, juce::AudioPluginInstance* processorToEdit);
    ~AP_Editor() override;

    //==========================================================================
    // The window's geometry as pure functions.

    /** The smallest and largest window for a layout of that size: two thirds
        and twice its size, each an integer division. */
    static juce::Rectangle<int> getMinimumSize (juce::Point<int> layoutSize);
    static juce::Rectangle<int> getMaximumSize (juce::Point<int> layoutSize);

    /** The window's width over its height for a layout of that size (0 for
        an empty one). */
    static double getAspectRatio (juce::Point<int> layoutSize);

    /** The size an editor opens at: the layout's natural size (100 x 100 for
        an empty layout) when no width is stored (below 1), else the stored
        width with the height following the aspect ratio; a window higher than
        the tallest display's work area shrinks to 95 % of that height. */
    static juce::Point<int> getInitialSize (juce::Point<int> layoutSize, int storedWidth, int largestWorkAreaHeight);

    /** The global scale for displays with these work-area widths, in pixels
        at a global scale of 1: the narrowest width up to 1280, over 1280.
        Widths of 0 or less are ignored. */
    static float getGlobalScaleFor (const juce::Array<int>& workAreaWidths);

    /** Where the version number is drawn in a window of w x h. */
    static juce::Rectangle<int> getVersionArea (int w, int h) { return { w - 52, h - 20, 40, 14 }; }

    /** The version number as the corner shows it: "8.27". */
    static juce::String getVersionText();

    //==========================================================================
    AP_Layout& getLayout() noexcept { return layout; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }
    juce::TextButton& getOpenGLButton() noexcept { return openGLButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

private:
    /** Clears each frame to opaque black while a context is current; the
        context draws the components itself. */
    class CustomOpenGlRenderer final : public juce::OpenGLRenderer
    {
    public:
        void newOpenGLContextCreated() override {}
        void renderOpenGL() override;
        void openGLContextClosing() override {}
    };

    void timerCallback() override;
    void restoreLook();
    void storeSettings();
    void setOpenGL (bool shouldUseOpenGL);
    void applyGlobalScale();
    void setAspectFromLayout();
    void setEnabledFromMouse (float value);
    void noteIfOnScreen();

    AP_Layout layout;
    juce::OpenGLContext openGLContext;
    InternalPlugin* plugin;
    CustomOpenGlRenderer renderer;
    std::shared_ptr<MySharedData> sharedData;
    juce::TextButton openGLButton { "openGL" };
    int lastScreenX = 0, lastScreenY = 0;

    // Whether this editor restores and stores the look (main instance only),
    // whether OpenGL was asked for, and whether the window was ever on
    // screen, where a context can come to life.
    bool ownsLook = false;
    bool wantsOpenGL = false;
    bool hasBeenOnScreen = false;
    // Whether the context lived the last time the window was seen on screen.
    bool openGLSeenLive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
