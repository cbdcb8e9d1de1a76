#pragma once

/*  The small discrete transforms behind the band-limited step tables: a plain
    O(n^2) DFT pair in single precision, the real cepstrum and the
    minimum-phase reconstruction from it. They run once per process, on tables
    of a few hundred points. */

/** Forward DFT of (realIn, imagIn) into (realOut, imagOut), all of n floats. */
void dft (int n, const float* realIn, const float* imagIn, float* realOut, float* imagOut);

/** Inverse DFT of (realIn, imagIn) into (realOut, imagOut), divided by n. */
void inverseDft (int n, float* realOut, float* imagOut, const float* realIn, const float* imagIn);

/** Real cepstrum of a real signal of n samples. */
void realCepstrum (int n, const float* signal, float* cepstrum);

/** Minimum-phase signal of n samples (n odd) from its real cepstrum. */
void minimumPhase (int n, const float* cepstrum, float* result);
