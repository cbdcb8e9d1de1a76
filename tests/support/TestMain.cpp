// The test programs' main: every test process runs in a private sandbox whose
// XDG folders and home point into a fresh temporary folder, so no test touches
// the real user's files, and the JUCE message thread lives for the whole run.
// Each process also gets an X server of its own when Xvfb is installed: tests
// run in parallel, and a window of one process taking the keyboard focus would
// otherwise end a text edit or close a popup in another.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/** The screen of the private display: 1280 x 1024, or the WIDTHxHEIGHT that
    ZEMBLA_TEST_SCREEN names (a test that needs another display runs itself
    again in a process of its own with it). */
std::string screenGeometry()
{
    const auto* requested = std::getenv ("ZEMBLA_TEST_SCREEN");
    int width = 0, height = 0;
    char end = 0;

    if (requested != nullptr && std::sscanf (requested, "%dx%d%c", &width, &height, &end) == 2
        && width >= 320 && height >= 200 && width <= 8192 && height <= 8192)
        return std::to_string (width) + "x" + std::to_string (height) + "x24";

    return "1280x1024x24";
}

/** Starts an Xvfb that picks a free display number itself (so parallel test
    processes never race for one) and points DISPLAY at it; without its GLX
    extension, as remote sessions and minimal desktops are, when
    ZEMBLA_TEST_NO_GLX is set (a test that needs that runs itself again in a
    process of its own with it). Returns the server's process id, or -1 when
    none could be started and the inherited display (if any) is used. */
pid_t startPrivateDisplay()
{
    const auto geometry = screenGeometry();
    int fds[2];

    if (::pipe (fds) != 0)
        return -1;

    const auto server = ::fork();

    if (server == 0)
    {
        // The server ends with the test process even when ctest kills it.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        ::close (fds[0]);

        // It reports every display number it finds taken on its way to a free one.
        if (const auto quiet = ::open ("/dev/null", O_WRONLY); quiet >= 0)
            ::dup2 (quiet, STDERR_FILENO);

        const auto fd = std::to_string (fds[1]);

        std::vector<const char*> arguments { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp", "-noreset", "-nocursor" };

        if (std::getenv ("ZEMBLA_TEST_NO_GLX") != nullptr)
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

int runInSandbox (char** argv)
{
    char pattern[] = "/tmp/zembla-test-XXXXXX";
    const char* folder = ::mkdtemp (pattern);

    if (folder == nullptr)
        return 2;

    const std::string root (folder);
    ::setenv ("ZEMBLA_TEST_SANDBOX", root.c_str(), 1);
    ::setenv ("HOME", (root + "/home").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (root + "/home/.cache").c_str(), 1);

    const auto display = startPrivateDisplay();
    const auto child = ::fork();

    if (child == 0)
    {
        ::execv ("/proc/self/exe", argv);
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (child, &status, 0);

    if (display > 0)
    {
        // An X server ends at once on SIGTERM; one that has not within a few
        // seconds is killed, so that a finished run never waits on it.
        ::kill (display, SIGTERM);

        for (int waitedMs = 0; ::waitpid (display, nullptr, WNOHANG) == 0; waitedMs += 10)
        {
            if (waitedMs == 5000)
                ::kill (display, SIGKILL);

            ::usleep (10000);
        }
    }

    const std::string remove = "rm -rf '" + root + "'";
    [[maybe_unused]] const auto removed = std::system (remove.c_str());

    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    return 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
}

int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}

/** Xvfb forgets atoms when its last client leaves, and JUCE looks some window
    manager atoms up only if they exist: keep one connection that creates them
    open for the whole run. */
void prepareDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    ::XInitThreads();
    ::XSetErrorHandler (ignoreXErrors);

    static Display* keeper = ::XOpenDisplay (nullptr);

    if (keeper == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON", "_NET_SUPPORTED", "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "XdndAware", "UTF8_STRING", "CLIPBOARD" })
        ::XInternAtom (keeper, name, False);

    ::XSync (keeper, False);
}

/** Every test starts with empty data folders, as it would in a process of
    its own: the program's folders are fixed when the library loads, so the
    folders themselves are emptied before each test of a shared process. */
class FreshDataFolders final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override
    {
        for (const auto* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            if (const auto* root = std::getenv (variable))
                juce::File (juce::String (root) + "/Application Support").deleteRecursively();
    }
};

class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("ZEMBLA_TEST_SANDBOX") == nullptr)
        return runInSandbox (argv);

    prepareDisplay();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshDataFolders());
    return RUN_ALL_TESTS();
}
