#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;
class ValueTreeTable;

/** One cell of the results table: one property of one result item as text,
    coloured by where the item's file can be found, and in the price column a
    buy button that buys the item from the user's balance.

    The text colour: the look's text colour, paler for an item without a
    full download link and brighter for one with; a pale red when the item
    has no source at all; dimmer while a web source is not on disk; green-
    yellow once its download is on disk; shifted in hue under the pointer. A
    download found on disk is recorded as the item's "path".

    A click selects the row, a double click selects it and has the table's
    owner load it, a drag (after 10 pixels) carries the item's path or link to
    targets in the program, and a right click by an administrator opens the
    item menu: move the preset into a pack of the store, delete it there, or
    read its properties. The menu is only a gate of the user interface: the
    web service decides on every request. Message thread. */
class CellComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::Button::Listener
{
public:
    static constexpr int dragThreshold = 10;
    static constexpr int fontHeight = 14;

    /** Menu results of the administrators' item menu. */
    static constexpr int deleteResult = 1;
    static constexpr int firstPackResult = 1000;
    static constexpr int firstPropertyResult = 2000;

    CellComponent (ValueTreeTable& owner, const juce::ValueTree& item, const juce::String& columnName);
    ~CellComponent() override;

    /** The text the cell shows. */
    juce::String getCellText() const { return cellTextFor (item, columnName); }

    /** The text a cell of that column shows for an item (see the rules of
        each key in the source). */
    static juce::String cellTextFor (const juce::ValueTree& item, const juce::String& columnName);

    /** The property a column shows: its name, "user_name" for "user". */
    static juce::String propertyKeyOf (const juce::String& columnName);

    /** The item's source: the first of "path", "download_link" and
        "preview_link" that it has (even empty), else empty text. */
    juce::String getSourceText() const;

    /** The item's web address: the first of "download_link",
        "preview_link" and "path" that is one, else the store's clip download
        for an "id" above 0, else the "path". */
    juce::String getSourceUrl() const;

    /** The file in Downloads that a web address's file name stands for: the
        decoded last component of its path, only when that is one plain file
        name (not "." or "..", no separators) inside the folder. A default file
        otherwise. */
    static juce::File downloadsFileFor (const juce::String& address);

    /** The colour the cell's text is drawn in now (it records a download
        found on disk as the item's "path", as painting does). */
    juce::Colour getTextColour();

    const juce::ValueTree& getItem() const noexcept { return item; }
    void setItem (const juce::ValueTree& newItem) { item = newItem; }
    const juce::String& getColumnName() const noexcept { return columnName; }
    juce::DrawableButton& getBuyButton() noexcept { return buyButton; }

    //==========================================================================
    /** The administrators' item menu for an item, given the service's pack
        list answer: "Packs" (one entry per pack, ticked for the item's own),
        "Delete" and the item's properties. */
    static juce::PopupMenu buildAdminMenu (const juce::ValueTree& item, const juce::ValueTree& packList);

    /** What the menu acts on, taken when it opens: the cell may be deleted or
        given another row while the menu is open. */
    struct MenuSubject
    {
        juce::ValueTree item;
        juce::var id;
        juce::String name;
    };

    /** What a result of the administrators' menu does: a pack entry moves the
        preset into that pack, "Delete" deletes it from the store (the cell,
        when it still shows the item, then shows nothing of it; a refusal or a
        failed connection is shown to the user instead), anything else does
        nothing. */
    static void onAdminMenuResult (int result, juce::Component::SafePointer<CellComponent> cell, const MenuSubject& subject);

    /** The picture a drag of the cell shows: the item's title or name. */
    juce::Image createDragImage() const;

    /** What a drag of the cell carries: the first non-empty of "path",
        "download_link" and "preview_link" (may be empty). */
    juce::String getDragDescription() const;

    //==========================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

private:
    void showAdminMenu();

    juce::ValueTree item;
    juce::String columnName;
    ValueTreeTable* owner = nullptr;
    juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellComponent)
};
