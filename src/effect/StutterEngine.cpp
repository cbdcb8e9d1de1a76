#include "StutterEngine.h"

#include <cmath>
#include <mutex>

namespace
{
float finiteIn (float value, float low, float high, float fallback)
{
    return std::isfinite (value) ? juce::jlimit (low, high, value) : fallback;
}

int positiveModulo (juce::int64 value, int length)
{
    const auto r = (int) (value % length);
    return r < 0 ? r + length : r;
}

double wrapInto (double position, int length)
{
    if (position >= 0.0 && position < (double) length)
        return position;

    auto wrapped = std::fmod (position, (double) length);

    if (wrapped < 0.0)
        wrapped += (double) length;

    // fmod of a value just below 0 can round up to the length itself.
    return wrapped < (double) length ? wrapped : 0.0;
}

/** A position that lies within rounding noise of a whole number is that
    whole number: hosts derive the musical position from their sample count,
    and a block that starts on a sample must not be taken for the sample
    before it. */
double snapToWhole (double value, double tolerance)
{
    const auto whole = std::round (value);
    return std::abs (value - whole) < tolerance ? whole : value;
}

// Far above the rounding of any host's position, far below a sample.
constexpr double positionTolerance = 1.0e-4;  // samples
constexpr double sixteenthTolerance = 1.0e-6; // sixteenth notes

// How often the Ring Maker looks for work; the wet path is silent for about
// this long (plus the time to make the ring) after the bar outgrows the ring.
constexpr int ringMakerPollMs = 5;
} // namespace

//==============================================================================
/** The process-wide thread that makes the larger rings the audio side asks
    for and frees the ones it hands back. Engines register on construction
    and leave on destruction; both wait for a pass over the engines to end,
    so the thread never touches an engine that is gone. */
class StutterEngine::RingMaker final : private juce::Thread
{
public:
    RingMaker()
        : juce::Thread ("Ring Maker")
    {
        startThread();
    }
    ~RingMaker() override { stopThread (4000); }

    static std::shared_ptr<RingMaker> getShared()
    {
        static std::mutex mutex;
        static std::weak_ptr<RingMaker> shared;
        const std::lock_guard<std::mutex> guard (mutex);

        auto maker = shared.lock();

        if (maker == nullptr)
        {
            maker = std::make_shared<RingMaker>();
            shared = maker;
        }

        return maker;
    }

    void add (StutterEngine& engine)
    {
        const juce::ScopedLock sl (lock);
        engines.add (&engine);
    }

    void remove (StutterEngine& engine)
    {
        const juce::ScopedLock sl (lock);
        engines.removeFirstMatchingValue (&engine);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            {
                const juce::ScopedLock sl (lock);

                for (auto* engine : engines)
                    engine->serveRingRequests();
            }

            wait (ringMakerPollMs);
        }
    }

    juce::CriticalSection lock;
    juce::Array<StutterEngine*> engines; // lock
};

float StutterEngine::passGainFor (int repeatCount, float decay)
{
    if (repeatCount == 0)
        return 1.0f;

    const auto x = -decay * (float) repeatCount;
    return x > -100.0f ? std::pow (10.0f, x * 0.05f) : 0.0f;
}

StutterEngine::Settings StutterEngine::Settings::sanitised() const
{
    Settings s;
    s.length = std::isfinite (length) ? juce::jlimit (1.0 / 64.0, 1.0, length) : 0.5;
    s.repeats = finiteIn (repeats, 1.0f, 16.0f, 8.0f);
    s.decay = finiteIn (decay, 0.0f, 3.0f, 0.2f);
    s.reverseChance = finiteIn (reverseChance, 0.0f, 1.0f, 0.0f);
    s.pitchChance = finiteIn (pitchChance, 0.0f, 1.0f, 0.0f);
    s.pitchShift = finiteIn (pitchShift, -12.0f, 12.0f, 0.0f);
    s.pitchRamp = finiteIn (pitchRamp, 0.0f, 1.0f, 0.5f);
    return s;
}

