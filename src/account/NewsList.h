#pragma once

#include "editor/ColorShiftingComponent.h"
#include "editor/ImageBox.h"
#include "online/API_Adaptor.h"

#include <memory>

class MySharedData;

/** The news page of the account window: asks the web service for the
    current news once, when it is built, and shows each entry of the answer
    as a card (picture, headline, body text and an optional action button),
    stacked top to bottom. The page grows to fit its cards, so that a
    viewport around it scrolls. An answer that is missing, empty or not JSON
    leaves the page empty. Message thread only. */
class NewsList : public ColorShiftingComponent,
                 private juce::ChangeListener
{
public:
    /** One news entry. Its button, shown when the entry names an "action",
        fetches a ".zip" pack through the media library (which accepts only
        authenticated addresses and installs the pack with its checked
        installation) and hands any other address to the desktop's browser
        (http and https only, without a shell). */
    class NewsItem : public ColorShiftingComponent,
                     private juce::Button::Listener
    {
    public:
        /** The card shares the entry with the answer it came from. */
        explicit NewsItem (juce::ValueTree newsEntry);
        ~NewsItem() override;

        /** The picture's side is the card's height less 16; a card is 2/5 of
            the list's width less 2, and the list is at most the account
            window's page (380 px) wide. */
        static constexpr int largestPictureSide = 380 * 2 / 5 - 18;

        const juce::ValueTree& getEntry() const noexcept { return entry; }
        ImageBox& getPicture() noexcept { return picture; }
        juce::TextButton& getActionButton() noexcept { return actionButton; }

        /** What the action button does with the entry's "action_url". */
        static void runAction (const juce::String& actionUrl);

        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        void buttonClicked (juce::Button*) override;
        void refreshAction();

        juce::ValueTree entry;
        ImageBox picture;
        juce::TextButton actionButton;
        std::shared_ptr<MySharedData> sharedData;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsItem)
    };

    static constexpr int purgeAboveAnswers = 9;

    NewsList();
    ~NewsList() override;

    /** The news request: "marketing/get_news/" with "OS" "Windows", the value
        the service knows for this product line. */
    static juce::URL newsUrl();

    int getNumItems() const noexcept { return items.size(); }
    NewsItem* getItem (int index) const noexcept { return items[index]; }
    API_Adaptor& getWebClient() noexcept { return adaptor; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    API_Adaptor adaptor;
    juce::OwnedArray<NewsItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};
