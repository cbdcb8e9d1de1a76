// The account window of the built plug-in, as a user meets it: "My Account"
// chosen from the editor's menu with the real pointer, the password typed on
// the real keyboard, the log-in answered by the stand-in service, and then
// the news.

#include "BundleSupport.h"
#include "EditorDesktop.h"
#include "StandInService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace editordesktop;

namespace
{
const char* newsPath = "/marketing/get_news/";
const char* loginPath = "/customer/login/";
const char* infoPath = "/registration/get_user_info/";

/** A returning user's file: the address, and the editor drawn in
    software. */
void writeReturningUser (const juce::String& email)
{
    juce::ValueTree user ("userData", { { "email", email } });
    juce::ValueTree product ("Zembla", { { "useGL", false } });
    user.appendChild (product, nullptr);

    const auto file = userFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::MemoryOutputStream out;
    user.writeToStream (out);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}
} // namespace

TEST (AccountWindow, MyAccountLogsInAgainstTheServiceAndShowsTheNews)
{
    standin::StandInService service;
    ASSERT_TRUE (service.start());
    service.setReply (newsPath, standin::Reply::json (R"([
        {"headline": "Glitch pack out now", "body": "Forty new presets.", "action": "Read", "action_url": "https://example.com/news/1"},
        {"headline": "Version 8.2.7", "body": "Faster drawing."}
    ])"));
    service.setReply (loginPath, standin::Reply::json (R"({"id": 42, "email": "ann@example.com"})"));
    // The record has no "id": the account the plug-in loads at start is not
    // logged in until the log-in says so.
    service.setReply (infoPath, standin::Reply::json (R"({"userId": 42, "email": "ann@example.com", "name": "Ann"})"));

    pointWebServiceAt (service.baseAddress());
    // A returning user: the form starts in log-in mode with the address.
    writeReturningUser ("ann@example.com");

    auto plugin = bundlesupport::loadPrepared ({});
    ASSERT_NE (plugin, nullptr);

    Pointer pointer;
    Keyboard keyboard;
    ASSERT_TRUE (pointer.isAvailable()) << "the display has no test extension";
    ASSERT_TRUE (keyboard.isAvailable());

    const auto displayArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    // The account window (640 x 422 in its frame) is centred on the display.
    const auto windowArea = juce::Rectangle<int> (660, 462).withCentre (displayArea.getCentre());
    const auto account = windowArea.getPosition() + juce::Point<int> (10, 30);
    const auto pageArea = juce::Rectangle<int> (250, 40, 380, 372) + account;

    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.hasSize (908, 414));
        window.waitUntilDrawn();

        // The menu button, 18 x 18 at the top bar's right end; its menu opens
        // below it with "My Account" first. The form shows below the editor,
        // where the desktop was black. A busy machine (the instrumented
        // build, many tests at once) may open the menu late, so the pick is
        // tried again from the start while no form shows.
        const auto origin = window.editor->getScreenPosition();
        const auto formArea = juce::Rectangle<int> (20, 150, 200, 170) + account;
        ASSERT_GT (formArea.getY(), window.editor->getScreenBounds().getBottom());
        const auto formShows = [&]
        { return colourCount (grabScreen (formArea)) > 10; };

        for (int attempt = 0; attempt < 4 && ! formShows(); ++attempt)
        {
            pointer.click (origin + juce::Point<int> (908 - 4 - 9, 13));
            testsupport::pumpMessages (400 + 600 * attempt);

            if (attempt == 0)
                saveArtefact (grabScreen (window.editor->getScreenBounds()), "account-menu.png");

            pointer.moveTo (origin + juce::Point<int> (908 - 4 - 18 + 30, 22 + 4 + 9));
            testsupport::pumpMessages (300 + 500 * attempt);
            pointer.press (true);
            pointer.press (false);
            pointer.moveTo ({ 0, 0 });
            testsupport::pumpUntil (formShows, 6000);
        }

        ASSERT_TRUE (formShows()) << "no log-in form where the account window should be";
        saveArtefact (grabScreen (displayArea), "account-form.png");
        EXPECT_LE (colourCount (grabScreen (pageArea)), (size_t) 2);

        // The password field, then "Login". A busy machine (the
        // instrumented build, many tests at once) has been seen to lose a
        // click, or the field's focus as the form refreshed with an answer
        // that came late: the keys are typed again only while the field
        // shows no run of masked characters beside what it showed once
        // clicked (a blinking caret alone is narrower), and "Login" is
        // clicked again only while no log-in has reached the service.
        const auto passwordField = juce::Rectangle<int> (22, 233, 100, 14) + account;
        juce::Image clicked;
        const auto typed = [&]
        { return differingWidth (clicked, grabScreen (passwordField)) > 12; };

        for (int attempt = 0; attempt < 6 && (! clicked.isValid() || ! typed()); ++attempt)
        {
            pointer.click (account + juce::Point<int> (20 + 100, 140 + 90 + 10));
            testsupport::pumpMessages (500 + 300 * attempt);
            clicked = grabScreen (passwordField);
            keyboard.type ("pw42");
            testsupport::pumpUntil (typed, 4000);
        }

        saveArtefact (grabScreen (windowArea), "account-password.png");
        ASSERT_TRUE (typed()) << "the password field shows no typed text";
        keyboard.pressReturn();

        // Return logs in; a busy machine can take seconds to send it, and a
        // click on the button meanwhile would log in twice (and ask for the
        // news twice), so the button is only clicked once Return has had
        // its time.
        testsupport::pumpUntil ([&]
                                { return service.requestCountTo (loginPath) > 0; },
                                10000);

        for (int attempt = 0; attempt < 3 && service.requestCountTo (loginPath) == 0; ++attempt)
        {
            pointer.click (account + juce::Point<int> (20 + 100, 140 + 150 + 10));
            testsupport::pumpUntil ([&]
                                    { return service.requestCountTo (loginPath) > 0; },
                                    10000);
        }

        ASSERT_GE (service.requestCountTo (loginPath), 1u) << requestList (service);

        const auto login = service.requestsTo (loginPath).front();
        EXPECT_EQ (login.formField ("email"), "ann@example.com");
        EXPECT_EQ (login.formField ("password"), "pw42");

        // Without reopening, the news page takes the place of the form.
        juce::Image news;
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             {
                                                 news = grabScreen (pageArea);
                                                 return colourCount (news) > 20; },
                                             10000));
        saveArtefact (grabScreen (displayArea), "account-news.png");

        const auto asked = service.requestsTo (newsPath);
        ASSERT_EQ (asked.size(), 1u) << requestList (service);
        EXPECT_EQ (asked.front().formField ("OS"), "Windows");

        // The log-in's "Success!!" fades away by itself before the host
        // closes the plug-in.
        testsupport::pumpMessages (2500);
    }

    // The processor going takes its windows with it.
    plugin.reset();
    testsupport::pumpMessages (100);
    service.stop();
}
