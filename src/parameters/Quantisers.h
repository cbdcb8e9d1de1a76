#pragma once

/*  The beat and scale quantisers applied to real parameter values. All three
    are pure, allocate nothing and take no lock: they run on the audio thread
    for every automated parameter. */

/** Snaps a length (in measures) to a musical division chosen by the beat
    index: 2 dotted, 3 straight, 4 triplets, 5 the nearest of the three, 6 and
    9 whole numbers, 7, 8, 10 and 11 the stepped integer patterns; any other
    index gives the magnitude of v unchanged. The sign of v is kept. */
double quantizeValue (double v, int QIndex);

/** 2 raised to the nearest integer to log2 |x|; 0 for 0. */
double nearestPowerOfTwo (double x);

/** Snaps x upwards to the next semitone allowed by the scale mask (bit k set:
    k semitones above baseKey allowed). Masks of 1 or less, and values that
    are not finite, are returned unchanged. */
double snapToScale (int baseKey, int scaleMask, double x);

/** The scales and beat divisions the parameter menus offer. */
namespace MusicalScales
{
struct Entry
{
    const char* name;
    int value;
};

inline constexpr Entry scales[] = {
    { "none", 1 },
    { "semis", 4095 },
    { "major", 2741 },
    { "minor", 1453 },
    { "maj pent", 661 },
    { "min pent", 1193 },
    { "maj blue", 669 },
    { "min blue", 1257 },
    { "spanish", 1459 },
    { "gypsy", 2483 },
    { "mixolydian", 1717 },
    { "dorian", 1709 },
    { "phrygian", 1451 },
    { "locrian", 2773 },
    { "whole tone", 1365 },
    { "diminished", 2925 },
    { "half Dim", 1755 },
    { "Mel Minor Asc", 2733 },
};

inline constexpr Entry beatDivisions[] = {
    { "none", 0 },
    { "dotted", 2 },
    { "straight", 3 },
    { "triplets", 4 },
    { "common", 5 },
    { "all ints", 6 },
};
} // namespace MusicalScales
