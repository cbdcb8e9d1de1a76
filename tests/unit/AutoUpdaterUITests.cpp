// The update panel: the product list from the web service, its rows and
// buttons, the installers it downloads and the ones it starts.

#include "MakerSigner.h"
#include "NotificationWindows.h"
#include "RecordingLauncher.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/SharedHeader.h"
#include "editor/AutoUpdaterUI.h"
#include "editor/Screen.h"
#include "editor/SettingsWindow.h"
#include "editor/StyleSheet.h"
#include "online/AutoUpdater.h"
#include "shared/SystemOpener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using standin::Reply;

namespace
{
const std::string versionsPath = "/updates/get_all_current_versions/";

/** The permission bits of a file or folder; -1 when it cannot be read. */
int permissionBits (const juce::File& file)
{
    struct ::stat info
    {
    };
    // The mask drops the file type and the special bits, so a folder with mode 040700 gives 0700.
    // The result of -1 cannot be mistaken for permissions, since these are not negative.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

// One entry of the served list. The version is text here, while the installed versions in the user
// data are numbers, so the panel has to compare across the two forms.
struct Product
{
    juce::String name;
    juce::String version;
    juce::String download; ///< below the service's address; a full address when it has "://"
};

/** A panel inside a parent that gives it the look's colours. */
struct Holder
{
    Holder (juce::ValueTree userData)
    {
        // The parent is larger than the panel at its tallest in these tests, 500 by 585, and needs
        // no window because the panel is drawn into an image.
        parent.setSize (700, 800);
        panel = std::make_unique<AutoUpdaterUI> (&updater, userData);
        parent.addAndMakeVisible (*panel);
    }

    ~Holder() { parent.removeAllChildren(); }

    // The image starts out transparent, so any pixel with alpha was drawn by the panel. Tests also
    // draw before they read rows and buttons, so that these reflect the present list and files.
    juce::Image render() { return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }

    // Declared first and so destroyed last: the panel keeps a pointer to this updater and is gone
    // before it. The empty file will do because these tests do not start its check.
    AutoUpdater updater { juce::File() };
    juce::Component parent;
    std::unique_ptr<AutoUpdaterUI> panel;
};

// Runs the panel against the local web service with an empty updates folder and no notification
// window open. The same state is restored afterwards, since the folder, the settings and the
// windows are shared by the tests.
class UpdatePanel : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        useSigningKey ({});
        // A leftover installer would turn a row's "Download" or "Get Update" into "Install", so
        // the folder is emptied and made anew.
        updatesFolder.deleteRecursively();
        updatesFolder.createDirectory();
        notificationwindows::closeAll();
    }

    void TearDown() override
    {
        updatesFolder.deleteRecursively();
        notificationwindows::closeAll();
        // This has to come before the base teardown, because useSigningKey still asks the service
        // for its address.
        useSigningKey ({});
        WebServiceFixture::TearDown();
    }

    /** Reading the settings again brings back the default addresses. */
    void useSigningKey (const juce::String& key)
    {
        // The key goes first. Written after the two setters, it would undo them, and the panel
        // would no longer ask the local service.
        makersigner::writeSigningKey (key);
        ASSERT_TRUE (WebServiceSettings::setApiEndpoint (service.baseAddress()));
        ASSERT_TRUE (WebServiceSettings::setWebHost (service.baseAddress()));
    }

    // The service's address ends in a slash, so "files/a.exe" can be appended as it is. A full
    // address passes through unchanged, which lets a test list a file on another host.
    juce::String address (const juce::String& download) const
    {
        return download.contains ("://") ? download : juce::String (service.baseAddress()) + download;
    }

    void serveProducts (const std::vector<Product>& products)
    {
        juce::Array<juce::var> list;

        for (const auto& p : products)
        {
            // The var made below takes a counted reference to the object, so nothing here deletes
            // it.
            auto* object = new juce::DynamicObject();
            object->setProperty ("product", p.name);
            object->setProperty ("version", p.version);
            object->setProperty ("download", address (p.download));
            list.add (juce::var (object));
        }

        service.setReply (versionsPath, Reply::json (juce::JSON::toString (list, true).toStdString()));
    }

