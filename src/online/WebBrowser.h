#pragma once

#include <juce_core/juce_core.h>

/** Opening web pages in the user's browser. */
namespace WebBrowser
{
/** Opens an http or https address in the desktop's default browser, through
    "xdg-open" started with an argument list: the address never passes
    through a shell, whatever characters it holds. The launcher is detached,
    so no finished child is left behind for the host to reap. Returns false
    when the address is not http or https or the launcher could not be
    started. Any thread. */
bool open (const juce::URL& address);

/** The program run to open an address; "xdg-open", found on the PATH. */
extern const char* const launcherProgram;
} // namespace WebBrowser
