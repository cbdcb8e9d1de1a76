/*
 * Exercises the shared object behind plugin hosting: its commands, the known plugin list it keeps
 * on disk, and the windows that show the list and hosted editors. Much of this work runs through
 * messages, so the tests pump the message loop until a file, a window or a flag shows the result,
 * and some hold back the pumping on purpose to see what happens without it. Web pages are opened
 * through a script placed first on the PATH, which records its argument. Hosted editors log their
 * deletion, so the order and thread of closing can be checked. The list file is deleted around the
 * tests that write it.
 */
#include "BareProcessor.h"
#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "core/SharedHeader.h"
#include "editor/PluginListWindow.h"
#include "editor/PluginWindow.h"
#include "editor/StyleSheet.h"
#include "online/WebBrowser.h"
#include "online/WebServiceSettings.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// Sums the differences of the three colour channels and ignores alpha, so the result runs from 0
// to 765. For example, (10, 20, 30) and (12, 17, 30) are 2 + 3 + 0 = 5 apart.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** Puts a stand-in "xdg-open" first on the PATH for the life of the object;
    it writes the one argument it is given into a file and nothing else. */
class StandInBrowser
{
public:
    StandInBrowser()
    {
        EXPECT_TRUE (folder.createDirectory());
        // Files left by an earlier test would end the wait at once with an old argument, or add
        // old digits to the count.
        log.deleteFile();
        countFile().deleteFile();

        const auto script = folder.getChildFile (WebBrowser::launcherProgram);
        // The argument goes to a .part file that is renamed at the end, so whoever waits for the
        // log finds it whole. The count is appended before the rename and is therefore complete
        // once the log exists. Line ends are forced to LF, since a CR would become part of the
        // interpreter's name in the first line.
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + log.getFullPathName() + ".part\"\n"
                                                                                                            "printf '%s' \"$#\" >> \""
                                                 + log.getFullPathName() + ".count\"\n"
                                                                           "mv \""
                                                 + log.getFullPathName() + ".part\" \"" + log.getFullPathName() + "\"\n",
                                             false,
                                             false,
                                             "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));

        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~StandInBrowser() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    /** The argument the browser was started with, once it has been. */
    juce::String waitForArgument()
    {
        // The result of the wait is not checked here: if nothing was started, the text comes back
        // empty and the caller's comparison fails. Once the file is there, further calls return
        // straight away.
        testsupport::pumpUntil ([this]
                                { return log.existsAsFile(); });
        return log.loadFileAsString();
    }

    /** The number of arguments of each start, one digit per start. */
    juce::String numArguments() const { return countFile().loadFileAsString(); }

    juce::File countFile() const { return log.getSiblingFile (log.getFileName() + ".count"); }

    const juce::File folder = testsupport::sandboxFolder().getChildFile ("browser-bin");
    const juce::File log = testsupport::sandboxFolder().getChildFile ("browser-opened");
    // Members are initialised before the constructor's body runs, so this holds the PATH as it was
    // before the script's folder was put in front.
    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
};

juce::ApplicationCommandTarget::InvocationInfo invocationOf (juce::CommandID id)
{
    return juce::ApplicationCommandTarget::InvocationInfo (id);
}

// The ids come from the name, and together with the file path they make two names count as
// different plugins. The path is plain text for looking entries up; no such file is created.
juce::PluginDescription describe (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name + " effect";
    description.pluginFormatName = "VST3";
    description.category = "Fx";
    description.manufacturerName = "Somebody";
    description.version = "1.2.3";
    description.fileOrIdentifier = "/plugins/" + name + ".vst3";
    description.uniqueId = name.hashCode();
    description.deprecatedUid = name.hashCode();
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

/** Runs a job on a thread of its own while this thread keeps delivering
    messages (making a shared object installs its look under the message
    manager's lock). */
void runOnAnotherThread (std::function<void()> job)
{
    // Written by the worker and read by this thread, hence atomic.
    std::atomic<bool> done { false };
    std::thread worker ([&]
                        {
                            job();
                            done = true; });

    // Joining straight away could deadlock, as the job may be waiting for the message thread. The
    // check is a non-fatal one so that the join below is still reached; destroying a thread that
    // has not been joined ends the program.
    EXPECT_TRUE (testsupport::pumpUntil ([&done]
                                         { return done.load(); }));
    worker.join();
}

std::vector<PluginListWindow*> openListWindows()
{
    std::vector<PluginListWindow*> windows;
    auto& desktop = juce::Desktop::getInstance();

    // The desktop lists top-level components of many kinds, and the cast picks out the list
    // windows. The pointers do not own anything and dangle once a window closes.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<PluginListWindow*> (desktop.getComponent (i)))
            windows.push_back (window);

    return windows;
}
} // namespace

//==============================================================================
TEST (PluginHosting, CommandsAndTheirInformation)
{
    const auto data = MySharedData::getInstance();

    juce::Array<juce::CommandID> commands;
    data->getAllCommands (commands);
    EXPECT_EQ (commands, juce::Array<juce::CommandID> ({ 204, 208 }));

    struct Expected
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
    };

