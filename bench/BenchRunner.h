#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

/** The machine's load average, printed with the figures: the runs share the
    machine with other work. */
inline void printLoad (const char* when)
{
    double load[3] = {};

    if (getloadavg (load, 3) == 3)
        std::printf ("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

/** Runs the registered benchmarks with the command line's options, between
    two readings of the load average. */
inline void runBenchmarks (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    printLoad ("before the runs");
    benchmark::RunSpecifiedBenchmarks();
    printLoad ("after the runs");
    benchmark::Shutdown();
}
