/*
 * Shows the account in a small strip, or a single button when nobody is logged in. The login state
 * in the shared data picks the layout in resized, and paint fills the space between picture and
 * buttons with the user name and balance. A change to an account property updates the picture and
 * repeats both. The main button has two roles, logging in and logging out, and its text records
 * which one applies.
 */
#include "UserLayoutStrip.h"

#include "editor/AP_Layout.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"
#include "shared/SystemOpener.h"

namespace
{
// More than a caption: buttonClicked compares the button's text with it to tell logging out from
// logging in.
const juce::String logOutText { "X" };
const juce::Colour gold (0xffffd700);
} // namespace

UserLayoutStrip::UserLayoutStrip()
    : sharedData (MySharedData::getInstance())
    , userData (sharedData->getUserData())
{
    // Added hidden, like the profile button below; resized shows both once a user is logged in.
    addChildComponent (userImage);
    addAndMakeVisible (mainButton);
    addChildComponent (profileButton);

    mainButton.addListener (this);
    profileButton.addListener (this);
    profileButton.setTooltip ("Account page");

    if (auto* look = StyleSheet::getDefault())
    {
        // The button makes its own copies of the drawable, so this one may go at the end of the
        // block.
        const auto icon = look->profileIcon().createCopy();
        profileButton.setImages (icon.get());
    }

    userData.addListener (this);

    if (sharedData->isLoggedIn())
        userImage.setUserId (sharedData->getUserId());

    // Last, because it runs resized, which sets up the children added above.
    setSize (defaultWidth, defaultHeight);
}

UserLayoutStrip::~UserLayoutStrip()
{
    userData.removeListener (this);
    mainButton.removeListener (this);
    profileButton.removeListener (this);
}

juce::URL UserLayoutStrip::accountPageUrl()
{
    return API_Adaptor::apiUrl ("customer/view");
}

//==============================================================================
void UserLayoutStrip::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Runs for every property, not just the id; setUserId ignores an id it already shows, so a
    // changed balance sends no request.
    if (sharedData->isLoggedIn())
        userImage.setUserId (sharedData->getUserId());

    // Called directly, since a login changes the layout but not the strip's size.
    resized();
    repaint();
}

void UserLayoutStrip::resized()
{
    if (! sharedData->isLoggedIn())
    {
        // A known e-mail address means there is an account to return to, so the button offers the
        // login.
        mainButton.setButtonText (sharedData->getUserEmail().isNotEmpty() ? "Login" : "Sign Up");
        mainButton.setSize (100, 20);
        userImage.setVisible (false);
        profileButton.setVisible (false);
        return;
    }

    const auto h = getHeight();
    // Half the inner height, so that two square buttons fit above each other. At a height of 48
    // they are 20 high, from 4 to 24 and from 25 to 45.
    const auto s = (int) ((h - 8) * 0.5);

    userImage.setVisible (true);
    userImage.setBounds (4, 4, h - 8, h - 8);
    mainButton.setButtonText (logOutText);
    mainButton.setBounds (getWidth() - 4 - s, 4, s, s);
    profileButton.setBounds (getWidth() - 4 - s, h / 2 + 1, mainButton.getWidth(), s);
    profileButton.setVisible (true);
    userImage.repaint();
}

void UserLayoutStrip::paint (juce::Graphics& g)
{
    if (getWidth() < 100 || getHeight() < 30 || ! sharedData->isLoggedIn())
        return;

    const auto r = (float) (getHeight() - 8) * 0.5f;
    const auto left = (float) userImage.getRight() + 2.0f;
    // The width left between picture and buttons. A strip of 200 by 48 has a picture of 40 and
    // buttons of 20, which leaves 132.
    const auto available = (float) (getWidth() - 8 - userImage.getWidth() - mainButton.getWidth());

    if (available < 5.0f)
        return;

    const auto raised = findColour (StyleSheet::raisedPanelColourId);
    const auto boxColour = raised.withBrightness (juce::jmin (1.0f, raised.getBrightness() * 0.55f));
    const auto text = findColour (StyleSheet::textColourId);

    // A third for the captions, and two thirds below for the values. With 132 available the
    // captions take about 43 pixels and the value boxes end near 174, just before the buttons at
    // 176.
    const auto captionWidth = available * 0.33f;
    g.setColour (boxColour);
    g.fillRect (left, 4.0f, captionWidth, r - 1.0f);
    g.fillRect (left, r + 5.0f, captionWidth, r - 1.0f);

    g.setColour (text.withBrightness (juce::jmin (1.0f, text.getBrightness() * 0.7f)));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("user ", (int) (left + 4), 8, (int) (available - 8), (int) (r - 8), juce::Justification::centredLeft, true);
    g.drawText ("balance", (int) (left + 4), (int) (r + 9), (int) (available - 8), (int) (r - 8), juce::Justification::centredLeft, true);

    const auto valueX = left + captionWidth + 2.0f;
    const auto valueWidth = available * 0.66f;

    // The value texts are 12 pixels narrower than this, so from 15 up their width stays positive.
    if (valueWidth < 15.0f)
        return;

    g.setColour (boxColour);
    g.fillRect (valueX, 4.0f, valueWidth - 4.0f, r - 1.0f);
    g.setColour (text.interpolatedWith (gold, 0.2f));
    g.setFont (juce::Font (14.0f));
    g.drawText (sharedData->getUserName(), (int) (valueX + 4), 8, (int) (valueWidth - 12), (int) (r - 8), juce::Justification::centredRight, true);

    g.setColour (boxColour);
    g.fillRect (valueX, r + 5.0f, valueWidth - 4.0f, r - 1.0f);
    // On a light scheme the balance is darkened to stand out; otherwise it leans towards gold,
    // more strongly than the name.
    g.setColour (isLightScheme() ? text.withBrightness (0.2f) : text.interpolatedWith (gold, 0.4f));
    // Whole dollars only: the cast drops a fraction, so 12.75 would read $12. Unlike the name, the
    // amount isn't shortened with an ellipsis.
    g.drawText ("$" + juce::String ((juce::int64) sharedData->getBalance()),
                (int) (valueX + 4),
                (int) (r + 9),
                (int) (valueWidth - 12),
                (int) (r - 8),
                juce::Justification::centredRight,
                false);
}

//==============================================================================
void UserLayoutStrip::buttonClicked (juce::Button* button)
{
    if (button == &profileButton)
    {
        SystemOpener::openWebPage (accountPageUrl());
        return;
    }

    if (button != &mainButton)
        return;

    if (mainButton.getButtonText() != logOutText)
    {
        // The account page belongs to the surrounding layout; in a strip placed outside one the
        // click does nothing.
        if (auto* layout = findParentComponentOfClass<AP_Layout>())
            layout->showAccount();

        return;
    }

    // Logging out forgets the account at once; the user file keeps it until
    // the account is next saved.
    sharedData->clearUserData();
    // Laid out again here, so that the button and picture follow the new login state without
    // waiting for a property message.
    resized();
    repaint();
}