    static juce::ValueTree installed (std::initializer_list<std::pair<const char*, double>> products)
    {
        juce::ValueTree user ("userData");

        for (const auto& [name, version] : products)
        {
            // A tree's type must be a valid identifier and product names may hold blanks, so the
            // name is sanitised. The panel finds the installed version only if it looks under the
            // same form of the name.
            juce::ValueTree child (sanitiseIdentifier (name));
            child.setProperty ("version", version, nullptr);
            user.appendChild (child, nullptr);
        }

        return user;
    }

    // Waits in two steps: the list arrives through the message loop, then a drawing brings the
    // rows into line with it. A failed assertion returns from this helper only, and the calling
    // test goes on.
    static void waitForRows (Holder& h, int rows)
    {
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return h.panel->getVersions().getNumChildren() == rows; }));
        h.render();
        ASSERT_EQ (h.panel->getNumRows(), rows);
    }

    // Tells whether anything was drawn in the area, by alpha alone and not by colour. The right
    // and bottom edges are outside, so neighbouring areas do not share pixels, and an empty area
    // gives false.
    static bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    }

    static juce::File writeInstaller (const juce::String& name, const juce::String& content = "installer")
    {
        const auto file = updatesFolder.getChildFile (name);
        // Names may contain a folder, as "sub/old.pkg" does, so the parent is created before the
        // file is written.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }
};
} // namespace

TEST (AutoUpdaterUI, TheCheckingTextCountsOneToFourDotsEachQuarterSecond)
{
    // The number of dots is ms / 250 % 4 + 1. For 999 that is 3 + 1 = 4, for 1000 it wraps to 0 +
    // 1 = 1, and for 123750 it is 495 % 4 + 1 = 4.
    const std::vector<std::pair<juce::uint32, const char*>> cases {
        { 0, ". Checking Online ." },
        { 249, ". Checking Online ." },
        { 250, ".. Checking Online .." },
        { 500, "... Checking Online ..." },
        { 999, ".... Checking Online ...." },
        { 1000, ". Checking Online ." },
        { 123750, ".... Checking Online ...." },
    };

    for (const auto& [ms, text] : cases)
        EXPECT_EQ (AutoUpdaterUI::checkingText (ms), text) << ms;
}

TEST_F (UpdatePanel, AnEmptyBrokenOrClosedListKeepsCheckingAndAsksAgain)
{
    auto closed = Reply::json ("[]");
    closed.closeWithoutAnswer = true;

    const std::vector<std::pair<const char*, Reply>> rows {
        { "empty", Reply::json ("[]") },
        { "not JSON", Reply::json ("<html>") },
        { "closed", closed },
    };

    for (const auto& [what, reply] : rows)
    {
        SCOPED_TRACE (what);
        service.clearRequests();
        service.setReply (versionsPath, reply);
        Holder h (juce::ValueTree ("userData"));
        EXPECT_EQ (h.panel->getWidth(), 500);
        EXPECT_EQ (h.panel->getHeight(), 550);

        // A single request could come from opening the panel alone; three show that it keeps
        // asking after an answer it cannot use.
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo (versionsPath) >= 3; }));
        EXPECT_EQ (h.panel->getVersions().getNumChildren(), 0);
        EXPECT_EQ (fieldsOf (service.requestsTo (versionsPath)[0]), (Fields { { "OS", "Windows" } }));

        // The text sits in the middle, wider with four dots than with one.
        h.panel->setClock ([]
                           { return (juce::uint32) 100; });
        // The clock is fixed at 100 ms, which means one dot. The cut-out starts at y = 100, so 100
        // is added to the centre below before it is compared with 275, half of the panel's 550.
        const auto one = testsupport::inkBounds (h.render().getClippedImage ({ 0, 100, 500, 350 }), [] (juce::Colour c)
                                                 { return c.getAlpha() > 0; });
        // 900 / 250 is 3, so this time gives four dots. With a fixed clock the two widths do not
        // depend on how fast the test runs.
        h.panel->setClock ([]
                           { return (juce::uint32) 900; });
        const auto four = testsupport::inkBounds (h.render().getClippedImage ({ 0, 100, 500, 350 }), [] (juce::Colour c)
                                                  { return c.getAlpha() > 0; });

        EXPECT_FALSE (one.isEmpty());
        EXPECT_NEAR (one.getCentreX(), 250, 3);
        EXPECT_NEAR (one.getCentreY() + 100, 275, 4);
        EXPECT_GT (four.getWidth(), one.getWidth());
        EXPECT_EQ (h.panel->getNumRows(), 0);
    }
}

