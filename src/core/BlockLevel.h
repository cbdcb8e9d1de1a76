#pragma once

/** The level of a run of samples as the meters show it: the RMS and the
    largest absolute value. Samples that are not finite count as 0, so one
    bad sample never leaves a meter stuck.

    One pass in single precision with vector instructions where the
    processor has them; a meter needs no more precision than that, and the
    audio thread measures a block several times. Any thread; no
    allocation. */
struct BlockLevel
{
    float rms = 0.0f;
    float peak = 0.0f;

    static BlockLevel of (const float* samples, int numSamples) noexcept;
};
