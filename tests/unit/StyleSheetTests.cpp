/*
 * Covers the StyleSheet apart from its drawing: the colours derived from a seed, saturation and
 * contrast, the way a look becomes the process-wide default, the embedded typefaces and one text
 * helper. The colour tests compare a look of their own with tables of expected values. The tests
 * on the default look change state shared by the whole process, so they first put a known look in
 * place and must not leave a local one installed when it is destroyed. Threads matter there too,
 * since a look asked for on a worker thread is installed only once the message thread handles the
 * request.
 */
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
// The three arguments of setColourScheme with the colours they must produce. The map goes from
// colour id to an ARGB value with alpha in the top byte.
struct SchemeCase
{
    juce::uint32 seed;
    float sat;
    float contrast;
    const char* name;
    std::map<int, juce::uint32> expected;
};

// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo (const SchemeCase& c, std::ostream* os)
{
    *os << c.name;
}

/** The expected tables were worked out apart from this code, by a separate
    model of the framework's 8-bit HSB arithmetic (single precision, rounding
    half to even) applied to the scheme's formulas step by step. */
const std::vector<SchemeCase> schemeCases {
    SchemeCase { 0xff0f161a, 1.0f, 0.0f, "default scheme, dark", { { 10000, 0xff14181a }, { 10001, 0xff283034 }, { 10002, 0xffb6c4cc }, { 10005, 0xffbfa231 }, { 10006, 0xffbec7cc }, { 10007, 0xffb2bbbf }, { 10008, 0xccbec7cc }, { 10009, 0xffbeb47e }, { 10010, 0xffbeab58 }, { 10017, 0xff1c2225 }, { 10020, 0xff4f5e66 }, { 10021, 0xff14181a }, { 10022, 0xff0f161a }, { 10023, 0xffafb2e3 }, { 10031, 0xff3f3719 }, { 10032, 0xffe2d4a1 }, { 10034, 0xff050606 } } },
    SchemeCase { 0xff87ceeb, 0.2f, 0.3f, "sky blue, light", { { 10000, 0xffd1e4eb }, { 10001, 0xffb6c6cc }, { 10002, 0xff0a0a0a }, { 10005, 0xffbf9825 }, { 10006, 0xff0a0a0a }, { 10007, 0xffbfbfbf }, { 10008, 0xcc0a0a0a }, { 10009, 0xff645117 }, { 10010, 0xff91731e }, { 10017, 0xff828d91 }, { 10020, 0xffe3f7ff }, { 10021, 0xffbcddeb }, { 10022, 0xff87ceeb }, { 10023, 0xff7a7aaa }, { 10031, 0xfffff2cc }, { 10032, 0xff564410 }, { 10034, 0xffe3f7ff } } },
    SchemeCase { 0xff808080, 0.0f, -0.5f, "grey at brightness 0.5, light, contrast below -l", { { 10000, 0xff807a7a }, { 10001, 0xff9a9292 }, { 10002, 0xff000000 }, { 10005, 0xffbfab40 }, { 10006, 0xff000000 }, { 10007, 0xffbfbfbf }, { 10008, 0xcc000000 }, { 10009, 0xff5f5520 }, { 10010, 0xff8e7f2f }, { 10017, 0xff6e6868 }, { 10020, 0xffcdc3c3 }, { 10021, 0xff807a7a }, { 10022, 0xff808080 }, { 10023, 0xff7777a7 }, { 10031, 0xfffff7cc }, { 10032, 0xff564d1d }, { 10034, 0xff8d8686 } } },
    SchemeCase { 0xffe6b422, 0.15f, 0.1f, "brightness 0.9 counts as 0.7", { { 10000, 0xffe6e0cd }, { 10001, 0xffccc6b6 }, { 10002, 0xff0a0a09 }, { 10005, 0xffb1a140 }, { 10006, 0xff0a0a0a }, { 10007, 0xffbfbfbf }, { 10008, 0xcc0a0a0a }, { 10009, 0xff5d5525 }, { 10010, 0xff867a32 }, { 10017, 0xff918d82 }, { 10020, 0xfffff8e3 }, { 10021, 0xffe6ddc4 }, { 10022, 0xffe6b422 }, { 10023, 0xff7a7aaa }, { 10031, 0xfffff8cc }, { 10032, 0xff50481d }, { 10034, 0xfffdf6e2 } } },
    SchemeCase { 0x80204060, 0.1f, 0.2f, "half-transparent dark seed", { { 10000, 0x80565b60 }, { 10001, 0x806e747a }, { 10002, 0x80ecf6ff }, { 10005, 0xbfd4b41d }, { 10006, 0x80edf6ff }, { 10007, 0x80b2b8bf }, { 10008, 0xccedf6ff }, { 10009, 0x9fddcd76 }, { 10010, 0xafd6be45 }, { 10017, 0x804e5257 }, { 10020, 0x809ba3ac }, { 10021, 0x80565b60 }, { 10022, 0x80204060 }, { 10023, 0xd9b4b7f0 }, { 10031, 0xbf463e1c }, { 10032, 0xe2eee1a8 }, { 10034, 0x80161718 } } }
};

