/*
 * Hands out one counted object to its holders and keeps the user's account, stored editor settings
 * and MIDI monitor in it. Construction opens the settings, loads the user file, starts publishing
 * the account and then unpacks waiting packs; destruction ends the publishing before it saves. The
 * account lives in a value tree for the message thread, so a listener copies its id, email and
 * token behind a separate lock for other threads. The MIDI ring works with atomics alone, as audio
 * threads write to it. The remaining functions are mostly small readers and writers of that tree,
 * plus the bar length calculation.
 */
#include "MySharedData.h"

#include "ZemblaVersion.h"

#include "core/SafeXml.h"
#include "core/Utf8.h"

#include "CrashLog.h"
#include "LibraryManager.h"
#include "PackInstaller.h"
#include "SafeFiles.h"
#include "core/SharedHeader.h"
#include "online/AutoUpdater.h"

#include <cmath>
#include <limits>

//==============================================================================
MySharedData::MidiMonitorRing::MidiMonitorRing() noexcept
{
    const auto initial = pack (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 127));

    // Relaxed stores are enough here: no other thread can reach the ring while it is being
    // constructed.
    for (auto& slot : packedMessages)
        slot.store (initial, std::memory_order_relaxed);

    for (auto& stamp : timeStamps)
        stamp.store (0.0, std::memory_order_relaxed);
}

// Lays the message out with its size in the top byte and byte i at bit 8 * i. A note-on of channel
// 1, note 1, velocity 127 (bytes 90 01 7F) becomes 0x037F0190. A kept message has a size of at
// least 1, so 0 is free to mean "not kept".
juce::uint32 MySharedData::MidiMonitorRing::pack (const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();
    const auto* data = message.getRawData();

    // Only whole short messages are kept, so that every packed word reads back
    // as a valid message.
    if (size < 1 || size > 3 || juce::MidiMessage::getMessageLengthFromFirstByte (data[0]) != size)
        return 0;

    juce::uint32 packed = (juce::uint32) size << 24;

    for (int i = 0; i < size; ++i)
        packed |= (juce::uint32) data[i] << (8 * i);

    return packed;
}

// Packs first and claims a slot afterwards, so a message that is not kept neither uses up a slot
// nor moves the index.
void MySharedData::MidiMonitorRing::push (const juce::MidiMessage& message) noexcept
{
    const auto packed = pack (message);

    if (packed == 0)
        return;

    // The increment hands each concurrent writer its own count, and the remainder turns it into a
    // slot: count 19 goes to slot 19, count 20 wraps to slot 0.
    const auto slot = (size_t) (messagesWritten.fetch_add (1, std::memory_order_relaxed) % (juce::uint64) numEntries);
    // The stamp goes in before the word's release store, so a reader that acquires the new word
    // finds this stamp or a later one, not an older one.
    timeStamps[slot].store (message.getTimeStamp(), std::memory_order_relaxed);
    packedMessages[slot].store (packed, std::memory_order_release);
}

juce::MidiMessage MySharedData::MidiMonitorRing::getMessage (int slot) const
{
    jassert (juce::isPositiveAndBelow (slot, numEntries));
    // Where the assertion is compiled out, a slot outside the range is clamped to the nearest
    // valid one instead of reading beyond the arrays.
    const auto index = (size_t) juce::jlimit (0, numEntries - 1, slot);

    const auto packed = packedMessages[index].load (std::memory_order_acquire);
    const auto size = (int) (packed >> 24);
    // Reverses pack(): 0x037F0190 gives size 3 and bytes 90 01 7F. For shorter messages the unused
    // bytes are zero and the size keeps them out of the message.
    const juce::uint8 bytes[] = { (juce::uint8) packed, (juce::uint8) (packed >> 8), (juce::uint8) (packed >> 16) };

    return juce::MidiMessage (bytes, size, timeStamps[index].load (std::memory_order_relaxed));
}

int MySharedData::MidiMonitorRing::getIndex() const noexcept
{
    // The count rises before the claimed slot is filled, so the slot just before this index may
    // briefly still show its previous message.
    return (int) (messagesWritten.load (std::memory_order_acquire) % (juce::uint64) numEntries);
}