TEST_F (UpdatePanel, HeaderAndRowsFollowTheColumnGrid)
{
    serveProducts ({ { "ZM Zembla", "8.27", "files/ZM_Zembla.exe" },
                     { "ZM Other", "1.5", "files/Other.exe" },
                     { "Third", "2", "files/Third.exe" } });
    Holder h (installed ({ { "ZM Zembla", 8.1 } }));
    waitForRows (h, 3);
    const auto image = h.render();

    // W = (500 - 40) / 4 = 115; boxes of 113 x 20.
    for (int j = 0; j < 3; ++j)
    {
        SCOPED_TRACE (j);
        // A row is a box of 20 and a gap of 2, so the rows start at 34, 56 and 78. The columns
        // step by 115 and start at 20, 135, 250 and 365.
        const auto y = 34 + 22 * j;
        EXPECT_EQ (h.panel->getProductLink (j)->getBounds(), juce::Rectangle<int> (20, y, 113, 20));
        EXPECT_EQ (h.panel->getActionButton (j)->getBounds(), juce::Rectangle<int> (365, y, 113, 20));

        // The cells are the panel's deep background turned in hue by row.
        const auto expected = h.panel->findColour (StyleSheet::deepBackgroundColourId).withRotatedHue (0.02f * (float) j);
        const auto pixel = image.getPixelAt (136, y + 1);
        // Pixel 136 lies just inside the second cell, near its corner and clear of the text. The
        // tolerances allow for rounding, because the image stores colours multiplied by alpha and
        // reading them back at 230 loses a little.
        EXPECT_NEAR (pixel.getAlpha(), 230, 2);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 3);
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 3);
        // The first cell covers 20 to 132, so 133 and 134 are the gap before the second at 135.
        // Downwards, a box ends at y + 19 and the gap is y + 20 and y + 21.
        EXPECT_EQ (image.getPixelAt (134, y + 1).getAlpha(), 0) << "two pixels between cells";
        EXPECT_EQ (image.getPixelAt (136, y + 21).getAlpha(), 0) << "two pixels between rows";
    }

    EXPECT_EQ (h.panel->getProductLink (0)->getButtonText(), "ZM Zembla");
    // The page address is built from the product's name with its blank removed, and the tooltip
    // shows that same address.
    EXPECT_EQ (h.panel->getProductLink (0)->getURL().toString (false), juce::String (service.baseAddress()) + "products/ZMZembla");
    EXPECT_EQ (h.panel->getProductLink (0)->getTooltip(), juce::String (service.baseAddress()) + "products/ZMZembla");

    // The header's three texts and nothing above them; no header over the
    // buttons.
    for (const int x : { 20, 135, 250 })
        EXPECT_TRUE (hasInk (image, { x, 10, 115, 20 })) << x;

    EXPECT_FALSE (hasInk (image, { 0, 0, 500, 10 }));
    EXPECT_FALSE (hasInk (image, { 365, 10, 115, 20 }));
    // 34 + 3 * 22 = 100 is where a fourth row would begin.
    EXPECT_FALSE (hasInk (image, { 0, 34 + 3 * 22, 500, 100 })) << "no background is filled";
}

TEST_F (UpdatePanel, TwentyRowsKeepTheHeightAndTwentyThreeGrowIt)
{
    // Twenty rows end at 34 + 20 * 22 = 474 and fit. Twenty-three end at 540, still inside 550,
    // yet the panel grows to 585 and so keeps 45 pixels free below the last row.
    for (const auto& [rows, height] : std::vector<std::pair<int, int>> { { 20, 550 }, { 23, 585 } })
    {
        SCOPED_TRACE (rows);
        std::vector<Product> products;

        for (int i = 0; i < rows; ++i)
            products.push_back ({ "P" + juce::String (i), "1", "files/P" + juce::String (i) + ".exe" });

        serveProducts (products);
        Holder h (juce::ValueTree ("userData"));
        waitForRows (h, rows);
        EXPECT_EQ (h.panel->getHeight(), height);
        EXPECT_EQ (h.panel->getWidth(), 500);
    }
}

