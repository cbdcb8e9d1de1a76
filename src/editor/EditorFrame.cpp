#include "EditorFrame.h"

using namespace juce::gl;

/** Catches a child's repaints on their way up to the editor. The child
    paints exactly as without it. */
class EditorFrame::ChildHook final : public juce::CachedComponentImage
{
public:
    ChildHook (EditorFrame& frameToTell, juce::Component& childToFollow)
        : frame (frameToTell)
        , child (childToFollow)
    {
    }

    void paint (juce::Graphics& g) override { child.paintEntireComponent (g, false); }
    bool invalidateAll() override { return note (child.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return note (area); }
    void releaseResources() override {}

    const EditorFrame& getFrame() const noexcept { return frame; }

private:
    /** Whether the repaint goes on up to the window: only while the OpenGL
        context has not taken over the editor's painting, which it does by
        putting its own cached image on the editor. */
    bool note (juce::Rectangle<int> area)
    {
        frame.invalidate (frame.editor.getLocalArea (&child, area));
        return frame.editor.getCachedComponentImage() == nullptr;
    }

    EditorFrame& frame;
    juce::Component& child;
};

//==============================================================================
EditorFrame::EditorFrame (juce::Component& editorToShow, std::function<void()> onPainted)
    : editor (editorToShow)
    , painted (std::move (onPainted))
{
}

EditorFrame::~EditorFrame()
{
    stop();
}

void EditorFrame::start()
{
    if (running)
        return;

    running = true;
    followChildren();
    invalidateAll();
}

void EditorFrame::stop()
{
    running = false;
    cancelPendingUpdate();
    stopTimer();

    for (auto& child : followed)
    {
        if (child == nullptr)
            continue;

        if (auto* hook = dynamic_cast<ChildHook*> (child->getCachedComponentImage()); hook != nullptr && &hook->getFrame() == this)
            child->setCachedComponentImage (nullptr);
    }

    followed.clear();
    dueInEditor.clear();

    const juce::ScopedLock sl (imageLock);
    image = {};
    toUpload.clear();
}

void EditorFrame::followChildren()
{
    if (! running)
        return;

    const auto isOurs = [this] (juce::Component& c)
    {
        auto* hook = dynamic_cast<ChildHook*> (c.getCachedComponentImage());
        return hook != nullptr && &hook->getFrame() == this;
    };

    // Children that left the editor paint on their own again.
    for (auto& child : followed)
        if (child != nullptr && child->getParentComponent() != &editor && isOurs (*child))
            child->setCachedComponentImage (nullptr);

    followed.erase (std::remove_if (followed.begin(), followed.end(), [this] (const auto& c)
                                    { return c == nullptr || c->getParentComponent() != &editor; }),
                    followed.end());

    // A child with a cached image of another kind keeps it; its repaints
    // still reach the editor, which then shows the frame as it stands.
    for (auto* child : editor.getChildren())
    {
        if (child->getCachedComponentImage() != nullptr)
            continue;

        child->setCachedComponentImage (new ChildHook (*this, *child));
        followed.emplace_back (child);
    }
}

void EditorFrame::invalidate (juce::Rectangle<int> area)
{
    if (! running)
        return;

    area = area.getIntersection (editor.getLocalBounds());

    if (area.isEmpty())
        return;

    dueInEditor.add (area);
    triggerAsyncUpdate();
}

void EditorFrame::invalidateAll()
{
    invalidate (editor.getLocalBounds());
}

void EditorFrame::handleAsyncUpdate()
{
    // JUCE's message queue is read until it is empty, so a frame due again
    // as soon as the last was painted would keep the host's own events
    // waiting; the rest after a paint is as long as the paint was.
    const auto waitMs = notBeforeMs - juce::Time::getMillisecondCounterHiRes();

    if (waitMs > 1.0)
    {
        if (! isTimerRunning())
            startTimer (juce::jmax (1, (int) waitMs));

        return;
    }

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    paintDueAreas();
    const auto endMs = juce::Time::getMillisecondCounterHiRes();
    notBeforeMs = endMs + (endMs - startMs);
}

void EditorFrame::timerCallback()
{
    stopTimer();
    handleAsyncUpdate();
}

juce::AffineTransform EditorFrame::editorToImage() const
{
    const auto bounds = getImageBounds();

    if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
        return {};

    return juce::AffineTransform::scale ((float) bounds.getWidth() / (float) editor.getWidth(),
                                         (float) bounds.getHeight() / (float) editor.getHeight());
}

juce::Rectangle<int> EditorFrame::getImageBounds() const
{
    // As JUCE's context sizes its viewport: the editor's area in its window
    // at the scale of the display the window is on.
    auto* top = editor.getTopLevelComponent();
    auto scale = 1.0;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds()))
        scale = display->scale;

    return top->getLocalArea (&editor, editor.getLocalBounds()).withZeroOrigin() * scale;
}

