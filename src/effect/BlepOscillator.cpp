/*
 * Steps a phase angle through one of six shapes and, in band-limited mode, smooths the jumps and
 * corners by adding tabulated residuals. renderBlock derives the bandwidth from the increment,
 * renderRaw writes the naive shape and queues events, mixEvents adds the residuals and ages the
 * events, and the result is high-passed and panned into the output. That order matters, because an
 * event copies the bandwidth when it is queued. advance moves the same phase and offset ramp
 * without rendering. Setters only store atomics; changes to the event list or the offset ramp wait
 * for applyPendingRequests. The lookup tables are shared by all oscillators.
 */
#include "BlepOscillator.h"

#include "effect/BlepTransforms.h"

#include <cmath>

namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;

// Holds what has to be added to a naive step or corner to make it band-limited, so both tables are
// residuals and not the smoothed curves themselves.
struct BlepTables
{
    BlepTables (int zeroCrossings, float oversampling)
    {
        // With 10 crossings and 8 entries per crossing this gives 2 * 10 * 8 + 1 = 161, which must
        // equal tableSize because the loops below index the fixed arrays up to n.
        const auto n = (int) (2.0f * (float) zeroCrossings * oversampling + 1.0f);
        jassert (n == BlepOscillator::tableSize);

        std::vector<float> sinc ((size_t) n), cepstrum ((size_t) n), minimum ((size_t) n);

        // The sinc is sampled from -9 to 9, so the middle entry (i = 80) falls on x = 0, where the
        // quotient would be 0 / 0 and the limit 1 is used instead.
        const auto a = -(float) zeroCrossings * 0.9f;
        const auto span = -a - a;

        for (int i = 0; i < n; ++i)
        {
            const auto x = span * ((float) i / (float) (n - 1)) + a;
            sinc[(size_t) i] = x == 0.0f ? 1.0f : std::sin (pi * x) / (pi * x);
        }

        for (int i = 0; i < n; ++i)
        {
            const auto phi = (float) i * twoPi / (float) (n - 1);
            // A Blackman window fades the sinc towards zero at both ends, so that cutting it off
            // adds little ripple.
            const auto w = 0.42f - 0.5f * std::cos (phi) + 0.08f * std::cos (2.0f * phi);
            sinc[(size_t) i] *= w;
        }

        realCepstrum (n, sinc.data(), cepstrum.data());
        minimumPhase (n, cepstrum.data(), minimum.data());

        // One running sum turns the impulse into a step, and summing that step again gives the
        // ramp.
        float s1 = 0.0f, s2 = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            s1 += minimum[(size_t) i];
            step[(size_t) i] = s1;
            s2 += s1;
            ramp[(size_t) i] = s2;
        }

        // Scales the step to end at 1, so that the inverted table ends at 0 and an expiring event
        // leaves no offset behind.
        const auto stepScale = 1.0 / (double) step[(size_t) (n - 1)];

        for (auto& v : step)
            v = (float) ((double) v * stepScale);

        auto largest = ramp[0];

        for (auto v : ramp)
            largest = std::max (largest, v);

        const auto rampScale = 1.0 / (double) largest;

        for (int i = 0; i < n; ++i)
        {
            ramp[(size_t) i] = (float) ((double) ramp[(size_t) i] * rampScale);
            // Subtracting the straight line from 0 to 1 leaves only the deviation from an ideal
            // ramp.
            ramp[(size_t) i] -= (float) i / (float) (n - 1);
        }

        // Turns v into 1 - v. Multiplied by "before minus after", the residual starts by holding
        // the output near the old value and then lets it glide to the new one.
        for (auto& v : step)
            v = (v + (-1.0f)) * (-1.0f);
    }

    std::array<float, BlepOscillator::tableSize> step {}, ramp {};
};

const BlepTables& blepTables()
{
    // Built by the first caller, once per process (thread-safe static).
    static const BlepTables tables (10, 8.0f);
    return tables;
}