    for (const auto& expected : { Expected { 204, "Manage Plugins", "Manage the plugin list" }, Expected { 208, "Download Plugins", "" } })
    {
        juce::ApplicationCommandInfo info (expected.id);
        data->getCommandInfo (expected.id, info);
        EXPECT_EQ (info.shortName, expected.shortName);
        EXPECT_EQ (info.description, expected.description);
        EXPECT_EQ (info.categoryName, "General");
        // No flag is set, so neither command is reported as disabled or ticked.
        EXPECT_EQ (info.flags, 0);
    }

    // Any other id leaves the information alone and is not performed.
    juce::ApplicationCommandInfo other (205);
    other.shortName = "untouched";
    data->getCommandInfo (205, other);
    EXPECT_EQ (other.shortName, "untouched");

    // These are the direct neighbours of the two real ids, the id between them, zero, one and a
    // negated id, so a range check or a lost sign would show up.
    for (const auto id : { 0, 1, 203, 205, 207, 209, -204 })
        EXPECT_FALSE (data->perform (invocationOf (id))) << id;

    EXPECT_EQ (data->getNextCommandTarget(), nullptr);
}

TEST (PluginHosting, TheCommandManagerIsMadeOnDemandWithTheCommands)
{
    const auto data = MySharedData::getInstance();
    auto& manager = data->getCommandManager();

    // Both calls have to give the same object: the manager is made once and then kept.
    EXPECT_EQ (&manager, &data->getCommandManager());
    EXPECT_EQ (manager.getFirstCommandTarget (204), data.get());
    EXPECT_EQ (manager.getNumCommands(), 2);
    ASSERT_NE (manager.getCommandForID (204), nullptr);
    EXPECT_EQ (manager.getNameOfCommand (204), "Manage Plugins");
    EXPECT_EQ (manager.getNameOfCommand (208), "Download Plugins");
    EXPECT_EQ (manager.getCommandForID (208)->categoryName, "General");
}

