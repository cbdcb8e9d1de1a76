/*
 * Exercises the object that getInstance shares among its holders, together with its bar-length
 * arithmetic, its MIDI ring and its user tree. The object lives only as long as somebody holds the
 * shared_ptr, so a test keeps its pointer local and drops the in-memory state when it ends. Tests
 * that depend on a file on disk write it first and ask for the object afterwards. The ring is also
 * built on its own, without the shared object, and is the part that several threads write and read
 * at once.
 */
#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

TEST (MySharedData, HoldersShareOneObjectAndANewOneFollowsTheLast)
{
    auto first = MySharedData::getInstance();
    auto second = MySharedData::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());

    // The debug flag is not stored anywhere: a fresh object starts without it.
    first->showDebug = true;
    // Dropping one of two holders must not destroy the object, so the flag set through the first
    // pointer is still readable through the second.
    first.reset();
    EXPECT_TRUE (second->showDebug);
    second.reset();

    // The flag tells a rebuilt object from a kept one. Comparing addresses could not, because the
    // allocator may hand out the same address again.
    const auto third = MySharedData::getInstance();
    EXPECT_FALSE (third->showDebug);
}

TEST (MySharedData, ThreadsAskingAtOnceGetOneObject)
{
    constexpr int numThreads = 8;

    // Whether the threads collide depends on scheduling, so the race is run 20 times. Each round
    // ends with no holder left, which makes the next round build the object again.
    for (int round = 0; round < 20; ++round)
    {
        // A starting gate: it counts down from 8, and no thread goes on until it reads 0.
        std::atomic<int> waiting { numThreads };
        std::atomic<int> asked { 0 };
        std::atomic<bool> release { false };
        // One slot per thread, sized before the threads start. Each thread writes only its own
        // element, so the vector needs no lock and never reallocates under them.
        std::vector<std::shared_ptr<MySharedData>> held (numThreads);
        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
        {
            // The index is captured by value because the loop goes on changing it. The rest is
            // captured by reference and outlives the threads, which are joined before the round
            // ends.
            threads.emplace_back ([&, i]
                                  {
                                      --waiting;
                                      while (waiting.load() > 0)
                                          std::this_thread::yield();

                                      held[(size_t) i] = MySharedData::getInstance();
                                      // Counted after the slot is written, so once the main thread
                                      // reads 8 here, all slots are filled and may be read.
                                      ++asked;

                                      // Holding on until released keeps the object alive for the
                                      // slowest thread. An early reset could drop the last
                                      // reference, and a late caller would then rightly get a
                                      // second object.
                                      while (! release.load())
                                          std::this_thread::yield();

                                      held[(size_t) i].reset(); });
        }

        // Every thread holds its pointer until all have asked. The thread that
        // builds the object installs its look under the message thread's
        // lock, so this thread keeps delivering messages meanwhile.
        ASSERT_TRUE (testsupport::pumpUntil ([&asked]
                                             { return asked.load() == numThreads; },
                                             30000));
        // Checked before the comparison below, since eight null pointers would also be equal to
        // each other.
        ASSERT_TRUE (std::none_of (held.begin(), held.end(), [] (auto& p)
                                   { return p == nullptr; }));

        for (auto& p : held)
            EXPECT_EQ (p.get(), held.front().get());

        // Set before the release, because from then on the threads reset the slots and this thread
        // must not touch them. The flag is what the check after the joins looks for.
        held.front()->showDebug = true;
        release = true;

        for (auto& t : threads)
            t.join();

        // All holders are gone: the next one is a fresh object.
        EXPECT_FALSE (MySharedData::getInstance()->showDebug);
    }
}

TEST (MySharedData, DefaultsOfAFreshObject)
{
    const auto data = MySharedData::getInstance();

    EXPECT_EQ (data->sampleRate.load(), 44100.0);
    EXPECT_EQ (data->blockSize.load(), 512);
    EXPECT_FALSE (data->showDebug);
    EXPECT_TRUE (data->online);
    EXPECT_EQ (data->userData.getType().toString(), "userData");
    EXPECT_EQ (MySharedData::getProductName(), "Zembla");
    EXPECT_EQ (data->workingDirectory, juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());
    EXPECT_EQ (data->getSamplesPerBar(), 88200); // 4/4 at 120 bpm and 44100 Hz
}

