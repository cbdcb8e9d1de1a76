#pragma once

/** The rate in hertz of one cycle per `measures` bars at `bpm` beats per minute
    with `beatsPerBar` beats in a bar. A tempo of 0 counts as 120 and 0 beats as
    4; lengths below 1/256 bar give 1/256 Hz, a guard against zero lengths. */
double musicalRate (double measures, double bpm, double beatsPerBar);
