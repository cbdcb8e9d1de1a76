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

TEST (CrashLog, ACrashingProcessLeavesItsBacktrace)
{
    CrashLog::install();
    const auto log = CrashLog::getFile();
    ASSERT_FALSE (log.exists());

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        std::raise (SIGSEGV);
        ::_exit (3); // only reached if the crash handler did not end the process
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFSIGNALED (status));

    ASSERT_TRUE (log.existsAsFile());
    EXPECT_EQ (permissionsOf (log), 0600);
    expectBacktraceText (log.loadFileAsString());
    EXPECT_TRUE (log.loadFileAsString().contains ("\r\n"));
    EXPECT_FALSE (log.getSiblingFile ("crashLog.partial").exists());
}

TEST (CrashLog, TheSharedObjectInstallsTheHandler)
{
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
    EXPECT_TRUE (WIFSIGNALED (status));
    expectBacktraceText (CrashLog::getFile().loadFileAsString());
}

TEST (CrashLog, ANewLogReplacesAnOlderOne)
{
    CrashLog::install();
    const auto log = CrashLog::getFile();
    ASSERT_TRUE (log.create().wasOk());
    ASSERT_TRUE (log.replaceWithText ("an older crash"));

    CrashLog::writeCrashLog();

    EXPECT_FALSE (log.loadFileAsString().contains ("an older crash"));
    expectBacktraceText (log.loadFileAsString());
}
