#pragma once

#include "account/UserInfoBox.h"
#include "controls/ZM_ComboBox.h"
#include "editor/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <memory>

class InternalPlugin;
class MySharedData;

/** The form that saves the current sound as a named preset and uploads it to
    the store: title, pack, tags and comments, a "save" button and the
    logged-in user's info box. Saving writes the form into the processor's
    meta tree, writes the preset file, uploads exactly that file through the
    processor's web client (whose answer brings "Preset Saved"), takes it
    into the processor's presets and hides the panel, which closes its
    window. When no file results, "Save Failed" is shown and the form stays.

    Only administrators choose the pack (any name, stored as one plain
    file-name component); everyone else saves into "User". The web service
    decides what an upload may do. Message thread only. */
class PresetSavePanel : public ColorShiftingComponent,
                        public juce::ChangeListener,
                        public juce::Button::Listener,
                        public juce::TextEditor::Listener,
                        public juce::DeletedAtShutdown,
                        private juce::Timer
{
public:
    static constexpr int panelWidth = 300;
    static constexpr int panelHeight = 420;
    static constexpr int purgeAboveAnswers = 9;
    /** How long a save left to the processor's load/save thread is waited
        for before it counts as failed. */
    static constexpr int saveWaitLimitMs = 10000;
    static constexpr int saveCheckIntervalMs = 50;

    /** The processor must outlive the panel (its window closes with it). */
    explicit PresetSavePanel (InternalPlugin* processor);
    ~PresetSavePanel() override;

    /** The pack a typed name stands for: one plain file-name component, "User"
        when nothing is left of it. */
    static juce::String packNameFor (const juce::String& typed);

    ZM_ComboBox& getPackBox() noexcept { return packBox; }
    juce::TextEditor& getTitleEditor() noexcept { return titleEditor; }
    juce::TextEditor& getTagsEditor() noexcept { return tagsEditor; }
    juce::TextEditor& getCommentsEditor() noexcept { return commentsEditor; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::ToggleButton& getShareToggle() noexcept { return shareToggle; }
    UserInfoBox& getUserInfo() noexcept { return *userInfo; }
    API_Adaptor& getWebClient() noexcept { return adaptor; }

    /** True from a save left to the load/save thread until it has ended. */
    bool isWaitingForSave() const noexcept { return pendingName.isNotEmpty(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    void save();
    /** The rest of a save once the file is written: upload, import, close;
        "Save Failed" when no new file is there. */
    void finishSave (const juce::String& name);
    void timerCallback() override;

    ZM_ComboBox packBox { "pack" };
    juce::TextEditor titleEditor { "name" }, tagsEditor { "tags" }, commentsEditor { "comments" };
    juce::TextButton saveButton;
    juce::ToggleButton shareToggle { "share online" };
    juce::ValueTree meta;
    API_Adaptor adaptor;
    InternalPlugin* processor;
    std::shared_ptr<MySharedData> sharedData;
    std::unique_ptr<UserInfoBox> userInfo;

    /** The save under way: the name saved and when it began. */
    juce::String pendingName;
    juce::Time saveStarted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};

/** The first ".fx" file in the processor's preset folder (searched through
    its pack folders) whose name is the preset name, compared ignoring case
    and taken literally (no wildcards); an empty file when there is none.
    Deletes nothing. */
juce::File presetFileForName (InternalPlugin* processor, const juce::String& name);