/** The colours every scheme sets to the same value. */
const std::map<int, juce::uint32> fixedColours { { 10024, 0xffff0000 }, { 10025, 0xff008000 }, { 10026, 0xff0000ff }, { 10027, 0xff808080 }, { 10028, 0xffffff00 }, { 10029, 0xffadd8e6 }, { 10030, 0xffff4500 }, { 10033, 0xffffffff } };

// The id must be specified before its colour is read, because findColour answers an unknown id
// with black, which could hide a missing colour. The assertion leaves only this helper at the
// first missing id; the calling test goes on.
void expectColours (const StyleSheet& look, const std::map<int, juce::uint32>& expected)
{
    for (const auto& [id, argb] : expected)
    {
        ASSERT_TRUE (look.isColourSpecified (id)) << id;
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << "colour id " << id << " is 0x" << juce::String::toHexString (look.findColour (id).getARGB());
    }
}
} // namespace

class ColourScheme : public ::testing::TestWithParam<SchemeCase>
{
};

TEST_P (ColourScheme, DerivesEveryIdFromTheSeed)
{
    const auto& c = GetParam();
    StyleSheet look;
    look.setColourScheme (juce::Colour (c.seed), c.sat, c.contrast);

    // Both values are kept exactly as given, which plain equality on floats can check because no
    // arithmetic is involved. The contrast of -0.5 must come back as -0.5 even though it reaches
    // below the range the formulas can use.
    EXPECT_EQ (look.sat, c.sat);
    EXPECT_EQ (look.contrast, c.contrast);

    expectColours (look, c.expected);
    expectColours (look, fixedColours);

    // The ids the scheme leaves undefined stay so.
    for (const auto id : { 10003, 10004, 10011, 10012, 10013, 10014, 10015, 10016, 10018, 10019 })
        EXPECT_FALSE (look.isColourSpecified (id)) << id;
}

INSTANTIATE_TEST_SUITE_P (Seeds, ColourScheme, ::testing::ValuesIn (schemeCases));

TEST (StyleSheet, ConstructorAppliesTheDefaultScheme)
{
    StyleSheet look;

    EXPECT_EQ (StyleSheet::getDefaultSeed().getARGB(), 0xff0f161au);
    EXPECT_EQ (look.findColour (StyleSheet::seedColourId).getARGB(), 0xff0f161au);
    EXPECT_EQ (look.sat, 1.0f);
    EXPECT_EQ (look.contrast, 0.0f);

    // The first row holds the default seed with a saturation of 1 and a contrast of 0, so it
    // doubles as the expectation here. It has to remain the first row.
    expectColours (look, schemeCases.front().expected);
}

