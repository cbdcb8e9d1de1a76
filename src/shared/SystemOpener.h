#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  The program's one way of handing a web page or a file to the desktop.

    JUCE's own openers (Process::openDocument, File::startAsProcess,
    URL::launchInDefaultBrowser and so HyperlinkButton) build a command line
    for "/bin/sh -c" with the name inside it, so a name from outside could
    become a command. Here the desktop's opener "xdg-open" is started with an
    argument list and no shell: whatever the name holds, it reaches the opener
    as one argument.

    Any thread. Nothing waits for the opened program. */
namespace SystemOpener
{
/** Starts a program (the first argument, looked up on PATH) with the other
    arguments; true when it started. */
using Launcher = std::function<bool (const juce::StringArray& arguments)>;

/** Replaces the launcher (tests); an empty one restores the real one. */
void setLauncher (Launcher launcher);

/** Starts the program without a shell and without leaving a process behind
    to be collected: true when the program itself started. */
bool startWithoutShell (const juce::StringArray& arguments);

/** Opens an http or https address with a host in the desktop's browser;
    refuses anything else (files, other schemes, malformed text). */
bool openWebPage (const juce::URL& address);

/** Hands an existing file to the desktop's opener; false when it is no file
    or the opener did not start. */
bool openFile (const juce::File& file);
} // namespace SystemOpener
