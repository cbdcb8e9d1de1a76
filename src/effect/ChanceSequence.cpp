/*
 * Keeps the step probabilities within 0..1 and draws against them. Editor writes and state loads
 * both go through setStep, so its limits hold for each stored value.
 */
#include "ChanceSequence.h"

#include "parameters/StoredNumbers.h"

ChanceSequence::ChanceSequence()
{
    for (auto& step : steps)
        step.store (0.0f);

    random.setSeedRandomly();
    random.setSeed (juce::Time::currentTimeMillis() % 1000);
}

float ChanceSequence::getStep (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numSteps) ? steps[(size_t) index].load (std::memory_order_relaxed) : 0.0f;
}

void ChanceSequence::setStep (int index, float probability) noexcept
{
    // The finite check comes first because a NaN would pass through jlimit; infinities become 0
    // too.
    if (juce::isPositiveAndBelow (index, numSteps))
        steps[(size_t) index].store (std::isfinite (probability) ? juce::jlimit (0.0f, 1.0f, probability) : 0.0f,
                                     std::memory_order_relaxed);
}

bool ChanceSequence::draw (int k) noexcept
{
    const auto probability = getStep (k);
    const auto r = random.nextFloat();
    // nextFloat stays below 1, so probability 1 fires on every draw and 0 on none.
    return probability > r;
}

juce::Identifier ChanceSequence::keyFor (int index)
{
    return "prob" + juce::String (index);
}

void ChanceSequence::saveToTree (juce::ValueTree tree) const
{
    // A ValueTree refers to shared data, so the caller's tree receives the properties.
    for (int i = 0; i < numSteps; ++i)
        tree.setProperty (keyFor (i), (double) steps[(size_t) i].load(), nullptr);
}

void ChanceSequence::loadFromTree (juce::ValueTree tree)
{
    for (int i = 0; i < numSteps; ++i)
        setStep (i, (float) juce::jlimit (0.0, 1.0, readStoredNumber (tree, keyFor (i), 0.0)));
}