//==============================================================================
struct SamplesPerBarCase
{
    double bpm;    // NaN: the position carries no tempo
    int numerator; // 0: the position carries no time signature
    double sampleRate;
    // Unusable input falls back in two ways. A missing, zero, negative or infinite tempo counts as
    // 120 bpm, so 4 beats at 48000 Hz give 0.5 * 4 * 48000 = 96000. A missing signature or a
    // sample rate of 0 gives 44100 whatever the other values are.
    int expected;
};

// GoogleTest picks this overload up by the type of its argument and uses it to describe a failing
// case; otherwise it would print the raw bytes of the struct.
[[maybe_unused]] static void PrintTo (const SamplesPerBarCase& c, std::ostream* os)
{
    *os << c.bpm << "bpm_" << c.numerator << "_" << c.sampleRate << "Hz";
}

class SamplesPerBar : public ::testing::TestWithParam<SamplesPerBarCase>
{
};

// Runs one table row through the play head and the sample rate. With 80 bpm, 3 beats and 44100 Hz,
// a beat lasts 0.75 s, the bar 2.25 s, and the result is 99225 samples. At 1.0e-6 bpm the product
// is far beyond an int, and the result is held at the largest int.
TEST_P (SamplesPerBar, FollowsTempoSignatureAndRate)
{
    const auto c = GetParam();
    const auto data = MySharedData::getInstance();

    // Changes a copy of the current position and hands it back whole, so the fields not set here
    // keep their values.
    auto position = data->playHead.getPositionInfo();
    position.setBpm (std::isnan (c.bpm) ? juce::Optional<double>() : juce::Optional<double> (c.bpm));
    // The denominator is 8 in every case with a signature, yet it does not enter the result: 6/8
    // at 120 bpm and 48000 Hz is 6 * 0.5 s = 144000 samples, with each of the 6 counted as a full
    // beat.
    position.setTimeSignature (c.numerator == 0 ? juce::Optional<juce::AudioPlayHead::TimeSignature>()
                                                : juce::AudioPlayHead::TimeSignature { c.numerator, 8 });
    data->playHead.setPosition (position);
    data->sampleRate = c.sampleRate;

    EXPECT_EQ (data->getSamplesPerBar(), c.expected);
}

// NaN is not equal to itself, so the test has to recognise this marker with std::isnan and not
// with a comparison.
constexpr auto missing = std::numeric_limits<double>::quiet_NaN();

// Bar length = 60 / bpm * numerator * rate, the numerator held to 2..20.
INSTANTIATE_TEST_SUITE_P (Table,
                          SamplesPerBar,
                          ::testing::Values (SamplesPerBarCase { 120.0, 6, 48000.0, 144000 },
                                             SamplesPerBarCase { 80.0, 3, 44100.0, 99225 },
                                             SamplesPerBarCase { 96.0, 5, 48000.0, 150000 },
                                             SamplesPerBarCase { 240.0, 4, 192000.0, 192000 },
                                             SamplesPerBarCase { 60.0, 7, 22050.0, 154350 },
                                             SamplesPerBarCase { 120.0, 1, 48000.0, 48000 },
                                             SamplesPerBarCase { 120.0, 32, 48000.0, 480000 },
                                             SamplesPerBarCase { missing, 4, 48000.0, 96000 },
                                             SamplesPerBarCase { 0.0, 4, 48000.0, 96000 },
                                             SamplesPerBarCase { -30.0, 4, 48000.0, 96000 },
                                             SamplesPerBarCase { std::numeric_limits<double>::infinity(), 4, 48000.0, 96000 },
                                             SamplesPerBarCase { 120.0, 0, 48000.0, 44100 },
                                             SamplesPerBarCase { 120.0, 4, 0.0, 44100 },
                                             SamplesPerBarCase { 1.0e-6, 20, 192000.0, std::numeric_limits<int>::max() }));

