// The preset browser window's content: the selection poll that keeps the
// detail panel on the chosen node, "Load" for presets (by which name, and
// the window closing) and for audio clips (fetched, or opened when on disk),
// its layout, and the top bar's "browse presets" button opening it.

#include "BrowserTestProcessor.h"
#include "EditorTestProcessor.h"
#include "OverlayWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "presets/PresetBrowserLayout.h"
#include "shared/EngineLook.h"
#include "shared/LibraryManager.h"

#include <gtest/gtest.h>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

// Each test builds the layout over a recording processor and a web service that replies from set
// answers, puts a node into the search page's selection tree, then runs the poll or the Load click
// by hand and checks what the processor or the service saw. Background requests are waited out
// when the fixture is set up and again before it lets go of the processor.
class PresetBrowser : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        service.setDefaultReply (Reply::json ("{}"));
        // Emptied before and after each test, because Load on a clip behaves differently once its
        // file is on disk.
        downloadsFolder.deleteRecursively();
        processor = std::make_unique<BrowserTestProcessor>();
        browser = std::make_unique<PresetBrowserLayout> (processor.get());
        idle();
    }

    void TearDown() override
    {
        // The layout was given a raw pointer to the processor, so it goes first. Requests still
        // running then end while the processor exists.
        browser.reset();
        idle();
        processor.reset();
        downloadsFolder.deleteRecursively();
        WebServiceFixture::TearDown();
    }

    void idle()
    {
        auto& api = shared->getLibraryManager()->api;
        pumpUntil ([&]
                   { return ! api.isThreadRunning() && ! api.isDownloading ({})
                            && (processor == nullptr || (! processor->apiAdaptor.isThreadRunning() && ! processor->apiAdaptor.isDownloading ({}))); },
                   10000);
        // A finished thread may have left messages behind; this delivers them before the test goes
        // on.
        pumpMessages (30);
    }

    /** The search page's selection becomes a copy of the item, as the
        results table makes it. */
    juce::ValueTree choose (const juce::ValueTree& item)
    {
        // A ValueTree is a handle to a shared node, so changing this local changes the page's own
        // selection. The old child is removed first, leaving one chosen node, and the returned
        // handle can be compared with what the layout shows.
        auto focused = browser->getSearchLayout().getFocusedTree();
        focused.removeAllChildren (nullptr);
        focused.appendChild (item, nullptr);
        return item;
    }

    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    std::unique_ptr<BrowserTestProcessor> processor;
    std::unique_ptr<PresetBrowserLayout> browser;
};

TEST_F (PresetBrowser, TheFirstTickEnablesLoadAndTheDetailPanelFollowsTheChosenNode)
{
    // A new layout, before its timer has run.
    browser = std::make_unique<PresetBrowserLayout> (processor.get());
    // No messages may be pumped between building the layout and these checks, or its timer could
    // tick first.
    EXPECT_FALSE (browser->getLoadButton().isEnabled());
    EXPECT_EQ (browser->getPreset().getType().toString(), "preset");

    browser->pollSelection();
    EXPECT_TRUE (browser->getLoadButton().isEnabled());
    // Nothing chosen: the selection tree itself, shared.
    EXPECT_EQ (browser->getPreset(), browser->getSearchLayout().getFocusedTree());
    EXPECT_EQ (browser->getPropertiesBox().getPreset(), browser->getSearchLayout().getFocusedTree());

    const auto item = choose (juce::ValueTree ("object", { { "name", "Lead" }, { "id", -1 } }));
    browser->pollSelection();
    // ValueTree's == asks whether both handles share one node, not whether their contents match,
    // so this proves that the panel holds the chosen node itself.
    EXPECT_EQ (browser->getPropertiesBox().getPreset(), item);

    // The same node again is not shown again...
    const juce::ValueTree elsewhere ("object", { { "name", "Elsewhere" } });
    // Replaced behind the layout's back: a poll that set the panel every time would put the item
    // back.
    browser->getPropertiesBox().setPreset (elsewhere);
    browser->pollSelection();
    EXPECT_EQ (browser->getPropertiesBox().getPreset(), elsewhere);

    // ...an equal copy is.
    const auto copy = choose (item.createCopy());
    browser->pollSelection();
    EXPECT_EQ (browser->getPropertiesBox().getPreset(), copy);
    EXPECT_EQ (browser->getPreset(), copy);

    // The timer does the same.
    const auto next = choose (juce::ValueTree ("object", { { "name", "Next" }, { "id", -1 } }));
    // No poll by hand here, so only the timer can bring the new node in.
    EXPECT_TRUE (pumpUntil ([&]
                            { return browser->getPreset() == next; }));
}