TEST_F (UpdatePanel, TheButtonFollowsInstalledAvailableAndTheFile)
{
    const auto complement = [] (const AutoUpdaterUI& panel)
    { return panel.findColour (StyleSheet::complementColourId); };

    // The six products cover the cases that decide a button. The installed version against the
    // offered one decides whether it works at all, and a file in the updates folder then decides
    // between installing and fetching. The expected table below follows the same order.
    serveProducts ({ { "Older With File", "2.0", "files/a.exe" },
                     { "Older", "2.0", "files/b.exe" },
                     { "Same", "1.5", "files/c.exe" },
                     { "Newer Here", "1.0", "files/d.exe" },
                     { "Not Here With File", "1.0", "files/e.exe" },
                     { "Not Here", "1.0", "files/f.exe" } });
    // The panel looks for a file named like the last part of the download address, so a.exe
    // belongs to the first product, c.exe to the third and e.exe to the fifth.
    writeInstaller ("a.exe");
    const auto leftOver = writeInstaller ("c.exe");
    writeInstaller ("e.exe");

    // The last two products are left out of the user data and so count as not installed.
    Holder h (installed ({ { "Older With File", 1.0 }, { "Older", 1.0 }, { "Same", 1.5 }, { "Newer Here", 3.0 } }));
    waitForRows (h, 6);
    h.render();

    struct Expect
    {
        const char* text;
        bool enabled;
        juce::uint32 buttonColour;
        std::optional<juce::uint32> raised; ///< colour 10020 set on the button
        bool complementText;
    };

    const Expect expected[] = {
        { "Install", true, 0xff0000ff, 0xff008000, true },
        { "Get Update", true, 0xff008000, 0xff9acd32, false },
        { "Up To Date", false, 0xffffa500, 0xffd3d3d3, false },
        { "Download", false, 0xffffa500, std::nullopt, false },
        { "Install", true, 0xffffa500, std::nullopt, true },
        { "Download", true, 0xffffa500, std::nullopt, false },
    };

    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        const auto& e = expected[row];
        auto* button = h.panel->getActionButton (row);
        EXPECT_EQ (button->getButtonText(), e.text);
        EXPECT_EQ (button->isEnabled(), e.enabled);
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId).getARGB(), e.buttonColour);
        // This asks whether the colour was set on the button itself. findColour alone could not
        // tell, because it falls back to the look's colour when the button has none.
        EXPECT_EQ (button->isColourSpecified (StyleSheet::raisedPanelColourId), e.raised.has_value());

        if (e.raised.has_value())
        {
            EXPECT_EQ (button->findColour (StyleSheet::raisedPanelColourId).getARGB(), *e.raised);
        }

        EXPECT_EQ (button->isColourSpecified (juce::TextButton::textColourOffId), e.complementText);

        if (e.complementText)
        {
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), complement (*h.panel));
        }

        // These are the same in the six rows whatever the button says; even an "Install" button
        // has the tooltip "Download".
        EXPECT_TRUE (button->getToggleState());
        EXPECT_EQ (button->getTooltip(), "Download");
        EXPECT_TRUE (button->isConnectedOnLeft());
        EXPECT_FALSE (button->isConnectedOnRight());
    }

    EXPECT_FALSE (leftOver.exists()) << "an installer of the version in place is of no use";
}

TEST_F (UpdatePanel, OldInstallersGoAndExactlyThreeDaysStay)
{
    // A fixed present makes the edge exact: an age of exactly three days stays, and one second
    // more goes.
    const auto now = juce::Time (1800000000000);
    const auto days = [] (double n)
    { return juce::RelativeTime::days (n); };

    struct Row
    {
        const char* name;
        juce::RelativeTime age;
        bool stays;
    };

    // Besides the age, the rows show that subfolders are searched, that .pkg files count as
    // installers and that an old .txt file is left alone.
    const Row rows[] = {
        { "three.exe", days (3.0), true },
        { "older.exe", days (3.0) + juce::RelativeTime::seconds (1.0), false },
        { "sub/old.pkg", days (4.0), false },
        { "old.txt", days (10.0), true },
        { "fresh.pkg", juce::RelativeTime(), true },
    };

    for (const auto& row : rows)
        ASSERT_TRUE (writeInstaller (row.name).setLastModificationTime (now - row.age));

    writeInstaller ("older.exe.sig");
    AutoUpdaterUI::deleteOldInstallers (now);

    for (const auto& row : rows)
        EXPECT_EQ (updatesFolder.getChildFile (row.name).exists(), row.stays) << row.name;

    EXPECT_FALSE (updatesFolder.getChildFile ("older.exe.sig").exists()) << "its signature goes with it";

    // The panel clears them as it opens.
    const auto stale = writeInstaller ("stale.exe");
    // The panel's constructor is given no time, so this file is aged against the real clock.
    ASSERT_TRUE (stale.setLastModificationTime (juce::Time::getCurrentTime() - days (4.0)));
    serveProducts ({});
    Holder h (juce::ValueTree ("userData"));
    // No messages are pumped before this check, so the clearing has to happen while the panel is
    // being constructed.
    EXPECT_FALSE (stale.exists());
}

