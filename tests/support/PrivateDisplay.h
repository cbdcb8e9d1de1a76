#pragma once

#include <string>
#include <sys/types.h>

/** An X server of the process's own, for the test programs and the editor
    benchmarks: windows of parallel runs never meet, and a run needs no
    desktop. */
namespace privatedisplay
{
/** Starts an Xvfb with one screen of the given geometry ("1280x1024x24")
    that picks a free display number itself (so parallel processes never race
    for one) and points DISPLAY at it; without its GLX extension, as remote
    sessions and minimal desktops are, when withoutGLX. The server ends with
    the calling process even when that is killed. Returns its process id, or
    -1 when none could be started (DISPLAY is then left as it was). */
pid_t start (const std::string& geometry, bool withoutGLX);

/** Ends a server that start() gave: at once on SIGTERM, and killed when it
    has not ended within a few seconds, so that a finished run never waits on
    it. Does nothing for -1. */
void stop (pid_t server);

/** Xvfb forgets atoms when its last client leaves, and JUCE looks some window
    manager atoms up only if they exist: keeps one connection that creates
    them open for the rest of the process. Errors of the server (a bare Xvfb
    lacks what a desktop's window manager makes) are ignored, as a host does,
    instead of ending the process. Does nothing without DISPLAY. */
void keepWindowManagerAtoms();
} // namespace privatedisplay
