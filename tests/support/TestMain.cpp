// The test programs' main: every test process runs in a private sandbox whose
// XDG folders and home point into a fresh temporary folder, so no test touches
// the real user's files, and the JUCE message thread lives for the whole run.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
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

    const auto child = ::fork();

    if (child == 0)
    {
        ::execv ("/proc/self/exe", argv);
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (child, &status, 0);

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

    for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "_NET_WM_STATE",
                        "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE",
                        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON", "_NET_SUPPORTED", "_MOTIF_WM_HINTS",
                        "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "XdndAware", "UTF8_STRING", "CLIPBOARD" })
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