StutterEngine::SharedSamples::SharedSamples (int numChannels, int numSamples)
    : channels (numChannels)
    , size (numSamples)
    , data ((size_t) (numChannels * numSamples), true) // zeroed
{
}

float StutterEngine::SharedSamples::getMagnitude (int channel, int start, int n) const noexcept
{
    auto magnitude = 0.0f;

    for (int i = start; i < start + n; ++i)
        magnitude = juce::jmax (magnitude, std::abs (getSample (channel, i)));

    return magnitude;
}

void StutterEngine::SharedSamples::clear (int start, int n) noexcept
{
    for (int c = 0; c < channels; ++c)
        for (int i = start; i < start + n; ++i)
            setSample (c, i, 0.0f);
}

void StutterEngine::SharedSamples::copyFrom (int channel, int start, const juce::AudioBuffer<float>& source, int sourceChannel, int sourceStart, int n) noexcept
{
    const auto* from = source.getReadPointer (sourceChannel, sourceStart);

    for (int i = 0; i < n; ++i)
        setSample (channel, start + i, from[i]);
}

StutterEngine::Ring::Ring (int capacity)
    : samples (2, juce::jmax (1, capacity))
{
}

StutterEngine::StutterEngine (ChanceSequence& sequenceToUse)
    : sequence (sequenceToUse)
    , wetBuffer (2, 512)
    , ringMaker (RingMaker::getShared())
{
    effectRandom.setSeedRandomly();
    wetBuffer.clear();
    resizeRing (1024, 1024);
    publishForDisplay();
    ringMaker->add (*this);
}

StutterEngine::~StutterEngine()
{
    ringMaker->remove (*this);

    delete deliveredRing.exchange (nullptr);

    const auto scope = returnedFifo.read (returnedFifo.getNumReady());
    scope.forEach ([this] (int index)
                   { delete returnedRings[(size_t) index]; });
}

void StutterEngine::serveRingRequests()
{
    // Rings the audio side handed back.
    {
        const auto scope = returnedFifo.read (returnedFifo.getNumReady());
        scope.forEach ([this] (int index)
                       {
            delete returnedRings[(size_t) index];
            returnedRings[(size_t) index] = nullptr; });
    }

    auto wanted = ringRequest.load (std::memory_order_acquire);

    if (wanted <= 0 || deliveredRing.load (std::memory_order_acquire) != nullptr)
        return;

    deliveredRing.store (new Ring (wanted), std::memory_order_release);

    // A larger request made meanwhile stays for the next pass.
    ringRequest.compare_exchange_strong (wanted, 0, std::memory_order_acq_rel);
}

void StutterEngine::returnRing (Ring* old) noexcept
{
    if (old == nullptr)
        return;

    if (returnedFifo.getFreeSpace() > 0)
    {
        const auto scope = returnedFifo.write (1);
        scope.forEach ([this, old] (int index)
                       { returnedRings[(size_t) index] = old; });
        return;
    }

    // Cannot happen while the Ring Maker runs (it empties the FIFO every few
    // milliseconds and rings are replaced far more rarely); freeing here is
    // the last resort rather than a leak.
    delete old;
}

bool StutterEngine::takeLargerRing (int length)
{
    if (auto* fresh = deliveredRing.exchange (nullptr, std::memory_order_acq_rel))
    {
        if (fresh->getCapacity() > ring.getForOwner()->getCapacity())
        {
            // A reader may take the ring the moment it is published, so it
            // must already have a length that fits its storage; the block
            // then gives it the bar's length (and clears it) as for any
            // change of bar.
            fresh->length.store (1, std::memory_order_release);
            ring.publish (std::unique_ptr<Ring> (fresh), [this] (Ring* old)
                          { returnRing (old); });
        }
        else
        {
            returnRing (fresh);
        }
    }

    if (length <= ring.getForOwner()->getCapacity())
        return true;

    // Room for a quarter more, so that a tempo that keeps falling does not
    // ask for a new ring at every block.
    const auto wanted = (int) juce::jmin ((juce::int64) maximumRingLength, (juce::int64) length + length / 4);
    auto asked = ringRequest.load (std::memory_order_acquire);

    while (asked < wanted && ! ringRequest.compare_exchange_weak (asked, wanted, std::memory_order_acq_rel))
    {
    }

    return false;
}

