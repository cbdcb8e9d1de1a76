#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class LibraryManager;

/** Loads the library's saved sections once, on the thread "Library Reader",
    right after the manager is made (the constructor starts it).

    It reads each section file ("Samples", "Tracks", "Presets", "Packs", in
    that order) into a tree of its own with the checked reader and hands it to
    the manager, which fills the section on the message thread. A file that
    exists but cannot be opened is deleted and the load ends there, without
    the closing change message; a file whose content is not a well-formed tree
    leaves its section as it is. The reader checks its exit flag before each
    section and is only ever stopped cooperatively, so it never leaves the
    manager's lock held. */
class LibraryReader : public juce::Thread
{
public:
    explicit LibraryReader (LibraryManager& owner);

    /** Asks the thread to stop and waits until it has. */
    ~LibraryReader() override;

    void run() override;

    /** How section files are opened; tests replace it to make an open fail.
        Set it only while no library exists. */
    using Opener = std::function<std::unique_ptr<juce::InputStream> (const juce::File&)>;
    static Opener& sectionOpener();

    /** Section files larger than this are not read. */
    static constexpr juce::int64 maxSectionBytes = 64 * 1024 * 1024;

private:
    LibraryManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryReader)
};
