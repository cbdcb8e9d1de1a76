#include "WebBrowser.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace WebBrowser
{
const char* const launcherProgram = "xdg-open";

bool open (const juce::URL& address)
{
    const auto text = address.toString (true);
    const auto scheme = address.getScheme().toLowerCase();

    if ((scheme != "https" && scheme != "http") || address.getDomain().isEmpty())
        return false;

    // Everything the child needs is made before forking: between fork and
    // exec only async-signal-safe calls are allowed, as the host may be
    // running other threads.
    std::string program (launcherProgram);
    std::string argument (text.toStdString());
    char* const argv[] = { program.data(), argument.data(), nullptr };

    int launched[2];

    if (::pipe2 (launched, O_CLOEXEC) != 0)
        return false;

    const auto child = ::fork();

    if (child < 0)
    {
        ::close (launched[0]);
        ::close (launched[1]);
        return false;
    }

    if (child == 0)
    {
        // The launcher runs as a grandchild, adopted by init once this child
        // exits, so nobody has to wait for it.
        ::close (launched[0]);
        const char failed = 1;
        const auto grandchild = ::fork();

        if (grandchild == 0)
        {
            ::setsid();
            ::execvp (argv[0], argv);

            // Only reached when the program could not be started: tell the
            // caller through the pipe, which exec would have closed.
            [[maybe_unused]] const auto written = ::write (launched[1], &failed, 1);
            ::_exit (127);
        }

        if (grandchild < 0)
        {
            [[maybe_unused]] const auto written = ::write (launched[1], &failed, 1);
        }

        ::_exit (0);
    }

    ::close (launched[1]);

    int status = 0;

    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    // End of file without a byte: the launcher was started.
    char failed = 0;
    ssize_t got = 0;

    do
        got = ::read (launched[0], &failed, 1);
    while (got < 0 && errno == EINTR);

    ::close (launched[0]);
    return got == 0;
}
} // namespace WebBrowser
