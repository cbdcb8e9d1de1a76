/*
 * Puts a hosted processor's editor in a desktop window and tears it down in a fixed order. The
 * window owns the editor; the Frame between them only borrows it, adds the margin and passes size
 * changes both ways. Construction ends by entering the window in activeWindows and destruction
 * takes it out, so the static close functions can work from that list alone.
 */
#include "PluginWindow.h"

#include "DrawingHelpers.h"
#include "StyleSheet.h"

#include <limits>

// Holds plain pointers and owns nothing; deleting a window is what removes its entry.
juce::Array<PluginWindow*> PluginWindow::activeWindows;

//==============================================================================
/** The window's content: the editor inset by 10 pixels on the window panel,
    with a resizer in the corner when the editor can be resized. It follows
    the editor's own size changes. */
class PluginWindow::Frame final : public juce::Component
{
public:
    static constexpr int margin = 10;

    explicit Frame (juce::AudioProcessorEditor& editorToFrame)
        : editor (editorToFrame)
    {
        addAndMakeVisible (editor);

        if (editor.isResizable())
        {
            // Limits are for the editor, but the constrainer acts on the frame, so 800 becomes
            // 820. Values within 20 of the largest int stay as they are, since adding the margins
            // would overflow.
            const auto widen = [] (int size)
            { return size > std::numeric_limits<int>::max() - 2 * margin ? size : size + 2 * margin; };

            if (auto* limits = editor.getConstrainer())
                constrainer.setSizeLimits (widen (limits->getMinimumWidth()), widen (limits->getMinimumHeight()), widen (limits->getMaximumWidth()), widen (limits->getMaximumHeight()));
            else
                constrainer.setMinimumSize (4 * margin, 4 * margin);

            addAndMakeVisible (corner);
        }

        // Comes after the editor is added, because it triggers resized, which places the editor at
        // (10, 10). A 400 x 300 editor gives a 420 x 320 frame.
        setSize (editor.getWidth() + 2 * margin, editor.getHeight() + 2 * margin);
    }

    ~Frame() override
    {
        // The window deletes the editor after telling its processor.
        removeChildComponent (&editor);
    }

    void paint (juce::Graphics& g) override { drawWindowPanel (g, *this); }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        editor.setBounds (margin, margin, juce::jmax (0, w - 2 * margin), juce::jmax (0, h - 2 * margin));
        corner.setBounds (w - 2 * margin, h - 2 * margin, 2 * margin, 2 * margin);
    }

    // When the frame itself was resized, this computes the size it already has and setSize changes
    // nothing, so the two callbacks do not chase each other.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            setSize (editor.getWidth() + 2 * margin, editor.getHeight() + 2 * margin);
    }

private:
    juce::AudioProcessorEditor& editor;
    juce::ComponentBoundsConstrainer constrainer;
    // Declared after the constrainer it points to, so it is destroyed first.
    juce::ResizableCornerComponent corner { this, &constrainer };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Frame)
};

//==============================================================================
namespace
{
// An editor the processor already has open is returned again rather than a new one, so a processor
// must not be shown in two windows at once.
juce::AudioProcessorEditor* editorOf (juce::AudioProcessor& processor)
{
    if (auto* own = processor.createEditorIfNeeded())
        return own;

    return new juce::GenericAudioProcessorEditor (processor);
}
} // namespace

PluginWindow::PluginWindow (juce::AudioProcessor& processorToShow)
    : juce::DocumentWindow (processorToShow.getName(),
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::backgroundColourId),
                            juce::DocumentWindow::closeButton,
                            true)
    , processor (&processorToShow)
    , editor (editorOf (processorToShow))
{
    setTitleBarHeight (titleBarHeight);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setColour (juce::DocumentWindow::textColourId, findColour (StyleSheet::complementColourId));

    setContentOwned (new Frame (*editor), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    activeWindows.add (this);
}

// The processor is told while the editor is still whole. The frame goes before the editor, because
// its destructor still uses its reference to it.
PluginWindow::~PluginWindow()
{
    processor->editorBeingDeleted (editor);
    activeWindows.removeFirstMatchingValue (this);
    clearContentComponent();
    delete editor;
}

// Counts down because each delete shortens the list; the index is checked again in case one
// deletion closed other windows too.
void PluginWindow::closeAllWindows()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Each window takes itself off the list as it goes.
    for (auto i = activeWindows.size(); --i >= 0;)
        if (i < activeWindows.size())
            delete activeWindows.getUnchecked (i);
}

void PluginWindow::closeAllWindowsOnMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    // True on the message thread as well as for a lock holder. A holder that waited for the
    // message thread instead would block it forever.
    if (messageManager->currentThreadHasLockedMessageManager())
    {
        closeAllWindows();
        return;
    }

    messageManager->callFunctionOnMessageThread ([] (void*) -> void*
                                                 {
                                                     closeAllWindows();
                                                     return nullptr; },
                                                 nullptr);
}

void PluginWindow::closeButtonPressed()
{
    delete this;
}
