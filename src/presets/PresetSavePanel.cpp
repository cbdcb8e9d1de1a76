/*
 * Lets the user name and describe the current preset, then saves, uploads and imports it. A save
 * writes the fields into the processor's preset data, starts the save and either finishes at once
 * or waits on a timer while the processor still has state work pending. Both ways end in one check
 * that a fresh file exists, and only then is the preset uploaded and the panel hidden. The panel
 * also collects upload answers from its own adaptor into its copy of the preset data handle.
 */
#include "PresetSavePanel.h"
#include "BrowserTrees.h"

#include "ZemblaVersion.h"
#include "core/InternalPlugin.h"
#include "core/PresetFiles.h"
#include "core/PresetKeys.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

namespace
{
// Serves both as the title shown for a preset without a name and as the title save refuses, so an
// untouched default can't be saved.
const juce::String untitled { "name" };
const juce::String unnamedText { "You must name the preset" };
const juce::String saveFailedText { "Save Failed" };

// The fallback covers a missing property only; one that is present but empty gives an empty text.
juce::String textOr (const juce::ValueTree& tree, const juce::Identifier& key, const juce::String& fallback)
{
    return tree.hasProperty (key) ? tree[key].toString() : fallback;
}
} // namespace

// Finds a preset's file by name in the processor's preset folder. If several files match, the
// first one listed wins. No processor, no usable name, no folder or no match all give an empty
// File, which callers detect with existsAsFile.
juce::File presetFileForName (InternalPlugin* processor, const juce::String& name)
{
    if (processor == nullptr)
        return {};

    const auto fileName = PresetFiles::fileNameComponent (name);
    const auto folder = processor->getPresetFolder();

    if (fileName.isEmpty() || folder == juce::File())
        return {};

    for (const auto& file : PresetFiles::findPresetFiles (folder, true))
        if (PresetFiles::hasPresetName (file, fileName))
            return file;

    return {};
}

//==============================================================================
PresetSavePanel::PresetSavePanel (InternalPlugin* processorToUse)
    : processor (processorToUse)
    , sharedData (MySharedData::getInstance())
{
    jassert (processor != nullptr);
    meta = processor->getPresetMeta();

    if (! meta.hasProperty ("userId"))
        processor->requestPresetInfo (true);

    // The title comes from the preset name, then the plain name, then the default text.
    auto title = meta[PresetKeys::presetName].toString();

    if (title.isEmpty())
        title = textOr (meta, PresetKeys::name, untitled);

    titleEditor.setText (title, true);
    addAndMakeVisible (titleEditor);
    titleEditor.addListener (this);

    addAndMakeVisible (packBox);
    const auto packs = processor->listPacks();

    // Ids start at 1 because a ComboBox reserves 0 for "nothing selected".
    for (int k = 0; k < packs.size(); ++k)
        if (packs[k].isNotEmpty())
            packBox.addItem (packs[k], k + 1);

    packBox.addItem (BrowserTrees::userPackName, packBox.getNumItems() + 1);

    if (sharedData->isAdministrator())
    {
        packBox.setEditableText (true);
        const auto current = textOr (meta, PresetKeys::pack, BrowserTrees::userPackName);

        // When no entry equals the preset's pack, nothing is selected here; text left empty goes
        // through packNameFor on saving.
        for (int i = 0; i < packBox.getNumItems(); ++i)
            if (packBox.getItemText (i) == current)
                packBox.setSelectedId (packBox.getItemId (i), juce::sendNotificationAsync);
    }
    else
    {
        // Other users see their own pack, the last entry, locked. save sets that pack for them
        // without reading the box.
        packBox.setEditableText (false);
        packBox.setEnabled (false);
        packBox.setSelectedId (packBox.getItemId (packBox.getNumItems() - 1), juce::sendNotificationAsync);
    }

    addAndMakeVisible (tagsEditor);
    tagsEditor.setText (textOr (meta, "tags", "tags"), true);
    addAndMakeVisible (commentsEditor);
    commentsEditor.setMultiLine (true, true);
    commentsEditor.setText (textOr (meta, "comments", "comments"), true);

    addAndMakeVisible (saveButton);
    saveButton.setButtonText ("save");
    saveButton.addListener (this);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible (shareToggle);
    shareToggle.setToggleState (meta.hasProperty ("shared") ? (bool) meta["shared"] : true, juce::dontSendNotification);

    userInfo = std::make_unique<UserInfoBox>();
    addAndMakeVisible (*userInfo);
    userInfo->setUserInfo (sharedData->getUserData());

    // Changing the size calls resized, which dereferences userInfo, so the box has to be created
    // before this.
    setSize (panelWidth, panelHeight);
    setRepaintsOnMouseActivity (true);
    adaptor.addChangeListener (this);
}