TEST_F (PresetBrowser, LoadTakesThePresetsNameByPreferenceAndClosesTheWindow)
{
    struct Case
    {
        juce::ValueTree item;
        juce::String loaded;
    };

    // The names are tried in the order preset_name, presetName, name, and an empty one counts as
    // absent: the second row skips "" and loads "B". The last row has no name, so nothing loads.
    const Case cases[] = {
        { juce::ValueTree ("object", { { "preset_name", "A" }, { "presetName", "B" }, { "name", "C" } }), "A" },
        { juce::ValueTree ("object", { { "preset_name", "" }, { "presetName", "B" }, { "name", "C" } }), "B" },
        { juce::ValueTree ("object", { { "name", "C" } }), "C" },
        { juce::ValueTree ("object", { { "id", 3 } }), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item.toXmlString());
        processor->loaded.clear();
        // The row before may have hidden the layout by loading, so it is shown again for the
        // visibility check below.
        browser->setVisible (true);
        browser->getSearchLayout().getQuery().kind = kindPresets;
        choose (c.item);
        browser->pollSelection();
        browser->buttonClicked (&browser->getLoadButton());

        // Without a name the list must be empty, not hold one empty string.
        EXPECT_EQ (processor->loaded, c.loaded.isEmpty() ? juce::StringArray() : juce::StringArray (c.loaded));
        EXPECT_EQ (browser->isVisible(), c.loaded.isEmpty()) << "a load hides the layout, which closes its window";
    }

    // Nothing chosen: nothing loads.
    processor->loaded.clear();
    browser->setVisible (true);
    browser->getSearchLayout().getFocusedTree().removeAllChildren (nullptr);
    browser->buttonClicked (&browser->getLoadButton());
    EXPECT_TRUE (processor->loaded.isEmpty());
    EXPECT_TRUE (browser->isVisible());
}

TEST_F (PresetBrowser, LoadOfAClipFetchesItUnlessItIsOnDiskAndNeverFollowsAMissingLink)
{
    browser->getSearchLayout().getQuery().kind = kindAudioClips;
    const auto link = juce::String (service.baseAddress()) + "clips/loop.wav";
    service.setReply ("/clips/loop.wav", Reply::bytes ("RIFF"));

    // Owned without a "download_link": the owned rule picks that link, which
    // is empty, so nothing is fetched.
    choose (juce::ValueTree ("object", { { "owned", true }, { "preview_link", link } }));
    browser->buttonClicked (&browser->getLoadButton());
    // Waits before counting, so that a request started by the click could not arrive unseen after
    // the check.
    idle();
    EXPECT_EQ (service.requestCountTo ("/clips/loop.wav"), 0u);

    // No links at all: nothing.
    choose (juce::ValueTree ("object", { { "name", "x" } }));
    browser->buttonClicked (&browser->getLoadButton());

    // A preview not on disk is fetched into its download file.
    choose (juce::ValueTree ("object", { { "preview_link", link } }));
    // No poll or message runs between the choice and the click, so Load has to read the current
    // selection itself.
    browser->buttonClicked (&browser->getLoadButton());
    const juce::File local (downloadFileFor (juce::URL (link)));
    EXPECT_TRUE (pumpUntil ([&]
                            { return local.existsAsFile(); },
                            10000));
    // The file may exist before its download has ended; the second click must find the download
    // finished.
    idle();
    EXPECT_EQ (service.requestCountTo ("/clips/loop.wav"), 1u);
    EXPECT_TRUE (processor->opened.isEmpty());

    // On disk: opened, not fetched again; the window stays.
    browser->buttonClicked (&browser->getLoadButton());
    idle();
    EXPECT_EQ (service.requestCountTo ("/clips/loop.wav"), 1u);
    EXPECT_EQ (processor->opened, juce::StringArray (local.getFullPathName()));
    EXPECT_TRUE (browser->isVisible());

    // Pack kinds do nothing.
    processor->opened.clear();
    // The clip is still chosen and still on disk, so only the kind keeps it from being opened.
    browser->getSearchLayout().getQuery().kind = kindPresetPacks;
    browser->buttonClicked (&browser->getLoadButton());
    EXPECT_TRUE (processor->opened.isEmpty());
}

