// The loop-slicing oscillator's audio-thread side: voice start, tempo, song-position lock, pitch and render.

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Scoopex/LoopRenderer.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Note kind of a note-on that plays one slice. */
constexpr std::int32_t kSliceNoteKind = 3;
/** A beat unit of 0 in loop data counts as quarter notes. */
constexpr std::uint32_t kDefaultBeatUnit = 4;
/** 1/440: the reference pitch's ratio to A. */
constexpr float kOneOver440 = 0.0022727272f;

// Converts a computed frame count to 32 bits, because casting a NaN or an out-of-range double to
// an integer is undefined in C++. Values beyond the range stick to its ends, so 3e9 gives
// 2147483647, and infinities do the same.
std::int32_t ClampedFrames(double frames) noexcept
{
    // Only a NaN differs from itself; clamp would pass it on to the cast.
    if (!(frames == frames))
        return 0;
    return static_cast<std::int32_t>(std::clamp(frames, -2147483648.0, 2147483647.0));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

LupexOscillatorState::LupexOscillatorState(const LupexOscillatorState& other) noexcept
    : OscillatorState(other), tempoMultiplier(other.tempoMultiplier),
      fineTempoMultiplier(other.fineTempoMultiplier), sliceStart(other.sliceStart),
      sampleStartMs(other.sampleStartMs)
{
}

LupexOscillatorState::~LupexOscillatorState()
{
    MemoryPool::Destroy(renderer);
}

// ---- Voices -----------------------------------------------------------------------------------------------

double LupexOscillator::LoopLengthInHostBeats(const Scoopex::LoopTiming& timing, float multiplier,
                                             float fine) noexcept
{
    const std::uint32_t unit = timing.beatUnit != 0 ? timing.beatUnit : kDefaultBeatUnit;
    // Integer division keeps whole quarter notes only: 6/8 gives 24 / 8 = 3, and 7/8 gives 28 / 8
    // = 3 as well.
    const auto barBeats = static_cast<double>((std::uint64_t{timing.beatsPerBar} * 4) / unit);
    // A fine value of -1 or a multiplier of 0 makes this zero and the result infinite or NaN,
    // which the caller has to reject. Otherwise a faster loop spans fewer host beats: two bars of
    // 4/4 at multiplier 2 last 8 / 2 = 4.
    const float divisor = (1.0f + fine) * multiplier;
    return (static_cast<double>(timing.bars) * barBeats + static_cast<double>(timing.beats)) / divisor;
}

float LupexOscillator::PlayingTempo(const RenderContext& context, const LupexOscillatorState& state) const noexcept
{
    const float base = GetSyncModeValue() != SyncOff ? context.tempo : GetTempoValue();
    // The same factor divides the length in LoopLengthInHostBeats, so a change here belongs there
    // too. At 120 with multiplier 0.5 and fine 0.1 the voice plays at 66.
    return base * state.tempoMultiplier * (1.0f + state.fineTempoMultiplier);
}

void LupexOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    Oscillator::InitVoiceState(base, context);
    auto& state = static_cast<LupexOscillatorState&>(base);
    // The state may still hold a renderer from an earlier start. The pointer is cleared at once,
    // so that the early returns below leave null, which Render takes as a voice to finish.
    MemoryPool::Destroy(state.renderer);
    state.renderer = nullptr;
    const VoiceContext* voice = context.GetCurrentVoice();
    if (loop == nullptr || voice == nullptr)
    {
        state.SetDoneFlag();
        return;
    }
    MemoryPool& arena = context.GetVoiceArena();
    const std::uint32_t channels = std::max(1u, Scoopex::NumChannelsOf(loop->GetSource()));
    auto* renderer = arena.New<Scoopex::LoopRenderer>(*loop, arena, ProcessingElement::kSubBlockSize, channels);
    if (renderer == nullptr || !renderer->IsUsable())
    {
        // Not yet stored in the state, so this is the last place that can destroy it.
        MemoryPool::Destroy(renderer);
        state.SetDoneFlag();
        return;
    }
    state.renderer = renderer;
    // The voice's own stretch: voices at other tempos keep their slice times.
    const float playingTempo = PlayingTempo(context, state);
    renderer->SetTempo(playingTempo);
    renderer->SetSample(loop->GetSource());

    const Event& start = voice->GetStartEvent();
    if (start.IsNoteOn() && start.note.noteKind == kSliceNoteKind)
    {
        // The index comes with the event and may not fit this loop; outside the table, no slice is
        // started.
        const std::int32_t index = start.note.slice;
        const Scoopex::SliceTable* table = renderer->GetTable();
        if (table != nullptr && index >= 0 && static_cast<std::size_t>(index) < table->slices.size())
            renderer->PlaySingleSlice(table->slices[static_cast<std::size_t>(index)].start);
    }
    else
        renderer->StartSlice(static_cast<std::uint32_t>(state.sliceStart));
    renderer->SyncToLoop();
    const std::uint32_t frames = Scoopex::NumFramesOf(loop->GetSource());
    if (state.sampleStartMs != 0.0f && frames > 0)
    {
        // The start offset is given in source time but the seek counts in stretched frames, so it
        // is scaled by its share of the source. 500 ms at 44100 Hz is 22050 frames; in a source of
        // 88200 frames that is a quarter, or frame 15000 of a loop stretched to 60000.
        const float offset = Scoopex::SampleRateOf(loop->GetSource()) * state.sampleStartMs * 0.001f;
        const float share = static_cast<float>(renderer->GetLoopLength()) * offset / static_cast<float>(frames);
        renderer->Seek(ClampedFrames(std::trunc(static_cast<double>(share))), 0);
    }
    // Remembering the tempo spares the first Render a second stretch, while the cleared flag makes
    // it do the song-position lock.
    state.tempoApplied = playingTempo;
    state.positionSynced = false;
    // Has to follow the assignment of state.renderer, since UpdatePitch does nothing without one.
    UpdatePitch(state, context, state.pitch + state.note, GetPitchOffset());
}

void LupexOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<LupexOscillatorState&>(base);
    if (state.renderer == nullptr)
        return;
    // The voice's own pitch is taken out before tracking and added back whole below, so tracking
    // scales only the distance from the base note. Note 67 over base 60 gives 7 semitones at full
    // tracking and 3.5 at half.
    const float tracked = GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
    // Tuning in semitones relative to 440 Hz: a reference of 432 Hz lowers the loop by about 0.32.
    const float reference = 12.0f * std::log2(context.GetReferencePitch() * kOneOver440);
    state.renderer->SetPitch(pitchOffset + state.pitch + tracked + reference);
}

std::uint32_t LupexOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                      float* const* channels)
{
    auto& state = static_cast<LupexOscillatorState&>(base);
    Scoopex::LoopRenderer* renderer = state.renderer;
    if (renderer == nullptr)
    {
        FinishVoice(context, state);
        return 0;
    }

    const float playingTempo = PlayingTempo(context, state);
    if (playingTempo != state.tempoApplied)
    {
        // Modulation can move the tempo between calls, so it is compared each time and the voice
        // restretched only when it differs.
        state.tempoApplied = playingTempo;
        renderer->SetTempo(playingTempo);
        renderer->SyncToLoop();
    }
    else if (renderer->IsStale())
        renderer->SyncToLoop();

    // Song-position lock: once per voice, and again at the first sub-block of a block whose transport jumped.
    // The beat position is the block's; the frames rendered since its start are added.
    if (GetSyncModeValue() == SyncPosition && renderer->GetMode() == Scoopex::LoopRenderer::Sequence
        && (!state.positionSynced || (context.positionJump && state.subBlockOffset == 0))
        && renderer->GetTable() != nullptr)
    {
        // Set before the length is checked, so a loop without a usable length is not tried again
        // at each sub-block.
        state.positionSynced = true;
        const double loopBeats = LoopLengthInHostBeats(renderer->GetTable()->timing, state.tempoMultiplier,
                                                       state.fineTempoMultiplier);
        // A loop of no beats, or multipliers that cancel, has no song position to lock to.
        if (loopBeats > 0.0 && std::isfinite(loopBeats))
        {
            // fmod keeps the sign of the song position, which can be negative before the song's
            // start: -1 in a loop of 4 beats becomes 3.
            double into = std::fmod(context.beatPosition, loopBeats);
            if (into < 0.0)
                into += loopBeats;
            // Beat 9 in a loop of 4 beats is 1 beat in, so a loop of 96000 frames is entered at
            // 24000, plus the frames already rendered in this block.
            const double offset = std::trunc(static_cast<double>(renderer->GetLoopLength()) * into / loopBeats)
                                  + static_cast<double>(context.GetSubBlockOffset() + state.subBlockOffset);
            renderer->Seek(ClampedFrames(offset), static_cast<std::uint32_t>(state.sliceStart));
        }
    }

    const std::uint32_t count = GetRenderChannelCount();
    for (std::uint32_t c = 0; c < count; ++c)
        VecZero(frames, channels[c]);
    renderer->Render(frames, channels, count);
    const std::optional<std::uint32_t> position = renderer->GetPlayPosition();
    PublishPlayPosition(context, position.has_value() ? static_cast<double>(*position) : 0.0);
    if (renderer->GetMode() == Scoopex::LoopRenderer::Idle)
    {
        // The frames just rendered still count, so the call returns them even though the voice
        // ends here.
        FinishVoice(context, state);
        PublishPlayPosition(context, 0.0);
    }
    return frames;
}
} // namespace vyr