TEST (PluginHosting, AChangedListIsWrittenAndReadsBackTheSame)
{
    const auto file = MySharedData::getKnownPluginListFile();
    file.deleteFile();

    const auto data = MySharedData::getInstance();
    // Clearing can itself lead to a write. Pumping lets that write happen before the file is
    // deleted, so a file seen later comes from the two additions.
    data->knownPluginList.clear();
    testsupport::pumpMessages (20);
    file.deleteFile();

    EXPECT_EQ (file.getFileName(), "plugins_nonNative.xml");
    EXPECT_EQ (file.getParentDirectory(), userDataFolder);

    data->knownPluginList.addType (describe ("Alpha"));
    data->knownPluginList.addType (describe ("Beta"));
    // Waits for the second name, because a file written after the first addition alone would exist
    // too.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return file.existsAsFile() && file.loadFileAsString().contains ("Beta"); }));

    // The framework's default text form: its header and CR LF line ends.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);

    juce::KnownPluginList readBack;
    readBack.recreateFromXml (*xml);

    // The same descriptions, whatever their order.
    const auto written = data->knownPluginList.getTypes();
    const auto read = readBack.getTypes();
    ASSERT_EQ (read.size(), 2);

    // Matching by identity first makes the order irrelevant. Identity covers just the path and the
    // ids, so the XML text is compared afterwards for the remaining fields.
    for (const auto& description : written)
    {
        const auto match = std::find_if (read.begin(), read.end(), [&] (const auto& r)
                                         { return r.isDuplicateOf (description); });
        ASSERT_NE (match, read.end()) << description.name;
        EXPECT_EQ (match->createXml()->toString(), description.createXml()->toString());
    }

    // A removal is written as well.
    data->knownPluginList.removeType (*data->knownPluginList.getTypeForFile ("/plugins/Alpha.vst3"));
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! file.loadFileAsString().contains ("Alpha"); }));
    EXPECT_TRUE (file.loadFileAsString().contains ("Beta"));

    // The last write has to land before the file is deleted, or a pending message would put it
    // back after the test.
    data->knownPluginList.clear();
    testsupport::pumpMessages (20);
    file.deleteFile();
}

TEST (PluginHosting, AChangeMadeJustBeforeTheLastHolderGoesIsWritten)
{
    const auto file = MySharedData::getKnownPluginListFile();
    file.deleteFile();

    auto data = MySharedData::getInstance();
    // Nothing is pumped between this change and the release, so the change message is still
    // undelivered and the write has to come from the object's own end.
    data->knownPluginList.addType (describe ("Epsilon"));
    data.reset();

    EXPECT_TRUE (file.loadFileAsString().contains ("Epsilon"));
    // Lets leftover messages run out before the file is removed.
    testsupport::pumpMessages (50);
    file.deleteFile();
}

TEST (PluginHosting, AnObjectMadeAndLastHeldOnAnotherThreadLeavesItsKitToTheMessageThread)
{
    const auto file = MySharedData::getKnownPluginListFile();
    file.deleteFile();

    // Made on a worker: the list is wired up once the message thread runs.
    std::shared_ptr<MySharedData> data;
    runOnAnotherThread ([&data]
                        { data = MySharedData::getInstance(); });
    testsupport::pumpMessages (50);

    // Makes the command manager now, so that the object has one to give up when it is released on
    // the other thread.
    data->getCommandManager();
    data->knownPluginList.addType (describe ("Gamma"));
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return file.existsAsFile(); }));
    file.deleteFile();

    // A change still waiting for its message when the last holder goes on
    // another thread is written by the object itself as it goes; the message
    // then reaches nobody, and nothing is taken apart on that thread. (No
    // messages are delivered meanwhile, so the change is still waiting.)
    data->knownPluginList.addType (describe ("Delta"));
    // Moving the pointer into the lambda leaves this thread without a hold, so the reset on the
    // other thread is the last one; mutable is what allows a captured pointer to be reset. The
    // join pumps no messages, so a release that waited for the message thread would hang here.
    std::thread ([held = std::move (data)]() mutable
                 { held.reset(); })
        .join();
    EXPECT_TRUE (file.loadFileAsString().contains ("Delta"));
    file.deleteFile();
    // If the late message still reached something that writes, the deleted file would reappear
    // during this time.
    testsupport::pumpMessages (100);
    EXPECT_FALSE (file.existsAsFile());

    // The next object starts afresh, with an empty list of its own, and one
    // whose list never changed writes nothing.
    auto fresh = MySharedData::getInstance();
    EXPECT_EQ (fresh->knownPluginList.getNumTypes(), 0);
    fresh.reset();
    testsupport::pumpMessages (50);
    EXPECT_FALSE (file.existsAsFile());
}

