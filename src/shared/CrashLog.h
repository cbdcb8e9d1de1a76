#pragma once

#include <juce_core/juce_core.h>

/** The crash log: when the process crashes, the stack back-trace is written to
    "crashLog" in the user data folder, for the web client to upload on the
    next start.

    The handler catches the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
    SIGABRT, SIGSYS). Inside a signal handler almost nothing is safe, symbol
    look-up included (it takes the dynamic loader's lock), so the handler only
    writes raw frame addresses and the load addresses of the modules they lie
    in, which install() collected beforehand; symbols are resolved when the log
    is read (readLog), so the text that is uploaded still names module, symbol
    and offset. The handler uses no allocation and no locks of its own, only
    plain system calls on paths prepared beforehand.

    After writing, the handler puts back the handler that was in place before
    it (the host's own crash handling, which may save the project and write its
    report) and raises the signal again, so the host ends as it would have
    without the plug-in's handler. */
namespace CrashLog
{
/** The file the crash handler writes. */
juce::File getFile();

/** Prepares the writer (paths, and the modules loaded now) and makes it the
    handler of the fatal signals, remembering the handlers it replaces. Called
    again on every construction of the shared object, which also takes in
    modules loaded since; harmless to repeat. */
void install();

/** Writes the current thread's stack back-trace to the crash log in its raw
    form: frame addresses and the modules they lie in. The file is replaced
    atomically; with no frame to write, an older log stays as it was. Only
    valid after install(). Safe inside a signal handler. */
void writeCrashLog();

/** The text of the crash log with its frames resolved, one line per frame
    that lies in a known module: "index: module: symbol + 0xoffset", or
    "index: module + 0xoffset" from the module's start when the symbol is not
    known in this process, lines separated by carriage return and line feed.
    A log in any other form is returned as it is. Empty when there is no log. */
juce::String readLog();

/** The same resolution applied to the text of a raw log. */
juce::String resolve (const juce::String& rawLog);
} // namespace CrashLog
