// The preset browser in the built bundle's editor: the top bar's "browse
// presets" button opens it, a search typed into its field reaches the
// stand-in web service, the answer shows as pack tiles and rows, and a
// double click on a row loads the preset into the plug-in. Pointer and
// keyboard go through the display's test extension, as a user's would.

#include "EditorDesktop.h"
#include "StandInService.h"

#include <gtest/gtest.h>

#include <optional>

using namespace editordesktop;

TEST (PresetBrowser, ASearchTypedInTheBrowserShowsTheServicesAnswerAndADoubleClickLoadsAPreset)
{
    writeUseGL (false);

    standin::StandInService service;
    ASSERT_TRUE (service.start());
    service.setDefaultReply (standin::Reply::json ("{}"));
    ASSERT_TRUE (pluginSettingsFolder().createDirectory());
    pointWebServiceAt (service.baseAddress());

    {
        // A preset file holding the plug-in's default state.
        auto plugin = bundlesupport::loadPrepared ({});
        ASSERT_NE (plugin, nullptr);
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        writeCorePreset ("Lead", zhost::readComponentTree (block));
    }

    Pointer pointer;
    Keyboard keyboard;
    ASSERT_TRUE (pointer.isAvailable()) << "the display has no test extension";
    ASSERT_TRUE (keyboard.isAvailable());

    auto plugin = bundlesupport::loadPrepared ({});
    ASSERT_NE (plugin, nullptr);

    auto* repeats = zhost::findParameter (*plugin, "Repeats");
    ASSERT_NE (repeats, nullptr);
    const auto preset = repeats->getValue();
    ASSERT_NO_FATAL_FAILURE (moveAwayFromPreset (*repeats));

    const auto displayArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The browser (450 x 700) in its window's frame, centred on the display.
    const auto windowArea = juce::Rectangle<int> (470, 740).withCentre (displayArea.getCentre());
    const auto at = [&] (int x, int y)
    { return windowArea.getPosition() + juce::Point<int> (x, y); };
    // Below the frame's title bar and the browser's own top strip: the search
    // field in the middle of the page's first row, the pack tiles on the left
    // of the columns and the rows on the right.
    const auto field = at (10 + 4 + 110 + 110, 30 + 30 + 10);
    const auto tiles = juce::Rectangle<int> (10 + 4 + 12, 30 + 30 + 24, 200, 560) + windowArea.getPosition();
    const auto firstRow = at (10 + 4 + 221 + 4 + 100, 30 + 30 + 24 + 10);

    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.hasSize (908, 414));
        window.waitUntilDrawn();
        const auto before = grabScreen (windowArea);

        // The top bar's "browse presets" button: 18 x 18 at (202, 4),
        // clicked again while the browser has not shown (a busy machine has
        // been seen to lose the click).
        juce::Image opened;
        bool shown = false;

        for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
        {
            pointer.click (window.editor->getScreenPosition() + juce::Point<int> (211, 13));
            shown = waitForChange (windowArea, before, 20, opened, 15000);
        }

        ASSERT_TRUE (shown);
        // The first search (the empty one) went out with the window and was
        // answered with nothing. It queues behind what the plug-in asked for
        // as it loaded, which a busy machine (the instrumented build, many
        // tests at once) serves slowly.
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo ("/presets/get_presets/") >= 1; },
                                             40000))
            << requestList (service);
        testsupport::pumpMessages (500);
        const auto tilesBefore = grabScreen (tiles);

        // Only the typed search finds something.
        service.setReply ("/presets/get_presets/",
                          standin::Reply::json (R"({"presets":[{"id":5,"name":"Lead","preset_name":"Lead","pack":"Web Pack","tags":"bright"}],
                                                    "pagination":{"page":1,"pages":1}})"));

        const auto typedSearch = [&]() -> std::optional<standin::Request>
        {
            for (const auto& r : service.requestsTo ("/presets/get_presets/"))
                if (r.formField ("search") == "lead")
                    return r;

            return std::nullopt;
        };

        // A click edits the field; the typed search goes out on Return. A
        // busy machine has been seen to lose the click or the keys, so the
        // field is emptied and the search typed again while none went out.
        for (int attempt = 0; attempt < 3 && ! typedSearch(); ++attempt)
        {
            pointer.click (field);
            testsupport::pumpMessages (500 + 500 * attempt);
            keyboard.erase (8);
            keyboard.type ("lead");
            keyboard.pressReturn();
            testsupport::pumpUntil ([&]
                                    { return typedSearch().has_value(); },
                                    10000 + 10000 * attempt);
        }

        const auto sent = typedSearch();
        ASSERT_TRUE (sent.has_value()) << requestList (service);
        EXPECT_EQ (sent->formField ("product_name"), "Zembla");

        // The answer's pack arrives as a tile, its preset as a row.
        juce::Image tilesAfter;
        EXPECT_TRUE (waitForChange (tiles, tilesBefore, 0, tilesAfter, 30000)) << requestList (service);
        testsupport::pumpMessages (300);
        saveArtefact (grabScreen (windowArea), "preset-browser.png");

        // The double click loads the preset; tried again while it has not.
        const auto loaded = [&]
        { return std::abs (repeats->getValue() - preset) < 0.01f; };

        for (int attempt = 0; attempt < 3 && ! loaded(); ++attempt)
        {
            pointer.doubleClick (firstRow);
            testsupport::pumpUntil (loaded, 5000 + 5000 * attempt);
        }

        EXPECT_TRUE (loaded()) << repeats->getValue() << " instead of " << preset;
    }

    // The processor going takes its windows with it.
    plugin.reset();
    testsupport::pumpMessages (100);
    service.stop();
}
