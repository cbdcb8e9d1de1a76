#pragma once

#include <juce_core/juce_core.h>

/** The crash log: when the process crashes, the stack back-trace is written to
    "crashLog" in the user data folder, for the web client to upload on the
    next start.

    On Linux the framework's crash handler catches the fatal signals (SIGSEGV,
    SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS). The writer runs inside that
    signal handler, so it only uses calls that are safe there: no allocation,
    no locks of its own, plain system calls on paths prepared beforehand. */
namespace CrashLog
{
/** The file the crash handler writes. */
juce::File getFile();

/** Prepares the writer and makes it the process's crash handler. Called again
    on every construction of the shared object; harmless to repeat. */
void install();

/** Writes the current thread's stack back-trace to the crash log: one line
    per frame that has a symbol, "index: module: symbol + 0xoffset", lines
    separated by carriage return and line feed. The file is replaced
    atomically; with no frame to write, an older log stays as it was. Only
    valid after install(). */
void writeCrashLog();
} // namespace CrashLog