int StutterEngine::stepAfter (double position, double spb) noexcept
{
    // Multiplied before dividing: a boundary that falls on a whole sample is
    // then met exactly.
    return (int) std::floor ((position + 1.0) * 16.0 / spb);
}

int StutterEngine::getRingLength() const noexcept
{
    return ring.getForOwner()->getLength();
}

int StutterEngine::samplesPerBar (const juce::AudioPlayHead::PositionInfo& position, double sampleRate)
{
    const auto signature = position.getTimeSignature();

    if (sampleRate == 0.0 || ! signature.hasValue())
        return 44100;

    auto bpm = position.getBpm().orFallback (120.0);

    if (! std::isfinite (bpm) || bpm <= 0.0)
        bpm = 120.0;

    const auto bar = 60.0 / bpm * (double) juce::jlimit (2, 20, signature->numerator) * sampleRate;

    if (! (bar >= 1.0))
        return 1;

    return bar < (double) maximumRingLength ? (int) bar : maximumRingLength;
}

double StutterEngine::barPhase (const juce::AudioPlayHead::PositionInfo& position)
{
    if (const auto bpm = position.getBpm(); bpm.hasValue() && *bpm == 0.0)
        return 0.0;

    const auto signature = position.getTimeSignature();
    const auto numerator = (double) juce::jlimit (2, 20, signature.hasValue() ? signature->numerator : 4);
    auto ppq = position.getPpqPosition().orFallback (0.0);

    if (! std::isfinite (ppq))
        ppq = 0.0;

    const auto phi = std::fmod (ppq, numerator) / numerator;
    return (phi < 0.0 || phi >= 1.0) ? 0.0 : phi;
}

void StutterEngine::resizeRing (int length, int capacity)
{
    length = juce::jlimit (1, maximumRingLength, length);
    auto* current = ring.getForOwner();

    if (current != nullptr && length <= current->getCapacity() && capacity <= current->getCapacity())
    {
        if (! ringIsSilent)
            current->samples.clear (0, length);

        current->length.store (length, std::memory_order_release);
    }
    else
    {
        // Only off the audio thread (construction and prepare), which frees
        // the replaced ring itself, at once unless the editor is reading it.
        auto next = std::make_unique<Ring> (juce::jmax (length, capacity));
        next->length.store (length, std::memory_order_release);
        ring.publish (std::move (next));
    }

    // Bring the playback state into the new ring, so that no read reaches
    // past its end.
    loopStart = positiveModulo (loopStart, length);
    loopEnd = positiveModulo (loopEnd, length);
    readPosition = wrapInto (readPosition, length);
}

void StutterEngine::prepare (int blockSize, int barHint, double sampleRate)
{
    const auto size = juce::jmax (1, blockSize);

    if (wetBuffer.getNumSamples() != size)
        wetBuffer.setSize (2, size);

    wetBuffer.clear();

    // prepare is not the audio thread: here the ring gets room for the bars
    // the audio thread will most likely need, and the length of the bar the
    // transport has now, so that the first block need not change it.
    const auto seconds = sampleRate > 0.0 ? std::min (preparedRingSeconds * sampleRate, (double) maximumRingLength) : 0.0;
    const auto bar = juce::jmin (barHint, maximumRingLength);
    resizeRing (bar > 0 ? bar : size, juce::jmax (size, bar, (int) seconds));

    // Every page of the storage is written here: otherwise the first blocks
    // would fault each one in as they clear and record the ring. Until the
    // first recording, a change of the bar length has nothing to clear.
    auto* current = ring.getForOwner();
    current->samples.clear (0, current->getCapacity());
    ringIsSilent = true;

    nextBarPosition = -1.0;
    waitingForRing = false;
    publishForDisplay();
}