struct SineTable
{
    SineTable()
    {
        auto angle = 0.0f;
        size_t count = 0;

        // The second condition guards the array: the angle is a rounded running sum, so the first
        // condition alone might admit one entry too many.
        while (angle < 6.28318548f && count < values.size())
        {
            values[count++] = std::sin (angle);
            angle += 0.0628318563f;
        }

        jassert (count == values.size());
    }

    std::array<float, BlepOscillator::sineTableSize> values {};
};

const SineTable& sineTable()
{
    static const SineTable table;
    return table;
}

// Reads between two entries. The last entry has no successor and is used for both ends, so index
// must lie in 0..tableSize - 1 but fraction needs no special case there.
float interpolate (const std::array<float, BlepOscillator::tableSize>& table, int index, float fraction)
{
    const auto a = table[(size_t) index];
    const auto b = index + 1 < BlepOscillator::tableSize ? table[(size_t) index + 1] : a;
    return a + (b - a) * fraction;
}

float limitBandwidth (float b)
{
    // Written as a negated comparison so that NaN also ends up at the lower limit. The limit keeps
    // tableStep above zero, which mixEvents relies on when it marks dead events with a negative
    // step.
    if (! (b >= 0.001f))
        return 0.001f;

    return std::min (b, 1.0f);
}

// Returns false and leaves value untouched when the property is absent or unusable, so the caller
// decides between a default and the current setting.
bool readFinite (const juce::ValueTree& tree, const juce::Identifier& key, double& value)
{
    if (! tree.hasProperty (key))
        return false;

    const auto stored = (double) tree.getProperty (key);

    // Every value is kept as a float: a double beyond its range would turn
    // into an infinity there.
    if (! std::isfinite (stored) || std::abs (stored) > (double) std::numeric_limits<float>::max())
        return false;

    value = stored;
    return true;
}
} // namespace

//==============================================================================
void BlepOscillator::ToneFilter::setCoefficients (double b0, double b1, double b2, double a1, double a2) noexcept
{
    c0 = (float) b0;
    c1 = (float) b1;
    c2 = (float) b2;
    c3 = (float) a1;
    c4 = (float) a2;
}

void BlepOscillator::ToneFilter::process (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto in = samples[i];
        const auto out = c0 * in + v1;
        // v1 has to be updated first, since it needs the v2 of the previous sample.
        v1 = c1 * in - c3 * out + v2;
        v2 = c2 * in - c4 * out;
        samples[i] = out;
    }

    // Keep the state out of the denormal range between blocks.
    if (std::abs (v1) < 1.0e-15f)
        v1 = 0.0f;

    if (std::abs (v2) < 1.0e-15f)
        v2 = 0.0f;
}

//==============================================================================
BlepOscillator::BlepOscillator()
{
    // Both tables are built here, so a later render call does not pay for building them.
    sineTable();
    buildBlepTable();
    // 2205 steps are 0.05 s at the initial rate of 44100, the same ramp time that prepare asks
    // for.
    phaseOffset.reset (2205);
    phaseOffset.setCurrentAndTargetValue (0.0f);
}

BlepOscillator::~BlepOscillator()
{
    delete displayFifo.exchange (nullptr);
}

SampleFifo& BlepOscillator::getDisplayFifo()
{
    if (auto* existing = findDisplayFifo())
        return *existing;

    // Sized for the highest rate: it is never re-sized while the renderer
    // writes it. Should two threads ask at once, one FIFO wins.
    auto made = std::make_unique<SampleFifo> (juce::jmax (512, (int) (highestDisplayRate * 0.25)));
    SampleFifo* expected = nullptr;

    // On success the pointer is released to the atomic, which owns it until the destructor. On
    // failure expected holds the winner's FIFO, and the one made here is freed when made goes out
    // of scope.
    if (displayFifo.compare_exchange_strong (expected, made.get(), std::memory_order_acq_rel))
        return *made.release();

    return *expected;
}