//==============================================================================
TEST (MidiMonitorRing, StartsWithTwentyNoteOns)
{
    const MySharedData::MidiMonitorRing ring;

    EXPECT_EQ (ring.size(), 20);
    EXPECT_EQ (ring.getIndex(), 0);

    // A new ring already holds a valid message in every slot, so a reader may walk all 20 before
    // anything was pushed. The threaded test below counts on finding these note-ons.
    for (int i = 0; i < ring.size(); ++i)
    {
        const auto m = ring.getMessage (i);
        EXPECT_TRUE (m.isNoteOn());
        EXPECT_EQ (m.getChannel(), 1);
        EXPECT_EQ (m.getNoteNumber(), 1);
        EXPECT_EQ (m.getVelocity(), 127);
        EXPECT_EQ (m.getTimeStamp(), 0.0);
    }
}

TEST (MidiMonitorRing, TheTwentyFirstMessageOverwritesTheFirst)
{
    MySharedData::MidiMonitorRing ring;

    // The loop index serves as controller value and time stamp, so each slot shows which push
    // filled it. Pushes 0 to 19 fill slots 0 to 19, and push 20 lands in slot 0 again.
    for (int i = 0; i < 21; ++i)
        ring.push (juce::MidiMessage::controllerEvent (2, 7, i).withTimeStamp (i));

    // The index names the slot to be written next, not the last one written: 21 % 20 = 1.
    EXPECT_EQ (ring.getIndex(), 1);

    const auto first = ring.getMessage (0);
    EXPECT_TRUE (first.isController());
    EXPECT_EQ (first.getChannel(), 2);
    EXPECT_EQ (first.getControllerValue(), 20);
    EXPECT_EQ (first.getTimeStamp(), 20.0);
    // Slots 1 and 19 still hold their first message, so the wrap replaced exactly the oldest one.
    EXPECT_EQ (ring.getMessage (1).getControllerValue(), 1);
    EXPECT_EQ (ring.getMessage (19).getControllerValue(), 19);
}

TEST (MidiMonitorRing, KeepsShortMessagesOfEveryLengthAndSkipsLongOnes)
{
    MySharedData::MidiMonitorRing ring;

    ring.push (juce::MidiMessage::midiClock());          // one byte
    ring.push (juce::MidiMessage::programChange (3, 9)); // two bytes
    // With the start and end bytes that createSysExMessage adds, these four bytes make a six-byte
    // message, longer than the ring keeps.
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x09, 0x01 };
    ring.push (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)));
    ring.push (juce::MidiMessage::pitchWheel (16, 8191)); // three bytes

    // Four pushes but an index of 3: a skipped message takes no slot, and the pitch wheel directly
    // follows the program change.
    EXPECT_EQ (ring.getIndex(), 3);
    EXPECT_TRUE (ring.getMessage (0).isMidiClock());
    EXPECT_TRUE (ring.getMessage (1).isProgramChange());
    EXPECT_EQ (ring.getMessage (1).getProgramChangeNumber(), 9);
    EXPECT_TRUE (ring.getMessage (2).isPitchWheel());
    // 8191 is 63 * 128 + 127, so both data bytes are non-zero and a lost or swapped byte would
    // show.
    EXPECT_EQ (ring.getMessage (2).getPitchWheelValue(), 8191);
    EXPECT_EQ (ring.getMessage (2).getChannel(), 16);
}

TEST (MidiMonitorRing, SeveralWritersAndAReaderSeeWholeMessages)
{
    MySharedData::MidiMonitorRing ring;
    constexpr int numWriters = 4;
    constexpr int perWriter = 5000;
    std::atomic<bool> writing { true };
    std::atomic<int> broken { 0 };

    std::thread reader ([&]
                        {
                            while (writing.load())
                                for (int i = 0; i < ring.size(); ++i)
                                {
                                    // A slot may hold its initial note-on or a writer's
                                    // controller, nothing else. A message put together from two
                                    // pushes would as a rule have a number that differs from its
                                    // value.
                                    const auto m = ring.getMessage (i);
                                    // Each writer sends controller number = its own value.
                                    if (! m.isNoteOn() && ! (m.isController() && m.getControllerNumber() == m.getControllerValue()))
                                        ++broken;
                                } });

    std::vector<std::thread> writers;

    for (int w = 0; w < numWriters; ++w)
        writers.emplace_back ([&ring, w]
                              {
                                  // The offset of 31 per writer keeps the threads on different
                                  // numbers at the same step: at i = 0 they send 0, 31, 62 and 93.
                                  // With equal numbers, a mixed message would look whole.
                                  for (int i = 0; i < perWriter; ++i)
                                      ring.push (juce::MidiMessage::controllerEvent (w + 1, (w * 31 + i) % 128, (w * 31 + i) % 128)); });

    for (auto& t : writers)
        t.join();

    // Cleared only after the writers are joined, so the reader keeps checking for as long as
    // anything is being pushed.
    writing = false;
    reader.join();

    EXPECT_EQ (broken.load(), 0);
    // 4 * 5000 = 20000 pushes are a whole number of rounds, so the index must be back at 0. A
    // single lost step would leave it elsewhere.
    EXPECT_EQ (ring.getIndex(), (numWriters * perWriter) % 20);
}

