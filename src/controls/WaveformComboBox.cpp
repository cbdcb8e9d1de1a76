/*
 * Draws the icons of the wave selector from the settings of its own oscillator. buildWaveIcons
 * evaluates five shapes per pixel column into paths, adds them in a fixed order and appends a
 * sixth icon from the style sheet. The constructor calls it, and resized calls it again as long as
 * there are no icons, because without a size it adds none.
 */
#include "WaveformComboBox.h"

#include "editor/StyleSheet.h"

#include <array>
#include <cmath>

namespace
{
constexpr int randomWalkIcon = 69;
} // namespace

WaveformComboBox::WaveformComboBox (const juce::String& name)
    : ZM_IconComboBox (name)
{
    buildWaveIcons();
}

WaveformComboBox::~WaveformComboBox() = default;

void WaveformComboBox::resized()
{
    ZM_IconComboBox::resized();

    if (getNumIcons() == 0)
        buildWaveIcons();

    repaint();
}

void WaveformComboBox::buildWaveIcons()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Returns before clearIcons, so a call without a size keeps the icons already made.
    if (w == 0 || h == 0)
        return;

    clearIcons();

    constexpr auto pi = juce::MathConstants<double>::pi;
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    // Semitones become a frequency ratio: an offset of 12 gives 2.
    const auto ratio = std::pow (2.0, (double) oscillator.getPitchOffset() / 12.0);
    const auto phi = (double) oscillator.getPhaseOffsetTarget();
    const auto s = (double) oscillator.getSkew();

    // This order is the icon index and so the wave type that WaveGeneratorGraph passes to its
    // oscillator; the random walk follows as index 5.
    enum
    {
        sine,
        sawDown,
        sawUp,
        triangle,
        square,
        numShapes
    };
    std::array<juce::Path, numShapes> paths;

    for (int column = 0; column < w; ++column)
    {
        const auto x = (double) column;
        auto a = std::fmod (std::fmod (x / (double) w * 4.0 * twoPi + phi, twoPi) * ratio, twoPi);

        if (s != 0.0)
        {
            a = std::fmod (a + s * std::cos (a), twoPi);

            while (a < 0.0)
                a += twoPi;
        }
        else
        {
            a += phi;

            if (a < 0.0)
                a += twoPi;
        }

        if (a > twoPi)
            a -= twoPi;

        // e ramps from -1 to 1 and jumps at pi, and t runs a quarter cycle ahead of a. At a = 0
        // both e and the triangle are 0, and at pi / 2 the triangle peaks at 1, in step with the
        // sine.
        const auto e = std::fmod (a + pi, twoPi) / pi - 1.0;
        const auto t = std::fmod (a + pi * 0.5, twoPi) / twoPi;

        std::array<double, numShapes> values;
        values[sine] = (double) BlepOscillator::sineAt ((float) a);
        values[sawDown] = -e;
        values[sawUp] = e;
        values[triangle] = t < 0.5 ? (2.0 * t - 0.5) * 2.0 : (1.0 - 2.0 * (t - 0.5) - 0.5) * 2.0;
        values[square] = a < pi ? 1.0 : -1.0;

        for (int shape = 0; shape < numShapes; ++shape)
        {
            const auto px = (float) x;
            const auto py = (float) (-(double) h * values[(size_t) shape]);

            if (column == 0)
                paths[(size_t) shape].startNewSubPath (px, py);
            else
                paths[(size_t) shape].lineTo (px, py);
        }
    }

    if (oscillator.isStereo())
    {
        // A mirrored copy below each trace: the second channel.
        const auto d = 1.2 * (double) paths[sine].getBounds().getHeight();
        // For h 20 the sine spans about 40, so d is about 48 and the mirrored copy runs from 28 to
        // 68, clear of the original's -20 to 20.
        const auto straight = juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, (float) d);
        const auto shifted = juce::AffineTransform (1.0f, 0.0f, 0.1f, 0.0f, -1.0f, (float) (d + 0.1));

        for (int shape = 0; shape < numShapes; ++shape)
        {
            auto& path = paths[(size_t) shape];
            auto copy = path;
            copy.applyTransform (shape == sine || shape == square ? straight : shifted);
            path.addPath (copy);
        }
    }

    juce::DrawablePath wave;
    wave.setStrokeThickness (3.0f);

    for (auto& path : paths)
    {
        wave.setPath (path);
        addIcon (wave);
    }

    juce::DrawablePath random;
    random.setStrokeThickness (3.0f);

    // With another look the path stays empty, but the icon is still added so that index 5 exists.
    if (auto* look = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        random.setPath (look->getIcon (randomWalkIcon).getPath());

    addIcon (random);
    repaint();
}