void BlepOscillator::buildBlepTable() const
{
    blepTables();
}

const std::array<float, BlepOscillator::tableSize>& BlepOscillator::getStepTable()
{
    return blepTables().step;
}

const std::array<float, BlepOscillator::tableSize>& BlepOscillator::getRampTable()
{
    return blepTables().ramp;
}

const std::array<float, BlepOscillator::sineTableSize>& BlepOscillator::getSineTable()
{
    return sineTable().values;
}

void BlepOscillator::prepare (float newSampleRate)
{
    sampleRate.store (newSampleRate);
    // The ramp belongs to the renderer, so only its length is left here, for example 2400 steps at
    // 48000. applyPendingRequests picks it up.
    pendingRampSteps.store ((int) std::floor ((double) newSampleRate * 0.05));
    buildBlepTable();
}

void BlepOscillator::reserveBlock (int maximumSamples)
{
    renderBuffer.reserve ((size_t) juce::jmax (0, maximumSamples));
}

void BlepOscillator::applyPendingRequests()
{
    if (clearRequested.exchange (false))
        numEvents = 0;

    // Taking the value and writing -1 in one exchange means each request is served once, and one
    // that arrives later is kept for the next call.
    const auto steps = pendingRampSteps.exchange (-1);

    if (steps >= 0)
    {
        // A new ramp length jumps straight to the target; otherwise the offset glides there from
        // its current value.
        phaseOffset.reset (steps);
        phaseOffset.setCurrentAndTargetValue (phaseOffsetTarget.load());
    }
    else
    {
        phaseOffset.setTargetValue (phaseOffsetTarget.load());
    }
}

//==============================================================================
void BlepOscillator::setWaveType (int type)
{
    waveType.store (type);
    // Queued events describe jumps of the previous shape, so they are dropped.
    clearEvents();
}

// Both increments come from the same x: with x = 0.1, a pitch ratio of 1.5 and a master ratio of
// 1, the oscillator gets 0.15 and the master 0.1. A ratio changed later has no effect on them
// until this is called again.
float BlepOscillator::setIncrement (float x)
{
    increment.store (x * pitchRatio.load());
    const auto master = x * masterRatio.load();
    masterIncrement.store (master);
    return master;
}

void BlepOscillator::setIncrements (float newIncrement, float newMasterIncrement)
{
    increment.store (newIncrement);
    masterIncrement.store (newMasterIncrement);
}

float BlepOscillator::setPitchOffset (float semitones)
{
    // Equals masterRatio * 2^(semitones / 12): a master ratio of 2 and 12 semitones give 4. A
    // master ratio of zero or below yields zero or NaN, which the check rejects, keeping the old
    // ratio.
    const auto ratio = std::pow (2.0f, (12.0f * std::log2 (masterRatio.load()) + semitones) / 12.0f);

    if (std::isfinite (ratio) && ratio > 0.0f)
        pitchRatio.store (ratio);

    return pitchRatio.load();
}

float BlepOscillator::getPitchOffset() const
{
    return 12.0f * std::log2 (pitchRatio.load()) - 12.0f * std::log2 (masterRatio.load());
}

void BlepOscillator::setBandwidth (float b)
{
    bandwidth.store (limitBandwidth (b));
}

float BlepOscillator::getFrequencyHz() const
{
    return sampleRate.load() * increment.load() / twoPi;
}