TEST_F (PresetBrowser, OnlyTheSearchPageIsLaidOut)
{
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (0, 0, 450, 700));
    EXPECT_FALSE (browser->getSearchLayout().getShowModeButton());
    EXPECT_FALSE (browser->getSearchLayout().getModeButton().isVisible());

    for (const auto& size : { juce::Point<int> (450, 700), juce::Point<int> (600, 500) })
    {
        browser->setSize (size.x, size.y);
        // A margin of 4 at the sides and bottom and 30 at the top: 450 by 700 gives 442 by 666,
        // 600 by 500 gives 592 by 466.
        EXPECT_EQ (browser->getSearchLayout().getBounds(), juce::Rectangle<int> (4, 30, size.x - 8, size.y - 34));
        EXPECT_FALSE (browser->getPropertiesBox().isVisible());
        EXPECT_FALSE (browser->getLoadButton().isVisible());
        // Hidden and of no width, yet still placed: at height 700 it spans 670 to 696, ending
        // level with the search page.
        EXPECT_EQ (browser->getLoadButton().getBounds(), juce::Rectangle<int> (4, size.y - 30, 0, 26));
    }
}

TEST_F (PresetBrowser, TheTopBarsBrowseButtonOpensTheBrowserInItsWindow)
{
    browser.reset();
    EditorTestProcessor editorProcessor;
    auto editor = editorProcessor.openEditor();
    ASSERT_NE (editor, nullptr);

    auto* layout = overlaywindows::findLayout (*editor);
    ASSERT_NE (layout, nullptr);
    ASSERT_TRUE (layout->getBrowseButton().isEnabled());
    layout->getBrowseButton().triggerClick();
    // triggerClick only posts the click, so the window appears once messages run.
    pumpMessages (50);

    auto* window = overlaywindows::findOverlayWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Editor Test Presets");
    auto* content = dynamic_cast<PresetBrowserLayout*> (window->getContent());
    ASSERT_NE (content, nullptr);
    // 20 wider and 40 higher than the layout's initial 450 by 700.
    EXPECT_EQ (window->getWidth(), 470);
    EXPECT_EQ (window->getHeight(), 740);

    // A load closes the window.
    content->getSearchLayout().getQuery().kind = kindPresets;
    content->getSearchLayout().getFocusedTree().appendChild (juce::ValueTree ("object", { { "name", "Nowhere" } }), nullptr);
    content->getLoadButton().setEnabled (true);
    content->buttonClicked (&content->getLoadButton());
    // The window is looked up afresh each time, as the window and content pointers may dangle once
    // it closes.
    EXPECT_TRUE (pumpUntil ([&]
                            { return overlaywindows::findOverlayWindow() == nullptr; }));

    // An editor must go before its processor, which is destroyed when this test's scope ends.
    editor.reset();
    idle();
}
