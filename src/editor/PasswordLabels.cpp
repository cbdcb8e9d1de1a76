#include "PasswordLabels.h"

namespace
{
const juce::Identifier placeholderKey ("placeholder");
const juce::Identifier placeholderWatchKey ("placeholderWatch");

/** Drops the placeholder mark when the user starts typing into the label, so
    that whatever is typed (the hint's own words included) is masked. Kept in
    the label's properties, so it lives exactly as long as the label. */
struct PlaceholderWatch : juce::ReferenceCountedObject,
                          juce::Label::Listener
{
    explicit PlaceholderWatch (juce::Label& labelToWatch)
        : label (&labelToWatch)
    {
        label->addListener (this);
    }

    // Only reached while the label lives when someone clears its properties;
    // when the label itself goes, the pointer is already null.
    ~PlaceholderWatch() override
    {
        if (label != nullptr)
            label->removeListener (this);
    }

    void labelTextChanged (juce::Label* changed) override
    {
        if (changed->getText() != changed->getProperties()[placeholderKey].toString())
            changed->getProperties().remove (placeholderKey);
    }

    void editorShown (juce::Label* shown, juce::TextEditor&) override
    {
        shown->getProperties().remove (placeholderKey);
        shown->repaint();
    }

    juce::Component::SafePointer<juce::Label> label;
};
} // namespace

bool isPasswordLabel (const juce::Label& label)
{
    return label.getName().containsIgnoreCase ("password");
}

void showPlaceholder (juce::Label& label, const juce::String& hint)
{
    auto& properties = label.getProperties();

    if (! properties.contains (placeholderWatchKey))
    {
        properties.set (placeholderWatchKey, juce::var (new PlaceholderWatch (label)));
    }

    properties.set (placeholderKey, hint);
    label.setText (hint, juce::dontSendNotification);
    label.repaint();
}

bool isShowingPlaceholder (const juce::Label& label)
{
    const auto& properties = label.getProperties();
    return properties.contains (placeholderKey) && label.getText() == properties[placeholderKey].toString();
}

juce::String getDrawnText (const juce::Label& label)
{
    const auto text = label.getText();

    if (! isPasswordLabel (label) || isShowingPlaceholder (label))
        return text;

    return juce::String::repeatedString ("*", text.length());
}
