#pragma once

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <vector>

/** What an editor drawn through OpenGL shows: the editor painted by JUCE's
    software renderer on the message thread into an image, which the OpenGL
    rendering thread only copies into a texture and puts on the screen.

    JUCE's own component rendering paints the components on its rendering
    thread while it holds the message-manager lock, so the host's message
    thread waits for every frame's paint; with a few editors open a host's
    whole interface froze for seconds. Here nothing holds that lock: the
    message thread paints, as it would without OpenGL, and only the copy
    happens elsewhere, under a lock of this frame's own that the message
    thread never waits on for longer than one upload.

    Only what was invalidated is painted and uploaded. The repaints of the
    editor's children are caught on their way up (each child carries a
    pass-through cached image that notes the area), because the OpenGL
    context's own cached image on the editor keeps the areas to itself; the
    editor reports its own repaints with invalidate. While the OpenGL context
    has not taken over the editor's painting, the repaints go on to the
    window as usual.

    Message thread, except contextCreated, render and contextClosing, which
    the OpenGL renderer calls with its context current. */
class EditorFrame final : private juce::AsyncUpdater, private juce::Timer
{
public:
    /** onPainted runs on the message thread after each paint into the
        frame, to ask the OpenGL context for a frame. */
    EditorFrame (juce::Component& editorToShow, std::function<void()> onPainted);
    ~EditorFrame() override;

    /** Starts following the editor's repaints, with the whole frame due. */
    void start();
    /** Stops following them and lets the image go. */
    void stop();
    bool isRunning() const noexcept { return running; }

    /** Notes the editor's area (in its own coordinates) as due; the frame is
        painted once the message thread is free, and never sooner after the
        last paint than that paint took: however slow the machine, at least
        half of the message thread is left to the host (whose window and
        other plug-ins wait while it paints). */
    void invalidate (juce::Rectangle<int> area);
    void invalidateAll();

    /** Follows the repaints of children added to the editor since the last
        call, and lets go of children that left it. */
    void followChildren();

    /** Paints what is due now rather than when the message thread gets to it. */
    void paintDueAreas();

    /** The frame's size in the screen's pixels (the editor's size at the
        display's scale). */
    juce::Rectangle<int> getImageBounds() const;

    //==========================================================================
    // The OpenGL rendering thread, with the context current.

    /** Prepares the texture; false when this context cannot show the frame. */
    bool contextCreated (juce::OpenGLContext& context);
    /** Uploads what changed and draws the whole frame over the viewport;
        false when OpenGL reported an error. */
    bool render (juce::OpenGLContext& context);
    void contextClosing();

private:
    class ChildHook;

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void resizeImageIfNeeded();
    juce::AffineTransform editorToImage() const;
    void upload();

    juce::Component& editor;
    std::function<void()> painted;
    bool running = false;

    // Message thread: the children followed, and the areas of the editor due.
    std::vector<juce::Component::SafePointer<juce::Component>> followed;
    juce::RectangleList<int> dueInEditor;
    double notBeforeMs = 0.0; // the next paint waits until then

    // The image and the areas of it not yet uploaded: written by the
    // message thread and read by the rendering thread, both under the lock.
    juce::CriticalSection imageLock;
    juce::Image image;
    juce::RectangleList<int> toUpload;

    // Rendering thread only (and the message thread while JUCE closes the
    // context there, when the rendering thread no longer runs it).
    juce::uint32 texture = 0;
    juce::Rectangle<int> textureBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFrame)
};