PresetSavePanel::~PresetSavePanel()
{
    stopTimer();
    adaptor.removeChangeListener (this);
    saveButton.removeListener (this);
    titleEditor.removeListener (this);
    userInfo.reset();
}

// Reduces typed text to a name usable as a file name component, falling back to the user pack when
// nothing is left.
juce::String PresetSavePanel::packNameFor (const juce::String& typed)
{
    const auto pack = PresetFiles::fileNameComponent (typed.trim());
    return pack.isEmpty() ? BrowserTrees::userPackName : pack;
}

//==============================================================================
void PresetSavePanel::mouseDown (const juce::MouseEvent&)
{
    toFront (true);

    if (isShowing())
        grabKeyboardFocus();
}

// Return only redraws the panel; saving takes the button.
void PresetSavePanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    repaint();
}

void PresetSavePanel::resized()
{
    const auto w = getWidth();
    titleEditor.setBounds (0, 30, w, 20);
    packBox.setBounds (0, 75, w, 20);
    tagsEditor.setBounds (0, 120, w, 20);
    commentsEditor.setBounds (0, 165, w, 60);

    shareToggle.setBounds (0, commentsEditor.getBottom() + 2, w, 20);
    shareToggle.setToggleState (true, juce::dontSendNotification);
    shareToggle.setVisible (false);

    // The login state is read at layout time, and the button stays disabled for a user who is not
    // logged in.
    saveButton.setEnabled (sharedData->isLoggedIn());
    saveButton.setBounds (0, commentsEditor.getBottom() + 4, w, 30);

    userInfo->setBounds (4, (int) (getHeight() - 4.0 - 100.0), (int) (w - 8.0), 100);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 15.0f));
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0xa8));

    const auto label = [&g] (const juce::String& text, int x, int y, int width)
    { g.drawText (text, x, y, width, 15, juce::Justification::centredLeft, true); };

    // The labels are placed from the fields' bounds, so they follow changes made in resized. The
    // title field at y = 30 has its label at 13, and the pack field at 75 has its at 60.
    const auto titleWidth = titleEditor.getWidth();
    label ("Title ", 0, titleEditor.getY() - 17, titleWidth);
    label ("Pack", 0, packBox.getY() - 15, titleWidth);
    label ("Tags", 0, tagsEditor.getY() - 15, titleWidth);
    label ("Comments ", 0, commentsEditor.getY() - 15, titleWidth);
    label ("Preset by ", 4, (int) (userInfo->getY() - 16), (int) (getWidth() - 8.0));

    g.setColour (findColour (StyleSheet::raisedPanelColourId));

    // A one pixel line directly above the user box: -16 + 15 puts it at the box's top minus 1.
    if (getWidth() > 0)
        g.fillRect (0, (int) (userInfo->getY() - 16 + 15), getWidth(), 1);
}

//==============================================================================
void PresetSavePanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        save();
}