//==============================================================================
float BlepOscillator::sineAt (float angle)
{
    if (! std::isfinite (angle))
        return 0.0f;

    auto p = angle / twoPi * 100.0f;

    // The costly fmod runs only for angles outside one turn. It keeps the sign of its input, hence
    // the added 100 for negative results.
    if (p < 0.0f || p >= 100.0f)
    {
        p = std::fmod (p, 100.0f);

        if (p < 0.0f)
            p += 100.0f;
    }

    // p lies in [0, 100) here: its whole part and fraction are exact without fmod.
    const auto& table = getSineTable();
    const auto whole = (int) p;
    // Adding 100 to a tiny negative p can round to exactly 100; the modulus then selects entry 0.
    // It also makes entry 99 interpolate towards entry 0.
    const auto i0 = whole % sineTableSize;
    const auto i1 = (i0 + 1) % sineTableSize;
    const auto fraction = p - (float) whole;
    return table[(size_t) i0] + (table[(size_t) i1] - table[(size_t) i0]) * fraction;
}

float BlepOscillator::sineAt (float, float angle)
{
    return sineAt (angle);
}

float BlepOscillator::triangleAt (float angle)
{
    if (! std::isfinite (angle))
        return 0.0f;

    // The quarter-turn shift puts the lowest point at x = 0. Angle 0 gives x = 0.25 and output 0,
    // angle pi / 2 gives x = 0.5 and output 1, and 3 pi / 2 gives -1.
    const auto x = (double) (std::fmod (angle + pi * 0.5f, twoPi) / twoPi);
    const auto y = x < 0.5 ? 2.0 * x : 1.0 - (x - 0.5) * 2.0;
    return (float) ((y - 0.5) * 2.0);
}

float BlepOscillator::valueAt (float angle)
{
    if (! std::isfinite (angle))
        return 0.0f;

    switch (waveType.load (std::memory_order_relaxed))
    {
        case sine:
            return sineAt (angle);
        case fallingSaw:
            // Both saws pass through 0 at angle 0 and jump at pi, which is where renderRaw looks
            // for their discontinuity.
            return 1.0f - std::fmod (angle + pi, twoPi) / pi;
        case risingSaw:
            return std::fmod (angle + pi, twoPi) / pi - 1.0f;
        case triangle:
            return triangleAt (angle);
        case square:
            return angle < pi ? 1.0f : -1.0f;
        case randomWalk:
        {
            // The largest step grows with the frequency: an increment of 0.01 allows at most 0.1
            // per call. The walk continues from lastOutput, so its result depends on earlier calls
            // and not on the angle.
            const auto limit = 10.0f * increment.load (std::memory_order_relaxed);
            const auto r = juce::jlimit (-limit, limit, (walkRandom.nextFloat() - 0.5f) * 2.0f);
            lastOutput = juce::jlimit (-1.0f, 1.0f, lastOutput + r);
            return lastOutput;
        }
        default:
            return 0.0f;
    }
}

// Bends the angle by a cosine and wraps it into one turn. Angle 0 moves too: with a skew of 0.5 it
// becomes 0.5, so a reset phase must also pass through here.
float BlepOscillator::warpPhase (float angle) const
{
    const auto amount = skew.load (std::memory_order_relaxed);
    auto a = amount != 0.0f ? angle + std::cos (angle) * amount : angle;
    a = std::fmod (a, twoPi);

    if (a < 0.0f)
        a += twoPi;

    return a;
}

//==============================================================================
void BlepOscillator::addEvent (BlepEvent event)
{
    // The step is fixed when the event is queued, so later bandwidth changes do not shift its
    // place in the step table. A bandwidth of 0.5 gives 4 entries per sample, a correction of
    // about 40 samples.
    event.tableStep = bandwidth.load (std::memory_order_relaxed) * oversampling;

    // The store holds far more events than the shortest kernels of the
    // fastest oscillator leave alive; a surplus event is dropped.
    if (numEvents < maxPendingEvents)
        events[(size_t) numEvents++] = event;
}

void BlepOscillator::addEventAt (float position, float stepHeight, float slopeHeight)
{
    addEvent ({ position, 0.0f, stepHeight, slopeHeight });
}

void BlepOscillator::clearEvents()
{
    clearRequested.store (true);
}

