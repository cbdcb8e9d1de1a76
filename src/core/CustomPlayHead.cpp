#include "CustomPlayHead.h"

double getBpmOrDefault (const juce::AudioPlayHead::PositionInfo& position)
{
    return position.getBpm().orFallback (120.0);
}

double getPpqPositionOrZero (const juce::AudioPlayHead::PositionInfo& position)
{
    return position.getPpqPosition().orFallback (0.0);
}

int getTimeSigNumeratorOrDefault (const juce::AudioPlayHead::PositionInfo& position)
{
    if (const auto sig = position.getTimeSignature())
        return sig->numerator;

    return 4;
}

CustomPlayHead::CustomPlayHead()
{
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    position.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (30));
    position.setBpm (120.0);
    position.setPpqPosition (0.0);
    position.setPpqPositionOfLastBarStart (0.0);
    position.setIsPlaying (true);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    return position;
}

void CustomPlayHead::setBpm (float bpm)
{
    position.setBpm ((double) bpm);
}

void CustomPlayHead::syncToHost (juce::AudioPlayHead* host)
{
    if (host == nullptr)
        return;

    const auto hostPosition = host->getPosition();

    if (! hostPosition.hasValue())
        return;

    if (const auto sig = hostPosition->getTimeSignature())
        position.setTimeSignature (*sig);

    position.setBpm (hostPosition->getBpm().orFallback (getBpmOrDefault()));

    position.setIsPlaying (hostPosition->getIsPlaying());
    position.setIsRecording (hostPosition->getIsRecording());
    position.setIsLooping (hostPosition->getIsLooping());

    const auto ppq = hostPosition->getPpqPosition().orFallback (lastPpq);
    position.setPpqPosition (ppq);
    lastPpq = ppq;

    position.setPpqPositionOfLastBarStart (hostPosition->getPpqPositionOfLastBarStart().orFallback (0.0));

    // Absent values are copied as absent.
    position.setFrameRate (hostPosition->getFrameRate());
    position.setTimeInSeconds (hostPosition->getTimeInSeconds());
    position.setTimeInSamples (hostPosition->getTimeInSamples());
}

void CustomPlayHead::advance (int numSamples, float sampleRate)
{
    position.setIsPlaying (true);

    const auto samples = (juce::int64) ((float) position.getTimeInSamples().orFallback (0) + (float) numSamples);
    position.setTimeInSamples (samples);

    lastPpq = getPpqPositionOrZero();

    // Without a sample rate the position stays where it is rather than
    // becoming infinite.
    if (sampleRate <= 0.0f)
    {
        position.setPpqPosition (lastPpq);
        return;
    }

    const auto increment = (float) numSamples * ((float) getBpmOrDefault() * (1.0f / 60.0f) * (1.0f / sampleRate));
    position.setPpqPosition (lastPpq + (double) increment);
    position.setTimeInSeconds ((double) ((float) samples / sampleRate));
}

double CustomPlayHead::getBpmOrDefault() const { return ::getBpmOrDefault (position); }
double CustomPlayHead::getPpqPositionOrZero() const { return ::getPpqPositionOrZero (position); }
int CustomPlayHead::getTimeSigNumeratorOrDefault() const { return ::getTimeSigNumeratorOrDefault (position); }