void PresetSavePanel::save()
{
    const auto title = titleEditor.getText();
    // Characters not allowed in file names are dropped: "Bass: Lead?" becomes "Bass Lead". That
    // cleaned name, not the typed title, is stored and later used to find the file.
    const auto name = juce::File::createLegalFileName (title);

    if (title == untitled || name.isEmpty() || PresetFiles::fileNameComponent (name).isEmpty())
    {
        postNotification (unnamedText);
        return;
    }

    // A second click during a running save, or a click while the processor loads or saves, is
    // ignored without a message.
    if (isWaitingForSave() || processor->isLoading() || processor->isSaving())
        return;

    // Fetched again because the processor's preset may have changed since the panel was opened.
    auto m = processor->getPresetMeta();
    m.setProperty (PresetKeys::name, name, nullptr);
    m.setProperty (PresetKeys::presetName, name, nullptr);
    m.setProperty ("tags", tagsEditor.getText(), nullptr);
    m.setProperty ("group", juce::String(), nullptr);
    m.setProperty ("comments", commentsEditor.getText(), nullptr);
    m.setProperty (PresetKeys::pack, sharedData->isAdministrator() ? packNameFor (packBox.getText()) : BrowserTrees::userPackName, nullptr);
    m.setProperty (PresetKeys::productName, processor->getName(), nullptr);
    m.setProperty (PresetKeys::productVersion, juce::String (ZemblaVersion::decimalText), nullptr);

    // savePreset takes no arguments, so the new name and details must reach the processor first.
    processor->applyPresetMeta (m);

    // A file's time is kept to the second on some file systems.
    saveStarted = juce::Time ((juce::Time::getCurrentTime().toMilliseconds() / 1000) * 1000);
    processor->savePreset();

    // When a job held the processor's lock, the save runs on the load/save
    // thread after it: the file is looked for once that work has ended.
    if (processor->isStateWorkPending())
    {
        // The name is kept apart from the editor, whose text can change during the wait.
        pendingName = name;
        startTimer (saveCheckIntervalMs);
        return;
    }

    finishSave (name);
}

void PresetSavePanel::timerCallback()
{
    const auto waited = juce::Time::getCurrentTime() - saveStarted;

    // Waiting ends when the work is done or the limit is reached. finishSave runs in both cases,
    // and its file check decides whether the save succeeded.
    if (processor->isStateWorkPending() && waited.inMilliseconds() < saveWaitLimitMs)
        return;

    stopTimer();
    // A copy is needed: finishSave takes a reference, and pendingName is cleared before the call.
    const auto name = pendingName;
    pendingName.clear();
    finishSave (name);
}

void PresetSavePanel::finishSave (const juce::String& name)
{
    const auto file = presetFileForName (processor, name);

    // Only a file this save wrote is uploaded: an older copy left by a failed
    // write is not what the user saved.
    if (! file.existsAsFile() || file.getLastModificationTime() < saveStarted)
    {
        postNotification (saveFailedText);
        return;
    }

    // Reached only with a fresh file on disk, since the upload and the import both take that file.
    processor->apiAdaptor.uploadPreset (processor->getPresetMeta(), file);
    processor->importPresetFile (file);
    processor->rescanPresetFiles (false);

    // The window closes on this and deletes the panel: nothing may follow.
    setVisible (false);
}

//==============================================================================
void PresetSavePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &adaptor)
        return;

    if (adaptor.responses.size() > purgeAboveAnswers)
        adaptor.purgeResponses();

    const API_ResponseList answers (adaptor.responses);

    for (int i = answers.size(); --i >= 0;)
    {
        const auto entry = answers.getValueWithDefault (i);

        // Other requests' answers are skipped, so only properties from upload answers reach meta.
        if (! API_Adaptor::isAnswerTo (entry, "presets/upload_preset/"))
            continue;

        for (int p = 0; p < entry.tree.getNumProperties(); ++p)
        {
            const auto key = entry.tree.getPropertyName (p);
            meta.setProperty (key, entry.tree[key], nullptr);
        }
    }
}
