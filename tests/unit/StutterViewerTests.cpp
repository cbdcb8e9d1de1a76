#include "EditorSketch.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "controls/StutterViewer.h"
#include "controls/ZemblaUI.h"
#include "effect/ZozeruProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const auto deepColour = juce::Colour (0xff406080);

ZemblaUI* makePanel (ZozeruProcessor& effect)
{
    ensureStyleSheetIsDefault();
    return dynamic_cast<ZemblaUI*> (effect.createUI());
}

/** The effect at 48 kHz (a bar of 96000 samples) with its panel, the capture
    view given a fixed background and a size of its own. */
struct ViewerFixture
{
    ViewerFixture()
    {
        // The shared rate a main instance would have set: the view's bar.
        shared->sampleRate = 48000.0;
        effect.setPlayHead (&head);
        effect.prepareToPlay (48000.0, blockSize);
        EXPECT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! effect.isBusy(); }));
        viewer.setSize (400, 100);
        viewer.setColour (StyleSheet::deepBackgroundColourId, deepColour);
    }

    ~ViewerFixture()
    {
        ui.reset();
        effect.setPlayHead (nullptr);
        shared->sampleRate = previousRate;
        shared->playHead.setPosition ({});
    }

    /** One block of a 440 Hz sine of the amplitude (0 for silence), as the
        host would hand it on with the shared transport following. */
    void process (float amplitude)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (head.samples + i) / 48000.0));

        shared->playHead.syncToHost (&head);
        juce::MidiBuffer midi;
        effect.process (block, midi);
        head.samples += blockSize;
    }

    /** Blocks until the condition holds after one, at most two bars. */
    bool processUntil (float amplitude, const std::function<bool()>& condition)
    {
        for (int b = 0; b < 2 * 96000 / blockSize; ++b)
        {
            process (amplitude);

            if (condition())
                return true;
        }

        return false;
    }

    static constexpr int blockSize = 375;
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    const double previousRate = shared->sampleRate.load();
    testsupport::TestPlayHead head { testsupport::transportAt (120.0), 48000.0 };
    ZozeruProcessor effect;
    std::unique_ptr<ZemblaUI> ui { makePanel (effect) };
    StutterViewer& viewer = ui->getStutterViewer();
};

/** The rows of column x whose pixel differs from the one at row 8 (above
    any envelope the tests draw). */
std::vector<int> inkedRows (const juce::Image& image, int x)
{
    std::vector<int> rows;
    const auto background = image.getPixelAt (x, 8);

    for (int y = 8; y < image.getHeight() - 8; ++y)
        if (image.getPixelAt (x, y) != background)
            rows.push_back (y);

    return rows;
}
} // namespace

TEST (StutterViewer, ASmallViewShowsOnlyItsBackground)
{
    ViewerFixture f;
    f.processUntil (0.5f, []
                    { return false; });

    for (const auto size : { juce::Point<int> (49, 40), juce::Point<int> (400, 9) })
    {
        f.viewer.setSize (size.x, size.y);
        const auto image = snapshotOf (f.viewer);

        EXPECT_TRUE (testsupport::inkBounds (image, [] (juce::Colour c)
                                             { return c != deepColour; })
                         .isEmpty())
            << size.toString();
    }
}

TEST (StutterViewer, ASilentRingIsFlatAndASineIsNot)
{
    ViewerFixture f;
    f.processUntil (0.0f, []
                    { return false; });

    // Only the centre line and its outline.
    auto image = snapshotOf (f.viewer);

    for (const auto x : { 100, 200, 300 })
        for (const auto y : inkedRows (image, x))
            EXPECT_LE (std::abs (y - 50), 2) << "silence, column " << x;

    // A sine of amplitude 0.5 (rms 0.35) reaches half way to the edges.
    f.processUntil (0.5f, []
                    { return false; });
    image = snapshotOf (f.viewer);

    for (const auto x : { 150, 200, 250 })
    {
        const auto rows = inkedRows (image, x);
        ASSERT_FALSE (rows.empty()) << x;
        EXPECT_NEAR (rows.front(), 25, 3) << "sine, column " << x;
        EXPECT_NEAR (rows.back(), 75, 3) << "sine, column " << x;
    }
}

