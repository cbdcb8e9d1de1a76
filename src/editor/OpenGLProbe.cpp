#include "OpenGLProbe.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
// After JUCE's OpenGL header, as JUCE's own module includes it: JUCE's
// declarations of the GL functions stand in for <GL/gl.h>.
#include <GL/glx.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** Errors the server sends about the probe's own requests (a context it
    refuses, a drawable that does not match) are answers: while the probe
    runs they are noted here instead of reaching the process's handler,
    which may be the host's and may end the process. */
bool probeSawError = false;

int noteProbeError (Display*, XErrorEvent*)
{
    probeSawError = true;
    return 0;
}

/** The attributes JUCE's context asks GLX for, without the multisampling
    ones, which it drops itself when they find nothing. */
std::vector<int> frameBufferAttributes (const juce::OpenGLPixelFormat& format)
{
    return { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, format.redBits, GLX_GREEN_SIZE, format.greenBits, GLX_BLUE_SIZE, format.blueBits, GLX_ALPHA_SIZE, format.alphaBits, GLX_DEPTH_SIZE, format.depthBufferBits, GLX_STENCIL_SIZE, format.stencilBufferBits, GLX_ACCUM_RED_SIZE, format.accumulationBufferRedBits, GLX_ACCUM_GREEN_SIZE, format.accumulationBufferGreenBits, GLX_ACCUM_BLUE_SIZE, format.accumulationBufferBlueBits, GLX_ACCUM_ALPHA_SIZE, format.accumulationBufferAlphaBits, None };
}

/** Creates a context for the configuration and makes it current on a 1 x 1
    window that is never mapped; everything made is destroyed again. */
bool contextComesAlive (Display* display, GLXFBConfig config)
{
    auto* visual = glXGetVisualFromFBConfig (display, config);

    if (visual == nullptr)
        return false;

    const auto root = RootWindow (display, visual->screen);
    XSetWindowAttributes attributes {};
    attributes.colormap = XCreateColormap (display, root, visual->visual, AllocNone);
    attributes.border_pixel = 0;

    const auto window = XCreateWindow (display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual, CWBorderPixel | CWColormap, &attributes);
    auto alive = false;

    if (auto context = glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True))
    {
        alive = glXMakeCurrent (display, window, context) == True;
        glXMakeCurrent (display, None, nullptr);
        glXDestroyContext (display, context);
    }

    XDestroyWindow (display, window);
    XFreeColormap (display, attributes.colormap);
    XFree (visual);
    return alive;
}
#endif
} // namespace

bool OpenGLProbe::probeDisplay ([[maybe_unused]] const char* displayName, [[maybe_unused]] const juce::OpenGLPixelFormat& format)
{
#if JUCE_LINUX || JUCE_BSD
    // The display JUCE's windows are on: the one DISPLAY names, else ":0.0".
    juce::String name (displayName != nullptr ? displayName : std::getenv ("DISPLAY"));

    if (name.isEmpty())
        name = ":0.0";

    auto* display = XOpenDisplay (name.toRawUTF8());

    if (display == nullptr)
        return false;

    auto usable = false;
    int errorBase = 0, eventBase = 0;

    if (glXQueryExtension (display, &errorBase, &eventBase) == True)
    {
        XSync (display, False);
        probeSawError = false;
        const auto previousHandler = XSetErrorHandler (noteProbeError);

        const auto attributes = frameBufferAttributes (format);
        auto count = 0;

        if (auto* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes.data(), &count))
        {
            usable = count > 0 && contextComesAlive (display, configs[0]);
            XFree (configs);
        }

        XSync (display, False);
        XSetErrorHandler (previousHandler);
        usable = usable && ! probeSawError;
    }

    XCloseDisplay (display);
    return usable;
#else
    return true;
#endif
}

bool OpenGLProbe::canDrawThroughOpenGL (const juce::OpenGLPixelFormat& format)
{
    struct Answer
    {
        juce::OpenGLPixelFormat format;
        bool usable;
    };

    static std::optional<Answer> answer;

    if (! answer.has_value() || answer->format != format)
        answer = Answer { format, probeDisplay (nullptr, format) };

    return answer->usable;
}