// Reports 0 while a clear request is waiting, although the renderer has not yet emptied the list.
int BlepOscillator::getNumPendingEvents() const
{
    return clearRequested.load() ? 0 : numEvents;
}

// Fills renderBuffer with n naive samples and, unless the mode is plain, queues corrections for
// the jumps it crosses. Detection compares neighbouring warped angles, so previousWarpedAngle
// carries over from block to block.
void BlepOscillator::renderRaw (int n)
{
    const auto inc = increment.load (std::memory_order_relaxed);

    if (inc == 0.0f || n <= 0)
        return;

    applyPendingRequests();

    // The size follows n exactly. Within the capacity set by reserveBlock this does not allocate.
    if ((int) renderBuffer.size() != n)
        renderBuffer.resize ((size_t) n);

    const auto masterInc = masterIncrement.load (std::memory_order_relaxed);
    // With equal increments both phases advance alike, so resets are skipped.
    const auto sync = hardSync.load (std::memory_order_relaxed) && masterInc != inc;
    const auto mode = renderMode.load (std::memory_order_relaxed);
    const auto type = waveType.load (std::memory_order_relaxed);
    const auto bw = bandwidth.load (std::memory_order_relaxed);
    auto ph = phase.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        const auto previousOffset = phaseOffset.getCurrentValue();
        // The change of the smoothed offset during this sample. It is added to both phases, so
        // moving the offset shifts master and oscillator together.
        const auto d = phaseOffset.getNextValue() - previousOffset;
        auto synced = false;

        if (sync)
        {
            // The extra turn keeps the argument of fmod positive when the offset moves backwards.
            const auto w = std::fmod (masterInc + masterPhase + d + twoPi, twoPi);
            masterPhase = w;

            // A wrapped phase smaller than its own increment means the master passed 0 within this
            // sample.
            if (masterInc > w)
            {
                // The part of the sample that has gone by since the wrap. With masterInc = 0.4 and
                // w = 0.1, f is 0.25, so the oscillator ran for 0.75 of its increment before the
                // reset.
                const auto f = w / masterInc;
                const auto angle = std::fmod (inc * (1.0f - f) + ph, twoPi);
                const auto e = valueAt (warpPhase (angle));
                const auto h = valueAt (warpPhase (0.0f));

                if (mode == bandLimited)
                    addEventAt (f - (float) i, e - h, 0.0f);

                // Chosen so that adding inc below leaves inc * f: with inc = 1 and f = 0.25, 2 pi
                // - 0.75 + 1 wraps to 0.25.
                ph = twoPi - inc * (1.0f - f);
                synced = true;
            }
        }

        ph = std::fmod (inc + ph + d, twoPi);
        warpedAngle = warpPhase (ph);

        // A synced sample already has its event, and the reset would look like a further jump
        // here. The sine has no discontinuity, and the random walk is not read from the angle.
        if (mode != plain && ! synced && type != sine && type != randomWalk)
        {
            auto c = warpedAngle - previousWarpedAngle;

            // The angle wrapped between the two samples, so a turn is added to get the forward
            // distance.
            if (c < 0.0f)
                c += twoPi;

            const auto w = warpedAngle;

            if (type == square)
            {
                // The square jumps at 0 and at pi, so dd is the distance past the latest jump.
                // With w = 0.1 and c = 0.4, the jump lies 0.25 samples back; c > w shows that it
                // was the one at 0, from -1 to 1, hence -2.
                const auto dd = std::fmod (w, pi);

                if (c > dd)
                    addEventAt (dd / c - (float) i, c > std::fmod (w, twoPi) ? -2.0f : 2.0f, 0.0f);
            }
            else if (type == fallingSaw || type == risingSaw)
            {
                const auto dd = std::fmod (w, pi);

                // A saw jumps only at pi. Requiring w > c rules out samples that have just passed
                // angle 0, where the shape is continuous.
                if (std::fmod (w, twoPi) > c && c > dd)
                    addEventAt (dd / c - (float) i, type == fallingSaw ? -2.0f : 2.0f, 0.0f);
            }
            else if (type == triangle && d == 0.0f)
            {
                // b is the distance past the lower corner at 3 pi / 2, and t the distance past the
                // upper one at pi / 2.
                const auto b = std::fmod (w + pi * 0.5f, twoPi);
                const auto t = std::fmod (w + pi * 1.5f, twoPi);
                auto corner = 0.0f, distance = 0.0f;
                auto found = true;

                if (c > t)
                {
                    corner = pi * 0.5f;
                    distance = t;
                }
                else if (c > b)
                {
                    corner = pi * 1.5f;
                    distance = b;
                }
                else
                {
                    found = false;
                }

                if (found)
                {
                    const auto before = valueAt (warpPhase (corner - 0.0001f));
                    const auto at = valueAt (warpPhase (corner));
                    const auto after = valueAt (warpPhase (corner + 0.0001f));
                    // Measures the bend numerically, so that the skew is included: half the slope
                    // after the corner minus the slope before it, per radian. Without skew the
                    // upper corner gives about -0.64.
                    auto slope = ((after - at) - (at - before)) * 5000.0f;
                    // inc converts the bend from radians to samples. A smaller bandwidth spreads
                    // the ramp residual over more samples, so its height grows in proportion.
                    slope = (float) ((double) slope * 64.7 * (1.0 / (double) bw) * (double) inc);
                    addEventAt (distance / c - (float) (i + 1), 0.0f, slope);
                }
            }
        }

        const auto value = valueAt (warpedAngle);
        renderBuffer[(size_t) i] = value;
        previousWarpedAngle = warpedAngle;
        lastOutput = value;
    }

    // Stored once per block, so other threads see the phase at block ends only.
    phase.store (ph, std::memory_order_relaxed);
}