//==============================================================================
TEST (MySharedData, LoggedOutUser)
{
    const auto data = MySharedData::getInstance();
    // Stored without an id. The balance must still read 0 below, because it is reported only for a
    // logged-in user.
    data->userData.setProperty ("balance", 12.5, nullptr);

    EXPECT_EQ (data->getUserId(), -1);
    EXPECT_FALSE (data->isLoggedIn());
    EXPECT_EQ (data->getBalance(), 0.0f);
    EXPECT_EQ (data->getUserEmail(), MySharedData::loggedOutEmail);
    EXPECT_FALSE (data->isAdministrator());

    // The id alone makes the user logged in, and the balance stored earlier becomes visible
    // without being set again.
    data->userData.setProperty ("id", 42, nullptr);
    EXPECT_TRUE (data->isLoggedIn());
    EXPECT_EQ (data->getBalance(), 12.5f);
    data->setBalance (7);
    EXPECT_EQ (data->getBalance(), 7.0f);
}

TEST (MySharedData, UserNamePrefersNameEvenWhenEmpty)
{
    const auto data = MySharedData::getInstance();

    EXPECT_EQ (data->getUserName(), "");
    data->userData.setProperty ("user_name", "jo_b", nullptr);
    EXPECT_EQ (data->getUserName(), "jo_b");
    // It is the presence of "name" that decides, not its content: an empty one still hides
    // "user_name".
    data->userData.setProperty ("name", "", nullptr);
    EXPECT_EQ (data->getUserName(), "");
}

TEST (MySharedData, SetUserDataCopiesPropertiesAndAppendsChildren)
{
    const auto data = MySharedData::getInstance();
    // An older value that the reply has to overwrite.
    data->userData.setProperty ("email", "old@example.com", nullptr);

    juce::ValueTree reply ("response");
    reply.setProperty ("email", "jo@example.com", nullptr);
    reply.setProperty ("id", 5, nullptr);
    reply.appendChild (juce::ValueTree ("Grovemart").setProperty ("balance", 3, nullptr), nullptr);

    // Taken as a base because a fresh user tree may already have children of its own.
    const auto before = data->userData.getNumChildren();
    data->setUserData (reply);
    // The second call shows the difference between the two kinds of data: properties are
    // overwritten, while children are added again, one per call.
    data->setUserData (reply);

    EXPECT_EQ (data->getUserEmail(), "jo@example.com");
    EXPECT_EQ (data->getUserId(), 5);
    ASSERT_EQ (data->userData.getNumChildren(), before + 2);
    EXPECT_EQ (data->userData.getChild (before + 1).getType().toString(), "Grovemart");
    // Deep copies: changing the reply leaves the account untouched.
    reply.getChild (0).setProperty ("balance", 99, nullptr);
    EXPECT_EQ ((int) data->userData.getChild (before)["balance"], 3);

    // Its own tree as the record: each child once more, no endless walk.
    data->setUserData (data->getUserData());
    // Every child present before the call is appended once, so before + 2 children become twice as
    // many.
    EXPECT_EQ (data->userData.getNumChildren(), 2 * (before + 2));

    data->clearUserData();
    EXPECT_EQ (data->userData.getNumProperties(), 0);
    EXPECT_EQ (data->userData.getNumChildren(), 0);
    EXPECT_EQ (data->getUserEmail(), MySharedData::loggedOutEmail);
}

struct AdministratorCase
{
    const char* email;
    bool expected;
};

// The quotes keep the empty address visible in the output.
[[maybe_unused]] static void PrintTo (const AdministratorCase& c, std::ostream* os)
{
    *os << "\"" << c.email << "\"";
}

class Administrator : public ::testing::TestWithParam<AdministratorCase>
{
};