void StutterEngine::record (const juce::AudioBuffer<float>& input, int writePosition)
{
    ringIsSilent = false;

    auto& capture = ring.getForOwner()->samples;
    const auto length = getRingLength();
    const auto n = input.getNumSamples();
    const auto channels = juce::jmin (input.getNumChannels(), 2);

    // Sample j goes to (w + j) modulo the ring length, so of a block longer
    // than the ring only its last ring-length samples remain.
    const auto firstKept = juce::jmax (0, n - length);
    const auto position = positiveModulo ((juce::int64) writePosition + firstKept, length);
    const auto count = n - firstKept;
    const auto firstPart = juce::jmin (count, length - position);

    for (int c = 0; c < channels; ++c)
    {
        capture.copyFrom (c, position, input, c, firstKept, firstPart);

        if (count > firstPart)
            capture.copyFrom (c, 0, input, c, firstKept + firstPart, count - firstPart);
    }
}

void StutterEngine::process (const juce::AudioBuffer<float>& input,
                             const juce::AudioPlayHead::PositionInfo& position,
                             double sampleRate,
                             const Settings& rawSettings)
{
    const auto settings = rawSettings.sanitised();
    const auto n = input.getNumSamples();

    // 1. Bar length and 2. bar phase, the position in the bar snapped to the
    // whole sample it is meant to be.
    barLength = samplesPerBar (position, sampleRate);
    const auto spb = (double) barLength;
    auto p = snapToWhole (barPhase (position) * spb, positionTolerance);

    if (p >= spb)
        p = 0.0;

    auto ppq = position.getPpqPosition().orFallback (0.0);

    if (! std::isfinite (ppq))
        ppq = 0.0;

    // 3. Buffers. A bar longer than the ring's storage waits, silent, for
    // the larger ring.
    if (wetBuffer.getNumSamples() != n)
        wetBuffer.setSize (2, n, false, false, true);

    wetBuffer.clear();

    waitingForRing = ! takeLargerRing (barLength);

    if (waitingForRing)
    {
        sequence.setCurrentStep (-1);
        nextBarPosition = -1.0;
        publishForDisplay();
        return;
    }

    if (getRingLength() != barLength)
        resizeRing (barLength, barLength);

    // 4. Record.
    const auto ringLength = getRingLength();
    const auto w = (int) p;

    if (w < ringLength)
        record (input, w);

    // 5. The step of the block (sixteenth notes of the ppq position modulo
    // 16) and the step of the bar at the block's first sample. While the
    // transport plays on, the step the previous block ended in carries over,
    // so that a boundary is never met twice: a bar a fraction of a sample
    // longer than the ring puts this block's start a hair before the end of
    // the previous one.
    auto s = std::fmod (std::trunc (snapToWhole (ppq * 4.0, sixteenthTolerance)), 16.0);
    auto distance = p - nextBarPosition;

    if (distance > spb * 0.5)
        distance -= spb;
    else if (distance < -spb * 0.5)
        distance += spb;

    const auto playsOn = nextBarPosition >= 0.0 && barLength == carriedBarLength && std::abs (distance) < 0.5;
    auto m = playsOn ? carriedStep : (int) std::floor (p * 16.0 / spb) % 16;

    // 6. Samples.
    const auto& capture = ring.getForOwner()->samples;
    const auto* ringLeft = capture.getChannel (0);
    const auto* ringRight = capture.getChannel (1);
    auto* wetLeft = wetBuffer.getWritePointer (0);
    auto* wetRight = wetBuffer.getWritePointer (1);
    const auto r = settings.pitchRamp;
    const auto repeats = (int) settings.repeats;
    auto lastSpeed = playbackRate;
    auto played = false;
    auto gainPass = repeatCount;
    auto passGain = passGainFor (repeatCount, settings.decay);

    // The step of the bar only changes at a boundary, and (i + p + 1) x 16
    // / spb never falls as i grows: the sample of the next change is found
    // once per boundary, with the same formula, instead of at every sample.
    auto rawStep = stepAfter (p, spb);
    const auto nextChange = [&] (int from)
    {
        // The first i after from whose step differs from rawStep.
        auto i = juce::jmax (from + 1, (int) std::ceil ((double) (rawStep + 1) * spb / 16.0 - p - 1.0) - 1);

        while (i > from + 1 && stepAfter ((double) (i - 1) + p, spb) != rawStep)
            --i;

        while (i < n && stepAfter ((double) i + p, spb) == rawStep)
            ++i;

        return i;
    };
    auto changeAt = stepAfter (p, spb) % 16 != m ? 0 : nextChange (0);

    // The speed within a block moves from playbackRate towards the
    // direction's rest speed by a fixed slope per sample, worked out again
    // only when the speed it starts from or the direction change.
    const auto slopeOf = [r] (float from, float sigma)
    { return ((double) sigma - (double) from) * ((double) r * 0.02); };
    auto slopeSigma = startRate < 0.0f ? -1.0f : 1.0f;
    auto slopeFrom = playbackRate;
    auto slope = slopeOf (slopeFrom, slopeSigma);
    auto playing = sequence.getCurrentStep() >= 0;

    // The speed at sample i of the block: the glide from the speed the block
    // (or the latest trigger or restart) started from towards the rest speed.
    const auto speedAt = [&slope, n] (float from, int index)
    { return juce::jlimit (-4.0f, 4.0f, (float) ((double) from + slope * (double) (float) index / (double) (float) n)); };

    // Set on the sample that fires a forward stutter: that sample plays the
    // slice's first sample itself, as a restarted pass does, so that the
    // pass spans the whole slice and ends on the next boundary. A backward
    // stutter steps into the slice from its end on that sample, as before.
    auto holdsStart = false;

    // The playback state lives in registers for the loop; it goes back to
    // the members around triggerStep, which works on them, and at the end.
    struct Playback
    {
        double readPosition, passTravel;
        float playbackRate, startRate;
        int repeatCount, loopStart, loopEnd;
    };

    Playback now {};
    const auto take = [&]
    { now = { readPosition, passTravel, playbackRate, startRate, repeatCount, loopStart, loopEnd }; };
    const auto save = [&]
    {
        readPosition = now.readPosition;
        passTravel = now.passTravel;
        playbackRate = now.playbackRate;
        startRate = now.startRate;
        repeatCount = now.repeatCount;
        loopStart = now.loopStart;
        loopEnd = now.loopEnd;
    };
    take();

    // The block runs in stretches between events: a step boundary, the end
    // of a pass and the end of the block. Within a stretch the speed's start,
    // its slope and the pass gain stay as they are, so only the samples
    // themselves are worked out there.
    int i = 0;

    while (i < n)
    {
        if (i == changeAt)
        {
            rawStep = stepAfter ((double) i + p, spb);
            changeAt = nextChange (i);

            if (rawStep % 16 != m)
            {
                save();
                const auto started = triggerStep (s, settings);
                take();

                if (started)
                {
                    now.readPosition = now.startRate > 0.0f ? now.loopStart : now.loopEnd;
                    now.passTravel = 0.0;
                    playing = true;
                    holdsStart = now.startRate > 0.0f;
                }

                // A block that spans more than one boundary hands each one the
                // sixteenth that has just been recorded.
                s = s + 1.0 >= 16.0 ? s - 15.0 : s + 1.0;
                m = rawStep % 16;
            }
        }

        // changeAt lies past i here: the stretch ends at the next boundary.
        const auto stretchEnd = juce::jmin (changeAt, n);

        if (! playing)
        {
            i = stretchEnd;
            continue;
        }

        const auto sigma = now.startRate < 0.0f ? -1.0f : 1.0f;

        if (now.playbackRate != slopeFrom || sigma != slopeSigma)
        {
            slopeFrom = now.playbackRate;
            slopeSigma = sigma;
            slope = slopeOf (slopeFrom, slopeSigma);
        }

        // The pass gain changes only with the pass: worked out again only then.
        if (now.repeatCount != gainPass)
        {
            gainPass = now.repeatCount;
            passGain = passGainFor (now.repeatCount, settings.decay);
        }

        const auto g = passGain;

        if (holdsStart)
        {
            // The position is the slice's start, a whole sample in the ring;
            // the sample's speed is the glide's, as for any sample played.
            holdsStart = false;
            const auto k = (int) now.readPosition;
            wetLeft[i] = g * ringLeft[k].load (std::memory_order_relaxed);
            wetRight[i] = g * ringRight[k].load (std::memory_order_relaxed);
            played = true;
            lastSpeed = speedAt (now.playbackRate, i);
            ++i;
        }

        // At the rest speed of +1 or -1 with no glide left, from a whole
        // sample, every read is a whole sample: those samples run through
        // the loop below in whole numbers, up to the sample whose step ends
        // the pass, which the general code then does (all of it exactly as
        // the general code would: whole positions are exact in double).
        const auto wholeSteps = slope == 0.0 && (now.playbackRate == 1.0f || now.playbackRate == -1.0f) && now.loopStart != now.loopEnd
                                && now.readPosition >= 0.0 && now.readPosition < (double) ringLength && now.readPosition == std::floor (now.readPosition);

        while (i < stretchEnd)
        {
            if (wholeSteps)
            {
                const auto done = i;
                auto k = (int) now.readPosition;

                if (now.playbackRate > 0.0f)
                {
                    while (i < stretchEnd)
                    {
                        auto next = k + 1;
                        auto past = next - now.loopEnd;

                        if (past < 0)
                            past += ringLength;
                        else if (past >= ringLength)
                            past -= ringLength;

                        if (past <= 1)
                            break;

                        if (next >= ringLength)
                            next = 0;

                        wetLeft[i] = g * ringLeft[next].load (std::memory_order_relaxed);
                        wetRight[i] = g * ringRight[next].load (std::memory_order_relaxed);
                        now.passTravel += 1.0;
                        k = next;
                        ++i;
                    }
                }
                else
                {
                    while (i < stretchEnd)
                    {
                        auto next = k - 1;
                        auto below = now.loopStart - next;

                        if (below <= 0)
                            below += ringLength;
                        else if (below > ringLength)
                            below -= ringLength;

                        if (below == 1)
                            break;

                        if (next < 0)
                            next = ringLength - 1;

                        wetLeft[i] = g * ringLeft[next].load (std::memory_order_relaxed);
                        wetRight[i] = g * ringRight[next].load (std::memory_order_relaxed);
                        now.passTravel += 1.0;
                        k = next;
                        ++i;
                    }
                }

                if (i > done)
                {
                    now.readPosition = (double) k;
                    played = true;
                    lastSpeed = now.playbackRate;
                }

                if (i == stretchEnd)
                    break;
            }

            auto v = speedAt (now.playbackRate, i);

            now.readPosition += v;
            now.passTravel += std::abs ((double) v);
            played = true;
            lastSpeed = v;

            // End of a pass: the position has just reached or passed the slice's
            // end (forwards) or fallen below its start (backwards), counted
            // modulo the ring so that an end just past the wrap point is found.
            // A slice as long as the ring (its end on its start) ends once the
            // whole ring has been travelled.
            bool passEnded;

            if (now.loopStart == now.loopEnd)
            {
                passEnded = now.passTravel >= (double) ringLength;
            }
            else if (v >= 0.0f)
            {
                auto past = now.readPosition - (double) now.loopEnd;

                if (past < 0.0)
                    past += ringLength;
                else if (past >= ringLength)
                    past -= ringLength;

                passEnded = past <= (double) v;
            }
            else
            {
                auto below = (double) now.loopStart - now.readPosition;

                if (below <= 0.0)
                    below += ringLength;
                else if (below > ringLength)
                    below -= ringLength;

                passEnded = below > 0.0 && below <= -(double) v;
            }

            if (passEnded)
            {
                ++now.repeatCount;

                if (now.repeatCount >= repeats)
                {
                    sequence.setCurrentStep (-1);
                    playing = false;
                    ++i;
                    break;
                }

                const auto len = (int) ((float) barLength * (float) settings.length);
                const auto restartSpeed = (double) now.playbackRate + ((double) sigma - (double) now.playbackRate) * (double) r;
                now.loopEnd = positiveModulo ((juce::int64) (std::abs (restartSpeed) * (double) len) + ringLength + now.loopStart, ringLength);
                now.readPosition = now.startRate > 0.0f ? now.loopStart : now.loopEnd;
                now.passTravel = 0.0;

                // The new pass plays at the speed its length was worked out for,
                // from this sample on (the glide within the block continues from it).
                now.playbackRate = (float) restartSpeed;
                lastSpeed = now.playbackRate;
            }

            // Wrap (a full modulo: the ring may be shorter than one speed step).
            now.readPosition = wrapInto (now.readPosition, ringLength);

            const auto k = (int) now.readPosition;
            const auto f = now.readPosition - (double) k;

            const auto sampleOf = [] (const std::atomic<float>* channel, int index)
            { return channel[index].load (std::memory_order_relaxed); };

            if (f == 0.0)
            {
                wetLeft[i] = g * sampleOf (ringLeft, k);
                wetRight[i] = g * sampleOf (ringRight, k);
            }
            else
            {
                const auto next = k + 1 < ringLength ? k + 1 : k;
                wetLeft[i] = (float) ((double) sampleOf (ringLeft, next) * f + (double) sampleOf (ringLeft, k) * (1.0 - f)) * g;
                wetRight[i] = (float) ((double) sampleOf (ringRight, next) * f + (double) sampleOf (ringRight, k) * (1.0 - f)) * g;
            }

            ++i;

            // A new pass has a new speed and gain: the next stretch starts here.
            if (passEnded)
                break;
        }
    }

    save();

    // 7. The speed carried into the next block.
    if (played)
        playbackRate = lastSpeed;

    carriedBarLength = barLength;
    carriedStep = m;
    nextBarPosition = std::fmod (p + (double) n, spb);

    publishForDisplay();
}

