/*
 * Fetches the current news once and turns the answer into a stack of cards. The constructor sends
 * the request, the web client's change message leads to changeListenerCallback, and that replaces
 * the cards with one per child of the matching answer. Each card keeps a handle on its part of the
 * answer and reads its texts again at each paint and click. The list's width alone sets the card
 * size, and a click ends in runAction.
 */
#include "NewsList.h"

#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"
#include "shared/SystemOpener.h"

NewsList::NewsList()
{
    // Registered before the request goes out, so that the answer's change message finds its
    // listener.
    adaptor.addChangeListener (this);
    adaptor.sendRequest (newsUrl(), false);
}

NewsList::~NewsList()
{
    adaptor.removeChangeListener (this);
    removeAllChildren();
    items.clear();
}

juce::URL NewsList::newsUrl()
{
    return API_Adaptor::apiUrl ("marketing/get_news/").withParameter ("OS", "Windows");
}

void NewsList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Nine answers are left alone, a tenth triggers the purge. It comes before the list is taken,
    // so the loop works on what the purge leaves.
    if (adaptor.responses.size() > purgeAboveAnswers)
        adaptor.purgeResponses();

    const API_ResponseList answers (adaptor.responses);

    for (int i = 0; i < answers.size(); ++i)
    {
        const auto entry = answers.getValueWithDefault (i);

        if (! API_Adaptor::isAnswerTo (entry, "marketing/get_news/"))
            continue;

        // The old cards go first, so an answer handled again replaces them instead of doubling
        // them.
        removeAllChildren();
        items.clear();

        for (auto news : entry.tree)
            addAndMakeVisible (items.add (new NewsItem (news)));

        resized();
        return;
    }
}

void NewsList::resized()
{
    if (items.isEmpty())
        return;

    // At a width of 380 the step is 152 and a card 150 high: the first card starts at 2, the
    // second at 154.
    const auto step = (float) getWidth() / 2.5f;
    const auto cardHeight = (int) (step - 2.0f);

    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (2, (int) ((float) i * step + 2.0f), getWidth() - 14, cardHeight);

    // Grown to fit the cards, never shrunk here: inside a viewport the
    // feed then scrolls.
    const auto needed = items.getLast()->getBottom() + 4;

    // setSize runs this method again. The width is unchanged, so the second pass finds the same
    // need already met and stops.
    if (getHeight() < needed)
        setSize (getWidth(), needed);
}

void NewsList::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

//==============================================================================
NewsList::NewsItem::NewsItem (juce::ValueTree newsEntry)
    : entry (std::move (newsEntry))
    , sharedData (MySharedData::getInstance())
{
    addAndMakeVisible (picture);
    picture.setLargestBoxSide (largestPictureSide);

    if (entry.hasProperty ("news_image"))
        picture.setImageSource (entry["news_image"].toString());

    actionButton.addListener (this);
    addChildComponent (actionButton);
    refreshAction();
}

NewsList::NewsItem::~NewsItem()
{
    actionButton.removeListener (this);
}

void NewsList::NewsItem::resized()
{
    const auto side = getHeight() - 16;
    picture.setBounds (8, 8, side, side);
    actionButton.setBounds (getWidth() - 110, getHeight() - 30, 100, 25);
}

void NewsList::NewsItem::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = getWidth(), h = getHeight();
    drawBevelledBox (g, getLocalBounds().toFloat(), findColour (StyleSheet::panelColourId));

    g.setColour (findColour (StyleSheet::textColourId));
    // The picture ends at h - 8, which leaves 16 pixels before the text. A card of 366 by 150 has
    // its text from 158 to 350.
    const auto x = h + 8;
    const auto textWidth = w - (h + 8) - 16;

    g.setFont (juce::Font (15.0f));
    g.drawText (entry["headline"].toString(), x, 4, textWidth, h / 3 - 4, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (12.5f));
    g.drawFittedText (entry["body"].toString(), x, h / 3 + 4, textWidth, 2 * h / 3 - 8, juce::Justification::topLeft, 5);

    // The button follows the entry, which the answer shares.
    refreshAction();
}

void NewsList::NewsItem::refreshAction()
{
    // An entry without "action" gives an empty text, which hides the button.
    const auto action = entry["action"].toString();
    actionButton.setButtonText (action);
    actionButton.setVisible (action.isNotEmpty());
}

void NewsList::NewsItem::buttonClicked (juce::Button*)
{
    runAction (entry["action_url"].toString());
}

void NewsList::NewsItem::runAction (const juce::String& actionUrl)
{
    const juce::URL address (actionUrl);

    // A pack: installed from an authenticated download only (the library
    // refuses anything else). Only the exact lower-case extension names a
    // pack; anything else is a page for the browser, which opens only web
    // addresses.
    if (actionUrl.endsWith (".zip"))
    {
        // Without shared data or a library a pack address does nothing; it never falls through to
        // the browser.
        if (auto shared = MySharedData::getInstance())
            if (auto* library = shared->getLibraryManager())
                library->downloadFromUrl (address);

        return;
    }

    SystemOpener::openWebPage (address);
}
