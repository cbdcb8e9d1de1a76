/*
 * Passes filter designs and parameter values from the control side to the audio thread, which
 * takes no lock here. setDesign builds a complete design and leaves it in pending; setParam stores
 * a value in model and marks it in dirtyParams. beginBlock picks up both, and a replaced design
 * goes through the retired queue back to the control side, which deletes it. response works from
 * model and the chosen design, so it doesn't touch live.
 */
#include "FilterDesignExchange.h"

namespace Dsp
{
FilterDesignExchange::FilterDesignExchange (RBJ::Design initialDesign, int transitionSamples, std::initializer_list<double> initialParams)
    : chosen (initialDesign)
    , transition (transitionSamples)
{
    for (int i = 0; i < numIdentities; ++i)
        model[(size_t) i].store (ParamInfo::of ((ParamId) i).getDefaultValue());

    live = new SmoothedFilterDesign (initialDesign, transition);
    int i = 0;

    for (auto value : initialParams)
    {
        // Surplus initial values are ignored.
        if (i >= live->getNumParams())
            break;

        live->setParam (i, value);
        model[index (live->getParamInfo (i).getId())].store (value);
        ++i;
    }
}

// Deletes live without any handshake, so beginBlock must no longer be running.
FilterDesignExchange::~FilterDesignExchange()
{
    collectRetired();
    delete pending.exchange (nullptr);
    delete live;
}

void FilterDesignExchange::setDesign (RBJ::Design newDesign)
{
    // collectRetired takes this lock again, which works because a JUCE CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (controlLock);
    collectRetired();

    const auto previous = chosen.load();
    auto* design = new SmoothedFilterDesign (newDesign, transition);

    for (int i = 0; i < design->getNumParams(); ++i)
    {
        const auto id = design->getParamInfo (i).getId();
        auto& value = model[index (id)];

        // A parameter the previous design lacked starts from its default; one that both designs
        // have carries its value over.
        if (RBJ::findParamIndex (previous, id) < 0)
            value.store (ParamInfo::of (id).getDefaultValue(), std::memory_order_relaxed);

        design->setParam (i, value.load (std::memory_order_relaxed));
    }

    chosen.store (newDesign, std::memory_order_release);

    // A design the audio thread never took is ours to delete.
    delete pending.exchange (design, std::memory_order_acq_rel);
}

std::complex<double> FilterDesignExchange::response (double normalisedFrequency, double cutoffHz) const
{
    const auto design = getDesign();
    std::array<double, RBJ::maxParams> values {};

    for (int i = 0; i < RBJ::getNumParams (design); ++i)
    {
        const auto id = RBJ::getParamId (design, i);
        // A positive cutoffHz replaces only the frequency; 0 or less leaves the stored one in use.
        values[(size_t) i] = id == ParamId::frequency && cutoffHz > 0.0 ? cutoffHz : getParam (id);
    }

    return RBJ::design (design, values.data()).response (normalisedFrequency);
}

void FilterDesignExchange::collectRetired()
{
    const juce::ScopedLock sl (controlLock);

    const auto scope = retiredFifo.read (retiredFifo.getNumReady());
    scope.forEach ([this] (int i)
                   {
                       delete retired[(size_t) i];
                       retired[(size_t) i] = nullptr; });
}

bool FilterDesignExchange::setParam (ParamId id, double value)
{
    if (! hasParam (id))
        return false;

    // The value goes in before its bit: the release here pairs with the acquire in
    // applyDirtyParams, so whoever sees the bit also sees this value or a newer one.
    model[index (id)].store (value, std::memory_order_relaxed);
    dirtyParams.fetch_or (1u << index (id), std::memory_order_release);
    return true;
}

void FilterDesignExchange::beginBlock() noexcept
{
    // Only take a pending design when its predecessor has somewhere to go;
    // otherwise it waits a block for the control side to collect.
    if (pending.load (std::memory_order_relaxed) != nullptr && retiredFifo.getFreeSpace() > 0)
    {
        // setDesign may have swapped in a newer design since the check; the exchange takes
        // whichever is there now.
        if (auto* design = pending.exchange (nullptr, std::memory_order_acq_rel))
        {
            const auto scope = retiredFifo.write (1);
            scope.forEach ([this] (int i)
                           { retired[(size_t) i] = live; });
            live = design;
        }
    }

    // Comes after the swap, so that marked values reach the design just taken and not the outgoing
    // one.
    applyDirtyParams();

    if (resetRequested.exchange (false, std::memory_order_acquire))
        live->reset();
}

void FilterDesignExchange::applyDirtyParams() noexcept
{
    // Takes and clears all marks at once. Two setParam calls for one id between blocks leave one
    // bit, and the later value is applied.
    const auto dirty = dirtyParams.exchange (0, std::memory_order_acquire);

    if (dirty == 0)
        return;

    for (int i = 0; i < numIdentities; ++i)
        if ((dirty & (1u << i)) != 0)
            setLiveParam ((ParamId) i, model[(size_t) i].load (std::memory_order_relaxed));
}

bool FilterDesignExchange::setLiveParam (ParamId id, double value) noexcept
{
    const auto i = live->findParamIndex (id);

    if (i < 0)
        return false;

    // An unchanged value doesn't reach the design's setParam.
    if (live->getParam (i) != value)
        live->setParam (i, value);

    // True means that the live design has the parameter, even if its value was already right.
    return true;
}

double FilterDesignExchange::getLiveParam (ParamId id) const noexcept
{
    // The live design must have this parameter, as the index is used unchecked.
    return live->getParam (live->findParamIndex (id));
}
} // namespace Dsp
