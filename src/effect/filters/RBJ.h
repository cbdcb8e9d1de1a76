#pragma once

#include "BiquadCoefficients.h"
#include "ParamInfo.h"

namespace Dsp
{
/** The second-order designs of the Audio EQ Cookbook (R. Bristow-Johnson),
    each with its list of parameters and its coefficient formulas.

    Every design's parameter 0 is the sample rate and parameter 1 the centre
    or corner frequency; the others depend on the design:

        LowPass, HighPass, AllPass         Q
        BandPass1, BandPass2, BandStop     bandwidth (octaves)
        LowShelf, HighShelf                gain (dB), slope
        BandShelf                          gain (dB), bandwidth (octaves)

    BandPass1 has a constant skirt gain (its peak gain is the design's Q),
    BandPass2 a constant 0 dB peak; BandShelf is the cookbook's peaking
    equaliser. */
class RBJ
{
public:
    enum class Design
    {
        LowPass,
        HighPass,
        BandPass1,
        BandPass2,
        BandStop,
        LowShelf,
        HighShelf,
        BandShelf,
        AllPass
    };

    static constexpr int maxParams = 4;

    static const char* getName (Design);
    static int getNumParams (Design);

    /** The identity of parameter `index` of the design (index below getNumParams). */
    static ParamId getParamId (Design, int index);

    /** The index of the design's parameter of that identity, or -1. */
    static int findParamIndex (Design, ParamId);

    /** The coefficients for the design's parameter values, given in the
        design's parameter order.

        The cookbook formulas only hold between DC and the Nyquist frequency:
        the frequency that enters them is limited to 0.49 of the sample rate
        (and kept above 0), and Q, bandwidth and slope are kept above 0, so
        that every finite set of values gives a stable filter; the values
        themselves are left as they are. A sample rate that is not above 0 or
        a value that is not finite gives the identity. */
    static BiquadCoefficients design (Design, const double* params);

    /** The same coefficients, and in `slope` how fast each of them changes
        with the frequency (parameter 1), per Hz: 0 where a limit holds the
        frequency or alpha, and for the identity. The coefficients are the
        same as design's to the bit. */
    static BiquadCoefficients design (Design, const double* params, BiquadCoefficients& slope);

    /** The highest frequency, as a fraction of the sample rate, that enters
        the coefficient formulas. */
    static constexpr double highestNormalisedFrequency = 0.49;

private:
    RBJ() = delete;
};
} // namespace Dsp
