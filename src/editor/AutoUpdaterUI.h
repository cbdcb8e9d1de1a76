#pragma once

#include "ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

class AutoUpdater;

/*  The update panel: the maker's products as the web service lists them,
    with the version installed here, the latest one and one action button per
    product (download its installer, install it, get the update, or nothing
    to do). It fetches the list with its own web client and downloads
    installers, each with its detached signature, into the updates folder.

    Only a version newer than the one in place is offered, downloaded or
    started (any version of a product that is not here). An installer is
    started only when the user clicks "Install" and the maker's signature
    over its file name, the version the list offers and its bytes checks
    with the maker's key from the web service settings (without a key
    nothing is started). The check and the start work on one private copy
    that no download writes; it is handed to the desktop's opener without a
    shell. One that fails the check or does not start is reported and
    deleted, so that the next click downloads it again. Only the web host's
    and the API endpoint's own addresses are downloaded from.

    Row widgets are made by the paint that first shows their row and kept
    while the panel lives. Everything runs on the message thread. */
class AutoUpdaterUI : public ColorShiftingComponent,
                      public juce::Button::Listener,
                      public juce::ChangeListener,
                      private juce::Timer
{
public:
    static constexpr int timerPeriodMs = 66;
    static constexpr int initialWidth = 500;
    static constexpr int initialHeight = 550;
    static constexpr int margin = 20;
    static constexpr int headerY = 10;
    static constexpr int firstRowY = 34;
    static constexpr int rowPitch = 22;
    static constexpr int rowHeight = 20;
    static constexpr int bottomSpace = 45;
    static constexpr double maximumInstallerAgeDays = 3.0;

    AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree userData);
    ~AutoUpdaterUI() override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The updates folder's file for a download address: its last path
        segment, URL escapes decoded, when that is a plain legal file name (not
        ".", "..", empty or holding a separator); an empty file otherwise. A
        real folder of that name inside the updates folder is deleted first. */
    static juce::File localFileFor (const juce::URL& address);

    /** Deletes the installers ("*.pkg", "*.exe", sub-folders included) last
        written more than three days before now, with their signatures. */
    static void deleteOldInstallers (juce::Time now);

    bool hasProduct (const juce::String& name) const;
    float getInstalledVersion (const juce::String& name) const;

    AutoUpdater* getAutoUpdater() const noexcept { return autoUpdater; }
    const juce::ValueTree& getVersions() const noexcept { return versions; }
    API_Adaptor& getWebClient() noexcept { return webClient; }
    int getNumRows() const noexcept { return actionButtons.size(); }
    juce::TextButton* getActionButton (int row) const { return actionButtons[row]; }
    juce::HyperlinkButton* getProductLink (int row) const { return productLinks[row]; }

    using MillisecondClock = juce::uint32 (*)();

    /** Replaces the clock of the " Checking Online " dots (the system
        millisecond counter by default). */
    void setClock (MillisecondClock newClock) { clock = newClock; }

    /** The text drawn while there is no list: n full stops on each side, n
        = 1 to 4 from the clock's millisecond within its second. */
    static juce::String checkingText (juce::uint32 milliseconds);

private:
    /** A product's page link that opens through the program's own opener,
        never through a shell. */
    class ProductLink : public juce::HyperlinkButton
    {
    public:
        ProductLink (const juce::String& linkText, const juce::URL& address);
        void clicked() override;
    };

    void timerCallback() override;

    float columnWidth() const;
    void paintRow (juce::Graphics& g, const juce::ValueTree& row, int index, int y);
    void setButtonState (juce::TextButton& button, const juce::String& name, float available, const juce::File& local);

    /** Whether the file is there and no download of this panel writes it. */
    bool isPresent (const juce::File& local) const;

    void requestVersions();
    void download (const juce::URL& address, const juce::File& local);
    void install (const juce::File& local, const juce::String& version);

    /** Whether a row offers its version: the product is not here, or the
        version is newer than the one in place. */
    bool offersVersion (const juce::String& name, float available) const;

    AutoUpdater* autoUpdater;
    juce::ValueTree userData;
    juce::ValueTree versions;
    juce::OwnedArray<ProductLink> productLinks;
    juce::OwnedArray<juce::TextButton> actionButtons;
    MillisecondClock clock = juce::Time::getMillisecondCounter;
    API_Adaptor webClient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdaterUI)
};
