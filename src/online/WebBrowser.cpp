#include "WebBrowser.h"

#include "shared/SystemOpener.h"

const char* const WebBrowser::launcherProgram = "xdg-open";

bool WebBrowser::open (const juce::URL& address)
{
    // The program's one opener: web pages only, as one argument, no shell.
    return SystemOpener::openWebPage (address);
}
