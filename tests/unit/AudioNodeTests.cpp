/*
 * Checks how a node turns its volume, pan and mute parameters into channel gains, and how it
 * meters the blocks it is given. The gain tests set a parameter by its real value, let the node
 * recompute its gains and send a block of ones through it, so the samples that come out are the
 * gains themselves.
 */
#include "TestBuffers.h"
#include "core/AudioNode.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

namespace
{
void setReal (MidiParam& param, float real)
{
    // setValueInternal takes a position in 0..1, so a real value goes through the parameter's own
    // range first: -80 dB, the start of the volume range, becomes 0.
    const auto& range = param.getNormalisableRange();
    param.setValueInternal (range.convertTo0to1 (real), true, 0.0);
}

float gainDb (double dB)
{
    return (float) std::pow (10.0, dB / 20.0);
}

std::pair<float, float> gainsOf (AudioNode& node)
{
    auto buffer = testsupport::constantBlock (2, 64, 1.0f);
    // The gains are recomputed before they are applied, so that the block shows the parameter
    // values just set.
    node.updateGain();
    node.applyGain (buffer);
    return { buffer.getSample (0, 0), buffer.getSample (1, 63) };
}
} // namespace

TEST (AudioNode, ParametersAndDefaults)
{
    AudioNode node;
    EXPECT_EQ (node.volumeParam->getRawValue(), 0.0f);
    EXPECT_EQ (node.volumeParam->getRangeStart(), -80.0f);
    EXPECT_EQ (node.volumeParam->getRangeEnd(), 6.0f);
    EXPECT_EQ (node.volumeParam->getLabel(), "dB");
    // 0 dB lies 80 dB above the start of a range 86 dB wide, at about 0.93.
    EXPECT_FLOAT_EQ (node.volumeParam->getDefaultValue(), 80.0f / 86.0f);
    EXPECT_EQ (node.panParam->getRangeStart(), -100.0f);
    EXPECT_EQ (node.panParam->getDefaultValue(), 0.5f);
    EXPECT_EQ (node.soloParam->getName (10), "S");
    EXPECT_EQ (node.soloParam->getStateIdentifier().toString(), "Solo");
    EXPECT_EQ (node.muteParam->buttonMode.load(), MidiParam::ButtonMode::toggle);
    EXPECT_EQ (node.soloParam->buttonMode.load(), MidiParam::ButtonMode::toggle);
    // JUCE gives the index -1 to a parameter that has not been added to a processor.
    EXPECT_EQ (node.muteParam->getParameterIndex(), -1);
}

TEST (AudioNode, SoloAndMuteTakeTheLooksNamedColours)
{
    AudioNode node;
    node.takeLook();

    const auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto solo = node.soloParam->getValueObject()->colour;
    const auto mute = node.muteParam->getValueObject()->colour;
    EXPECT_EQ (solo, look.findColour (StyleSheet::soloColourId));
    EXPECT_EQ (mute, look.findColour (StyleSheet::muteColourId));
    // Without this, a look with one colour for both IDs would pass too.
    EXPECT_NE (solo, mute);
}

TEST (AudioNode, PanLawVolumeAndMute)
{
    AudioNode node;
    node.sharedData->sampleRate = 48000.0;

    auto [left, right] = gainsOf (node);
    EXPECT_NEAR (left, gainDb (-3.0), 1.0e-5f);
    EXPECT_NEAR (right, gainDb (-3.0), 1.0e-5f);

    setReal (*node.panParam, -100.0f);
    std::tie (left, right) = gainsOf (node);
    // The expected levels fit 3 - 3 / x dB, with x = 0.5 at the centre (-3 dB), and 0.99 and 0.01
    // for the two sides at full left (-0.03 dB and -297 dB).
    EXPECT_NEAR (left, gainDb (3.0 - 3.0 / 0.99), 1.0e-5f);
    EXPECT_EQ (right, 0.0f); // -297 dB is below the -100 dB cut

    setReal (*node.panParam, 0.0f);
    setReal (*node.volumeParam, -80.0f);
    std::tie (left, right) = gainsOf (node);
    // -80 dB is the factor 1e-4, so the lowest volume is quiet but not silent.
    EXPECT_NEAR (left, 1.0e-4f * gainDb (-3.0), 1.0e-9f);

    setReal (*node.muteParam, 1.0f);
    std::tie (left, right) = gainsOf (node);
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);

    // Unmuted, the gains of the unchanged "Pan" and "Volume" come back.
    setReal (*node.muteParam, 0.0f);
    std::tie (left, right) = gainsOf (node);
    EXPECT_NEAR (left, 1.0e-4f * gainDb (-3.0), 1.0e-9f);
    EXPECT_NEAR (right, 1.0e-4f * gainDb (-3.0), 1.0e-9f);
}

TEST (AudioNode, MonoBlockTouchesOnlyItsChannel)
{
    AudioNode node;
    node.sharedData->sampleRate = 48000.0;
    auto mono = testsupport::constantBlock (1, 32, 1.0f);
    node.updateGain();
    node.applyGain (mono);
    EXPECT_NEAR (mono.getSample (0, 5), gainDb (-3.0), 1.0e-5f);

    node.measureInput (mono);
    EXPECT_GT (node.inputPeak[0].load(), 0.0f);
    // The block has no second channel, so that meter keeps its initial 0.
    EXPECT_EQ (node.inputPeak[1].load(), 0.0f);
}

TEST (AudioNode, LevelsFollowAndDecay)
{
    AudioNode node;
    auto loud = testsupport::constantBlock (2, 100, 1.0f);
    loud.applyGain (0.5f);
    node.measureOutput (loud);

    // max(0, 0.5) then 0.95 * 0.5 + 0.05 * 0.5
    EXPECT_FLOAT_EQ (node.outputRms[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (node.outputPeak[1].load(), 0.5f);

    juce::AudioBuffer<float> silence (2, 100);
    silence.clear();
    node.measureOutput (silence);
    // Silence adds nothing to the average: 0.95 * 0.5 + 0.05 * 0 = 0.475.
    EXPECT_FLOAT_EQ (node.outputRms[0].load(), 0.5f * 0.95f);
}