void EditorFrame::resizeImageIfNeeded()
{
    const auto bounds = getImageBounds();

    if (image.getBounds() == bounds)
        return;

    const juce::ScopedLock sl (imageLock);

    if (bounds.isEmpty())
        image = {};
    else
        image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

    toUpload = image.getBounds();
    dueInEditor = editor.getLocalBounds();
}

void EditorFrame::paintDueAreas()
{
    if (! running || dueInEditor.isEmpty())
        return;

    resizeImageIfNeeded();

    if (! image.isValid())
    {
        dueInEditor.clear();
        return;
    }

    const auto toImage = editorToImage();
    juce::RectangleList<int> due;

    for (const auto& area : dueInEditor)
        due.add (area.toFloat().transformedBy (toImage).getSmallestIntegerContainer().getIntersection (image.getBounds()));

    dueInEditor.clear();

    {
        // The rendering thread only tries this lock, and draws the texture as
        // it stands while the message thread paints.
        const juce::ScopedLock sl (imageLock);

        juce::Graphics g (image);
        g.reduceClipRegion (due);
        g.fillAll (juce::Colours::black);
        g.addTransform (toImage);
        editor.paintEntireComponent (g, false);

        toUpload.add (due);
    }

    if (painted != nullptr)
        painted();
}

//==============================================================================
namespace
{
/** Clears OpenGL's error flags (a lost context keeps reporting one). */
void clearErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
} // namespace

bool EditorFrame::contextCreated (juce::OpenGLContext& context)
{
    texture = 0;
    textureBounds = {};

    // The frame goes to the screen through JUCE's texture copy, which needs
    // shaders and a texture of any size.
    if (! context.areShadersAvailable() || ! context.isTextureNpotSupported())
        return false;

    clearErrors();
    GLuint name = 0;
    glGenTextures (1, &name);
    texture = name;
    return texture != 0 && glGetError() == GL_NO_ERROR;
}

void EditorFrame::upload()
{
    if (! image.isValid() || texture == 0)
        return;

    glBindTexture (GL_TEXTURE_2D, texture);

    if (image.getBounds() != textureBounds)
    {
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, image.getWidth(), image.getHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        textureBounds = image.getBounds();
        toUpload = textureBounds;
    }

    if (! toUpload.isEmpty())
    {
        // The image's rows go in top first, so the texture's first row is
        // the frame's top; render draws it that way up.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei (GL_UNPACK_ROW_LENGTH, pixels.lineStride / pixels.pixelStride);

        const auto send = [&pixels] (juce::Rectangle<int> r)
        {
            glTexSubImage2D (GL_TEXTURE_2D, 0, r.getX(), r.getY(), r.getWidth(), r.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, pixels.getPixelPointer (r.getX(), r.getY()));
        };

        // Many small areas go as the one area around them.
        if (toUpload.getNumRectangles() > 16)
            send (toUpload.getBounds());
        else
            for (const auto& r : toUpload)
                send (r);

        glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
        toUpload.clear();
    }

    glBindTexture (GL_TEXTURE_2D, 0);
}

bool EditorFrame::render (juce::OpenGLContext& context)
{
    clearErrors();

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);

    {
        const juce::ScopedTryLock sl (imageLock);

        if (sl.isLocked())
            upload();
    }

    juce::OpenGLHelpers::clear (juce::Colours::black);

    if (texture != 0 && ! textureBounds.isEmpty())
    {
        const juce::Rectangle<int> area (viewport[2], viewport[3]);

        context.extensions.glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, texture);
        context.copyTexture (area, area, area.getWidth(), area.getHeight(), true);
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    return glGetError() == GL_NO_ERROR;
}

void EditorFrame::contextClosing()
{
    if (texture != 0)
    {
        GLuint name = texture;
        glDeleteTextures (1, &name);
    }

    texture = 0;
    textureBounds = {};
}
