// The test programs' main: every test process runs in a private sandbox whose
// XDG folders and home point into a fresh temporary folder, so no test touches
// the real user's files, and the JUCE message thread lives for the whole run.
// Each process also gets an X server of its own when Xvfb is installed: tests
// run in parallel, and a window of one process taking the keyboard focus would
// otherwise end a text edit or close a popup in another.

#include "PrivateDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

    // Without GLX, as remote sessions and minimal desktops are, when
    // ZEMBLA_TEST_NO_GLX is set (a test that needs that runs itself again in
    // a process of its own with it).
    const auto display = privatedisplay::start (screenGeometry(), std::getenv ("ZEMBLA_TEST_NO_GLX") != nullptr);
    const auto child = ::fork();

    if (child == 0)
    {
        ::execv ("/proc/self/exe", argv);
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (child, &status, 0);

    privatedisplay::stop (display);

    const std::string remove = "rm -rf '" + root + "'";
    [[maybe_unused]] const auto removed = std::system (remove.c_str());

    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    return 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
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

    privatedisplay::keepWindowManagerAtoms();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshDataFolders());
    return RUN_ALL_TESTS();
}