//==============================================================================
TEST (PluginHosting, DownloadPluginsOpensTheProductPagesOfTheWebHost)
{
    // Made before the command runs, because the launcher is looked up on the PATH at that moment.
    StandInBrowser browser;
    const auto data = MySharedData::getInstance();

    EXPECT_TRUE (data->perform (invocationOf (208)));
    EXPECT_EQ (browser.waitForArgument(), WebServiceSettings::getWebHost() + "products/");
    EXPECT_EQ (browser.waitForArgument(), WebServiceSettings::webUrl ("products/").toString (true));
    // One digit means one start, and its value means one argument.
    EXPECT_EQ (browser.numArguments(), "1");
}

TEST (WebBrowser, PassesTheAddressAsOneArgumentWithoutAShell)
{
    StandInBrowser browser;
    // A shell that interpreted the address would create this file, through either the semicolon or
    // the command substitution.
    const auto marker = testsupport::sandboxFolder().getChildFile ("shell-ran");
    const auto address = "https://example.com/a b;touch " + marker.getFullPathName() + "&$(touch " + marker.getFullPathName() + ")'\"";

    ASSERT_TRUE (WebBrowser::open (juce::URL (address)));
    // The space, both kinds of quote and the other special characters have to arrive exactly as
    // given, neither escaped nor split.
    EXPECT_EQ (browser.waitForArgument(), address);
    EXPECT_EQ (browser.numArguments(), "1");
    EXPECT_FALSE (marker.exists());
}

TEST (WebBrowser, RefusesAddressesThatAreNotWebPages)
{
    StandInBrowser browser;

    // Besides other schemes, the list has a bare path, text that looks like a command option, and
    // a web scheme with no host after it.
    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "/usr/bin/xterm", "-e xterm", "https://", "" })
        EXPECT_FALSE (WebBrowser::open (juce::URL (address))) << address;

    testsupport::pumpMessages (50);
    EXPECT_FALSE (browser.log.exists());
}

TEST (WebBrowser, SaysSoWhenNoLauncherCanBeStarted)
{
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    // With this folder as the whole PATH, the launcher's name cannot be found.
    const auto empty = testsupport::sandboxFolder().getChildFile ("empty-bin");
    empty.createDirectory();
    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);

    // The failed start has to reach the caller as false. A failed check does not leave the test,
    // so the PATH is put back either way.
    EXPECT_FALSE (WebBrowser::open (juce::URL ("https://example.com/")));

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
}

