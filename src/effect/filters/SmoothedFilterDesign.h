#pragma once

#include "DirectFormI.h"
#include "RBJ.h"

#include <juce_core/juce_core.h>

#include <array>
#include <complex>

namespace Dsp
{
/** One cookbook design filtering two channels in direct form I, whose
    parameter changes glide linearly over a fixed number of samples.

    A parameter set with setParam is the design's new target at once: the
    response reports it, and the next samples glide from wherever the filter
    is towards it until the transition is over (a later change restarts the
    glide from the values reached). The values move on every sample; the
    coefficients are designed from them every few samples and follow the
    per-sample design in between to within rounding noise (the cookbook
    design costs as much as filtering dozens of samples):
    - while the frequency alone glides, as when an LFO moves it, every
      curveInterval samples (fewer while it moves fast), each design with
      its rate of change, and in between along the cubic that meets both
      designs and their rates of change;
    - while another value glides, every designInterval samples (every
      quarter of that while a value moves fast), interpolated linearly in
      between (the poles of two stable designs bound a convex region, so
      every interpolated filter is stable too).
    Two exceptions jump straight to the new value: the sample rate,
    and every value set before the design has filtered its first sample, so a
    freshly built design starts exactly where it was set.

    The object holds no heap memory and never allocates: it may be built on
    one thread and handed to another. It is not safe to use from two threads
    at once. */
class SmoothedFilterDesign
{
public:
    static constexpr int numChannels = 2;

    /** Samples between two designs of the coefficients during a glide (a
        quarter of it while a value moves fast). */
    static constexpr int designInterval = 16;

    /** The same while the frequency alone glides (as an LFO moves it): the
        designs come with their slopes, and the coefficients follow the cubic
        that matches both at each end of a stretch. */
    static constexpr int curveInterval = 64;

    /** A design with the cookbook's defaults for its parameters. */
    SmoothedFilterDesign (RBJ::Design design, int transitionSamples);

    RBJ::Design getDesign() const noexcept { return kind; }
    const char* getName() const { return RBJ::getName (kind); }
    int getTransitionSamples() const noexcept { return transition; }

    int getNumParams() const noexcept { return numParams; }
    const ParamInfo& getParamInfo (int index) const;

    /** The index of the parameter of that identity, or -1 when the design has none. */
    int findParamIndex (ParamId id) const { return RBJ::findParamIndex (kind, id); }

    /** The target value of a parameter (0 for an index the design lacks). */
    double getParam (int index) const;

    /** Sets a parameter's target; an index the design lacks is ignored. */
    void setParam (int index, double value);

    /** Sets the parameter of that identity; false when the design has none. */
    bool setParamById (ParamId id, double value);

    /** Takes over the target value of every parameter that the other design
        also has (same identity); the others keep their values. */
    void copyParamsFrom (const SmoothedFilterDesign& other);

    /** Clears both channels' history; the parameters stay as they are. */
    void reset() noexcept;

    /** Filters numSamples samples of both channels in place (a null channel
        pointer is skipped). */
    void process (int numSamples, float* const* channels) noexcept;

    /** True while a parameter change is still gliding. */
    bool isGliding() const noexcept { return remaining > 0; }

    /** The complex gain of the target parameters at a frequency given as a
        fraction of the sample rate (0 is DC, 0.5 the Nyquist frequency). */
    std::complex<double> response (double normalisedFrequency) const;

private:
    using Values = std::array<double, RBJ::maxParams>;

    /** The samples of the next stretch of the glide: designInterval, or a
        quarter of it while a value moves fast. */
    int stretchLength() const noexcept;

    /** Moves the values on by numSamples samples of the glide and designs
        the coefficients they have reached (with their slope per Hz of the
        frequency when slope is not null). */
    void glide (int numSamples, BiquadCoefficients* slope = nullptr) noexcept;

    /** True while the frequency is the only value that glides. */
    bool onlyFrequencyGlides() const noexcept;

    /** The samples of the next stretch of a glide of the frequency alone. */
    int curveStretchLength() const noexcept;

    RBJ::Design kind;
    int numParams;
    int transition;
    int frequencyIndex; // -1 when the design has none

    Values target {};
    Values current {};
    BiquadCoefficients currentCoefficients;
    // How fast currentCoefficients change with the frequency, per Hz, while
    // slopeKnown.
    BiquadCoefficients currentSlope;
    bool slopeKnown = false;
    int remaining = 0;
    bool hasProcessed = false;

    std::array<DirectFormI, numChannels> state;

    JUCE_LEAK_DETECTOR (SmoothedFilterDesign)
};
} // namespace Dsp
