/*
 * Keeps the transport position in two forms: a plain copy, held, which the writers edit under a
 * spin lock, and a set of atomics that publish() fills from it. Each writer tries the lock,
 * changes held and publishes before the lock is released; readers rebuild a PositionInfo from the
 * atomics and never touch held. The free helpers supply fallback values, and the members of the
 * same names apply them to a fresh copy. lastPpq carries the musical position from one update to
 * the next.
 */
#include "CustomPlayHead.h"

#include <thread>

// syncToHost and advance rely on this fallback too, so a position without a tempo still moves at
// 120 BPM.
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

// Time in seconds and samples stay absent here, so advance counts from 0. Until publish() runs,
// the published flags are 0 and a reader would find every optional field absent.
CustomPlayHead::CustomPlayHead()
{
    held.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    held.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (30));
    held.setBpm (120.0);
    held.setPpqPosition (0.0);
    held.setPpqPositionOfLastBarStart (0.0);
    held.setIsPlaying (true);
    publish();
}

//==============================================================================
void CustomPlayHead::publish() noexcept
{
    // A sequence lock: the counter is odd while the fields change. Each
    // field is stored with release, so the odd count stored before it is
    // seen by any reader that reads the new field (its loads acquire);
    // the counter is made even again with release. A reader whose two reads
    // of the counter agree (and are even) therefore read no field of an
    // overlapping write. Only loads and stores of atomics, no stand-alone
    // fence: plain moves on x86, and orderings ThreadSanitizer follows.
    constexpr auto release = std::memory_order_release;
    // A relaxed read is enough: writerLock admits one writer at a time, so nobody else changes the
    // counter. A count of 6 becomes 7 here and 8 at the end.
    const auto start = sequence.load (std::memory_order_relaxed);
    sequence.store (start + 1, std::memory_order_relaxed);

    // Presence travels in these bits because the stored numbers cannot show it: a ppq of 0.0 may
    // be a real position or an absent one.
    juce::uint32 f = 0;
    const auto set = [&f] (bool condition, Flags flag)
    {
        if (condition)
            f |= flag;
    };

    const auto sig = held.getTimeSignature();
    set (sig.hasValue(), hasTimeSignature);
    numerator.store (sig.hasValue() ? sig->numerator : 4, release);
    denominator.store (sig.hasValue() ? sig->denominator : 4, release);

    set (held.getBpm().hasValue(), hasBpm);
    bpm.store (held.getBpm().orFallback (0.0), release);
    set (held.getPpqPosition().hasValue(), hasPpq);
    ppq.store (held.getPpqPosition().orFallback (0.0), release);
    set (held.getPpqPositionOfLastBarStart().hasValue(), hasLastBarStart);
    lastBarStart.store (held.getPpqPositionOfLastBarStart().orFallback (0.0), release);

    // A frame rate does not go into one atomic as it is, so it is split into its base rate and two
    // flag bits, from which getPositionInfo puts it together again.
    const auto frame = held.getFrameRate();
    set (frame.hasValue(), hasFrameRate);
    set (frame.hasValue() && frame->isDrop(), frameDrop);
    set (frame.hasValue() && frame->isPullDown(), framePullDown);
    frameBase.store (frame.hasValue() ? frame->getBaseRate() : 0, release);

    set (held.getTimeInSeconds().hasValue(), hasTimeInSeconds);
    timeInSeconds.store (held.getTimeInSeconds().orFallback (0.0), release);
    set (held.getTimeInSamples().hasValue(), hasTimeInSamples);
    timeInSamples.store (held.getTimeInSamples().orFallback (0), release);

    set (held.getIsPlaying(), isPlaying);
    set (held.getIsRecording(), isRecording);
    set (held.getIsLooping(), isLooping);
    flags.store (f, release);

    sequence.store (start + 2, release);
}

juce::AudioPlayHead::PositionInfo CustomPlayHead::getPositionInfo() const
{
    // Retries until one copy is whole. The first 65 failed tries repeat at once; from the 66th on,
    // each gives up the time slice.
    for (int attempt = 0;; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1u) == 0)
        {
            // Acquire loads: the second read of the counter cannot move
            // before them, and a field of a newer write brings that write's
            // odd count with it.
            constexpr auto acquire = std::memory_order_acquire;
            const auto f = flags.load (acquire);
            const auto num = numerator.load (acquire), den = denominator.load (acquire), base = frameBase.load (acquire);
            const auto tempo = bpm.load (acquire), quarter = ppq.load (acquire), barStart = lastBarStart.load (acquire), seconds = timeInSeconds.load (acquire);
            const auto samples = timeInSamples.load (acquire);

            // If the count was 8 before the loads and is 9 or 10 now, the locals may mix two
            // positions and are dropped.
            if (sequence.load (std::memory_order_relaxed) == before)
            {
                const auto has = [f] (Flags flag)
                { return (f & flag) != 0; };
                // Fields whose flag is clear stay absent, so callers can still apply their own
                // fallbacks.
                PositionInfo info;

                if (has (hasTimeSignature))
                    info.setTimeSignature (TimeSignature { num, den });

                if (has (hasBpm))
                    info.setBpm (tempo);

                if (has (hasPpq))
                    info.setPpqPosition (quarter);

                if (has (hasLastBarStart))
                    info.setPpqPositionOfLastBarStart (barStart);

                if (has (hasFrameRate))
                    info.setFrameRate (FrameRate().withBaseRate (base).withDrop (has (frameDrop)).withPullDown (has (framePullDown)));

                if (has (hasTimeInSeconds))
                    info.setTimeInSeconds (seconds);

                if (has (hasTimeInSamples))
                    info.setTimeInSamples (samples);

                info.setIsPlaying (has (isPlaying));
                info.setIsRecording (has (isRecording));
                info.setIsLooping (has (isLooping));
                return info;
            }
        }

        // A write is under way: it takes a few dozen instructions.
        if (attempt > 64)
            std::this_thread::yield();
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    return getPositionInfo();
}