TEST (StutterViewer, ShadesWhatLiesOutsideTheLoop)
{
    struct Case
    {
        int step;
        double length;
        int loopStart, loopEnd;
    };

    // The second loop runs past the end of the bar into its start.
    for (const auto c : { Case { 3, 1.0 / 16.0, 18000, 24000 }, Case { 15, 1.0 / 8.0, 90000, 6000 } })
    {
        ViewerFixture f;
        f.effect.getParam (ZozeruProcessor::lengthIndex)->setValueFromReal ((float) c.length);
        f.effect.chanceSequence.setStep (c.step, 1.0f);

        ASSERT_TRUE (f.processUntil (0.0f, [&]
                                     { return f.effect.engine.getDisplayLoopStart() == c.loopStart; }));
        ASSERT_EQ (f.effect.engine.getDisplayLoopEnd(), c.loopEnd);

        const auto image = snapshotOf (f.viewer);
        const auto a = c.loopStart * 400 / 96000;
        const auto e = c.loopEnd * 400 / 96000;
        const auto wraps = a > e;
        const auto play = (int) (400.0f * f.effect.getPlayPosition());

        for (int x = 8; x < 392; ++x)
        {
            if (std::abs (x - a) < 3 || std::abs (x - e) < 3 || std::abs (x - play) < 2)
                continue;

            const auto inLoop = wraps ? (x > a || x < e) : (x > a && x < e);
            const auto pixel = image.getPixelAt (x, 20);

            // Inside the loop the background shows (the frame's faint glint
            // brightens it a little near the edges).
            if (inLoop)
                EXPECT_NEAR (pixel.getBrightness(), deepColour.getBrightness(), 0.04f) << "loop " << c.loopStart << ".." << c.loopEnd << ", x " << x;
            else
                EXPECT_LT (pixel.getBrightness(), deepColour.getBrightness() * 0.5f) << "loop " << c.loopStart << ".." << c.loopEnd << ", x " << x;
        }

        // The two loop marks.
        EXPECT_NE (image.getPixelAt (a, 50), image.getPixelAt (a + 2, 50));
        EXPECT_NE (image.getPixelAt (e, 50), image.getPixelAt (e + 2, 50));
    }
}

TEST (StutterViewer, TheEnvelopeLevelIsLogarithmic)
{
    EXPECT_EQ (StutterViewer::levelOf (0.0), 0.0f);
    EXPECT_FLOAT_EQ (StutterViewer::levelOf (1.0), 0.6f);
    EXPECT_FLOAT_EQ (StutterViewer::levelOf (std::pow (2.0, -9.0)), 0.0f);
    EXPECT_EQ (StutterViewer::levelOf (1.0e-6), 0.0f);
    EXPECT_FLOAT_EQ (StutterViewer::levelOf (64.0), 1.0f);
}

TEST (StutterViewer, KeptLevelsFollowTheRecordingAsAFreshViewMeasuresIt)
{
    ViewerFixture f;
    f.processUntil (0.0f, []
                    { return false; });
    const auto silent = snapshotOf (f.viewer);

    // Less than half a bar goes by between the looks, a part of it loud and
    // a part silent again: the view measures again only what was recorded.
    for (const auto amplitude : { 0.5f, 0.0f })
        for (int b = 0; b < 96000 / 8 / ViewerFixture::blockSize; ++b)
            f.process (amplitude);

    const auto kept = snapshotOf (f.viewer);

    StutterViewer fresh (&f.effect);
    f.ui->addAndMakeVisible (fresh);
    fresh.setBounds (f.viewer.getBounds());
    fresh.setColour (StyleSheet::deepBackgroundColourId, deepColour);
    const auto measured = snapshotOf (fresh);

    EXPECT_GT (testsupport::largestDifference (silent, kept, silent.getBounds()), 30) << "the loud stretch shows";
    EXPECT_EQ (testsupport::largestDifference (kept, measured, kept.getBounds()), 0);
}