//==============================================================================
namespace
{
/** Holds the shared object and counts its holders. Every holder's pointer has
    its own control block whose deleter gives its count back, so the object is
    destroyed under the same lock that creates it: a request that comes in
    while the last holder is letting go waits until the old object has saved
    its files, and then builds a new one that reads them. */
struct SharedDataHolder
{
    // Guards both fields below. A juce::SpinLock is not re-entrant, so a getInstance() call made
    // from the shared object's constructor or destructor would spin forever.
    juce::SpinLock lock;
    MySharedData* object = nullptr;
    int holders = 0;
};

SharedDataHolder& getHolder()
{
    static SharedDataHolder holder;
    return holder;
}

void releaseSharedData()
{
    auto& holder = getHolder();
    const juce::SpinLock::ScopedLockType lock (holder.lock);

    jassert (holder.holders > 0);

    // The destructor, with its file writing, runs inside the lock. A concurrent getInstance()
    // spins until it has finished.
    if (--holder.holders == 0)
    {
        delete holder.object;
        holder.object = nullptr;
    }
}
} // namespace

std::shared_ptr<MySharedData> MySharedData::getInstance()
{
    auto& holder = getHolder();
    MySharedData* object = nullptr;
    bool created = false;

    {
        // Creating and counting form one step under the lock; otherwise another holder's release
        // could delete the object between the two.
        const juce::SpinLock::ScopedLockType lock (holder.lock);

        if (holder.object == nullptr)
        {
            // Should the constructor throw, the pointer stays null and the count is not raised, so
            // the next request starts afresh.
            holder.object = new MySharedData();
            created = true;
        }

        ++holder.holders;
        object = holder.object;
    }

    // Every new shared object comes with a new default look. It is installed
    // outside the lock: components told of the new look may ask for the shared
    // object themselves.
    if (created)
        makeNewStyleSheetDefault();

    // Outside the lock: should making the control block fail, the deleter runs
    // and gives the count back.
    return std::shared_ptr<MySharedData> (object, [] (MySharedData*)
                                          { releaseSharedData(); });
}

//==============================================================================
const juce::String MySharedData::loggedOutEmail { "guest@pellomar.invalid" };

const juce::StringArray MySharedData::defaultAdministrators { "admin@pellomarsoftware.com",
                                                              "support@pellomarsoftware.com",
                                                              "content@pellomarsoftware.com",
                                                              "presets@pellomarsoftware.com",
                                                              "dev@pellomarsoftware.com" };

const juce::String MySharedData::administratorsKey { "administrators" };

// Gives bare folder names rather than full paths.
juce::StringArray MySharedData::getPackContentFolders()
{
    return { userPresetsFolder.getFileName(), sampleBanksFolder.getFileName(), downloadsFolder.getFileName(), libraryFolder.getFileName() };
}

juce::String MySharedData::getProductName()
{
    return "Zembla";
}

float MySharedData::getVersion()
{
    return ZemblaVersion::number;
}

//==============================================================================
namespace
{
struct PublishedAccount
{
    juce::CriticalSection lock;
    MySharedData::Account account;
};

// The static belongs to no shared object, so the account can be read before the first one is made
// and after the last one has gone.
PublishedAccount& publishedAccount()
{
    static PublishedAccount shared;
    return shared;
}

void publishAccount (const MySharedData::Account& account)
{
    auto& published = publishedAccount();
    const juce::ScopedLock sl (published.lock);
    published.account = account;
}
} // namespace

MySharedData::Account MySharedData::getPublishedAccount()
{
    auto& published = publishedAccount();
    const juce::ScopedLock sl (published.lock);
    return published.account;
}

// Keeps the published copy in step with userData for as long as it lives. It must be destroyed
// before the tree it listens to.
class MySharedData::AccountPublisher : private juce::ValueTree::Listener
{
public:
    explicit AccountPublisher (MySharedData& ownerToUse)
        : owner (ownerToUse)
    {
        owner.userData.addListener (this);
        publish();
    }

    ~AccountPublisher() override
    {
        owner.userData.removeListener (this);
        // A default Account has id -1 and no email, so readers see a logged-out user from here on.
        publishAccount ({});
    }

