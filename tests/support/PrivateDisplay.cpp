/*
 * Runs Xvfb as a child process and follows it through a pipe, signals and waitpid. The number read
 * from the pipe goes into DISPLAY, which keepWindowManagerAtoms reads, so start has to run first
 * for the atoms to land on its server. The process id from start is what stop signals and reaps.
 */
#include "PrivateDisplay.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace privatedisplay
{
pid_t start (const std::string& geometry, bool withoutGLX)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return -1;

    const auto server = ::fork();

    if (server == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        ::close (fds[0]);

        // It reports every display number it finds taken on its way to a free one.
        if (const auto quiet = ::open ("/dev/null", O_WRONLY); quiet >= 0)
            ::dup2 (quiet, STDERR_FILENO);

        // pipe sets no close-on-exec flag, so the write end survives execvp under this same
        // number.
        const auto fd = std::to_string (fds[1]);

        std::vector<const char*> arguments { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp", "-noreset", "-nocursor" };

        if (withoutGLX)
        {
            arguments.push_back ("-extension");
            arguments.push_back ("GLX");
        }

        arguments.push_back (nullptr);
        ::execvp ("Xvfb", const_cast<char* const*> (arguments.data()));
        ::_exit (127);
    }

    ::close (fds[1]);

    if (server < 0)
    {
        ::close (fds[0]);
        return -1;
    }

    // Xvfb writes the display number once it accepts connections.
    std::string number;
    char c = 0;

    // The parent's write end is closed, so a child that exits early ends this loop at end of file
    // with an empty number.
    while (::read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;

    ::close (fds[0]);

    if (number.empty())
    {
        ::waitpid (server, nullptr, 0);
        return -1;
    }

    ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    return server;
}

void stop (pid_t server)
{
    // kill would take 0 as the caller's process group and -1 as every process it may signal.
    if (server <= 0)
        return;

    ::kill (server, SIGTERM);

    for (int waitedMs = 0; ::waitpid (server, nullptr, WNOHANG) == 0; waitedMs += 10)
    {
        // Steps of 10 reach 5000 exactly once, after 500 sleeps, so SIGKILL goes out a single time
        // and polling continues until the child is reaped.
        if (waitedMs == 5000)
            ::kill (server, SIGKILL);

        ::usleep (10000);
    }
}

namespace
{
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }
} // namespace

void keepWindowManagerAtoms()
{
    const auto* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        return;

    ::XInitThreads();
    ::XSetErrorHandler (ignoreXErrors);

    // Opened on the first call only; later calls reuse it.
    static Display* keeper = ::XOpenDisplay (nullptr);

    if (keeper == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON", "_NET_SUPPORTED", "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "XdndAware", "UTF8_STRING", "CLIPBOARD" })
        ::XInternAtom (keeper, name, False);

    ::XSync (keeper, False);
}
} // namespace privatedisplay