// Adds the residual of every live event to the block, then moves the events to the time base of
// the next block. An event can span many blocks.
void BlepOscillator::mixEvents (float* block, int n)
{
    applyPendingRequests();

    const auto& stepTable = getStepTable();
    const auto& rampTable = getRampTable();
    const auto currentTableStep = bandwidth.load (std::memory_order_relaxed) * oversampling;
    const auto limit = (float) tableSize;
    int kept = numEvents;

    for (int index = numEvents - 1; index >= 0; --index)
    {
        auto& event = events[(size_t) index];

        for (int e = 0; e < n; ++e)
        {
            const auto t = (float) e + event.position;
            // Table position of this sample. An event at 0.25 - 3 with a tableStep of 4 is skipped
            // up to sample 2, reads entry 1 at sample 3 and entry 5 at sample 4.
            const auto u = t * event.tableStep;

            if (u < 0.0f)
                continue;

            const auto iu = (int) u;
            // The ramp is read at the present bandwidth, while the step keeps the one stored in
            // the event.
            const auto v = event.slopeHeight != 0.0f ? currentTableStep * t : 0.0f;
            const auto stepDone = event.stepHeight == 0.0f || iu >= tableSize;
            const auto slopeDone = event.slopeHeight == 0.0f || v >= limit;

            // Time only grows along the block, so no later sample can need this event.
            if (stepDone && slopeDone)
                break;

            if (! stepDone)
                block[e] += interpolate (stepTable, iu, u - (float) iu) * event.stepHeight;

            if (! slopeDone)
            {
                const auto iv = (int) v;
                block[e] += interpolate (rampTable, iv, v - (float) iv) * event.slopeHeight;
            }
        }

        // Sample n of this block is sample 0 of the next: a position of -10 after 64 samples
        // becomes 54.
        event.position += (float) n;

        if (event.position * event.tableStep > limit)
        {
            event.tableStep = -1.0f; // marks the event for removal below
            --kept;
        }
    }

    if (kept != numEvents)
    {
        int out = 0;

        // Closes the gaps in place and keeps the order of the survivors; out never passes index,
        // so nothing unread is overwritten.
        for (int index = 0; index < numEvents; ++index)
            if (events[(size_t) index].tableStep >= 0.0f)
                events[(size_t) out++] = events[(size_t) index];

        numEvents = out;
    }
}