    void publish()
    {
        Account account;
        account.id = owner.getUserId();

        // Kept apart from the text because an email property that is present but empty would
        // otherwise look the same as a missing one.
        account.hasEmail = owner.userData.hasProperty ("email");

        if (account.hasEmail)
            account.email = owner.userData["email"].toString();

        account.token = owner.userData["token"].toString();
        publishAccount (account);
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        // Changes in child trees arrive here as well. Storing a window size, for example, changes
        // a child and needs no new copy of the account.
        if (tree == owner.userData)
            publish();
    }

    // Assigning another tree to userData, as loadUserData() does, sends no property changes but
    // calls this, so the account is published anew.
    void valueTreeRedirected (juce::ValueTree&) override { publish(); }

    MySharedData& owner;
};

MySharedData::MySharedData()
    : uptimeClock ([]
                   { return juce::Time::getMillisecondCounterHiRes(); })
{
    // A default that loadUserData() replaces when the user file names a folder that still exists.
    workingDirectory = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();

    // An older release kept its settings beside the data folders under the
    // product name followed by a dot; they now live in the settings folder.
    const auto productName = getProductName();
    const auto legacySettings = userDataFolder.getChildFile (productName + ".");
    const auto settingsFile = settingsFolder.getChildFile (productName + ".settings");

    // The move has to come before the settings are opened below. It replaces a settings file
    // already at the target, and as the old file is then gone, it happens once.
    if (legacySettings.existsAsFile() && settingsFolder.createDirectory())
        legacySettings.moveFileTo (settingsFile);

    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = "Pellomar Software";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Changes are written about three seconds after they are made; the destructor's saveIfNeeded()
    // writes those still waiting.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settings = SafeXml::openPropertiesFile (settingsFile, options);

    CrashLog::install();
    // Comes before the publisher is made, so that the first account published is the one from the
    // file.
    loadUserData();
    accountPublisher = std::make_unique<AccountPublisher> (*this);
    installZipPacks();
    autoUpdater = std::make_unique<AutoUpdater>();
}

MySharedData::~MySharedData()
{
    // Stops a running check and ends its transfers.
    autoUpdater.reset();
    // knownPluginList refers into the kit given up here, so nothing further down may use it.
    releasePluginHosting();
    // Has to go while userData is still intact, since its destructor removes its listener from the
    // tree.
    accountPublisher.reset();
    saveUserData();

    if (settings != nullptr)
        settings->saveIfNeeded();

    // Writes the library's files. It goes outside the lock: its works wait
    // for running hub callbacks, and those may be asking for the library.
    std::unique_ptr<LibraryManager> library;

    {
        const juce::ScopedLock sl (libraryLock);
        library = std::move (libraryManager);
    }

    library.reset();
}

// The pointer stays owned by this object, so a caller must hold the shared object for as long as
// it uses the library.
LibraryManager* MySharedData::getLibraryManager()
{
    const juce::ScopedLock sl (libraryLock);

    if (libraryManager == nullptr)
        libraryManager = std::make_unique<LibraryManager>();

    return libraryManager.get();
}

AutoUpdater* MySharedData::getAutoUpdater()
{
    if (autoUpdater == nullptr)
        autoUpdater = std::make_unique<AutoUpdater>();

    return autoUpdater.get();
}

//==============================================================================
juce::File MySharedData::getUserFile()
{
    return settingsFolder.getChildFile ("user");
}

void MySharedData::loadUserData()
{
    const auto file = getUserFile();

    // Creates a missing file empty but with owner-only access, so it is restricted before any
    // account data goes into it.
    if (! file.exists())
        SafeFiles::replaceFileAtomically (
            file,
            [] (juce::OutputStream&)
            { return true; },
            SafeFiles::Access::ownerOnly);

    userData = SafeFiles::readValueTreeFile (file);

    // An empty file yields an invalid tree, which cannot hold properties, so a fresh one of the
    // expected type takes its place.
    if (! userData.isValid())
        userData = juce::ValueTree ("userData");

    const auto directory = userData["directory"].toString();

    // The path is tested for being absolute first because juce::File expects a full path. A folder
    // that has since gone leaves the working directory as it was.
    if (juce::File::isAbsolutePath (directory) && juce::File (directory).exists())
        workingDirectory = juce::File (directory).getFullPathName();

    // Changes the tree in memory; the file gets it with the next saveUserData(). The float is
    // widened, so 1.1f would be stored as about 1.10000002.
    getProductSettings().setProperty ("version", (double) getVersion(), nullptr);
}

