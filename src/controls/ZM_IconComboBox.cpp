/*
 * Keeps a list of vector icons and an index into it, draws the icon at that index and lets a click
 * choose another one. A click builds the menu and shows it asynchronously; its result comes back
 * through handlePopupResult to setSelectedIndex, which stores the index, repaints and notifies.
 * Menu ids are indices plus 1, because JUCE reports 0 for a dismissed menu. The icons are restyled
 * copies that belong to the list, and a colour change recolours them in place.
 */
#include "ZM_IconComboBox.h"

#include "editor/CustomMenuItem.h"
#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"

ZM_IconComboBox::ZM_IconComboBox (const juce::String& name)
    : ColorShiftingComponent()
{
    setName (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ZM_IconComboBox::~ZM_IconComboBox() = default;

void ZM_IconComboBox::addIcon (const juce::DrawablePath& source)
{
    auto copy = std::make_unique<juce::DrawablePath>();
    const auto& strokeType = source.getStrokeType();
    copy->setPath (source.getPath());
    copy->setStrokeType (juce::PathStrokeType (2.0f, strokeType.getJointStyle(), strokeType.getEndStyle()));
    copy->setStrokeFill (findColour (StyleSheet::tintColourId).withBrightness (0.8f));
    copy->setFill (juce::Colours::transparentBlack);
    // The array owns what it holds: it takes the released pointer and deletes the icon when it is
    // removed.
    icons.add (copy.release());
}

void ZM_IconComboBox::setSelectedIndex (int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
    sendChangeMessage();
}

juce::PopupMenu ZM_IconComboBox::buildPopupMenu() const
{
    juce::PopupMenu menu;

    for (int i = 0; i < icons.size(); ++i)
    {
        juce::PopupMenu::Item item ("title");
        item.itemID = i + 1;
        // The item holds its custom component by reference count, so the plain new needs no delete
        // here.
        item.customComponent = new CustomMenuItem (*icons[i], {}, false);
        menu.addItem (std::move (item));
    }

    return menu;
}

juce::PopupMenu::Options ZM_IconComboBox::getPopupOptions()
{
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withMinimumWidth (getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));
}

void ZM_IconComboBox::handlePopupResult (int result)
{
    if (result != 0)
        setSelectedIndex (result - 1);
}

void ZM_IconComboBox::mouseDown (const juce::MouseEvent&)
{
    // The result arrives after this method has returned, when the control may already be deleted;
    // the safe pointer is null then and the result is dropped.
    buildPopupMenu().showMenuAsync (getPopupOptions(),
                                    [safeThis = juce::Component::SafePointer<ZM_IconComboBox> (this)] (int result)
                                    {
                                        if (safeThis != nullptr)
                                            safeThis->handlePopupResult (result);
                                    });
}

void ZM_IconComboBox::resized()
{
    const auto w = getWidth();

    // Never taller than half its width: the icons are wide pictures.
    if ((double) getHeight() > (double) w * 0.5)
        setSize (w, (int) ((double) w * 0.5));
}

void ZM_IconComboBox::colourChanged()
{
    const juce::FillType stroke (findColour (StyleSheet::textColourId).withBrightness (0.8f));

    for (auto* icon : icons)
    {
        if (icon->getStrokeFill() != stroke)
            icon->setStrokeFill (stroke);

        icon->repaint();
    }

    repaint();
}

void ZM_IconComboBox::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w < 10 || h < 10)
        return;

    const auto deep = findColour (StyleSheet::deepBackgroundColourId);
    const juce::Rectangle<int> inner (2, 2, w - 4, h - 4);
    g.setColour (deep);
    g.fillRect (inner);

    if (icons.isEmpty() || w < 15 || ! juce::isPositiveAndBelow (selectedIndex, icons.size()))
        return;

    // The margins can use up a small control: at a width of 18, w - 20 is negative, jmax makes it
    // 0 and the empty area draws no icon.
    const juce::Rectangle<int> iconArea (10, 6, juce::jmax (w - 20, 0), juce::jmax (h - 12, 0));

    if (! iconArea.isEmpty())
        icons[selectedIndex]->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    // Darkens the icon toward the edges.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, (float) (w / 2), (float) (h / 2), deep, (float) w, (float) (h / 2), true));
    g.fillRect (inner);

    drawPanelBackground (g, *this);
    drawBevelFrame (g, *this);
}
