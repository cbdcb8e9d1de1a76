/*
 * Connects the search page to the processor. A timer polls for the item chosen there and hands it
 * to the detail panel, while "Load" acts on the page's current item according to its kind, as a
 * preset or an audio clip. The polled node serves display only, since a click reads the item
 * afresh. Loading a preset ends the layout's life, so hiding it has to stay the last step.
 */
#include "PresetBrowserLayout.h"

#include "core/DownloadTargets.h"
#include "core/InternalPlugin.h"
#include "core/Utf8.h"
#include "editor/StyleSheet.h"
#include "online/API_Adaptor.h"

// The class declares preset before propertiesBox, so the node exists when the panel is built from
// it; keep that order.
PresetBrowserLayout::PresetBrowserLayout (InternalPlugin* pluginToUse)
    : plugin (pluginToUse)
    , searchLayout (pluginToUse)
    , propertiesBox (preset)
{
    jassert (plugin != nullptr);

    addAndMakeVisible (loadButton);
    loadButton.setButtonText ("Load");
    loadButton.addListener (this);
    loadButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    loadButton.setEnabled (false);

    addAndMakeVisible (searchLayout);
    // The window has no room for the Presets/Audio switch.
    searchLayout.setShowModeButton (false);
    searchLayout.updateModeButton();

    addAndMakeVisible (propertiesBox);

    setVisible (true);
    setSize (defaultWidth, defaultHeight);
    startTimer (pollIntervalMs);

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    stopTimer();
    loadButton.removeListener (this);
}

void PresetBrowserLayout::pollSelection()
{
    const auto item = searchLayout.getFocusedItem();

    // ValueTree's == compares node identity: another node with equal properties counts as a new
    // choice, an edit inside the same node does not.
    if (item == preset)
        return;

    preset = item;
    propertiesBox.setPreset (preset);
    loadButton.setEnabled (true);
}

juce::String PresetBrowserLayout::presetNameOf (const juce::ValueTree& item)
{
    for (const auto* key : { "preset_name", "presetName", "name" })
        if (const auto name = item[key].toString(); name.isNotEmpty())
            return name;

    return {};
}

void PresetBrowserLayout::buttonClicked (juce::Button* button)
{
    if (button != &loadButton)
        return;

    // Asked again here because preset may lag behind the page by one poll interval.
    const auto item = searchLayout.getFocusedItem();
    const auto kind = searchLayout.getQuery().kind;

    if (kind == kindPresets)
    {
        const auto name = presetNameOf (item);

        // A nameless item loads nothing and leaves the window open.
        if (name.isEmpty())
            return;

        plugin->loadPreset (name);
        // The window deletes itself and this layout now: nothing may follow.
        setVisible (false);
        return;
    }

    if (kind == kindAudioClips)
        loadClip (item);
}

void PresetBrowserLayout::loadClip (const juce::ValueTree& item)
{
    if (! item.hasProperty ("download_link") && ! item.hasProperty ("preview_link"))
        return;

    // An item without "owned" counts as not owned and gets the preview link.
    const auto owned = (bool) item.getProperty ("owned", false);
    const auto url = Utf8::addressFrom (item[owned ? "download_link" : "preview_link"].toString());
    const auto local = downloadFileFor (url);

    if (local.isEmpty() || ! juce::File (local).existsAsFile())
        plugin->apiAdaptor.downloadUrl (url);
    else
        plugin->openMediaFile (juce::File (local).getFullPathName());
}

void PresetBrowserLayout::mouseDown (const juce::MouseEvent&)
{
    setAlwaysOnTop (true);
    toFront (true);
}

void PresetBrowserLayout::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void PresetBrowserLayout::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // At the default 450 x 700 the page gets 442 x 666, leaving 30 pixels above it and 4 on the
    // other sides.
    searchLayout.setBounds (4, 30, (int) (w - 8.0f), (int) (h - 34.0f));
    propertiesBox.setVisible (false);
    loadButton.setBounds (propertiesBox.getX() + 4, (int) h - 30, juce::jmax (0, propertiesBox.getWidth() - 8), 26);
    loadButton.toFront (false);
    loadButton.setAlwaysOnTop (true);
    loadButton.setVisible (false);
}
