#pragma once

#include "SmoothedFilterDesign.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace Dsp
{
/** A cookbook filter that one thread filters with while others choose its
    design and set its parameters, without the audio thread ever waiting or
    allocating.

    Three kinds of callers:
    - control threads (message thread, state-loading thread): setDesign,
      response and collectRetired. They are serialised among themselves by
      a lock that the audio thread never touches.
    - any thread, the audio thread included: setParam, getParam,
      requestReset, getDesign. Values are atomics; the last writer wins.
    - the audio thread: beginBlock, setLiveParam, process. The owner's
      prepare may call beginBlock too, as no block runs meanwhile.

    Hand-over. The control side keeps the model: the chosen design and one
    value per parameter identity. A design change builds a whole new
    SmoothedFilterDesign on the control thread from the model and puts it in
    the `pending` slot (an atomic pointer). A parameter change stores the
    value and raises its bit in `dirtyParams`. At the start of each block the
    audio thread takes the pending design, if any, in place of its live one,
    pushes the live one into the `retired` FIFO, then copies the values whose
    bits it cleared into the live design, where they glide. Retired designs
    are deleted on a control thread (the next setDesign or collectRetired, or
    the destructor); a design the audio thread never took is deleted by the
    control thread that replaced it. */
class FilterDesignExchange
{
public:
    /** Starts with a design whose parameters are given (in its order); the
        first design is live at once. */
    FilterDesignExchange (RBJ::Design initialDesign, int transitionSamples, std::initializer_list<double> initialParams);

    /** Deletes every design; no thread may use the object any more. */
    ~FilterDesignExchange();

    //==========================================================================
    // Control threads.

    /** Builds the new design and queues it for the audio thread. Parameters
        that the current design also has are carried over; the others start at
        their defaults. */
    void setDesign (RBJ::Design);

    /** The complex gain of the chosen design with the model's values, at a
        frequency given as a fraction of the sample rate. A positive
        cutoffHz stands in for the model's frequency. */
    std::complex<double> response (double normalisedFrequency, double cutoffHz = 0.0) const;

    /** Deletes the designs that the audio thread has retired. */
    void collectRetired();

    /** True when the audio thread has retired a design that collectRetired
        has not deleted yet. Any thread; lock-free. */
    bool hasRetired() const noexcept { return retiredFifo.getNumReady() > 0; }

    //==========================================================================
    // Any thread.

    /** The design last chosen (it may not be live yet). */
    RBJ::Design getDesign() const noexcept { return chosen.load (std::memory_order_acquire); }

    /** True when the chosen design has a parameter of that identity. */
    bool hasParam (ParamId id) const { return RBJ::findParamIndex (getDesign(), id) >= 0; }

    /** Sets the model's value of that identity; the live design takes it at
        the next block when it has such a parameter. Returns false (and
        changes nothing) when the chosen design has none. */
    bool setParam (ParamId, double value);

    /** The model's value of that identity. */
    double getParam (ParamId id) const noexcept { return model[index (id)].load (std::memory_order_relaxed); }

    /** Asks the audio thread to clear the filter's history at the next block. */
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    //==========================================================================
    // The audio thread.

    /** Installs a pending design, applies changed values and a requested reset. */
    void beginBlock() noexcept;

    /** Sets a parameter of the live design directly (it glides there); false
        when the live design has none. */
    bool setLiveParam (ParamId, double value) noexcept;

    /** The live design's target value of that identity (0 when it has none). */
    double getLiveParam (ParamId) const noexcept;

    /** Filters both channels of a block in place. */
    void process (int numSamples, float* const* channels) noexcept { live->process (numSamples, channels); }

private:
    static constexpr int numIdentities = 6;
    static constexpr int retiredCapacity = 8;

    static size_t index (ParamId id) noexcept { return (size_t) id; }
    void applyDirtyParams() noexcept;

    // Written by control threads under controlLock, read by any thread.
    std::atomic<RBJ::Design> chosen;

    // Written by any thread (relaxed, then the bit is raised with release in
    // dirtyParams); read by the audio thread after it cleared the bit with
    // acquire, and by control threads when they build a design.
    std::array<std::atomic<double>, numIdentities> model;
    std::atomic<unsigned> dirtyParams { 0 };

    // Raised by any thread, cleared by the audio thread.
    std::atomic<bool> resetRequested { false };

    // Written by control threads (exchange), taken by the audio thread
    // (exchange); whichever side gets a pointer out of it owns that design.
    std::atomic<SmoothedFilterDesign*> pending { nullptr };

    // The design the audio thread filters with; only the audio thread touches
    // it after construction.
    SmoothedFilterDesign* live = nullptr;

    // Single producer (the audio thread) and single consumer (control threads,
    // serialised by controlLock).
    juce::AbstractFifo retiredFifo { retiredCapacity };
    std::array<SmoothedFilterDesign*, retiredCapacity> retired {};

    const int transition;
    juce::CriticalSection controlLock;

    static_assert (std::atomic<double>::is_always_lock_free);
    static_assert (std::atomic<SmoothedFilterDesign*>::is_always_lock_free);
    static_assert (std::atomic<RBJ::Design>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (FilterDesignExchange)
};
} // namespace Dsp