//==============================================================================
TEST (PluginListWindow, ManagePluginsOpensTheListInTheLooksColours)
{
    const auto data = MySharedData::getInstance();
    // With no such window open beforehand, the one found later has to be the one the command made.
    ASSERT_TRUE (openListWindows().empty());

    EXPECT_TRUE (data->perform (invocationOf (204)));

    const auto windows = openListWindows();
    ASSERT_EQ (windows.size(), 1u);
    // Turns null when the window is deleted, which the end of the test waits for; a plain pointer
    // would dangle.
    juce::Component::SafePointer<PluginListWindow> window (windows.front());

    EXPECT_EQ (window->getName(), "Available Plugins");
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getTitleBarHeight(), 20);

    // The framework's list editor, over the shared list, with nothing in it.
    auto* list = window->getListComponent();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getTableListBox().getNumRows(), 0);
    EXPECT_EQ (window->getWidth(), 420); // the list editor's 400 x 600 and 20 more
    EXPECT_EQ (window->getHeight(), 620);
    EXPECT_EQ (window->getBounds().getCentre(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre());
    EXPECT_EQ (PluginListWindow::getDeadMansPedalFile(), settingsFolder.getChildFile ("RecentlyCrashedPluginsList"));

    // Close only, on the right.
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_GT (window->getCloseButton()->getX(), window->getWidth() / 2);

    const auto background = window->findColour (StyleSheet::backgroundColourId);
    const auto titleText = window->findColour (StyleSheet::complementColourId);
    EXPECT_EQ (window->getBackgroundColour(), background);
    EXPECT_EQ (window->findColour (juce::DocumentWindow::textColourId), titleText);

    // Drawn at a scale of 1, so component coordinates can be used directly as pixel positions.
    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);

    // The window's own background shows in its border and beside the
    // list editor's button.
    EXPECT_EQ (image.getPixelAt (0, window->getHeight() / 2), background);
    EXPECT_EQ (image.getPixelAt (window->getWidth() - 4, window->getHeight() - 8), background);

    // The title is written in the title text colour, in the middle of the bar.
    int titleInk = 0;
    juce::Rectangle<int> inkArea;

    // The rows 1 to 20 cover the bar, whose height is 20, below a one pixel edge. The columns stop
    // 30 short of the right side, at 389 for a width of 420, to leave the close button out.
    for (int y = 1; y < 21; ++y)
        for (int x = 1; x < window->getWidth() - 30; ++x)
            if (colourDistance (image.getPixelAt (x, y), titleText) < 24)
            {
                ++titleInk;
                // The first matching pixel starts the box and the later ones stretch it, so in the
                // end it encloses the title text.
                inkArea = inkArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inkArea.getUnion ({ x, y, 1, 1 });
            }

    EXPECT_GT (titleInk, 20);
    // With a width of 420 the middle is 210, so the centre of the text may lie between 190 and
    // 230.
    EXPECT_NEAR (inkArea.getCentreX(), window->getWidth() / 2, 20);

    // The close button deletes the window.
    window->getCloseButton()->triggerClick();
    // The click is delivered as a message, so the window is still there when triggerClick returns.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return window == nullptr; }));
    EXPECT_TRUE (openListWindows().empty());
}

//==============================================================================
namespace
{
/** Records the order in which editors go and the thread they go on. */
struct EditorLog
{
    // The two lists grow together, one entry in each per deleted editor, so equal positions belong
    // to the same editor.
    std::vector<juce::String> deleted;
    std::vector<bool> onMessageThread;
};

class LoggedEditor final : public juce::AudioProcessorEditor
{
public:
    LoggedEditor (juce::AudioProcessor& p, EditorLog& logToUse)
        : juce::AudioProcessorEditor (p)
        , log (logToUse)
    {
        // The frame sizes expected further down are worked out from this size.
        setSize (200, 120);
    }

    ~LoggedEditor() override
    {
        // Asks the processor for its name, so the processor has to outlive its editor, and the log
        // has to outlive both.
        log.deleted.push_back (processor.getName());
        log.onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    EditorLog& log;
};

/** An in-process processor with an editor of its own. */
class HostedProcessor final : public testsupport::BareProcessor
{
public:
    HostedProcessor (juce::String nameToUse, EditorLog& logToUse)
        : name (std::move (nameToUse))
        , log (logToUse)
    {
    }