//==============================================================================
void CustomPlayHead::setBpm (float newBpm)
{
    // A tempo that arrives while another writer holds the lock is dropped, not kept for later.
    const juce::SpinLock::ScopedTryLockType sl (writerLock);

    if (! sl.isLocked())
        return;

    held.setBpm ((double) newBpm);
    publish();
}

void CustomPlayHead::setPosition (const PositionInfo& newPosition)
{
    const juce::SpinLock::ScopedTryLockType sl (writerLock);

    if (! sl.isLocked())
        return;

    held = newPosition;
    // Keeps a later syncToHost, whose host may give no musical position, from falling back to the
    // position before this replacement.
    lastPpq = ::getPpqPositionOrZero (held);
    publish();
}

void CustomPlayHead::syncToHost (juce::AudioPlayHead* host)
{
    if (host == nullptr)
        return;

    // The host is asked before the lock is taken, so the lock covers only the copying into held.
    const auto hostPosition = host->getPosition();

    if (! hostPosition.hasValue())
        return;

    const juce::SpinLock::ScopedTryLockType sl (writerLock);

    if (! sl.isLocked())
        return;

    if (const auto sig = hostPosition->getTimeSignature())
        held.setTimeSignature (*sig);

    // Without a host tempo the held one stays, say 140; only if that is absent too does it become
    // 120.
    held.setBpm (hostPosition->getBpm().orFallback (::getBpmOrDefault (held)));

    held.setIsPlaying (hostPosition->getIsPlaying());
    held.setIsRecording (hostPosition->getIsRecording());
    held.setIsLooping (hostPosition->getIsLooping());

    // A host that reports no musical position leaves the transport at the last known one instead
    // of jumping to 0.
    const auto newPpq = hostPosition->getPpqPosition().orFallback (lastPpq);
    held.setPpqPosition (newPpq);
    lastPpq = newPpq;

    held.setPpqPositionOfLastBarStart (hostPosition->getPpqPositionOfLastBarStart().orFallback (0.0));

    // Absent values are copied as absent.
    held.setFrameRate (hostPosition->getFrameRate());
    held.setTimeInSeconds (hostPosition->getTimeInSeconds());
    held.setTimeInSamples (hostPosition->getTimeInSamples());
    publish();
}

void CustomPlayHead::advance (int numSamples, float sampleRate)
{
    const juce::SpinLock::ScopedTryLockType sl (writerLock);

    if (! sl.isLocked())
        return;

    held.setIsPlaying (true);

    const auto samples = (juce::int64) ((float) held.getTimeInSamples().orFallback (0) + (float) numSamples);
    held.setTimeInSamples (samples);

    // The position at the start of this block; the increment below is added to it.
    lastPpq = ::getPpqPositionOrZero (held);

    // Without a sample rate the position stays where it is rather than
    // becoming infinite.
    if (sampleRate <= 0.0f)
    {
        held.setPpqPosition (lastPpq);
        publish();
        return;
    }

    // Quarter notes in this block: 512 samples at 120 BPM and 48000 Hz give 512 * 2 / 48000, about
    // 0.0213.
    const auto increment = (float) numSamples * ((float) ::getBpmOrDefault (held) * (1.0f / 60.0f) * (1.0f / sampleRate));
    held.setPpqPosition (lastPpq + (double) increment);
    // Derived from the whole sample count, not summed block by block, so a changed sample rate
    // rescales the entire time.
    held.setTimeInSeconds ((double) ((float) samples / sampleRate));
    publish();
}

//==============================================================================
double CustomPlayHead::getBpmOrDefault() const { return ::getBpmOrDefault (getPositionInfo()); }
// The leading :: picks the free function; without it the name would find this member, which takes
// no argument. Each call takes its own snapshot, so values that must belong together should come
// from one getPositionInfo() copy.
double CustomPlayHead::getPpqPositionOrZero() const { return ::getPpqPositionOrZero (getPositionInfo()); }
int CustomPlayHead::getTimeSigNumeratorOrDefault() const { return ::getTimeSigNumeratorOrDefault (getPositionInfo()); }