TEST (StyleSheet, StandardColoursFollowTheScheme)
{
    StyleSheet look;
    look.setColourScheme (juce::Colour (0xff87ceeb), 0.2f, 0.3f);

    // Looks ids up in this look, so each check compares two colours of the same scheme and holds
    // whatever the seed produced.
    const auto colour = [&look] (int id)
    { return look.findColour (id); };
    const auto background = colour (StyleSheet::backgroundColourId);
    const auto text = colour (StyleSheet::textColourId);
    const auto raised = colour (StyleSheet::raisedPanelColourId);
    const auto accent = colour (StyleSheet::accentColourId);
    const auto deep = colour (StyleSheet::deepBackgroundColourId);
    const auto panel = colour (StyleSheet::panelColourId);

    EXPECT_EQ (colour (juce::ResizableWindow::backgroundColourId), raised);
    EXPECT_EQ (colour (juce::TextEditor::backgroundColourId), background);
    // The mask keeps red, green and blue, and the new top byte sets the alpha: 0x66 is 0.4 of 255,
    // so 0xff0a0a0a would become 0x660a0a0a. The checks with 0x80 and 0xa8 work the same way.
    EXPECT_EQ (colour (juce::TextEditor::highlightColourId).getARGB(), (text.getARGB() & 0x00ffffffu) | 0x66000000u);
    EXPECT_EQ (colour (juce::TextEditor::focusedOutlineColourId), accent);
    EXPECT_EQ (colour (juce::ListBox::backgroundColourId), deep);
    EXPECT_EQ (colour (juce::ComboBox::arrowColourId), raised);
    EXPECT_EQ (colour (juce::ScrollBar::trackColourId).getARGB(), 0u);
    EXPECT_EQ (colour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), (accent.getARGB() & 0x00ffffffu) | 0x80000000u);
    EXPECT_EQ (colour (juce::TextButton::buttonOnColourId).getARGB(), (raised.getARGB() & 0x00ffffffu) | 0xa8000000u);
    EXPECT_EQ (colour (juce::TreeView::backgroundColourId), panel);
    EXPECT_EQ (colour (juce::HyperlinkButton::textColourId), colour (StyleSheet::linkColourId));
    EXPECT_EQ (colour (juce::TabbedButtonBar::frontTextColourId), colour (StyleSheet::complementColourId));

    // darker() multiplies each channel by 1 / 1.4 and truncates; the alpha becomes 0xd9.
    const auto darkBackground = colour (juce::Slider::textBoxBackgroundColourId);
    EXPECT_EQ (darkBackground.getAlpha(), 0xd9);
    // The cast drops the fraction as the darkening does: a red of 209 gives 149.28 and so 149.
    EXPECT_EQ (darkBackground.getRed(), (juce::uint8) (background.getRed() / 1.4f));
    EXPECT_EQ (darkBackground.getBlue(), (juce::uint8) (background.getBlue() / 1.4f));
}

TEST (StyleSheet, LightSchemeTestReadsTheDefaultLook)
{
    ensureStyleSheetIsDefault();
    // The changes go to the default look itself, because isLightScheme takes no argument and reads
    // whatever look is the default.
    auto* look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (look, nullptr);

    EXPECT_FALSE (isLightScheme());
    look->setColourScheme (juce::Colour (0xff87ceeb), 0.2f, 0.3f);
    EXPECT_TRUE (isLightScheme());
    // Brightness exactly 0.5 (0x80 / 255 rounds up to it) is light.
    look->setColourScheme (juce::Colour::fromHSV (0.3f, 0.5f, 0.5f, 1.0f), 0.2f, 0.0f);
    EXPECT_TRUE (isLightScheme());
    // One step below the limit: 127 / 255 is 0.498, where the previous seed was stored as 128 /
    // 255, or 0.502.
    look->setColourScheme (juce::Colour (0xff7f7f7f), 0.2f, 0.0f);
    EXPECT_FALSE (isLightScheme());
}

TEST (StyleSheet, EnsureDefaultInstallsOneLookOnly)
{
    juce::LookAndFeel_V4 other;
    // Starts from a default that is not a StyleSheet, so the next call has something to replace.
    juce::LookAndFeel::setDefaultLookAndFeel (&other);

    ensureStyleSheetIsDefault();
    auto* first = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (first, nullptr);

    ensureStyleSheetIsDefault();
    // The same address shows that the second call found a StyleSheet in place and kept it, along
    // with any scheme it had been given.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);
}

TEST (StyleSheet, EnsureDefaultFromAnotherThreadIsPostedToTheMessageThread)
{
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);

    // The worker never waits for the message thread, which here waits for it.
    std::thread worker ([]
                        { ensureStyleSheetIsDefault(); });
    // Once the worker is joined its request has been posted, but no messages have been handled
    // yet, so the default is certain to be the old look at the next check.
    worker.join();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other);

    // Handling messages here lets the posted request run. It also replaces the local look before
    // that goes out of scope.
    EXPECT_TRUE (testsupport::pumpUntil ([]
                                         { return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; }));
}

