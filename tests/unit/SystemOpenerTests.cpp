// Handing web pages and files to the desktop's opener without a shell.

#include "shared/SystemOpener.h"

#include "RecordingLauncher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Puts a stand-in "xdg-open" first on PATH for the length of a test; it
    writes each argument it gets on a line of its own into a file. The
    program's real launcher is the one in force meanwhile, whatever another
    test may have left. */
struct FakeDesktopOpener
{
    FakeDesktopOpener()
    {
        SystemOpener::setLauncher ({});
        record.deleteFile();
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                    + record.getFullPathName() + "'; done\n",
                                false,
                                false,
                                "\n");
        script.setExecutePermission (true);

        if (const auto* path = std::getenv ("PATH"))
            savedPath = path;

        ::setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~FakeDesktopOpener()
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
        record.deleteFile();
    }

    /** The arguments recorded so far, once the opener has written them. */
    juce::StringArray argumentsAfterwards (int expectedCount) const
    {
        testsupport::pumpUntil ([&]
                                { return juce::StringArray::fromLines (record.loadFileAsString().trimEnd()).size() >= expectedCount; });
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    juce::File folder = testsupport::sandboxFolder().getChildFile ("fake-opener");
    juce::File record = testsupport::sandboxFolder().getChildFile ("opener-arguments.txt");
    juce::String savedPath;
};

} // namespace

TEST (SystemOpener, ANameFullOfShellSyntaxReachesTheOpenerAsOneArgument)
{
    const FakeDesktopOpener opener;
    // What a shell would make of the name: a file "pwned" in the opener's
    // working folder (the test's own).
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("pwned");
    marker.deleteFile();

    const auto file = testsupport::sandboxFolder().getChildFile ("a b'; touch pwned; $(touch pwned) `touch pwned`.exe");
    ASSERT_TRUE (file.replaceWithText ("installer"));
    const juce::URL page ("https://www.pellomar.com/products/ZM_Zembla?q=`touch%20x`&r=$(id)");

    // Each opener runs on its own, unwaited for: the second starts only once
    // the first has written, or a busy machine may let it write first.
    ASSERT_TRUE (SystemOpener::openFile (file));
    ASSERT_EQ (opener.argumentsAfterwards (1), juce::StringArray (file.getFullPathName()));
    ASSERT_TRUE (SystemOpener::openWebPage (page));

    EXPECT_EQ (opener.argumentsAfterwards (2), juce::StringArray (file.getFullPathName(), page.toString (true)));
    EXPECT_FALSE (marker.exists());
    file.deleteFile();
}

TEST (SystemOpener, AProgramThatCannotStartIsReportedAndLeavesNothingBehind)
{
    EXPECT_FALSE (SystemOpener::startWithoutShell ({ "zembla-no-such-program-here" }));
    EXPECT_FALSE (SystemOpener::startWithoutShell ({}));
    EXPECT_TRUE (SystemOpener::startWithoutShell ({ "true" }));
}

TEST (SystemOpener, OnlyWebAddressesAndExistingFilesAreOpened)
{
    RecordingLauncher launcher;
    const auto file = testsupport::sandboxFolder().getChildFile ("setup.exe");
    ASSERT_TRUE (file.replaceWithText ("installer"));

    for (const auto* refused : { "file:///etc/passwd", "javascript:alert(1)", "ftp://www.pellomar.com/x", "https:///nohost", "www.pellomar.com", "" })
        EXPECT_FALSE (SystemOpener::openWebPage (juce::URL (refused))) << refused;

    EXPECT_FALSE (SystemOpener::openFile (file.getSiblingFile ("missing.exe")));
    EXPECT_FALSE (SystemOpener::openFile (file.getParentDirectory()));
    EXPECT_TRUE (launcher.calls.isEmpty());

    EXPECT_TRUE (SystemOpener::openWebPage (juce::URL ("http://www.pellomar.com/products/")));
    EXPECT_TRUE (SystemOpener::openFile (file));
    EXPECT_EQ (launcher.calls, juce::StringArray (juce::String ("xdg-open|http://www.pellomar.com/products/"), "xdg-open|" + file.getFullPathName()));
    file.deleteFile();
}