bool MySharedData::saveUserData()
{
    // Right after the machine starts the file is left alone.
    if (uptimeClock() < 10000.0)
        return false;

    // The working directory lives in its own member and enters the tree only at this point, just
    // before the copy is taken.
    userData.setProperty ("directory", workingDirectory, nullptr);

    // The password is only ever kept in memory; this also clears it from a
    // file an older release wrote.
    auto stored = userData.createCopy();
    // Removed from the deep copy, so userData itself keeps the password for the session.
    stored.removeProperty ("password", nullptr);

    return SafeFiles::writeValueTreeFile (getUserFile(), stored, SafeFiles::Access::ownerOnly);
}

bool MySharedData::installPack (const juce::File& zipFile, const juce::File& folder)
{
    return PackInstaller::install (zipFile, folder) == PackInstaller::Outcome::installed;
}

juce::StringArray MySharedData::installZipPacks()
{
    juce::StringArray installed;
    juce::Array<juce::File> packs;

    // The names are collected before anything is unpacked, so the directory is not being walked
    // while packs are added to it or deleted from it. Subfolders are not searched.
    for (const auto& entry : juce::RangedDirectoryIterator (userDataFolder, false, "*.zip", juce::File::findFiles))
        packs.add (entry.getFile());

    for (const auto& pack : packs)
    {
        // The extension is compared with case: a file called PACK.ZIP is neither installed nor
        // deleted.
        if (pack.getFileExtension() != ".zip" || ! pack.existsAsFile())
            continue;

        if (installPack (pack, userDataFolder))
            installed.add (pack.getFileName());

        // Also deletes a refused pack, which would otherwise be tried again each time a shared
        // object is built.
        pack.deleteFile();
    }

    return installed;
}

juce::ValueTree loadMidiMapFile (const juce::String& fileName)
{
    // An empty name would resolve to the folder itself.
    if (fileName.isEmpty())
        return {};

    return SafeFiles::readValueTreeFile (midiMapsFolder.getChildFile (fileName));
}

//==============================================================================
juce::Identifier MySharedData::identifierFormOf (const juce::String& name)
{
    // "Main Window 2" becomes "MainWindow2". Names that differ only in dropped characters share
    // one child of userData.
    const auto kept = name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    // juce::Identifier must not be made from empty text, so the null identifier stands for
    // "nothing usable" and callers test for it.
    return kept.isEmpty() ? juce::Identifier() : juce::Identifier (kept);
}

int MySharedData::getUserId() const
{
    return userData.getProperty ("id", -1);
}

bool MySharedData::isLoggedIn() const
{
    return getUserId() != -1;
}

juce::String MySharedData::getUserEmail() const
{
    // A property that is present but empty is returned as empty text; the logged-out address
    // stands in only for a missing one.
    if (userData.hasProperty ("email"))
        return userData["email"].toString();

    return loggedOutEmail;
}

juce::String MySharedData::getUserName() const
{
    if (userData.hasProperty ("name"))
        return userData["name"].toString();

    if (userData.hasProperty ("user_name"))
        return userData["user_name"].toString();

    return {};
}

float MySharedData::getBalance() const
{
    // Without a user id the balance reads as 0, even if setBalance() has stored one.
    if (getUserId() != -1 && userData.hasProperty ("balance"))
        return (float) (double) userData["balance"];

    return 0.0f;
}

void MySharedData::setBalance (int newBalance)
{
    userData.setProperty ("balance", newBalance, nullptr);
}

juce::ValueTree MySharedData::getUserData() const
{
    return userData;
}

void MySharedData::clearUserData()
{
    // Each removed property notifies the account publisher, so the published account ends up
    // logged out without a further call.
    userData.removeAllProperties (nullptr);
    userData.removeAllChildren (nullptr);
}

