#pragma once

#include <juce_opengl/juce_opengl.h>

/** Whether a window of this program can draw through OpenGL: the display
    offers GLX, it has a frame-buffer configuration for the pixel format, and
    a context made with that configuration can be made current.

    JUCE's context checks none of this before its rendering thread relies on
    it: on a display without GLX (remote sessions, virtual machines, minimal
    desktops) that thread dereferences the configuration it never found and
    takes the host down. So an editor asks here before it attaches one.

    The probe opens a connection of its own to the display JUCE's windows
    use, makes a throwaway context current on a small window that is never
    shown, and closes everything again. Elsewhere than on X11 the answer is
    true.

    Message thread only. */
class OpenGLProbe
{
public:
    /** The answer for the program's display, worked out once per process and
        pixel format. */
    static bool canDrawThroughOpenGL (const juce::OpenGLPixelFormat& format);

    /** The probe itself on the named X display (null for the one JUCE
        uses), run anew on each call. */
    static bool probeDisplay (const char* displayName, const juce::OpenGLPixelFormat& format);
};
