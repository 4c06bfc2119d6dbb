#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr
{
/** How the LFOs and the random sources follow notes. Only Retrigger gives every voice a state of its own;
    the other modes run the element's live state for all voices. */
enum class LfoTriggerMode : std::int32_t
{
    /** Runs on; only a manual trigger restarts it. */
    NoRetrigger = 0,
    /** Every voice starts its own run. */
    Retrigger = 1,
    /** Restarts at a note that starts while no other note holds the source. */
    Legato = 2,
    /** Locked to the song position; notes never restart it. */
    Song = 3,
};

namespace lfo
{
/** 1/60 in single precision: beats per minute to beats per second, as the rates have always used it. */
inline constexpr float kMinutesPerSecond = 0.016666668f;

/** A stored mode as the render uses it: documents may hold any number; anything outside 0..highest plays
    as Retrigger. */
inline LfoTriggerMode ToTriggerMode(std::int32_t stored, LfoTriggerMode highest) noexcept
{
    return stored >= 0 && stored <= static_cast<std::int32_t>(highest) ? static_cast<LfoTriggerMode>(stored)
                                                                       : LfoTriggerMode::Retrigger;
}

/** The "Trigger Mode" option list of `count` modes (3 without Song, 4 with it) on an int description. */
void SetTriggerModeOptions(ParameterDescription<std::int32_t>& description, int count);

/** The length in beats of the tempo division that a cycle of `beats` snaps to when tempo sync is turned
    on: the longest division not above beats + 0.0001, "1/64 tri" below all. */
inline float SnapToDivision(float beats) noexcept
{
    return TempoDivisionBeats[static_cast<std::size_t>(TempoDivisionFromBeats(beats))];
}

/** A rate that is not finite and above 0 stands still (0): a synced length of 0 would make it infinite. */
inline float UsableRate(float hertz) noexcept
{
    return std::isfinite(hertz) && hertz > 0.0f ? hertz : 0.0f;
}

/** Hz of a cycle of `beats` at `tempo`; 0 for a length that gives no usable rate. */
inline float SyncedRate(float tempo, float beats) noexcept
{
    return UsableRate(tempo * kMinutesPerSecond / beats);
}

/** The song position, in quarter notes, of the first frame the state renders now: the block's position
    plus the sub-block offsets. A render in the middle of a block must not see the block's first frame, or a
    keygroup's LFO, resynchronised at every render, would stall within the block. */
inline double SongPositionAt(const RenderContext& context, const ProcessingElementState& state,
                             float sampleRate) noexcept
{
    const double frames = static_cast<double>(context.GetSubBlockOffset() + state.subBlockOffset);
    const double beatsPerFrame =
        sampleRate > 0.0f ? static_cast<double>(context.tempo) / 60.0 / sampleRate : 0.0;
    return context.songPosition + frames * beatsPerFrame;
}

/** x wrapped into [0, 1); a value that is not finite gives 0. */
inline float WrapUnit(float x) noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    const float wrapped = x - std::floor(x);
    return wrapped < 1.0f ? wrapped : 0.0f;
}

/** A phase in cycles (0..1) as a 32-bit phase. */
inline std::uint32_t ToPhase32(float cycles) noexcept
{
    const double scaled = static_cast<double>(WrapUnit(cycles)) * 4294967296.0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(scaled));
}

/** The voice-start rule every LFO and random source shares. Legato: the voice count is registered with
    the current voice (which lowers it if the voice stops while still held); a start that finds it above 0
    only counts; the first one rewinds the state's rendered range to the note, so that a shared state
    rendered earlier in the block renders again from there, restarted. Every other mode restarts.
    Answers whether the state restarts. */
inline bool CountVoiceStart(RenderContext& context, ControlSignalSourceState& state, int& voiceCount,
                            bool legato, const Event& event) noexcept
{
    if (legato)
    {
        const int held = voiceCount;
        if (VoiceContext* voice = context.GetCurrentVoice())
            voice->AddVoiceCounter(&voiceCount);
        if (held != 0)
        {
            ++voiceCount;
            return false;
        }
        state.SetRenderedUpTo(context.GetSubBlockOffset() +
                              static_cast<std::uint64_t>(std::max<std::int64_t>(event.time, 0)));
    }
    ++voiceCount;
    return true;
}

/** The release's share of the rule: one holder fewer. */
inline void CountVoiceRelease(int& voiceCount) noexcept
{
    if (voiceCount > 0)
        --voiceCount;
}
} // namespace lfo
} // namespace vyr

namespace vyr::lfo
{
/** The Freq that tempo sync switched on or off turns into, converted with the last tempo seen: on, the
    cycle length in beats snapped to a tempo division; off, Hz limited to 0..offMaximum (a length that
    gives no number turns into 0). */
inline float ConvertSyncedFreq(bool on, float lastTempo, float freq, float offMaximum) noexcept
{
    const float x = lastTempo * kMinutesPerSecond / freq;
    if (on)
        return SnapToDivision(x);
    return std::isfinite(x) ? std::clamp(x, 0.0f, offMaximum) : 0.0f;
}
} // namespace vyr::lfo
