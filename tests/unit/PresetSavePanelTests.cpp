// The preset save panel on a processor: what a save writes into the meta
// tree and the preset folder, the upload the stand-in service receives,
// unnamed and failed saves, the pack choice, and the panel opened from the
// top bar's save button.

#include "EditorTestProcessor.h"
#include "NotificationWindows.h"
#include "OverlayWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/PresetFiles.h"
#include "presets/PresetSavePanel.h"

#include <gtest/gtest.h>

#include <thread>

using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
// Both the scripted reply and the request counts use this key. A test that expects zero uploads
// means something because the first save test sees a request arrive under the same path.
const std::string uploadPath = "/presets/upload_preset/";

// The email decides the role: tests that need an administrator pass
// MySharedData::defaultAdministrators[0], while id and name stay the same.
juce::ValueTree account (const juce::String& email = "ann@example.com")
{
    return juce::ValueTree ("userData", { { "email", email }, { "id", 12 }, { "name", "Ann" } });
}

/** A panel on a processor, shown in a parent as its window would hold it. */
struct PanelHolder
{
    // The members are initialised before this body runs, so the panel already exists when the
    // style sheet is put in place and the parent gets its size.
    PanelHolder()
    {
        ensureStyleSheetIsDefault();
        parent.setSize (400, 500);
        parent.addAndMakeVisible (*panel);
        // Nothing here gives the panel bounds, so the layout is asked for directly. The logged out
        // test repeats this call after a login, before it expects the save button to be enabled.
        panel->resized();
    }

    // This detaches the panel without deleting it, since the unique_ptr owns it. The members then
    // go in reverse order: panel, parent, processor.
    ~PanelHolder() { parent.removeAllChildren(); }

    // Goes through the title field and the button as a user would. triggerClick() posts the click
    // instead of running it, so without the pumping the caller would check a save that has not
    // begun.
    void saveAs (const juce::String& title)
    {
        panel->getTitleEditor().setText (title, true);
        panel->getSaveButton().triggerClick();
        pumpMessages (20);
    }

    // Must stay declared above the panel, whose initialiser takes this processor's address, so
    // that the processor is also destroyed after it.
    EditorTestProcessor processor;
    juce::Component parent;
    std::unique_ptr<PresetSavePanel> panel = std::make_unique<PresetSavePanel> (&processor);
};
} // namespace

// Gives each test an empty preset folder, no user data and no leftover notifications. The base is
// set up first and torn down last, so the steps in between run while its service is there.
class PresetSavePanelTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        notificationwindows::closeAll();
        shared = MySharedData::getInstance();
        shared->clearUserData();
        // Serves just to ask where presets go. The processors that the tests create later write to
        // the same folder, which is why the path can be kept after this one is gone.
        EditorTestProcessor probe;
        folder = probe.getPresetFolder();
        folder.deleteRecursively();
    }

    void TearDown() override
    {
        notificationwindows::closeAll();
        folder.deleteRecursively();
        shared.reset();
        WebServiceFixture::TearDown();
    }

    // Held for the whole test: the shared object goes as soon as nobody
    // holds it.
    std::shared_ptr<MySharedData> shared;
    juce::File folder;
};