TEST_F (UpdatePanel, LocalFilesAreOnlyPlainNamesInsideTheUpdatesFolder)
{
    // The name is the last part of the path after decoding. %20 and + become blanks, the query is
    // cut off, and after a decoded backslash only the rest counts, so a%5Cb.exe gives b.exe while
    // x%5C.. comes down to ".." and is refused. A decoded question mark, as in a%3Fb.exe, is
    // refused as well.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "https://www.pellomar.com/files/ZM%20Zembla.exe", "ZM Zembla.exe" },
        { "https://www.pellomar.com/files/Two+Words.exe?v=2", "Two Words.exe" },
        { "https://www.pellomar.com/a%5Cb.exe", "b.exe" },
        { "https://www.pellomar.com/", "" },
        { "https://www.pellomar.com", "" },
        { "https://www.pellomar.com/files/..", "" },
        { "https://www.pellomar.com/files/.", "" },
        { "https://www.pellomar.com/files/%2E%2E", "" },
        { "https://www.pellomar.com/files/x%5C..", "" },
        { "https://www.pellomar.com/files/a%3Fb.exe", "" },
        { "https://www.pellomar.com/files/", "" },
    };

    for (const auto& [address, name] : cases)
    {
        const auto file = AutoUpdaterUI::localFileFor (juce::URL (address));

        // A refused address has to give a File without a path, not the updates folder, which a
        // caller could otherwise delete or overwrite.
        const auto expected = juce::String (name).isEmpty() ? juce::File() : updatesFolder.getChildFile (name);
        EXPECT_EQ (file, expected) << address;
    }

    EXPECT_TRUE (updatesFolder.isDirectory()) << "the folder itself is never taken for a file";

    // A real folder of that name goes; a link to a folder elsewhere is only
    // a name, and what it points at stays.
    updatesFolder.getChildFile ("Tool.exe").getChildFile ("inner").create();
    // Creating "inner" made Tool.exe a folder on the way. The call returns the name and also
    // removes that folder, which would otherwise stand where the installer has to be written.
    EXPECT_EQ (AutoUpdaterUI::localFileFor (juce::URL ("https://www.pellomar.com/Tool.exe")), updatesFolder.getChildFile ("Tool.exe"));
    EXPECT_FALSE (updatesFolder.getChildFile ("Tool.exe").exists());

    const auto elsewhere = testsupport::sandboxFolder().getChildFile ("elsewhere");
    elsewhere.getChildFile ("keep.txt").create();
    // The call is made on the target and is given the place of the link, so Linked.exe points at
    // the folder outside.
    ASSERT_TRUE (elsewhere.createSymbolicLink (updatesFolder.getChildFile ("Linked.exe"), true));
    // The returned file does not matter here. A recursive delete that followed the link would take
    // keep.txt with it, and the next line looks for that.
    AutoUpdaterUI::localFileFor (juce::URL ("https://www.pellomar.com/Linked.exe"));
    EXPECT_TRUE (elsewhere.getChildFile ("keep.txt").existsAsFile());
    elsewhere.deleteRecursively();
}

