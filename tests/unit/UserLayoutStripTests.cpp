// The user strip: its logged-out button, the logged-in picture, name and
// balance, logging out and the account page on the web.

#include "EditorSketch.h"
#include "RecordingLauncher.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "account/UserLayoutStrip.h"
#include "editor/AP_Layout.h"
#include "shared/SystemOpener.h"

#include <gtest/gtest.h>

namespace
{
// The balance is a fraction so that a test can tell cutting off the cents from rounding them.
juce::ValueTree account (double balance)
{
    return juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 }, { "name", "Ann" }, { "balance", balance } });
}

/** A strip inside a parent that gives it the look's colours. */
struct Holder
{
    // The members are built before this body runs, so the strip already exists when the style
    // sheet is set, and it gets its first real size last.
    explicit Holder (int w = 300, int h = 60)
    {
        ensureStyleSheetIsDefault();
        parent.setSize (w, h);
        parent.addAndMakeVisible (strip);
        strip.setBounds (0, 0, w, h);
    }

    // The parent does not own the strip, which is a member here; removing it merely detaches it.
    ~Holder() { parent.removeAllChildren(); }

    juce::Component parent;
    UserLayoutStrip strip;
};

/** The strip's balance text drawn by hand where the strip draws it. */
juce::Image expectedBalance (UserLayoutStrip& strip, const juce::String& text)
{
    // For a strip of 300 by 60 while logged in: r is 26, the picture and the X button are 52 and
    // 26 wide, so available is 300 - 8 - 52 - 26 = 214. The value's box then starts at 56 + 2 +
    // 70.62 + 2 = 130.62 and is 141.24 wide.
    const auto r = (float) (strip.getHeight() - 8) * 0.5f;
    const auto available = (float) (strip.getWidth() - 8 - strip.getUserImage().getWidth() - strip.getMainButton().getWidth());
    const auto valueX = (float) strip.getUserImage().getRight() + 2.0f + available * 0.33f + 2.0f;
    const auto valueWidth = available * 0.66f;
    const auto raised = strip.findColour (StyleSheet::raisedPanelColourId);
    const auto textColour = strip.findColour (StyleSheet::textColourId);

    EditorSketch sketch (strip.getLocalBounds(), [=] (juce::Graphics& g, juce::Component&)
                         {
                             g.fillAll (juce::Colours::black);
                             g.setColour (raised.withBrightness (juce::jmin (1.0f, raised.getBrightness() * 0.55f)));
                             g.fillRect (valueX, r + 5.0f, valueWidth - 4.0f, r - 1.0f);
                             // In a dark scheme the text colour moves 40 % towards a fixed second
                             // colour; in a light one it is darkened instead.
                             g.setColour (isLightScheme() ? textColour.withBrightness (0.2f) : textColour.interpolatedWith (juce::Colour (0xffffd700), 0.4f));
                             g.setFont (juce::Font (14.0f));
                             // The casts cut to whole pixels, giving a text box of (134, 35, 129,
                             // 18) at the default size. Rounding instead could shift the glyphs by
                             // a pixel and spoil the comparison.
                             g.drawText (text, (int) (valueX + 4), (int) (r + 9), (int) (valueWidth - 12), (int) (r - 8), juce::Justification::centredRight, false); });
    return sketch.render();
}

// The part of the value's box that is fit for comparing pixels. It repeats the geometry of
// expectedBalance but stays inside the filled box, whose fractional edges are blended with what
// lies behind. At the default size it is (132, 33, 134, 21), which still holds the whole text box.
juce::Rectangle<int> balanceArea (UserLayoutStrip& strip)
{
    const auto r = (float) (strip.getHeight() - 8) * 0.5f;
    const auto available = (float) (strip.getWidth() - 8 - strip.getUserImage().getWidth() - strip.getMainButton().getWidth());
    const auto valueX = (float) strip.getUserImage().getRight() + 2.0f + available * 0.33f + 2.0f;
    return juce::Rectangle<float> (valueX + 1.0f, r + 6.0f, available * 0.66f - 6.0f, r - 3.0f).getSmallestIntegerContainer().reduced (1);
}

} // namespace

class UserLayoutStripTest : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        MySharedData::getInstance()->clearUserData();
    }
};

TEST_F (UserLayoutStripTest, LoggedOutItShowsOnlyTheLoginButton)
{
    Holder h;
    auto& strip = h.strip;

    EXPECT_EQ (strip.getMainButton().getButtonText(), "Login");
    EXPECT_EQ (strip.getMainButton().getWidth(), 100);
    EXPECT_EQ (strip.getMainButton().getHeight(), 20);
    EXPECT_TRUE (strip.getMainButton().isVisible());
    EXPECT_FALSE (strip.getUserImage().isVisible());
    EXPECT_FALSE (strip.getProfileButton().isVisible());

    // It opens the editor's account window.
    EXPECT_TRUE (strip.getMainButton().isEnabled());

    // Nothing but the buttons is drawn.
    strip.getMainButton().setVisible (false);
    // The picture and the profile button are hidden already, so with this button gone any pixel
    // that is not transparent was drawn by the strip itself.
    EXPECT_FALSE (hasInk (snapshotOf (strip), strip.getLocalBounds(), juce::Colours::transparentBlack));
}

