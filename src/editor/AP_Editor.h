#pragma once

#include "AP_Layout.h"
#include "EditorFrame.h"
#include "QueuedWindowEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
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
    void childrenChanged() override;

    /** Whether the editor is drawn through OpenGL at the moment: the context
        is attached and has drawn a frame. */
    bool isDrawnThroughOpenGL() const noexcept;

    /** Whether OpenGL was given up on for this editor: the display cannot
        make a context, or the attached one failed. */
    bool hasOpenGLFailed() const noexcept { return openGLFailed; }

    /** How long an attached context may take to draw its first frame while
        the window is on screen before the editor draws in software. */
    static constexpr juce::uint32 openGLStartLimitMs = 10000;

private:
    /** Clears each frame to opaque black and puts the editor's frame, painted
        in software on the message thread, over it. Notes whether the context
        could show the frame and whether it has drawn one, for the message
        thread, which gives up on OpenGL when it fails. */
    class CustomOpenGlRenderer final : public juce::OpenGLRenderer
    {
    public:
        CustomOpenGlRenderer (juce::OpenGLContext& contextToDrawIn, EditorFrame& frameToShow)
            : context (contextToDrawIn)
            , frame (frameToShow)
        {
        }

        void newOpenGLContextCreated() override;
        void renderOpenGL() override;
        void openGLContextClosing() override;

        /** Message thread, before the context is attached. */
        void reset() noexcept;
        bool hasFailed() const noexcept { return failed.load(); }
        bool hasDrawnAFrame() const noexcept { return drewAFrame.load(); }

    private:
        juce::OpenGLContext& context;
        EditorFrame& frame;

        // Written by the rendering thread, read by the message thread.
        std::atomic<bool> failed { false };
        std::atomic<bool> drewAFrame { false };
    };

    void timerCallback() override;
    void restoreLook();
    void storeSettings();
    void setOpenGL (bool shouldUseOpenGL);
    void startOpenGL();
    void stopOpenGL();
    void checkOpenGL();
    void repaintWhole();
    void applyGlobalScale();
    void setAspectFromLayout();
    void setEnabledFromMouse (float value);

    AP_Layout layout;
    juce::OpenGLContext openGLContext;
    InternalPlugin* plugin;
    EditorFrame frame { *this, [this]
                        { openGLContext.triggerRepaint(); } };
    CustomOpenGlRenderer renderer { openGLContext, frame };
    std::shared_ptr<MySharedData> sharedData;
    juce::TextButton openGLButton { "openGL" };
    // Input the host's run loop would not wake JUCE for (see the class): one
    // look for the whole process, however many editors are open.
    juce::SharedResourcePointer<QueuedWindowEvents> queuedWindowEvents;
    int lastScreenX = 0, lastScreenY = 0;

    // Whether this editor restores and stores the look (main instance only),
    // whether OpenGL is asked for, and whether it was given up on.
    bool ownsLook = false;
    bool wantsOpenGL = false;
    bool openGLFailed = false;
    // Since when (millisecond counter) the window has been on screen with an
    // attached context that has drawn nothing; 0 while that is not so.
    juce::uint32 waitingForOpenGLSince = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