    const juce::String getName() const override { return name; }
    juce::AudioProcessorEditor* createEditor() override { return new LoggedEditor (*this, log); }
    bool hasEditor() const override { return true; }

private:
    juce::String name;
    EditorLog& log;
};
} // namespace

TEST (PluginWindow, OpenWindowsAreListedAndClosedLastToFirst)
{
    ensureStyleSheetIsDefault();
    EditorLog log;
    // The log is declared before the processors and so is destroyed after them.
    HostedProcessor first ("First", log), second ("Second", log);

    // With no window open the call does nothing.
    ASSERT_TRUE (PluginWindow::activeWindows.isEmpty());
    PluginWindow::closeAllWindows();

    // The windows are not deleted by hand: they enter themselves in activeWindows, and closing
    // them deletes them.
    auto* firstWindow = new PluginWindow (first);
    auto* secondWindow = new PluginWindow (second);

    EXPECT_EQ (PluginWindow::activeWindows, juce::Array<PluginWindow*> ({ firstWindow, secondWindow }));
    EXPECT_EQ (first.getActiveEditor(), firstWindow->getEditor());
    EXPECT_EQ (firstWindow->getName(), "First");
    EXPECT_TRUE (firstWindow->isOnDesktop());

    // The editor sits 10 pixels inside the window panel.
    auto* frame = firstWindow->getContentComponent();
    ASSERT_NE (frame, nullptr);
    // The editor's 200 by 120 plus 10 pixels on both sides gives 220 by 140.
    EXPECT_EQ (frame->getWidth(), 220);
    EXPECT_EQ (frame->getHeight(), 140);
    EXPECT_EQ (firstWindow->getEditor()->getBounds(), juce::Rectangle<int> (10, 10, 200, 120));

    // An editor that resizes itself takes its frame along.
    firstWindow->getEditor()->setSize (260, 150);
    // Again 20 more than the editor in both directions: 260 becomes 280 and 150 becomes 170.
    EXPECT_EQ (frame->getWidth(), 280);
    EXPECT_EQ (frame->getHeight(), 170);

    PluginWindow::closeAllWindows();

    EXPECT_TRUE (PluginWindow::activeWindows.isEmpty());
    EXPECT_EQ (log.deleted, (std::vector<juce::String> { "Second", "First" }));

    // Each processor was told before its editor went.
    EXPECT_EQ (first.getActiveEditor(), nullptr);
    EXPECT_EQ (second.getActiveEditor(), nullptr);

    // The list is empty by now, so a second call must not delete an editor again; the log stays at
    // two entries.
    PluginWindow::closeAllWindows();
    EXPECT_EQ (log.deleted.size(), 2u);
}

TEST (PluginWindow, TheCloseButtonDeletesTheWindow)
{
    ensureStyleSheetIsDefault();
    EditorLog log;
    HostedProcessor processor ("Closing", log);
    juce::Component::SafePointer<PluginWindow> window (new PluginWindow (processor));

    ASSERT_NE (window->getCloseButton(), nullptr);
    window->getCloseButton()->triggerClick();

    // The deletion follows from a message, so it is waited for. The safe pointer turning null
    // shows that the window was deleted and not just hidden.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return window == nullptr; }));
    EXPECT_TRUE (PluginWindow::activeWindows.isEmpty());
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (log.deleted, std::vector<juce::String> { "Closing" });
}

TEST (PluginWindow, WindowsClosedFromAnotherThreadGoOnTheMessageThread)
{
    ensureStyleSheetIsDefault();
    EditorLog log;
    HostedProcessor processor ("Threaded", log);
    // No pointer is kept, because the window can be reached through activeWindows.
    new PluginWindow (processor);

    // The worker asks for the closing while this thread pumps messages, which gives the message
    // thread the chance to do the deleting.
    runOnAnotherThread ([]
                        { PluginWindow::closeAllWindowsOnMessageThread(); });

    // Nothing more is pumped before this check, so the closing has to be over once the worker's
    // job has been seen to end.
    EXPECT_TRUE (PluginWindow::activeWindows.isEmpty());
    EXPECT_EQ (log.onMessageThread, std::vector<bool> { true });
}

TEST (PluginWindow, TheMainInstanceClosesThemWhenItGoes)
{
    EditorLog log;
    // Declared outside the inner blocks, so it is still there when its editor goes with the main
    // instance.
    HostedProcessor hosted ("Hosted", log);

    {
        // This instance is not marked as the main one, so its end at the closing brace has to
        // leave the window open.
        StateTestEffect member;
        new PluginWindow (hosted);
    }

    // Only the main instance takes the windows with it.
    EXPECT_EQ (PluginWindow::activeWindows.size(), 1);

    {
        auto effect = std::make_unique<StateTestEffect>();
        effect->markMainAndLoad();
        // Marking it as main starts state work, which is allowed to finish before the instance is
        // destroyed.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! effect->isStateWorkPending(); }));
    }

    EXPECT_TRUE (PluginWindow::activeWindows.isEmpty());
    EXPECT_EQ (log.deleted, std::vector<juce::String> { "Hosted" });
}