bool StutterEngine::triggerStep (double step, const Settings& settings)
{
    const auto k = (int) step;

    if (! sequence.draw (k))
        return false;

    sequence.setCurrentStep (k);
    repeatCount = 0;

    const auto spb = (double) barLength;
    const auto ringLength = getRingLength();
    const auto start = (int) (spb * step * 0.0625);
    const auto len = (int) (settings.length * spb);

    loopStart = positiveModulo (start, ringLength);
    loopEnd = positiveModulo ((juce::int64) ringLength + start + len, ringLength);

    const auto r1 = effectRandom.nextFloat();
    const auto direction = settings.reverseChance > r1 ? -1.0f : 1.0f;
    playbackRate = startRate = direction;

    const auto r2 = effectRandom.nextFloat();

    if (! (settings.pitchChance > r2))
        return true;

    const auto ratio = (float) std::pow (2.0, (double) settings.pitchShift / 12.0);
    playbackRate = startRate = ratio * direction;
    loopEnd = positiveModulo ((juce::int64) (std::abs (playbackRate) * (float) len) + ringLength + start, ringLength);
    return true;
}

void StutterEngine::publishForDisplay() noexcept
{
    shownLoopStart.store (loopStart, std::memory_order_relaxed);
    shownLoopEnd.store (loopEnd, std::memory_order_relaxed);
    shownReadPosition.store (readPosition, std::memory_order_relaxed);
    shownRingLength.store (getRingLength(), std::memory_order_relaxed);
}