TEST_F (UserLayoutStripTest, LoggedInItShowsThePictureNameAndWholeDollars)
{
    Holder h;
    auto& strip = h.strip;
    ScopedUserData user (account (12.99));

    // The account arrived after the strip was made: it followed.
    EXPECT_EQ (strip.getUserImage().getShownUserId(), 12);
    EXPECT_TRUE (strip.getUserImage().isVisible());
    // The picture is 60 - 8 = 52 square. Both buttons are half of that, 26, and the second starts
    // one pixel below the first, at 4 + 26 + 1 = 31.
    EXPECT_EQ (strip.getUserImage().getBounds(), juce::Rectangle<int> (4, 4, 52, 52));
    EXPECT_EQ (strip.getMainButton().getButtonText(), "X");
    EXPECT_EQ (strip.getMainButton().getBounds(), juce::Rectangle<int> (300 - 4 - 26, 4, 26, 26));
    EXPECT_TRUE (strip.getProfileButton().isVisible());
    EXPECT_EQ (strip.getProfileButton().getBounds(), juce::Rectangle<int> (300 - 4 - 26, 31, 26, 26));

    const auto shot = snapshotOf (strip);
    const auto area = balanceArea (strip);

    // The balance of 12.99 must read "$12", with a small tolerance for the drawing. The "$13"
    // check is the counterpart: it shows that the area holds the digits and that one wrong digit
    // would be noticed.
    EXPECT_LE (testsupport::largestDifference (shot, expectedBalance (strip, "$12"), area), 8);
    EXPECT_GT (testsupport::largestDifference (shot, expectedBalance (strip, "$13"), area), 60);

    // The name's box holds ink.
    const auto nameBox = juce::Rectangle<int> (area.getX(), 6, area.getWidth(), 16);
    // The box's top left pixel serves as the background colour, so ink is whatever differs from
    // it. The wording of the name is not compared.
    EXPECT_TRUE (hasInk (shot, nameBox, shot.getPixelAt (nameBox.getX(), nameBox.getY())));
}

TEST_F (UserLayoutStripTest, AMissingBalanceShowsNoDollars)
{
    Holder h;
    ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 } }));

    const auto shot = snapshotOf (h.strip);
    EXPECT_LE (testsupport::largestDifference (shot, expectedBalance (h.strip, "$0"), balanceArea (h.strip)), 8);
}

TEST_F (UserLayoutStripTest, ASmallStripDrawsOnlyItsButtonsAndPicture)
{
    // With a picture of 52 and a button of 26, a width of 90 leaves 90 - 8 - 52 - 26 = 4 pixels
    // for the name and the balance, so neither may be drawn.
    Holder h (90, 60);
    ScopedUserData user (account (5));
    h.strip.getMainButton().setVisible (false);
    h.strip.getProfileButton().setVisible (false);
    h.strip.getUserImage().setVisible (false);

    EXPECT_FALSE (hasInk (snapshotOf (h.strip), h.strip.getLocalBounds(), juce::Colours::transparentBlack));
}

TEST_F (UserLayoutStripTest, XLogsOutAtOnce)
{
    Holder h;
    ScopedUserData user (account (3));
    // The same button reads "Login" while logged out, so the test goes on only if a click will log
    // out.
    ASSERT_EQ (h.strip.getMainButton().getButtonText(), "X");

    testsupport::click (h.strip.getMainButton());

    EXPECT_EQ (user.data->getUserData().getNumProperties(), 0);
    EXPECT_EQ (user.data->getUserId(), -1);
    // The strip must return to its logged-out layout by itself, with the button growing from 26
    // back to 100.
    EXPECT_EQ (h.strip.getMainButton().getButtonText(), "Login");
    EXPECT_EQ (h.strip.getMainButton().getWidth(), 100);
    EXPECT_FALSE (h.strip.getUserImage().isVisible());
    EXPECT_FALSE (h.strip.getProfileButton().isVisible());
}

TEST_F (UserLayoutStripTest, TheProfileButtonOpensTheAccountPage)
{
    Holder h;
    ScopedUserData user (account (3));
    // The launcher has to be in place before the click, as it records what the click starts.
    RecordingLauncher launcher;

    // triggerClick posts the click to the message loop, so nothing is opened until messages are
    // pumped.
    h.strip.getProfileButton().triggerClick();
    testsupport::pumpMessages (50);

    const auto expected = service.baseAddress() + "customer/view";
    // The text includes the address's parameters, so an added parameter would fail here too.
    EXPECT_EQ (UserLayoutStrip::accountPageUrl().toString (true), juce::String (expected));
    ASSERT_EQ (launcher.calls.size(), 1);
    // A call is recorded as the program and its argument with a bar between them.
    EXPECT_EQ (launcher.calls[0], "xdg-open|" + juce::String (expected));
}