TEST_F (UpdatePanel, AClickWithoutAFileDownloadsTheInstallerAndItsSignature)
{
    serveProducts ({ { "ZM Zembla", "9.0", "files/ZM%20Zembla.exe" } });
    service.setReply ("/files/ZM%20Zembla.exe", Reply::bytes ("installer bytes"));
    service.setReply ("/files/ZM%20Zembla.exe.sig", Reply::bytes ("signature bytes"));

    Holder h (installed ({ { "ZM Zembla", 8.27 } }));
    waitForRows (h, 1);
    EXPECT_EQ (h.panel->getActionButton (0)->getButtonText(), "Get Update");
    // Counted before the click, because opening the panel has already asked for the list.
    // triggerClick posts the click as a message, so nothing happens until messages are pumped.
    const auto asked = service.requestCountTo (versionsPath);

    h.panel->getActionButton (0)->triggerClick();

    // The finished downloads empty the list; it is asked for again and the
    // row now offers the file.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return service.requestCountTo (versionsPath) > asked; }));
    waitForRows (h, 1);
    // The condition draws on each turn, so the text it reads is that of the present state and not
    // of the last drawing.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         {
        h.render();
        return h.panel->getActionButton (0)->getButtonText() == "Install"; }));

    EXPECT_EQ (service.requestCountTo ("/files/ZM%20Zembla.exe"), 1u);
    EXPECT_EQ (service.requestCountTo ("/files/ZM%20Zembla.exe.sig"), 1u);
    EXPECT_EQ (updatesFolder.getChildFile ("ZM Zembla.exe").loadFileAsString(), "installer bytes");
    EXPECT_EQ (updatesFolder.getChildFile ("ZM Zembla.exe.sig").loadFileAsString(), "signature bytes");
}

TEST_F (UpdatePanel, AnAddressOffTheMakersHostsIsNotFetched)
{
    // A second service has an address of its own, which is neither the API endpoint nor the web
    // host in the settings.
    standin::StandInService other;
    ASSERT_TRUE (other.start());
    serveProducts ({ { "Tool", "1.0", other.baseAddress() + std::string ("files/Tool.exe") } });

    Holder h (juce::ValueTree ("userData"));
    waitForRows (h, 1);
    h.panel->getActionButton (0)->triggerClick();
    // Something that must not happen gives no signal to wait for, so the test allows a fixed time
    // in which a request would have shown up.
    testsupport::pumpMessages (300);

    EXPECT_EQ (other.requestCount(), 0u);
    EXPECT_FALSE (updatesFolder.getChildFile ("Tool.exe").exists());
    other.stop();
}

TEST_F (UpdatePanel, ASignedInstallerStartsThroughTheOpenerAndClosesThePanel)
{
    const makersigner::Signer maker (5);
    useSigningKey (maker.publicKeyText());
    serveProducts ({ { "ZM Zembla", "9.0", "files/ZM_Zembla.exe" } });

    const auto installer = writeInstaller ("ZM_Zembla.exe");
    // The signature covers the version as well as the file, so "9.0" has to match the version in
    // the list.
    maker.signInstallerFile (installer, "9.0");

    RecordingLauncher launcher;
    AutoUpdater updater { juce::File() };
    // The window built below takes the panel over, so the test does not delete it. The two safe
    // pointers turn null when their components are deleted, which is how the test sees the
    // closing.
    auto* panel = new AutoUpdaterUI (&updater, installed ({ { "ZM Zembla", 8.27 } }));
    juce::Component::SafePointer<AutoUpdaterUI> alive (panel);
    juce::Component::SafePointer<Screen> screen (new Screen (new SettingsWindow ("Pellomar Software Plugins", panel)));

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return panel->getVersions().getNumChildren() == 1; }));
    // The rows and their buttons are there only after a drawing, so this comes before the button
    // is read.
    panel->createComponentSnapshot (panel->getLocalBounds());
    ASSERT_EQ (panel->getActionButton (0)->getButtonText(), "Install");

    panel->getActionButton (0)->triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return alive == nullptr; }));

    // What starts is the checked private copy, not the file in the updates
    // folder.
    ASSERT_EQ (launcher.calls.size(), 1);
    ASSERT_TRUE (launcher.calls[0].startsWith ("xdg-open|"));
    // A recorded call is the program and its argument joined by a bar; what follows the first bar
    // is the file handed over.
    const juce::File started (launcher.calls[0].fromFirstOccurrenceOf ("|", false, false));
    EXPECT_EQ (started.getFileName(), "ZM_Zembla.exe");
    EXPECT_FALSE (started.isAChildOf (updatesFolder));
    EXPECT_EQ (started.loadFileAsString(), "installer");
    // 0700 lets only the owner into the folder, so no other user can swap the copy between the
    // check and the start.
    EXPECT_EQ (permissionBits (started.getParentDirectory()), 0700);

    EXPECT_EQ (screen, nullptr) << "hiding the panel closes its window and backdrop";
    EXPECT_EQ (notificationwindows::shownSoon(), "You may need to quit the DAW to Install");
    EXPECT_TRUE (installer.existsAsFile());
    EXPECT_EQ (service.requestCountTo ("/send_error_email/"), 0u);
    // The started copy outlives the panel because the opener still needs it, so the test removes
    // its folder.
    started.getParentDirectory().deleteRecursively();
}

