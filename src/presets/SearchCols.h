#pragma once

#include "editor/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class MySharedData;
class API_Adaptor;

/** The browser's two-column view of the search results: pack tiles on the
    left, the rows of the selected pack on the right (with the paging button
    "more"), each column in its own viewport.

    It follows the search page's results tree (see BrowserTrees.h) and keeps
    both columns in step with it, asks for the next page when the rows are
    scrolled to their end or "more" is pressed, and handles every press in
    both columns: selecting, loading on a double click, downloading or buying
    at a row's right edge and, for administrators, the property popup on a
    right click. It shares the media library's web client, and with it the
    query that the search page fills. Message thread, except where said. */
class SearchCols : public ColorShiftingComponent,
                   private juce::ScrollBar::Listener,
                   private juce::ValueTree::Listener
{
public:
    class PresetColumn;
    class PackColumn;

    /** The processor must outlive the view. */
    explicit SearchCols (InternalPlugin* plugin);
    ~SearchCols() override;

    /** Follows this tree from now on (the view listens to the object itself,
        so that giving it a new tree empties the columns). The object must
        outlive the view, as the search page's own results tree does. */
    void setResultsTree (juce::ValueTree& tree);

    /** Adds tiles for new packs and lists the selected pack's rows. */
    void refreshColumns();

    /** The "more" button's action: the next page of the search, or the first
        page of the selected pack's own contents. */
    void requestNextPage();

    /** Downloads the item's file when it is not on disk. */
    void downloadItemIfMissing (const juce::ValueTree& item);

    /** Administrators: a popup listing the item's children (one submenu each)
        and then its own properties. */
    void showItemProperties (const juce::ValueTree& item);

    /** The popup that showItemProperties shows. */
    static juce::PopupMenu buildPropertiesMenu (const juce::ValueTree& item);

    PackColumn& getPackColumn() noexcept { return *packColumn; }
    PresetColumn& getPresetColumn() noexcept { return *presetColumn; }
    juce::Viewport& getPackView() noexcept { return packView; }
    juce::Viewport& getPresetView() noexcept { return presetView; }
    API_Adaptor& getAdaptor() noexcept { return *adaptor; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override;

    void rowPressed (int index, const juce::MouseEvent&);
    void tilePressed (int index, const juce::MouseEvent&);
    void buyOrDownload (const juce::ValueTree& item);
    void updateMoreButton (const juce::ValueTree& pack);
    void addRowOnce (const juce::ValueTree& row);

    InternalPlugin* plugin = nullptr;
    std::shared_ptr<MySharedData> sharedData;
    API_Adaptor* adaptor = nullptr;
    juce::ValueTree results;
    /** The tree object given to setResultsTree, listened to for redirects. */
    juce::ValueTree* followed = nullptr;
    std::unique_ptr<PackColumn> packColumn;
    std::unique_ptr<PresetColumn> presetColumn;
    juce::Viewport packView;
    juce::Viewport presetView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchCols)
};