TEST_P (Administrator, MatchesWholeAddressesIgnoringCase)
{
    const auto data = MySharedData::getInstance();
    data->userData.setProperty ("email", GetParam().email, nullptr);
    EXPECT_EQ (data->isAdministrator(), GetParam().expected) << GetParam().email;
}

// The near misses put a letter in front, add a domain behind or give only one half of an address.
// A search for part of the text would let some of them through.
INSTANTIATE_TEST_SUITE_P (Table,
                          Administrator,
                          ::testing::Values (AdministratorCase { "admin@pellomarsoftware.com", true },
                                             AdministratorCase { "Support@PellomarSoftware.COM", true },
                                             AdministratorCase { "dev@pellomarsoftware.com", true },
                                             AdministratorCase { "xadmin@pellomarsoftware.com", false },
                                             AdministratorCase { "admin@pellomarsoftware.com.example.org", false },
                                             AdministratorCase { "pellomarsoftware.com", false },
                                             AdministratorCase { "admin", false },
                                             AdministratorCase { "", false }));

TEST (MySharedData, AdministratorListComesFromTheSettings)
{
    {
        // The file object lives in its own block, so the settings are on disk and closed before
        // getInstance runs.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (settingsFolder.getChildFile ("Zembla.settings"), options);
        // The entries are separated by a comma and a blank.
        file.setValue (MySharedData::administratorsKey, "boss@example.com, second@example.com");
        ASSERT_TRUE (file.saveIfNeeded());
    }

    const auto data = MySharedData::getInstance();
    data->userData.setProperty ("email", "BOSS@example.com", nullptr);
    EXPECT_TRUE (data->isAdministrator());
    // A list in the settings replaces the built-in addresses and does not extend them, so one that
    // counts by default is refused here.
    data->userData.setProperty ("email", "admin@pellomarsoftware.com", nullptr);
    EXPECT_FALSE (data->isAdministrator());
}

TEST (MySharedData, LegacySettingsFileMovesIntoTheSettingsFolder)
{
    const auto legacy = userDataFolder.getChildFile ("Zembla.");
    ASSERT_TRUE (legacy.create().wasOk());
    ASSERT_TRUE (legacy.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"b\"/></PROPERTIES>"));

    // Getting the object is what triggers the move; nothing else is called between writing the old
    // file and the checks.
    const auto data = MySharedData::getInstance();

    EXPECT_FALSE (legacy.exists());
    EXPECT_TRUE (settingsFolder.getChildFile ("Zembla.settings").existsAsFile());
}

//==============================================================================
TEST (MySharedData, ProductSettingsAndWindowSizesLiveInTheUserTree)
{
    const auto data = MySharedData::getInstance();

    auto product = data->getProductSettings();
    EXPECT_EQ (product.getType().toString(), "Zembla");
    // Two ValueTrees are equal only if they refer to the same node, so this proves that the second
    // call found the first child and made no copy.
    EXPECT_EQ (product, data->getProductSettings());

    data->storeWindowSize ("Zembla (main)", { 10, 20, 640, 480 });
    // The blank and the brackets are dropped from the window name to give the type of the child.
    const auto window = data->userData.getChildWithName ("Zemblamain");
    ASSERT_TRUE (window.isValid());
    EXPECT_EQ ((int) window["width"], 640);
    EXPECT_EQ ((int) window["height"], 480);
    // Only width and height are kept: the position 10, 20 comes back as 0, 0.
    EXPECT_EQ (data->getStoredWindowSize ("Zembla (main)"), juce::Rectangle<int> (0, 0, 640, 480));

    const auto children = data->userData.getNumChildren();
    // Asking for an unknown window returns an empty rectangle but also adds a child for it, hence
    // the count of children + 1.
    EXPECT_EQ (data->getStoredWindowSize ("Never Stored"), juce::Rectangle<int>());
    EXPECT_EQ (data->userData.getNumChildren(), children + 1);

    // Nothing of this name is left once the unusable characters are dropped, so no size is stored
    // and neither call adds a child.
    data->storeWindowSize ("!!!", { 0, 0, 5, 5 });
    EXPECT_EQ (data->getStoredWindowSize ("!!!"), juce::Rectangle<int>());
    EXPECT_EQ (data->userData.getNumChildren(), children + 1);
}