void BlepOscillator::renderBlock (juce::AudioBuffer<float>& out, int n)
{
    const auto inc = increment.load (std::memory_order_relaxed);

    // More than pi per sample is above half the sample rate. A muted oscillator is still rendered
    // until both gains have ramped to zero; after that its phase stands still.
    if (inc > pi || inc == 0.0f || (volume.load() == 0.0f && lastGain[0] == 0.0f && lastGain[1] == 0.0f))
        return;

    if (n <= 0 || out.getNumChannels() < 2 || out.getNumSamples() < n)
    {
        jassert (n <= 0);
        return;
    }

    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto mode = renderMode.load (std::memory_order_relaxed);

    if (mode == bandLimited)
        setBandwidth ((rate * inc / twoPi) * 2.0f / rate * blepOvertoneDepth.load (std::memory_order_relaxed));

    renderRaw (n);

    if (mode == bandLimited)
    {
        mixEvents (renderBuffer.data(), n);

        const auto masterHz = (float) ((double) masterIncrement.load (std::memory_order_relaxed) / (double) twoPi * (double) rate);

        if (masterHz >= 20.0f)
        {
            // Butterworth high-pass at half the master frequency, so a 100 Hz master is filtered
            // at 50 Hz. The numerator c, -2c, c removes any constant offset.
            const auto k = std::tan (juce::MathConstants<double>::pi * ((double) masterHz * 0.5) / (double) rate);
            const auto c = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
            toneFilter.setCoefficients (c, -2.0 * c, c, 2.0 * c * (k * k - 1.0), c * (1.0 - std::sqrt (2.0) * k + k * k));
            toneFilter.process (renderBuffer.data(), n);
        }
    }

    const auto start = displayCounter % 20;
    const auto count = (n - displayCounter) / 20;

    if (auto* fifo = findDisplayFifo())
    {
        for (int k = 0; k < count; ++k)
        {
            const auto index = start + 20 * k;
            const auto v = index < n ? renderBuffer[(size_t) index] : 0.0f;

            // The comparison is false for NaN as well, so neither it nor very large values reach
            // the display.
            if (std::abs (v) < 10.0f)
                fifo->write (&v, 1);
        }
    }

    displayCounter = (displayCounter + n) % 20;

    for (int c = 1; c >= 0; --c)
    {
        // Keeps both divisions below away from zero.
        const auto p = juce::jlimit (0.01f, 0.99f, pan.load (std::memory_order_relaxed));
        pan.store (p, std::memory_order_relaxed);

        // The centre gives -3 dB on each side. At 0.99 channel 1 is almost at 0 dB, while channel
        // 0 falls to about -297 dB and is treated as silent.
        const auto db = c == 1 ? 3.0f - 3.0f / p : 3.0f - 3.0f / (1.0f - p);
        auto g = db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
        g *= volume.load (std::memory_order_relaxed);

        const auto sign = (c == 1 && stereo.load (std::memory_order_relaxed)) ? -1.0f : 1.0f;
        // Ramping from the previous block's gain avoids clicks when volume or pan changes. The
        // sign is applied to both ends, so lastGain is stored without it.
        out.addFromWithRamp (c, 0, renderBuffer.data(), n, sign * lastGain[c], sign * g);
        lastGain[c] = g;
    }
}