TEST_F (PresetSavePanelTest, SavesWritesUploadsAndCloses)
{
    // Declared before the holder, so the login is in place when the panel is built and lasts until
    // the panel is destroyed.
    ScopedUserData user (account());
    service.setReply (uploadPath, standin::Reply::json (R"({"id": 77})"));

    PanelHolder h;
    // Planted in the meta tree so that its absence from the upload's fields, checked below, proves
    // that it was filtered out.
    h.processor.getPresetMeta().setProperty ("owned", 1, nullptr);
    h.panel->getTagsEditor().setText ("dark, wide", true);
    // The colon and the slash are dropped, not replaced: "My:Pre/set" is stored as "MyPreset".
    h.saveAs ("My:Pre/set");

    const auto meta = h.processor.getPresetMeta();
    EXPECT_EQ (meta["name"].toString(), "MyPreset");
    EXPECT_EQ (meta["preset_name"].toString(), "MyPreset");
    EXPECT_EQ (meta["group"].toString(), "");
    // A missing property also reads as an empty string, so the comparison above cannot tell an
    // empty group from none.
    EXPECT_TRUE (meta.hasProperty ("group"));
    EXPECT_EQ (meta["tags"].toString(), "dark, wide");
    // The comments field was not touched, and its initial text is what gets stored.
    EXPECT_EQ (meta["comments"].toString(), "comments");
    EXPECT_EQ (meta["pack"].toString(), "User");
    EXPECT_EQ (meta["product_name"].toString(), "Editor Test");
    EXPECT_EQ (meta["product_version"].toString(), "8.27");

    // Comparing the whole list also shows that no second file was written anywhere below the
    // folder.
    EXPECT_EQ (testsupport::filesBelow (folder), juce::StringArray ({ "User/MyPreset.fx" }));
    EXPECT_FALSE (h.panel->isVisible());

    // The upload arrives after the panel has closed, so it is waited for. The assertion also keeps
    // front() from being called on an empty list.
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo (uploadPath) == 1; },
                            10000));
    const auto upload = service.requestsTo (uploadPath).front();
    const auto names = upload.formFieldNames();
    EXPECT_EQ (std::count (names.begin(), names.end(), "state"), 0);
    EXPECT_EQ (std::count (names.begin(), names.end(), "owned"), 0);
    EXPECT_EQ (upload.formField ("name"), "MyPreset");
    EXPECT_EQ (upload.formField ("user_email"), "ann@example.com");

    bool sentFile = false;

    // The part must match in field name, file name and content. The content check looks for the
    // new name in the bytes, so a file written before the rename would fail.
    for (const auto& part : upload.parts)
        if (part.isFile && part.name == "preset_file")
            sentFile = part.fileName == "MyPreset.fx" && juce::String (part.bytes).contains ("MyPreset");

    EXPECT_TRUE (sentFile);
}

TEST_F (PresetSavePanelTest, AnUnnamedPresetIsRefused)
{
    ScopedUserData user (account());
    PanelHolder h;

    // An untouched form shows "name".
    EXPECT_EQ (h.panel->getTitleEditor().getText(), "name");
    EXPECT_EQ (h.panel->getTagsEditor().getText(), "tags");

    // The untouched placeholder, an empty title, punctuation alone and the parent folder's name
    // are refused alike. One panel takes all five in turn, so a refusal must leave it usable.
    for (const auto* title : { "name", "", "***", "?<>|", ".." })
    {
        // Without this, the message from the previous title would satisfy the check for the next
        // one.
        notificationwindows::closeAll();
        h.saveAs (title);

        // Among what shows: an upload answer of an earlier test of this
        // process may bring its own text meanwhile.
        EXPECT_TRUE (notificationwindows::showsSoon ("You must name the preset"))
            << title << ": " << notificationwindows::shownSoon();
        EXPECT_TRUE (h.panel->isVisible()) << title;
        EXPECT_TRUE (testsupport::filesBelow (folder).isEmpty()) << title;
        // The refusal has to come before the meta tree is given a preset name, not just before the
        // file is written.
        EXPECT_FALSE (h.processor.getPresetMeta().hasProperty ("preset_name")) << title;
    }

    // An upload that should not happen cannot be waited for, so the service gets 100 ms, and the
    // count then covers all five titles.
    pumpMessages (100);
    EXPECT_EQ (service.requestCountTo (uploadPath), 0u);
}

TEST_F (PresetSavePanelTest, LoggedOutTheSaveButtonIsDisabled)
{
    PanelHolder h;
    EXPECT_FALSE (h.panel->getSaveButton().isEnabled());
    EXPECT_EQ (h.panel->getSaveButton().getButtonText(), "save");
    EXPECT_FALSE (h.panel->getShareToggle().isVisible());

    ScopedUserData user (account());
    // The panel was built while nobody was logged in, and this layout call comes between the login
    // and the check of the button.
    h.panel->resized();
    EXPECT_TRUE (h.panel->getSaveButton().isEnabled());
}

