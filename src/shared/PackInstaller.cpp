#include "PackInstaller.h"

#include "MySharedData.h"
#include "core/Utf8.h"

#include <cstring>

namespace
{
/** The first folder of an entry's path, which must be one of the content
    folders, followed by at least one more name. */
bool isInContentFolder (const juce::String& path)
{
    const auto first = path.upToFirstOccurrenceOf ("/", false, false);
    const auto rest = path.fromFirstOccurrenceOf ("/", false, false);
    return MySharedData::getPackContentFolders().contains (first) && (rest.isNotEmpty() || path.endsWithChar ('/'));
}

/** The entry's path with "/" separators, or empty text when the entry may not
    be written: a name that is not well-formed UTF-8 (it would become a file
    that every later scan of the folder trips over), a symbolic link, an
    absolute path, a "." or ".." step, or a place outside the content
    folders. */
juce::String checkedEntryPath (const juce::ZipFile::ZipEntry& entry)
{
    if (entry.isSymbolicLink || ! Utf8::isWellFormed (entry.filename))
        return {};

    const auto path = entry.filename.replaceCharacter ('\\', '/');

    if (path.startsWithChar ('/') || path.containsChar (':'))
        return {};

    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "." || step == "..")
            return {};

    return isInContentFolder (path) ? path : juce::String();
}

/** Inflates one entry into a file, refusing more bytes than the directory
    promised or than the pack's remaining allowance. */
bool inflateEntry (juce::ZipFile& zip, int index, const juce::File& target, juce::int64& allowance)
{
    const auto* entry = zip.getEntry (index);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr || entry->uncompressedSize < 0 || entry->uncompressedSize > allowance
        || ! target.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::FileOutputStream out (target);

    if (! out.openedOk())
        return false;

    juce::HeapBlock<char> buffer (0x10000);
    juce::int64 written = 0;

    for (;;)
    {
        const auto got = in->read (buffer.get(), 0x10000);

        if (got <= 0)
            break;

        written += got;

        // A bomb inflates to far more than its directory says.
        if (written > entry->uncompressedSize || ! out.write (buffer.get(), (size_t) got))
            return false;
    }

    out.flush();
    allowance -= written;

    // A damaged entry inflates to fewer bytes than the directory promises.
    return out.getStatus().wasOk() && written == entry->uncompressedSize;
}

/** Moves everything below the staging folder to the same place below the
    data folder, replacing files that are there. */
bool moveIntoPlace (const juce::File& staging, const juce::File& folder)
{
    for (const auto& item : juce::RangedDirectoryIterator (staging, true, "*", juce::File::findFiles))
    {
        const auto target = folder.getChildFile (item.getFile().getRelativePathFrom (staging));

        if (! target.getParentDirectory().createDirectory().wasOk() || ! item.getFile().moveFileTo (target))
            return false;
    }

    for (const auto& item : juce::RangedDirectoryIterator (staging, true, "*", juce::File::findDirectories))
        if (! folder.getChildFile (item.getFile().getRelativePathFrom (staging)).createDirectory().wasOk())
            return false;

    return true;
}
} // namespace

namespace PackInstaller
{
bool isEmptyArchive (const juce::File& zipFile)
{
    // A well-formed archive without entries is its end record alone: the
    // signature, zero counts and sizes and no comment.
    juce::MemoryBlock bytes;

    if (zipFile.getSize() != 22 || ! zipFile.loadFileAsData (bytes))
        return false;

    static const juce::uint8 emptyArchive[22] = { 'P', 'K', 5, 6 };
    return bytes.getSize() == sizeof (emptyArchive) && std::memcmp (bytes.getData(), emptyArchive, sizeof (emptyArchive)) == 0;
}

Outcome install (const juce::File& zipFile, const juce::File& folder)
{
    juce::ZipFile zip (zipFile);
    const auto numEntries = zip.getNumEntries();

    if (numEntries == 0)
        return isEmptyArchive (zipFile) ? Outcome::empty : Outcome::refused;

    if (numEntries > MySharedData::maxPackEntries)
        return Outcome::refused;

    juce::StringArray paths;
    juce::int64 promised = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto path = checkedEntryPath (*entry);

        if (path.isEmpty())
            return Outcome::refused;

        promised += juce::jmax ((juce::int64) 0, entry->uncompressedSize);

        if (promised > MySharedData::maxUnpackedPackBytes)
            return Outcome::refused;

        paths.add (path);
    }

    // Everything is unpacked beside the content first and moved into place
    // only when the whole pack came out right, so a refused pack leaves
    // nothing behind.
    const auto staging = folder.getNonexistentChildFile (".pack-staging", {}, false);

    if (! staging.createDirectory().wasOk())
        return Outcome::refused;

    auto allowance = MySharedData::maxUnpackedPackBytes;
    auto ok = true;

    for (int i = 0; i < numEntries && ok; ++i)
    {
        const auto target = staging.getChildFile (paths[i]);

        if (paths[i].endsWithChar ('/'))
            ok = target.createDirectory().wasOk();
        else
            ok = inflateEntry (zip, i, target, allowance);
    }

    ok = ok && moveIntoPlace (staging, folder);
    staging.deleteRecursively (false);
    return ok ? Outcome::installed : Outcome::refused;
}
} // namespace PackInstaller