TEST (StyleSheet, AThreadToldToExitLeavesTheLookAlone)
{
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);

    // A framework thread and not a std::thread, because only the former carries the exit flag that
    // this test is about.
    struct Worker : juce::Thread
    {
        Worker()
            : juce::Thread ("look")
        {
        }

        void run() override
        {
            // The thread raises its own exit flag before the call, so the flag is certain to be
            // set when the look is asked for, with no race against the test's thread.
            signalThreadShouldExit();
            ensureStyleSheetIsDefault();
        }
    } worker;

    // Nothing pumps messages here: a worker that waited for them would hang.
    worker.startThread();
    // The limit is 5000 milliseconds; a worker stuck waiting for messages fails here instead of
    // blocking the whole run.
    EXPECT_TRUE (worker.waitForThreadToExit (5000));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    // The local look is still the default at this point. Passing null returns to the framework's
    // own default before the local one is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (StyleSheet, TheSharedObjectMakesANewLookTheDefault)
{
    auto data = MySharedData::getInstance();
    auto* first = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (first, nullptr);
    // Marks the first look with a seed other than the default, so the last check can tell a new
    // look from the old one handed out again.
    first->setColourScheme (juce::Colour (0xff87ceeb), 0.2f, 0.3f);

    // The old handle is let go before the next one is asked for, so that a new shared object, and
    // a new look with it, has to be made.
    data.reset();
    data = MySharedData::getInstance();
    auto* second = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second->findColour (StyleSheet::seedColourId), StyleSheet::getDefaultSeed());
}

TEST (StyleSheet, EveryFontResolvesToAnEmbeddedTypeface)
{
    StyleSheet look;
    const auto faces = look.getTypefaces();
    // Both faces are followed through their pointers below, so the test stops here if either
    // failed to load.
    ASSERT_NE (faces->regular, nullptr);
    ASSERT_NE (faces->italic, nullptr);

    EXPECT_EQ (faces->regular->getName(), "Poppins");
    EXPECT_EQ (faces->italic->getName(), "Poppins");
    EXPECT_TRUE (faces->italic->getStyle().contains ("Italic"));

    // The family asked for is ignored and only the slant counts: bold text gets the regular face,
    // and a style named "Oblique" gets the italic one just as the italic flag does.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Comic Sans", 12.0f, juce::Font::italic)), faces->italic);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Serif", 30.0f, juce::Font::bold)), faces->regular);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (10.0f)), faces->regular);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Any", "Oblique", 14.0f)), faces->italic);
}

TEST (StyleSheet, LivingLooksShareOneTypefaceRecord)
{
    // Looks made earlier in the same process (the default look lives to the
    // end) hold the record too: they are counted out.
    std::weak_ptr<StyleSheet::Typefaces> record;
    long heldElsewhere = 0;

    {
        auto a = std::make_unique<StyleSheet>();
        auto b = std::make_unique<StyleSheet>();
        EXPECT_EQ (a->getTypefaces(), b->getTypefaces());
        record = a->getTypefaces();
        // The two looks made here hold one reference each, and the weak pointer adds none. With
        // the default look alive the count would be 3, which leaves 1 held elsewhere.
        heldElsewhere = record.use_count() - 2;
        a.reset();
        // The second look alone must keep the record alive after the first is gone.
        EXPECT_FALSE (record.expired());
    }

    EXPECT_EQ (record.use_count(), heldElsewhere);

    StyleSheet third;
    EXPECT_NE (third.getTypefaces()->regular, nullptr);

    // If nobody else held the record, it was freed with the two looks, and a weak pointer never
    // comes back to life even though the third look has a record. Otherwise the third look must
    // have joined the one that was still there.
    if (heldElsewhere == 0)
    {
        EXPECT_TRUE (record.expired()); // the third look loaded the fonts afresh
    }
    else
    {
        EXPECT_EQ (third.getTypefaces(), record.lock());
    }
}

TEST (StyleSheet, CapitalizeFirstLetter)
{
    // Only the first character may change. An empty text stays empty, a leading digit has no
    // capital form, and the rest keeps its case, so "mIXED" becomes "MIXED" and not "Mixed".
    EXPECT_EQ (capitalizeFirstLetter (""), "");
    EXPECT_EQ (capitalizeFirstLetter ("a"), "A");
    EXPECT_EQ (capitalizeFirstLetter ("name of preset"), "Name of preset");
    EXPECT_EQ (capitalizeFirstLetter ("1st take"), "1st take");
    EXPECT_EQ (capitalizeFirstLetter ("mIXED"), "MIXED");
}