TEST_F (PresetSavePanelTest, OnlyAnAdministratorChoosesThePack)
{
    {
        ScopedUserData user (account());
        PanelHolder h;
        EXPECT_FALSE (h.panel->getPackBox().isEnabled());
        EXPECT_FALSE (h.panel->getPackBox().isTextEditable());
        pumpMessages (20);
        EXPECT_EQ (h.panel->getPackBox().getText(), "User");
    }

    struct Case
    {
        const char* typed;
        const char* stored;
    };

    // Slashes in a pack become underscores, so "Beats/../x" is the single folder "Beats_.._x". An
    // empty pack and ".." fall back to "User".
    for (const auto& c : { Case { "Drums", "Drums" }, Case { "Beats/../x", "Beats_.._x" }, Case { "", "User" }, Case { "..", "User" } })
    {
        ScopedUserData user (account (MySharedData::defaultAdministrators[0]));
        PanelHolder h;
        EXPECT_TRUE (h.panel->getPackBox().isEnabled());
        EXPECT_TRUE (h.panel->getPackBox().isTextEditable());

        // No change is announced, so the save has to work from the text the box holds when the
        // button is clicked.
        h.panel->getPackBox().setText (c.typed, juce::dontSendNotification);
        h.saveAs ("Kick");

        EXPECT_EQ (h.processor.getPresetMeta()["pack"].toString(), c.stored) << c.typed;
        EXPECT_TRUE (folder.getChildFile (c.stored).getChildFile ("Kick.fx").existsAsFile()) << c.typed;
        // The last two cases both expect User/Kick.fx, so a file left by one would let the other
        // pass without saving.
        folder.deleteRecursively();
    }
}

TEST_F (PresetSavePanelTest, AnAdministratorsPanelSelectsThePresetsPack)
{
    ScopedUserData user (account (MySharedData::defaultAdministrators[0]));
    // Folder and property are both set before the panel is built, so the pack can be listed and
    // selected from the start.
    folder.getChildFile ("Bass").createDirectory();
    EditorTestProcessor processor;
    processor.getPresetMeta().setProperty ("pack", "Bass", nullptr);

    PresetSavePanel panel (&processor);
    pumpMessages (20);
    EXPECT_EQ (panel.getPackBox().getText(), "Bass");
}

// Two folders give three rows, because "User" is appended at the end even when a folder of that
// name is already listed. Ids are the row index plus one, as a combo box uses 0 for no selection.
TEST_F (PresetSavePanelTest, PacksTakeIdsInOrderAndUserComesLast)
{
    for (const auto* pack : { "A", "User" })
        folder.getChildFile (pack).createDirectory();

    EditorTestProcessor processor;
    PresetSavePanel panel (&processor);
    auto& box = panel.getPackBox();

    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "A");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), "User");
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getItemText (2), "User");
    EXPECT_EQ (box.getItemId (2), 3);
}

