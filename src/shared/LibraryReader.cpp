#include "LibraryReader.h"

#include "LibraryManager.h"
#include "SafeFiles.h"

LibraryReader::LibraryReader (LibraryManager& owner)
    : juce::Thread ("Library Reader")
    , manager (owner)
{
    startThread();
}

LibraryReader::~LibraryReader()
{
    // Never by force: a thread killed inside the lock would leave it held.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

LibraryReader::Opener& LibraryReader::sectionOpener()
{
    static Opener opener = [] (const juce::File& file) -> std::unique_ptr<juce::InputStream>
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);
        return stream->openedOk() ? std::move (stream) : nullptr;
    };

    return opener;
}

namespace
{
/** The tree in a stream, read with the checked reader: invalid when the
    content is too large or is not one well-formed tree. */
juce::ValueTree readSection (juce::InputStream& in)
{
    const auto size = in.getTotalLength();

    if (size > LibraryReader::maxSectionBytes)
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, LibraryReader::maxSectionBytes + 1);

    if ((juce::int64) bytes.getSize() > LibraryReader::maxSectionBytes)
        return {};

    return SafeFiles::readValueTree (bytes.getData(), bytes.getSize());
}
} // namespace

void LibraryReader::run()
{
    // The reader ends, one way or another, and the scan may then begin.
    struct EndSignal
    {
        juce::WaitableEvent& event;
        ~EndSignal() { event.signal(); }
    } endSignal { manager.readerEnded };

    const LibraryManager::WorkerTurn turn (manager, *this);

    if (! turn.isHeld())
        return;

    for (const auto& name : LibraryManager::sectionNames)
    {
        if (threadShouldExit())
            return;

        const auto file = LibraryManager::getSectionFile (name);

        if (! file.existsAsFile())
        {
            manager.deliver ({ LibraryManager::Delivery::Kind::section, name, {} });
            continue;
        }

        const auto stream = sectionOpener() (file);

        if (stream == nullptr)
        {
            // Nothing of it can be read, now or later: it goes, and with it
            // the load, so that the sections after it are not written back
            // over their files.
            file.deleteFile();
            manager.deliver ({ LibraryManager::Delivery::Kind::section, name, {} });
            return;
        }

        manager.deliver ({ LibraryManager::Delivery::Kind::section, name, readSection (*stream) });
    }

    manager.deliver ({ LibraryManager::Delivery::Kind::sectionsRead, {}, {} });
}
