/*
 * Builds the account window and keeps its layout in step with the log-in state. The constructor
 * fills the pages in Section order, so a section number picked in the tab column is also the index
 * of its page. The tabs, the form and the profile page report through change messages that end in
 * resized(), which asks the shared account data whether a user is logged in and shows either the
 * form or the tabs with the chosen page. The viewport only borrows the pages, so the destructor
 * detaches it before they are deleted.
 */
#include "AccountUI.h"

#include "NewsList.h"
#include "UserProfileLayout.h"
#include "editor/StyleSheet.h"
#include "presets/SearchLayout.h"
#include "shared/MySharedData.h"

const juce::StringArray AccountUI::SectionSelector::tabNames { "NEWS", "MY ACCOUNT", "LATEST PRESETS" };

AccountUI::AccountUI (InternalPlugin* processorToShow)
    : sharedData (MySharedData::getInstance())
    , processor (processorToShow)
{
    addAndMakeVisible (sectionSelector);
    addAndMakeVisible (loginLayout);

    pages.add (new NewsList());

    auto* profile = new UserProfileLayout();
    pages.add (profile);
    profile->addChangeListener (this);

    pages.add (new SearchLayout (processor));

    sectionSelector.setNumAvailableSections (pages.size());

    addAndMakeVisible (pageViewport);
    pageViewport.setScrollBarsShown (true, false, false, false);

    sectionSelector.addChangeListener (this);
    loginLayout.addChangeListener (this);

    setRepaintsOnMouseActivity (true);
    // Differs from the fixed size on purpose of layout: resized() runs, sets 640 x 422 and is
    // entered again to place the children.
    setSize (400, 300);
}

AccountUI::~AccountUI()
{
    sectionSelector.removeChangeListener (this);
    loginLayout.removeChangeListener (this);

    if (auto* profile = dynamic_cast<UserProfileLayout*> (pages[profileSection]))
        profile->removeChangeListener (this);

    pageViewport.setViewedComponent (nullptr, false);

    // The pages go from the last to the first.
    while (! pages.isEmpty())
        pages.removeLast();
}

void AccountUI::resized()
{
    // The window has one size, whatever it is given; the settings window
    // around it follows.
    if (getWidth() != fixedWidth || getHeight() != fixedHeight)
    {
        setSize (fixedWidth, fixedHeight);
        return;
    }

    const auto w = getWidth(), h = getHeight();
    const auto loggedIn = sharedData->isLoggedIn();

    loginLayout.setVisible (! loggedIn);
    sectionSelector.setVisible (loggedIn);

    loginLayout.setBounds (20, 140, 200, h - 100);
    sectionSelector.setBounds (20, 50, 200, h - 70);

    if (loggedIn)
    {
        if (auto* page = pages[sectionSelector.getSelectedSection()])
        {
            if (pageViewport.getViewedComponent() != page)
                pageViewport.setViewedComponent (page, false);

            // With the fixed size the page is given 380 x 382 in a viewport 372 high, so it can
            // scroll by 10 pixels.
            page->setBounds (0, 0, w - 260, h - 40);
            page->setVisible (true);
            pageViewport.setBounds (250, 40, w - 260, h - 50);
        }
    }

    pageViewport.setVisible (loggedIn);
}

void AccountUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Called directly because a log-in, log-out or tab change leaves the size as it is, and JUCE
    // calls resized() by itself only for a new size.
    resized();
    repaint();
    sectionSelector.repaint();
}

//==============================================================================
void AccountUI::SectionSelector::setNumAvailableSections (int count)
{
    numAvailable = juce::jlimit (0, (int) numSections, count);

    // A selection beyond the new count falls back to the first section, without a change message.
    if (! isAvailable (selectedSection))
        selectedSection = 0;

    repaint();
}

int AccountUI::SectionSelector::sectionAt (int y) const
{
    const auto rowHeight = getHeight() / numSections;

    // Rows of no height: no tab to hit (and nothing to divide by).
    if (rowHeight <= 0 || y < 0)
        return -1;

    // For a height of 352 a row is 117 high: y = 240 gives section 2, while y = 351, in the
    // leftover pixel, gives 3 and so -1.
    const auto section = y / rowHeight;
    return section < numSections ? section : -1;
}

void AccountUI::SectionSelector::mouseDown (const juce::MouseEvent& e)
{
    const auto section = sectionAt (juce::roundToInt (e.position.y));

    if (! isAvailable (section))
        return;

    // Stored before the message goes out, because listeners read the selection back through
    // getSelectedSection().
    selectedSection = section;
    repaint();
    sendChangeMessage();
}

void AccountUI::SectionSelector::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (17.0f));
    const auto rowHeight = getHeight() / numSections;

    for (int section = 0; section < numSections; ++section)
    {
        const auto y = section * rowHeight;
        auto text = findColour (StyleSheet::textColourId);

        if (section == selectedSection)
        {
            g.setColour (findColour (StyleSheet::raisedPanelColourId).withAlpha ((juce::uint8) 128));
            g.fillRect (4, y, getWidth(), rowHeight);
            g.setColour (findColour (StyleSheet::complementColourId));
            // The stroke is centred on x = 4 and 10 wide, so it reaches to x = 9, clear of the
            // text at 24.
            g.drawLine (4.0f, (float) y, 4.0f, (float) (y + rowHeight), 10.0f);
            text = findColour (StyleSheet::complementColourId);
        }

        // A section without a page is there, but cannot be chosen.
        if (! isAvailable (section))
            text = text.withMultipliedAlpha (0.35f);

        g.setColour (text);
        g.drawText (tabNames[section], 24, y, getWidth(), rowHeight, juce::Justification::centredLeft, true);
    }
}