TEST_F (PresetSavePanelTest, PresetFilesAreFoundByNameNotByPattern)
{
    EditorTestProcessor processor;
    const auto file = folder.getChildFile ("Drums").getChildFile ("MyPreset.fx");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<Preset name=\"MyPreset\"/>"));

    // The file lies in a pack folder that the call does not name, so the lookup has to search
    // below the preset folder. The next line shows that case is ignored.
    EXPECT_EQ (presetFileForName (&processor, "MyPreset"), file);
    EXPECT_EQ (presetFileForName (&processor, "mypreset"), file);

    // Each wildcard here would match MyPreset.fx if it were used as a pattern. An empty File is
    // the answer for no match, and for a null processor below.
    for (const auto* pattern : { "*", "My*", "MyPre?et", "" })
        EXPECT_EQ (presetFileForName (&processor, pattern), juce::File()) << pattern;

    EXPECT_EQ (presetFileForName (nullptr, "MyPreset"), juce::File());
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PresetSavePanelTest, WhenNoFileResultsSaveFailedShowsAndThePanelStays)
{
    ScopedUserData user (account());

    // An older copy from before, and a folder where the new one belongs.
    const auto old = folder.getChildFile ("Drums").getChildFile ("Lead.fx");
    old.getParentDirectory().createDirectory();
    ASSERT_TRUE (old.replaceWithText ("<Preset name=\"Lead\"/>"));
    // The old copy has the same name but is an hour old. Finding it by name must not be taken as
    // proof that this save worked.
    old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    // A folder now occupies the path User/Lead.fx, so the new file cannot be written there.
    folder.getChildFile ("User").getChildFile ("Lead.fx").createDirectory();

    PanelHolder h;
    h.saveAs ("Lead");

    EXPECT_EQ (notificationwindows::shownSoon(), "Save Failed");
    EXPECT_TRUE (h.panel->isVisible());
    pumpMessages (200);
    EXPECT_EQ (service.requestCountTo (uploadPath), 0u);
}

TEST_F (PresetSavePanelTest, ASaveLeftToTheLoadSaveThreadFinishesWhenItHasRun)
{
    ScopedUserData user (account());
    PanelHolder h;

    std::atomic<bool> holding { false }, release { false };
    // Plays a busy audio or host thread: it takes the processor's lock and keeps it until told to
    // let go, so the save cannot finish at once.
    std::thread holder ([&]
                        {
        const juce::ScopedLock sl (h.processor.lock);
        holding = true;

        while (! release)
            juce::Thread::sleep (5); });

    // The save must not start before the lock is really held, or it could complete immediately and
    // the waiting state would never be seen.
    while (! holding)
        juce::Thread::sleep (1);

    h.saveAs ("Later");
    EXPECT_TRUE (h.panel->isWaitingForSave());
    EXPECT_TRUE (h.panel->isVisible());
    EXPECT_EQ (service.requestCountTo (uploadPath), 0u);

    release = true;
    // Joined before the first ASSERT, because a fatal assertion returns from the test, and
    // destroying a std::thread that is still joinable ends the process.
    holder.join();

    ASSERT_TRUE (pumpUntil ([&]
                            { return ! h.panel->isVisible(); },
                            10000));
    EXPECT_TRUE (folder.getChildFile ("User").getChildFile ("Later.fx").existsAsFile());
    EXPECT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo (uploadPath) == 1; },
                            10000));
}

TEST_F (PresetSavePanelTest, TheTopBarsSaveButtonOpensThePanelInItsWindow)
{
    ScopedUserData user (account());
    ensureStyleSheetIsDefault();
    EditorTestProcessor processor;
    auto editor = processor.openEditor();
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* layout = overlaywindows::findLayout (*editor);
    ASSERT_NE (layout, nullptr);
    // Depends on the login made before the editor was opened.
    ASSERT_TRUE (layout->getSaveButton().isEnabled());

    layout->getSaveButton().triggerClick();
    pumpMessages (50);

    auto* window = overlaywindows::findOverlayWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Save Preset");
    auto* panel = dynamic_cast<PresetSavePanel*> (window->getContent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), 300);
    EXPECT_EQ (panel->getHeight(), 420);

    // Saving closes the window and the panel with it.
    panel->getTitleEditor().setText ("From The Bar", true);
    panel->getSaveButton().triggerClick();

    // Waits on the overlay and not on the panel, because the panel pointer dangles once the window
    // has closed.
    EXPECT_TRUE (pumpUntil (overlaywindows::noOverlayShown, 5000));
    EXPECT_TRUE (folder.getChildFile ("User").getChildFile ("From The Bar.fx").existsAsFile());

    // The editor has to go before its processor, and the pumping lets messages still queued run
    // while the processor exists.
    editor.reset();
    pumpMessages (50);
}
