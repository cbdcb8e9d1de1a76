#include "PackInstaller.h"

#include "MySharedData.h"
#include "ZipDirectory.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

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

    // An output stream appends to a file that is already there.
    if (in == nullptr || target.exists() || entry->uncompressedSize < 0 || entry->uncompressedSize > allowance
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

/** Puts an unpacked pack into the data folder as one change. Each file the
    pack replaces is first moved aside, and every folder it creates is noted,
    so that when any step fails everything done so far can be undone: a
    refused pack leaves the user's files exactly as they were. */
class Placement
{
public:
    explicit Placement (const juce::File& dataFolder)
        : folder (dataFolder)
        , aside (dataFolder.getNonexistentChildFile (".pack-replaced", {}, false))
    {
    }

    ~Placement()
    {
        if (! kept)
            undo();
    }

    bool placeFile (const juce::File& unpacked, const juce::File& target)
    {
        // A file never takes the place of a folder, and whatever it takes the
        // place of must be movable aside.
        if (target.isDirectory() || (target.isSymbolicLink() && ! target.exists()))
            return false;

        if (! createFolder (target.getParentDirectory()))
            return false;

        if (target.exists())
        {
            const auto holder = aside.getChildFile (target.getRelativePathFrom (folder));

            if (! holder.getParentDirectory().createDirectory().wasOk() || ! target.moveFileTo (holder))
                return false;

            setAside.push_back ({ target, holder });
        }

        if (! unpacked.moveFileTo (target))
            return false;

        placed.add (target);
        return true;
    }

    bool placeFolder (const juce::File& target)
    {
        return createFolder (target);
    }

    /** The pack is in: what it replaced goes. */
    void keep()
    {
        kept = true;
        aside.deleteRecursively (false);
    }

private:
    /** Creates the folder and its missing parents, noting each one made. */
    bool createFolder (const juce::File& target)
    {
        juce::Array<juce::File> missing;

        for (auto f = target; ! f.isDirectory() && f.getParentDirectory() != f; f = f.getParentDirectory())
            missing.insert (0, f);

        const auto ok = target.createDirectory().wasOk();

        for (const auto& f : missing)
            if (f.isDirectory())
                created.add (f);

        return ok;
    }

    void undo()
    {
        for (int i = placed.size(); --i >= 0;)
            placed.getReference (i).deleteFile();

        auto restored = true;

        for (auto it = setAside.rbegin(); it != setAside.rend(); ++it)
            restored = it->second.moveFileTo (it->first) && restored;

        for (int i = created.size(); --i >= 0;)
        {
            const auto& f = created.getReference (i);

            if (f.isDirectory() && f.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                f.deleteFile();
        }

        // A file that could not be put back stays aside rather than be lost.
        if (restored)
            aside.deleteRecursively (false);
    }

    const juce::File folder, aside;
    juce::Array<juce::File> placed, created;
    std::vector<std::pair<juce::File, juce::File>> setAside;
    bool kept = false;
};

/** True when two entries would unpack to the same place, comparing names
    without regard to case: the later one would be joined to the earlier or
    replace it, and on a file system that ignores case so would names that
    differ only in case. */
bool hasDuplicateNames (const juce::StringArray& paths, const juce::File& base)
{
    std::set<juce::String> seen;

    for (const auto& path : paths)
        if (! seen.insert (base.getChildFile (path).getFullPathName().toLowerCase()).second)
            return true;

    return false;
}

/** True when every entry name in the archive is well-formed UTF-8, read from
    the raw directory before juce::ZipFile makes strings of them. */
bool allNamesAreWellFormed (const std::vector<juce::MemoryBlock>& names)
{
    return std::all_of (names.begin(), names.end(), [] (const juce::MemoryBlock& name)
                        { return Utf8::isWellFormed (name.getData(), name.getSize()); });
}

/** True when juce::ZipFile listed exactly the names read from the raw
    directory. */
bool sameNames (const juce::ZipFile& zip, const std::vector<juce::MemoryBlock>& names)
{
    if ((size_t) zip.getNumEntries() != names.size())
        return false;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& name = zip.getEntry (i)->filename;
        const auto& raw = names[(size_t) i];

        // An empty name has no bytes to compare (and its block no data).
        if (name.getNumBytesAsUTF8() != raw.getSize()
            || (raw.getSize() != 0 && std::memcmp (name.toRawUTF8(), raw.getData(), raw.getSize()) != 0))
            return false;
    }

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
    auto stream = std::make_unique<juce::FileInputStream> (zipFile);

    if (! stream->openedOk())
        return Outcome::refused;

    // The names are checked as bytes before juce::ZipFile turns them into
    // strings, which it does trusting them to be UTF-8.
    const auto names = ZipDirectory::readEntryNames (*stream);

    if (names.size() > (size_t) MySharedData::maxPackEntries || ! allNamesAreWellFormed (names))
        return Outcome::refused;

    juce::ZipFile zip (stream.release(), true);
    const auto numEntries = zip.getNumEntries();

    if (! sameNames (zip, names))
        return Outcome::refused;

    if (numEntries == 0)
        return isEmptyArchive (zipFile) ? Outcome::empty : Outcome::refused;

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

    if (hasDuplicateNames (paths, folder))
        return Outcome::refused;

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

    if (ok)
    {
        Placement placement (folder);

        for (int i = 0; i < numEntries && ok; ++i)
        {
            const auto target = folder.getChildFile (paths[i]);

            if (paths[i].endsWithChar ('/'))
                ok = placement.placeFolder (target);
            else
                ok = placement.placeFile (staging.getChildFile (paths[i]), target);
        }

        if (ok)
            placement.keep();
    }

    staging.deleteRecursively (false);
    return ok ? Outcome::installed : Outcome::refused;
}
} // namespace PackInstaller