TEST_F (UpdatePanel, AnInstallerThatFailsTheCheckOrDoesNotStartIsReportedAndDeleted)
{
    const makersigner::Signer maker (5);
    // Signs correctly, but with a key that is not the one in the settings.
    const makersigner::Signer stranger (6);

    // One way for an install to fail. The signed name and version are kept apart from the listed
    // ones, so a row can carry a genuine signature that belongs to something else.
    struct Row
    {
        const char* what;
        bool keyKnown;
        const makersigner::Signer* signer; ///< null: no signature file
        const char* signedName;
        const char* signedVersion;
        bool launcherStarts;
        bool reachesLauncher;
    };

    // The list offers Tool.exe as version 1.0.
    const Row rows[] = {
        { "no key", false, &maker, "Tool.exe", "1.0", true, false },
        { "no signature", true, nullptr, "Tool.exe", "1.0", true, false },
        { "another signer", true, &stranger, "Tool.exe", "1.0", true, false },
        { "signed for another version", true, &maker, "Tool.exe", "0.9", true, false },
        { "signed for another file", true, &maker, "Other.exe", "1.0", true, false },
        { "the opener fails", true, &maker, "Tool.exe", "1.0", false, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        useSigningKey (row.keyKnown ? maker.publicKeyText() : juce::String());
        // Requests are cleared for each row, so the single error report awaited below is this
        // row's own.
        service.clearRequests();
        serveProducts ({ { "Tool", "1.0", "files/Tool.exe" } });
        service.setReply ("/send_error_email/", Reply::json ("{}"));

        // The same four bytes are signed and written, so a row fails for its stated reason and not
        // because the contents differ.
        juce::MemoryBlock bytes ("tool", 4);
        const auto installer = writeInstaller ("Tool.exe");
        installer.replaceWithData (bytes.getData(), bytes.getSize());

        // Without a signer no signature file is written. None is left from the row before either,
        // since each row checks that its own was deleted.
        if (row.signer != nullptr)
        {
            const auto signature = row.signer->signInstaller (row.signedName, row.signedVersion, bytes);
            UpdateSignature::signatureFileFor (installer).replaceWithData (signature.getData(), signature.getSize());
        }

        RecordingLauncher launcher (row.launcherStarts);
        Holder h (juce::ValueTree ("userData"));
        waitForRows (h, 1);
        ASSERT_EQ (h.panel->getActionButton (0)->getButtonText(), "Install");

        h.panel->getActionButton (0)->triggerClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo ("/send_error_email/") == 1; }));

        // Only the last row passes the signature check, so it is the only one in which the opener
        // is called.
        ASSERT_EQ (launcher.calls.size(), row.reachesLauncher ? 1 : 0);

        // A copy that did not start goes with its folder.
        if (row.reachesLauncher)
        {
            EXPECT_FALSE (juce::File (launcher.calls[0].fromFirstOccurrenceOf ("|", false, false)).getParentDirectory().exists());
        }
        EXPECT_EQ (fieldsOf (service.requestsTo ("/send_error_email/")[0]), (Fields { { "subject", "ERROR" }, { "message", "Could not run installer" } }));
        EXPECT_FALSE (installer.exists());
        EXPECT_FALSE (UpdateSignature::signatureFileFor (installer).exists());
        EXPECT_TRUE (h.panel->isVisible());
        EXPECT_EQ (notificationwindows::shownSoon(), "Could not run installer");
        // Closed here so that the next row does not find this row's message.
        notificationwindows::closeAll();

        h.render();
        // With the file gone and the product not installed, the row offers the download again, so
        // the user can start over with a fresh copy.
        EXPECT_EQ (h.panel->getActionButton (0)->getButtonText(), "Download");
    }
}