// Control-rate counterpart of renderBlock: it queues no events, leaves the output buffer alone and
// does not move the master phase, so no sync resets happen here.
void BlepOscillator::advance (int n)
{
    const auto inc = increment.load (std::memory_order_relaxed);

    if (n == 0 || inc == 0.0f)
        return;

    applyPendingRequests();

    const auto ph = phase.load (std::memory_order_relaxed);
    const auto start = displayCounter % 20;
    const auto count = (n - displayCounter) / 20;

    if (auto* fifo = findDisplayFifo())
    {
        for (int k = 0; k < count; ++k)
        {
            // Computes the angle of each displayed sample directly from the phase at the start of
            // the block.
            const auto a = std::fmod ((float) (k * 20) * inc + ((float) start * inc + ph), twoPi);
            const auto v = valueAt (warpPhase (a));
            fifo->write (&v, 1);
        }
    }

    displayCounter = (displayCounter + n) % 20;

    const auto before = phaseOffset.getCurrentValue();
    // skip moves the ramp n samples at once, so d is the sum of the per-sample changes renderRaw
    // would have added.
    const auto after = phaseOffset.skip (n);
    const auto d = after - before;

    phase.store (std::fmod ((float) n * inc + ph + d, twoPi), std::memory_order_relaxed);
}

//==============================================================================
void BlepOscillator::saveState (juce::ValueTree tree) const
{
    tree.setProperty ("waveType", getWaveType(), nullptr);
    tree.setProperty ("masterPitchOffset", (double) masterRatio.load(), nullptr);
    tree.setProperty ("volume", (double) volume.load(), nullptr);
    tree.setProperty ("pan", (double) pan.load(), nullptr);
    tree.setProperty ("skew", (double) skew.load(), nullptr);
    tree.setProperty ("blepOvertoneDepth", (double) blepOvertoneDepth.load(), nullptr);
    tree.setProperty ("phaseAngleTarget", (double) phaseOffsetTarget.load(), nullptr);
    tree.setProperty ("stereo", stereo.load(), nullptr);
    tree.setProperty ("hardSync", hardSync.load(), nullptr);
    // The pitch ratio is stored as semitones relative to the master ratio, so loadState needs the
    // master ratio to rebuild it.
    tree.setProperty ("toneOffset", (double) getPitchOffset(), nullptr);
}

void BlepOscillator::loadState (juce::ValueTree tree)
{
    // Only finite values are taken (and only a positive ratio): anything else
    // would carry a non-finite phase into every later sample.
    double value = 0.0;

    // A type this oscillator does not draw plays as a sine.
    setWaveType (readFinite (tree, "waveType", value) && value >= (double) sine && value <= (double) randomWalk ? (int) value : sine);

    // Must be restored before the pitch ratio, which is computed from it at the end.
    masterRatio.store (readFinite (tree, "masterPitchOffset", value) && value > 0.0 ? (float) value : 1.0f);

    // Volume, pan, skew and phase offset keep their current values when the tree has no usable
    // entry, whereas the wave type, ratios and overtone depth fall back to fixed defaults.
    if (readFinite (tree, "volume", value))
        volume.store ((float) value);

    if (readFinite (tree, "pan", value))
        pan.store ((float) value);

    if (readFinite (tree, "skew", value))
        skew.store ((float) value);

    blepOvertoneDepth.store (readFinite (tree, "blepOvertoneDepth", value) ? (float) value : 64.0f);

    if (readFinite (tree, "phaseAngleTarget", value))
        phaseOffsetTarget.store ((float) value);

    stereo.store ((bool) tree.getProperty ("stereo", false));
    hardSync.store (true);

    const auto toneOffset = readFinite (tree, "toneOffset", value) ? (float) value : 0.0f;
    const auto ratio = std::pow (2.0f, (12.0f * std::log2 (masterRatio.load()) + toneOffset) / 12.0f);
    // An offset too large to give a usable ratio falls back to the master ratio, which means no
    // pitch offset. The increments change only at the next setIncrement or setIncrements.
    pitchRatio.store (std::isfinite (ratio) && ratio > 0.0f ? ratio : masterRatio.load());
}
