#pragma once

#include "TestSupport.h"
#include "core/InternalPlugin.h"

#include <array>
#include <atomic>

/** A processor that lives inside another one, like the effect's filter: one
    parameter and a property of extra state. */
class StateTestMember final : public InternalPlugin
{
public:
    StateTestMember()
    {
        loadDefaultPresetOnFirstBlock = false;
        cutoff = &addParam (std::make_unique<MidiParam> ("Cutoff", juce::NormalisableRange<float> (20.0f, 20000.0f)));
        finishConstruction();
    }

    const juce::String getName() const override { return "Member Filter"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    void saveExtraState (juce::ValueTree state) override { state.setProperty ("filterType", filterType.load(), nullptr); }
    void loadExtraState (juce::ValueTree state) override { filterType = (int) state.getProperty ("filterType", 1); }

    MidiParam* cutoff = nullptr;
    std::atomic<int> filterType { 1 };
};

/** An effect on the processor base with parameters of every save mode, the
    gain stage, session data, extra state (four step probabilities, kept like
    the effect's chance steps) and a member processor whose tree goes into
    its own. Its processing inverts the polarity. */
class StateTestEffect final : public InternalPlugin
{
public:
    explicit StateTestEffect (bool main = false)
    {
        mainInstance = main;
        addParam (std::make_unique<MidiParam> ("Enabled", enabledParam.get()));
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        tone = &addParam (std::make_unique<MidiParam> ("Tone", juce::NormalisableRange<float> (-12.0f, 12.0f)));
        sessionGain = &addParam (std::make_unique<MidiParam> ("Session Gain", juce::NormalisableRange<float> (0.0f, 1.0f)));
        sessionGain->saveMode = MidiParam::SaveMode::withSession;
        machine = &addParam (std::make_unique<MidiParam> ("Machine", juce::NormalisableRange<float> (0.0f, 1.0f)));
        machine->saveMode = MidiParam::SaveMode::settingsOnly;
        finishConstruction();
    }

    ~StateTestEffect() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "State Test!"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (-1.0f); }
    juce::Component* createUI() override { return nullptr; }

    void saveExtraState (juce::ValueTree state) override
    {
        member.copyStateTreeLocked (state);

        for (int i = 0; i < (int) steps.size(); ++i)
            state.setProperty ("prob" + juce::String (i), (double) steps[(size_t) i].load(), nullptr);
    }

    void loadExtraState (juce::ValueTree state) override
    {
        member.applyStateFromParent (state);

        for (int i = 0; i < (int) steps.size(); ++i)
            steps[(size_t) i] = (float) (double) state.getProperty ("prob" + juce::String (i), 0.0);

        ++extraStateLoads;
    }

    void saveSessionState (juce::ValueTree session) override { session.setProperty ("take", take.load(), nullptr); }
    void loadSessionState (juce::ValueTree session) override { take = (int) session.getProperty ("take", 0); }

    StateTestMember member;
    MidiParam* drive = nullptr;
    MidiParam* tone = nullptr;
    MidiParam* sessionGain = nullptr;
    MidiParam* machine = nullptr;
    std::array<std::atomic<float>, 4> steps {};
    std::atomic<int> take { 0 };
    std::atomic<int> extraStateLoads { 0 };
};

namespace statetest
{
/** Sets a parameter to a real value through its range. */
inline void setReal (MidiParam& param, float real)
{
    const auto& range = param.getNormalisableRange();
    param.setValueInternal (range.convertTo0to1 (range.snapToLegalValue (real)), true, 0.0);
}

/** Pumps messages until the processor (and its member) have finished every
    state job and their host notifications have gone out. */
inline bool settle (StateTestEffect& effect, int timeoutMs = 10000)
{
    return testsupport::pumpUntil ([&]
                                   { return ! effect.isStateWorkPending() && ! effect.member.isStateWorkPending(); },
                                   timeoutMs);
}

inline juce::MemoryBlock stateOf (InternalPlugin& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace statetest