TEST_F (UpdatePanel, AVersionOlderThanTheOneInPlaceIsNeitherFetchedNorStarted)
{
    const makersigner::Signer maker (5);
    useSigningKey (maker.publicKeyText());

    // An older installer the maker really signed, listed as what it is, and
    // one not yet downloaded.
    serveProducts ({ { "Tool", "1.0", "files/Tool.exe" }, { "Other", "1.0", "files/Other.exe" } });
    // The reply is ready, so a download would succeed and leave a file; a count of zero then means
    // that the panel did not ask.
    service.setReply ("/files/Other.exe", Reply::bytes ("older"));
    const auto installer = writeInstaller ("Tool.exe", "older tool");
    // The signature is valid for the listed version, so the only thing that can stop this
    // installer is that 1.0 is older than the installed 2.0.
    maker.signInstallerFile (installer, "1.0");

    RecordingLauncher launcher;
    Holder h (installed ({ { "Tool", 2.0 }, { "Other", 2.0 } }));
    waitForRows (h, 2);

    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE (row);
        auto* button = h.panel->getActionButton (row);
        EXPECT_FALSE (button->isEnabled());

        // Even a click that reaches the panel does nothing.
        h.panel->buttonClicked (button);
    }

    testsupport::pumpMessages (300);
    EXPECT_TRUE (launcher.calls.isEmpty());
    EXPECT_EQ (service.requestCountTo ("/files/Other.exe"), 0u);
    EXPECT_EQ (service.requestCountTo ("/send_error_email/"), 0u);
    EXPECT_FALSE (updatesFolder.getChildFile ("Other.exe").exists());
}

TEST_F (UpdatePanel, TheInstallerStartedIsTheCopyThatWasChecked)
{
    const makersigner::Signer maker (5);
    useSigningKey (maker.publicKeyText());
    serveProducts ({ { "Tool", "1.0", "files/Tool.exe" } });

    const auto installer = writeInstaller ("Tool.exe", "signed tool");
    maker.signInstallerFile (installer, "1.0");

    // Right after the check, a download rewrites the file in the updates
    // folder; the opener then reads what it was handed.
    struct SwappingLauncher
    {
        // The launcher captures this, so the object must stay where it is and must be taken out of
        // the opener before it goes. The file is captured by value.
        SwappingLauncher (const juce::File& swapped)
        {
            SystemOpener::setLauncher ([this, swapped] (const juce::StringArray& arguments)
                                       {
                // The swap comes before the read. If the panel had handed over the file in the
                // updates folder, the text read below would be "another program".
                swapped.replaceWithText ("another program");
                opened = juce::File (arguments[1]);
                openedText = opened.loadFileAsString();
                // True reports a successful start, which keeps the panel from treating this as a
                // failure and deleting the files.
                return true; });
        }

        // Takes the launcher out again, since a later call would reach a destroyed object.
        ~SwappingLauncher() { SystemOpener::setLauncher ({}); }

        // Stays an empty File until the launcher has run; the test waits for that change.
        juce::File opened;
        juce::String openedText;
    } launcher (installer);

    Holder h (installed ({ { "Tool", 0.5 } }));
    waitForRows (h, 1);
    ASSERT_EQ (h.panel->getActionButton (0)->getButtonText(), "Install");
    h.panel->getActionButton (0)->triggerClick();

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return launcher.opened != juce::File(); }));
    EXPECT_EQ (launcher.openedText, "signed tool");
    EXPECT_NE (launcher.opened, installer);
    // Confirms that the swap took place, without which the two checks above would prove little.
    EXPECT_EQ (installer.loadFileAsString(), "another program");
    launcher.opened.getParentDirectory().deleteRecursively();
}

TEST_F (UpdatePanel, AProductLinkOpensItsPageThroughTheProgramsOpener)
{
    serveProducts ({ { "ZM Zembla", "9.0", "files/ZM_Zembla.exe" } });
    Holder h (juce::ValueTree ("userData"));
    waitForRows (h, 1);

    // Set before the click, so that the link is recorded and no browser opens.
    RecordingLauncher launcher;
    h.panel->getProductLink (0)->triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! launcher.calls.isEmpty(); }));
    // Comparing the whole list also shows that one click opens the page just once.
    EXPECT_EQ (launcher.calls, juce::StringArray ("xdg-open|" + juce::String (service.baseAddress()) + "products/ZMZembla"));
}
