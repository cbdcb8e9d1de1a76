#include "SystemOpener.h"

#include "core/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace
{
struct LauncherSlot
{
    juce::CriticalSection lock;
    SystemOpener::Launcher launcher;
};

LauncherSlot& launcherSlot()
{
    static LauncherSlot slot;
    return slot;
}

bool launch (const juce::StringArray& arguments)
{
    SystemOpener::Launcher launcher;

    {
        auto& slot = launcherSlot();
        const juce::ScopedLock sl (slot.lock);
        launcher = slot.launcher;
    }

    return launcher != nullptr ? launcher (arguments) : SystemOpener::startWithoutShell (arguments);
}
} // namespace

void SystemOpener::setLauncher (Launcher launcher)
{
    auto& slot = launcherSlot();
    const juce::ScopedLock sl (slot.lock);
    slot.launcher = std::move (launcher);
}

bool SystemOpener::startWithoutShell (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> texts;

    for (const auto& a : arguments)
        texts.push_back (a.toStdString());

    std::vector<char*> argv;

    for (auto& t : texts)
        argv.push_back (t.data());

    argv.push_back (nullptr);

    // The pipe closes by itself when the program starts (close-on-exec); a
    // failed exec writes its error into it first.
    int report[2];

    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const auto middle = ::fork();

    if (middle == 0)
    {
        // The program runs as a grandchild that the system adopts, so no
        // process is left for anyone to collect.
        if (::fork() == 0)
        {
            ::execvp (argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
            ::_exit (127);
        }

        ::_exit (0);
    }

    ::close (report[1]);

    if (middle < 0)
    {
        ::close (report[0]);
        return false;
    }

    int status = 0;

    while (::waitpid (middle, &status, 0) < 0 && errno == EINTR)
    {
    }

    int error = 0;
    ssize_t got = 0;

    do
        got = ::read (report[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);

    ::close (report[0]);
    return got == 0 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool SystemOpener::openWebPage (const juce::URL& address)
{
    if (! Utf8::isWellFormed (address))
        return false;

    const auto text = address.toString (true);
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false);
    const auto rest = text.fromFirstOccurrenceOf ("://", false, false);

    // A host must follow the scheme: "https:///path" names none.
    if (! (scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http")) || rest.isEmpty()
        || rest.indexOfAnyOf ("/?#") == 0)
        return false;

    return launch ({ "xdg-open", text });
}

bool SystemOpener::openFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    return launch ({ "xdg-open", file.getFullPathName() });
}
