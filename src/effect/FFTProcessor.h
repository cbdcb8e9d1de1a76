#pragma once

#include "core/InternalPlugin.h"
#include "effect/SampleFifo.h"
#include "effect/SingleReaderHandOver.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <complex>

/** A processor that only listens: on the audio thread it measures whether
    its input carries signal, stamps the time of its last block and pushes the
    newest samples of its first channel into inputFifo. The spectrum views
    compute the spectrum from them on the message thread with the transform,
    window and arrays of the current Analysis.

    Threads. process runs on the audio thread and neither allocates nor
    blocks. setFftSize runs where the processor is prepared, under its
    callback lock (so never during process); it builds a whole new Analysis
    for the new size and hands it to the views through a
    SingleReaderHandOver, so a view that is computing keeps the arrays it
    started with and is never left with freed memory. inputFifo is replaced
    whole on a size change (see SampleFifo) and already has room for two
    transforms, so readers never have to grow it. hasSignal and lastActivity
    are atomics written by the audio thread.

    The spectrum reads (getMelSpectrum, getLinearSpectrum) run on the message
    thread, one view at a time: they take samples from inputFifo and work in
    the current Analysis, which the reader keeps alive while it computes. */
class FFTProcessor : public InternalPlugin
{
public:
    /** Everything a spectrum view works with for one transform size. The
        audio thread never touches it; the view (one reader) may write into
        fftData, spectrum, magnitudes and scratch. */
    struct Analysis
    {
        explicit Analysis (int size);

        const int fftSize;
        juce::dsp::FFT fft;
        juce::Array<float> fftData;
        juce::Array<std::complex<float>> spectrum;
        juce::Array<float> magnitudes;
        juce::Array<float> window;
        juce::AudioBuffer<float> scratch;
    };

    /** The largest transform; sample rates above 10 x this size use it. */
    static constexpr int maximumFftSize = 1 << 16;

    FFTProcessor();
    ~FFTProcessor() override;

    const juce::String getName() const override { return "FFT Processor"; }
    void releaseResources() override {}

    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createUI() override;

    /** Uses the smallest power of two at or above n (n below 1 changes nothing). */
    void setFftSize (int n);
    int getFftSize() const noexcept { return fftSize.load (std::memory_order_relaxed); }

    /** The current analysis set; keep the reader only while computing. Message thread. */
    SingleReaderHandOver<Analysis>::Reader readAnalysis() const { return analysis.read(); }

    //==========================================================================
    // The spectrum views' reads. Message thread.

    /** n band values (log10 units) on the Mel axis from 20 Hz to 20 kHz.
        A full frame of waiting samples is taken and analysed; with fewer
        waiting the previous frame is analysed again; with none (or before
        the first prepare) the previous bands come back unchanged. */
    const juce::Array<float>& getMelSpectrum (int n);

    /** The bin magnitudes of a transform of the newest fftSize samples
        (fftSize values, of which those up to fftSize / 2 are meaningful). */
    const juce::Array<float>& getLinearSpectrum();

    /** Windowed real forward transform of one frame of fftSize samples into
        the analysis' spectrum. */
    static void performFFT (Analysis& analysis, const float* samples);

    /** n Mel bands from the analysis' spectrum: band i sums the bins within a
        band's width of its lower edge, weighted by a triangle, and gives
        log10 (1 + sum). A band that no bin reaches keeps its value in out;
        so does every band when the sample rate is not positive. */
    static void computeMelBands (const Analysis& analysis, float* out, int n, double sampleRate);

    /** Newest samples of channel 0: audio thread writes, one view reads. */
    SampleFifo inputFifo;

    /** The last block's level was at least 1e-5: audio thread writes, views read. */
    std::atomic<bool> hasSignal { false };
    /** Millisecond counter at the last processed block: audio thread writes, views read. */
    std::atomic<juce::uint32> lastActivity { 0 };

private:
    static BusesProperties buses();
    static double rmsOf (const juce::AudioBuffer<float>& buffer, int channel);

    std::atomic<int> fftSize { 0 };
    SingleReaderHandOver<Analysis> analysis;

    // The rate of the samples in inputFifo (0 before the first prepare):
    // written by prepare, read by the spectrum reads.
    std::atomic<double> analysedSampleRate { 0.0 };

    // What the spectrum reads last returned: message thread only.
    juce::Array<float> melBands, linearMagnitudes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
