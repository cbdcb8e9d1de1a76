/*
 * Converts a length in bars to hertz: half a 4-beat bar at 120 gives 1.
 */
#include "MusicalRate.h"

double musicalRate (double measures, double bpm, double beatsPerBar)
{
    if (bpm == 0.0)
        bpm = 120.0;

    if (beatsPerBar == 0.0)
        beatsPerBar = 4.0;

    if (measures < 1.0 / 256.0)
        return 1.0 / 256.0;

    return bpm / (beatsPerBar * 60.0) / measures;
}
