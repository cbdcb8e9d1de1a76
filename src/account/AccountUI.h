#pragma once

#include "LoginLayout.h"
#include "editor/ColorShiftingComponent.h"
#include "online/AutoUpdater.h"

#include <memory>

class InternalPlugin;
class MySharedData;

/** The account window's content, always 640 x 422. While nobody is logged
    in it shows only the log-in and sign-up form; once a user is, a column
    of section tabs on the left ("NEWS", "MY ACCOUNT", "LATEST PRESETS") and
    the selected section's page in a scrolling viewport on the right.

    The window lays itself out again on every change message of the tabs,
    the form (a log-in or sign-up went through) and the profile page (a
    log-out), which is how it swaps form and pages without being reopened.
    It owns its pages (the news, the profile and the store's search page);
    the settings window it is shown in owns it. A tab without a page would
    be shown dimmed and could not be selected. Message thread only. */
class AccountUI : public ColorShiftingComponent,
                  private juce::ChangeListener
{
public:
    static constexpr int fixedWidth = 640;
    static constexpr int fixedHeight = 422;

    enum Section
    {
        newsSection = 0,
        profileSection = 1,
        latestPresetsSection = 2,
        numSections = 3
    };

    /** The column of section tabs, one third of its height each. A click
        selects the tab under it when that section has a page, and tells the
        listeners; a click anywhere else changes nothing. */
    class SectionSelector : public juce::Component,
                            public juce::ChangeBroadcaster
    {
    public:
        SectionSelector() = default;

        /** The tab texts, by section. */
        static const juce::StringArray tabNames;

        int getSelectedSection() const noexcept { return selectedSection; }

        /** How many sections, counted from the first, have a page. */
        void setNumAvailableSections (int count);
        bool isAvailable (int section) const noexcept { return section >= 0 && section < numAvailable; }

        /** The section whose tab lies under a y position; -1 outside the
            tabs (also for a column lower than the three tabs need). */
        int sectionAt (int y) const;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        int selectedSection = 0;
        int numAvailable = numSections;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionSelector)
    };

    /** The processor the window is opened for; it must outlive the window. */
    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    /** The page of a section; null for a section without one. */
    juce::Component* getPage (int section) const noexcept { return pages[section]; }
    int getNumPages() const noexcept { return pages.size(); }

    SectionSelector& getSectionSelector() noexcept { return sectionSelector; }
    LoginLayout& getLoginLayout() noexcept { return loginLayout; }
    juce::Viewport& getPageViewport() noexcept { return pageViewport; }
    InternalPlugin* getProcessor() const noexcept { return processor; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    AutoUpdater updater;
    juce::OwnedArray<juce::Component> pages;
    juce::Viewport pageViewport;
    SectionSelector sectionSelector;
    LoginLayout loginLayout;
    std::shared_ptr<MySharedData> sharedData;
    InternalPlugin* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
