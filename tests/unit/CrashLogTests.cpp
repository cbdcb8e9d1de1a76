#include "shared/CrashLog.h"
#include "shared/MySharedData.h"

#include "FilePermissions.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Every line: "index: module: symbol + 0xoffset" (the module may be missing),
    lines separated by CR LF and no line ending after the last. */
void expectBacktraceText (const juce::String& text)
{
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_FALSE (text.endsWith ("\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    const std::regex line (R"(^(\d+): (?:[^:]+: )?\S.* \+ 0x[0-9a-f]+$)");
    int previousIndex = -1;

    for (const auto& l : juce::StringArray::fromTokens (text, "\r\n", {}))
    {
        if (l.isEmpty())
            continue;

        std::smatch match;
        const auto s = l.toStdString();
        ASSERT_TRUE (std::regex_match (s, match, line)) << s;

        const auto index = std::stoi (match[1].str());
        EXPECT_GT (index, previousIndex);
        EXPECT_LT (index, 128);
        previousIndex = index;
    }
}
} // namespace

namespace
{
/** Only here to be found by name in a crash log. */
[[gnu::noinline]] void crashInsideANamedFunction (int signal)
{
    std::raise (signal);
    asm volatile("" ::
                     : "memory"); // keeps the call from becoming a tail call
}

/** A host's own crash handling: it ends the process with its own code. */
void hostCrashHandler (int)
{
    ::_exit (42);
}
} // namespace

TEST (CrashLog, ACrashingProcessLeavesItsBacktraceAndEndsByTheSignal)
{
    const auto log = CrashLog::getFile();
    log.deleteFile();

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // No handler before the crash log's: the system's default action
        // ends the process after the log is written.
        std::signal (SIGSEGV, SIG_DFL);
        CrashLog::install();
        crashInsideANamedFunction (SIGSEGV);
        ::_exit (3); // only reached if the crash handler swallowed the signal
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);

    ASSERT_TRUE (log.existsAsFile());
    EXPECT_EQ (permissionsOf (log), 0600);
    EXPECT_FALSE (log.getSiblingFile ("crashLog.partial").exists());

    // The file holds raw addresses; reading it names modules and symbols.
    const auto text = CrashLog::readLog();
    expectBacktraceText (text);
    EXPECT_TRUE (text.contains ("\r\n"));
    // The C library exports its symbols; the test program itself does not,
    // so its frames are named by the offset into it.
    EXPECT_TRUE (text.contains ("libc.so.6: ")) << text;
    EXPECT_TRUE (text.contains ("zembla_tests + 0x") || text.contains ("zembla_tests: ")) << text;
}

TEST (CrashLog, TheHostsOwnHandlerRunsAfterTheLogIsWritten)
{
    const auto log = CrashLog::getFile();
    log.deleteFile();

    for (const auto signal : { SIGSEGV, SIGABRT, SIGFPE })
    {
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            std::signal (signal, hostCrashHandler);
            CrashLog::install();
            std::raise (signal);
            ::_exit (3);
        }

        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status)) << signal;
        EXPECT_EQ (WEXITSTATUS (status), 42) << signal;
        expectBacktraceText (CrashLog::readLog());
        log.deleteFile();
    }
}

TEST (CrashLog, ALogInAnyOtherFormIsReadAsItIs)
{
    EXPECT_EQ (CrashLog::resolve ("frame 0: somewhere\r\n"), "frame 0: somewhere\r\n");

    // A module that is not loaded here is named with the offset into it.
    const juce::String raw ("zembla-crash-log 1\nf 3 7f0000001234\nf 4 1\nm 7f0000000000 7f0000001000 7f0000002000 /opt/Host/libelsewhere.so\n");
    EXPECT_EQ (CrashLog::resolve (raw), "3: libelsewhere.so + 0x1234");
}

TEST (CrashLog, TheSharedObjectInstallsTheHandler)
{
    CrashLog::getFile().deleteFile();
    const auto data = MySharedData::getInstance();

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        std::raise (SIGBUS);
        ::_exit (3);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFSIGNALED (status) || (WIFEXITED (status) && WEXITSTATUS (status) != 3));
    expectBacktraceText (CrashLog::readLog());
}

TEST (CrashLog, ANewLogReplacesAnOlderOne)
{
    CrashLog::install();
    const auto log = CrashLog::getFile();
    ASSERT_TRUE (log.create().wasOk());
    ASSERT_TRUE (log.replaceWithText ("an older crash"));

    CrashLog::writeCrashLog();

    EXPECT_FALSE (log.loadFileAsString().contains ("an older crash"));
    expectBacktraceText (CrashLog::readLog());
}