void MySharedData::setUserData (juce::ValueTree record)
{
    // Appending a tree's children to itself would walk the children it adds.
    if (record == userData)
        record = record.createCopy();

    // Merges rather than replaces: properties the record lacks keep their old values. Call
    // clearUserData() first when nothing of the previous account may remain.
    for (int i = 0; i < record.getNumProperties(); ++i)
    {
        const auto name = record.getPropertyName (i);
        userData.setProperty (name, record[name], nullptr);
    }

    // A tree can have one parent only, hence the copies. Passing the same record twice appends its
    // children twice, and lookups by name find the first.
    for (const auto& child : record)
        userData.appendChild (child.createCopy(), nullptr);
}

juce::StringArray MySharedData::getAdministrators() const
{
    // An entry that exists but is empty does not fall back to the defaults: it gives an empty
    // list, and so no administrators.
    if (settings == nullptr || ! settings->containsKey (administratorsKey))
        return defaultAdministrators;

    juce::StringArray list;
    // Each separator ends a token, so "a, b" splits into "a", an empty token and "b"; the empty
    // ones are dropped next.
    list.addTokens (settings->getValue (administratorsKey), ", \t\r\n", {});
    list.removeEmptyStrings();
    return list;
}

bool MySharedData::isAdministrator() const
{
    const auto email = getUserEmail().trim();

    // Checked before the list, so a logged-out user does not match even if the settings name the
    // logged-out address.
    if (email.isEmpty() || email.equalsIgnoreCase (loggedOutEmail))
        return false;

    for (const auto& administrator : getAdministrators())
        if (email.equalsIgnoreCase (administrator))
            return true;

    return false;
}

//==============================================================================
juce::ValueTree MySharedData::getProductSettings()
{
    return userData.getOrCreateChildWithName (identifierFormOf (getProductName()), nullptr);
}

void MySharedData::storeWindowSize (const juce::String& windowName, juce::Rectangle<int> bounds)
{
    const auto id = identifierFormOf (windowName);

    // A name without a single usable character has no child to live in.
    if (id.isNull())
        return;

    // The handle shares its data with userData, so the two properties set through it land in the
    // stored tree.
    auto window = userData.getOrCreateChildWithName (id, nullptr);
    window.setProperty ("width", bounds.getWidth(), nullptr);
    window.setProperty ("height", bounds.getHeight(), nullptr);
}

juce::Rectangle<int> MySharedData::getStoredWindowSize (const juce::String& windowName)
{
    const auto id = identifierFormOf (windowName);

    if (id.isNull())
        return {};

    // Asking for an unknown window adds an empty child and returns 0 x 0, which callers can take
    // as "no size stored".
    const auto window = userData.getOrCreateChildWithName (id, nullptr);
    return { 0, 0, (int) window.getProperty ("width", 0), (int) window.getProperty ("height", 0) };
}

//==============================================================================
int MySharedData::getSamplesPerBar() const
{
    // Read once, so the zero test and the calculation use the same rate even if the host changes
    // it in between.
    const auto rate = sampleRate.load();

    if (rate == 0.0)
        return 44100;

    const auto position = playHead.getPositionInfo();
    auto bpm = position.getBpm().orFallback (120.0);

    // Catches a tempo that is present but unusable; orFallback() above covers just the missing
    // one. It also keeps the division below from dividing by zero.
    if (! std::isfinite (bpm) || bpm <= 0.0)
        bpm = 120.0;

    const auto signature = position.getTimeSignature();

    if (! signature.hasValue())
        return 44100;

    // Bounds what a host may report: a numerator of 1 counts as 2, and 24 counts as 20.
    const auto numerator = juce::jlimit (2, 20, signature->numerator);
    // Seconds per beat times beats times rate: 120 bpm, 4 beats and 48000 Hz give 0.5 * 4 * 48000
    // = 96000 samples.
    const auto samples = (60.0 / bpm) * (double) numerator * rate;

    // A crawling tempo at a high rate would not fit an int.
    if (! (samples < (double) std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();

    // The cast drops the fraction: 130 bpm, 4 beats and 44100 Hz give 81415.38, returned as 81415.
    // A NaN does not get here, because the negated comparison above catches it too.
    return (int) samples;
}
