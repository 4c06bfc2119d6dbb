// The Grains voices: voice start, pitch, the render loop over the streams' clocks, and each grain's read,
// filter, window and mix.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorLanes.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/GrainEnvelope.h"
#include "Vyr/Oscillators/NewGranularOscillator.h"
#include "Vyr/Oscillators/Grain/StereoCubicReads.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The cursor's four-point interpolation. */
constexpr std::int32_t kGrainFourPoint = 2;

// One channel is mapped by name and other counts are cast, so this relies on ChannelLayout's value
// for two or more channels being the channel count itself.
ChannelLayout GrainSourceLayout(std::uint32_t channels) noexcept
{
    return channels == 1 ? ChannelLayout::Mono : static_cast<ChannelLayout>(channels);
}
/** Each output sample plus (in x window) x factor, a side at a time, as the mixer would add it. */
template <std::uint32_t Width>
[[gnu::always_inline]] inline void MixWindowedGrain(const float* __restrict inLeft, const float* __restrict inRight,
                                                    const float* __restrict levels, float* __restrict outLeft,
                                                    float* __restrict outRight, std::uint32_t n, float leftFactor,
                                                    float rightFactor) noexcept
{
    // The outputs must not overlap the inputs or the levels, which __restrict promises the
    // compiler. inLeft and inRight may be the same pointer, as they are for a mono source, because
    // both are only read.
    const auto leftLanes = detail::SplatLanes<Width>(leftFactor);
    const auto rightLanes = detail::SplatLanes<Width>(rightFactor);
    std::uint32_t i = 0;
    // Whole groups of Width samples go here and the rest go through the scalar loop: with n = 13
    // and Width = 8, one group and then five single samples.
    for (; i + Width <= n; i += Width)
    {
        const auto level = detail::LoadLanes<Width>(levels + i);
        detail::StoreLanes<Width>(outLeft + i, detail::LoadLanes<Width>(outLeft + i) +
                                                   (detail::LoadLanes<Width>(inLeft + i) * level) * leftLanes);
        detail::StoreLanes<Width>(outRight + i, detail::LoadLanes<Width>(outRight + i) +
                                                    (detail::LoadLanes<Width>(inRight + i) * level) * rightLanes);
    }
    // The tail groups its products as the lanes do, (in x level) x factor and then the sum.
    // Regrouping them could round differently, and a sample's value would then depend on where it
    // falls in the block.
    for (; i < n; ++i)
    {
        outLeft[i] = outLeft[i] + (inLeft[i] * levels[i]) * leftFactor;
        outRight[i] = outRight[i] + (inRight[i] * levels[i]) * rightFactor;
    }
}

// The template is always inlined, so its eight-lane body is compiled under this function's AVX
// target and the rest of the file needs no AVX. Call it only when kGrainMixWithAvx is true; on a
// processor without AVX it would fault.
__attribute__((target("avx"))) void MixWindowedGrainAvx(const float* inLeft, const float* inRight,
                                                        const float* levels, float* outLeft, float* outRight,
                                                        std::uint32_t n, float leftFactor,
                                                        float rightFactor) noexcept
{
    MixWindowedGrain<8>(inLeft, inRight, levels, outLeft, outRight, n, leftFactor, rightFactor);
}

void MixWindowedGrainBaseline(const float* inLeft, const float* inRight, const float* levels, float* outLeft,
                              float* outRight, std::uint32_t n, float leftFactor, float rightFactor) noexcept
{
    MixWindowedGrain<4>(inLeft, inRight, levels, outLeft, outRight, n, leftFactor, rightFactor);
}

// Evaluated once at static initialisation. The comma makes __builtin_cpu_init run first, which
// __builtin_cpu_supports needs when it is used before the program's constructors have run.
const bool kGrainMixWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
} // namespace

void NewGranularOscillator::UpdateLoopRegion(NewGranularOscillatorState& state) noexcept
{
    SamplePlaybackOptions& region = state.options;
    const float span = static_cast<float>(region.stop) - static_cast<float>(region.start);
    const float from = state.Flag(GrainBool::LinkLoopStart)
                           ? std::floor(state.Value(GrainFloat::Position) * span + static_cast<float>(region.start))
                           : std::floor(state.Value(GrainFloat::LoopStart) * span);
    const auto start = static_cast<std::int64_t>(std::max(0.0f, from));
    // The length is rounded up and the end is held at the region's stop. With a linked start, a
    // region of 1000 to 9000, Position 0.25 and LoopSize 0.5, the loop runs from 3000 to 7000;
    // with Position 0.75 it starts at 7000 and is cut from 11000 to 9000.
    const auto end = std::min<std::int64_t>(region.stop,
                                            start + static_cast<std::int64_t>(std::ceil(span * state.Value(GrainFloat::LoopSize))));
    // The loop is rebuilt from its defaults, so nothing set on an earlier loop survives except
    // what is assigned here.
    region.loop = SampleLoop();
    region.loop.type = SampleLoop::Forward;
    region.loop.start = static_cast<std::uint32_t>(start);
    region.loop.end = static_cast<std::uint32_t>(std::max<std::int64_t>(end, 0));
    region.loopEnabled = true;
}

// Gives the voice its fixed pool of grains, so starting a grain later allocates nothing. All four
// arrays come from the voice's arena; on false some may already be set, and the voice must not be
// rendered as if it had grains.
bool NewGranularOscillator::AttachGrainBlock(NewGranularOscillatorState& state, MemoryPool& arena) noexcept
{
    if (state.sampleChannels == 0 || state.sampleChannels > NewGranularOscillatorState::kMaxChannels)
        return false;
    constexpr std::size_t count = NewGranularOscillatorState::kMaxGrains;
    state.grains = arena.AllocateArray<Grain>(count);
    state.filterBlock = arena.AllocateArray<BiquadState>(count * state.sampleChannels);
    state.order = arena.AllocateArray<std::uint16_t>(count);
    state.freeSlots = arena.AllocateArray<std::uint16_t>(count);
    if (state.grains == nullptr || state.filterBlock == nullptr || state.order == nullptr ||
        state.freeSlots == nullptr)
        return false;
    // The arena hands out plain storage, so each grain and filter is constructed in place. Filters
    // lie in one stretch, one per channel: in a stereo voice grain 3 owns entries 6 and 7.
    for (std::size_t g = 0; g < count; ++g)
    {
        ::new (static_cast<void*>(state.grains + g)) Grain();
        state.grains[g].filters = state.filterBlock + g * state.sampleChannels;
        for (std::uint32_t c = 0; c < state.sampleChannels; ++c)
            ::new (static_cast<void*>(state.grains[g].filters + c)) BiquadState();
        // Taken from the end: the first grains use the first slots.
        state.freeSlots[g] = static_cast<std::uint16_t>(count - 1 - g);
    }
    // From here on freeCount plus grainCount stays at kMaxGrains: TakeGrainSlot moves a slot from
    // the free list to the order list and ReleaseDoneGrains moves it back. That keeps both arrays
    // within their size.
    state.freeCount = count;
    state.grainCount = 0;
    return true;
}

// Checks what the voice needs, then builds the grain block and the shared cursor. On false
// InitVoiceState marks the voice done and schedules nothing.
bool NewGranularOscillator::PrepareVoice(NewGranularOscillatorState& state, RenderContext& context) noexcept
{
    if (state.sample == nullptr || state.preload == nullptr || context.GetCurrentVoice() == nullptr)
        return false;
    MemoryPool& arena = context.GetVoiceArena();
    if (!AttachGrainBlock(state, arena))
        return false;
    // The sample is one preloaded block: a whole-sample cursor reads it at any position and step, so the
    // voice's grains share it.
    state.cursor = arena.New<StreamedSampleCursor>(&arena, state.sample, &state.grainOptions,
                                                   state.preload->GetRequests(), false, context.offline);
    // A cursor that is missing or invalid is also counted as a late block when a streaming engine
    // exists; the earlier failures return without being counted.
    if (state.cursor == nullptr || !state.cursor->IsValid())
    {
        if (StreamingEngine* engine = StreamingEngine::Get())
            engine->AddLateBlock();
        return false;
    }
    return true;
}

// The steps depend on each other. Pitch comes first because grain periods, lengths and steps use
// the transposition and rate offset it sets; stream positions come next because ScheduleGrain
// places each grain relative to them. The grains started here are rendered from sample 0 by the
// first Render call.
void NewGranularOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<NewGranularOscillatorState&>(base);
    SampleBasedOscillator::InitVoiceState(state, context);
    if (!PrepareVoice(state, context))
    {
        state.SetDoneFlag();
        return;
    }
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
    const SamplePlaybackOptions& region = state.options;
    const float span = static_cast<float>(region.stop) - static_cast<float>(region.start);
    const double position =
        std::floor(static_cast<float>(region.start) + span * state.Value(GrainFloat::Position));
    for (GrainStream& stream : state.streams)
        stream.position = position;
    UpdateLoopRegion(state);
    const bool skipFirstGap = state.Flag(GrainBool::SkipFirstGap);
    // Without SkipFirstGap each stream starts a grain at phase 0 and its clock keeps the interval
    // to the next. With it, the first grain starts halfway through its length, and the clock is
    // put back to 0 so that Render starts another at once. The voice then opens with overlapping
    // grains instead of a single fade-in.
    for (std::size_t k = 0; k < state.streams.size(); ++k)
    {
        state.streams[k].countdown = 0.0;
        ScheduleGrain(state, context, skipFirstGap, k, 0.0);
        if (skipFirstGap)
            state.streams[k].countdown = 0.0;
    }
}

// Sets three values in semitones: rateOffset for the sample's rate against the engine's,
// absoluteNote for the pitch that mode 2 schedules by, and transposition for the grains' reads.
void NewGranularOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                        float pitchOffset)
{
    auto& state = static_cast<NewGranularOscillatorState&>(base);
    // The factor is 1/440, so a reference pitch of 440 Hz adds practically nothing to the
    // transposition below.
    const float ratio = context.GetReferencePitch() * 0.0022727272f;
    const float rate = GetSampleRate();
    // A 96 kHz sample in a 48 kHz engine gives 12 log2 2 = 12 semitones, a read step of 2 frames
    // per output sample. If either rate is not positive the offset is 0, which keeps the logarithm
    // finite.
    state.rateOffset = rate > 0.0f && state.sampleRate > 0.0f ? 12.0f * std::log2(state.sampleRate / rate) : 0.0f;
    const float pitch = state.pitch;
    const float baseNote = static_cast<float>(GetBaseNote());
    // The voice's own pitch is added in full and taken out of the tracked part, so note tracking
    // scales only the distance from the base note. With note 72, base 60, pitch 0.5 and no offset,
    // full tracking gives 12.5 semitones and half tracking 6.5.
    const float transposition = pitchOffset + pitch + 12.0f * std::log2(ratio) +
                                GetNoteTracking() * (notePitch - (pitch + baseNote));
    // Taken before the clamp, so the grain rate in mode 2 can follow notes beyond the 48 semitones
    // that limit the transposition.
    state.absoluteNote = baseNote + transposition;
    state.transposition = std::clamp(transposition, -48.0f, 48.0f);
}

// Moves every stream's clock and read head on by count output samples. Clocks count output samples
// while positions count sample frames, so only the positions are scaled by pitch, Speed and
// Direction.
void NewGranularOscillator::AdvanceStreams(NewGranularOscillatorState& state, std::uint32_t count) noexcept
{
    const std::int32_t compensation = state.Number(GrainInt::PitchCompMode);
    // With pitch compensation the heads move at the sample's natural speed whatever the note.
    // Without it they follow the formant shift in mode 2 and the transposition otherwise, just as
    // the grains' own reads do.
    const float semitones = compensation != 0 ? state.rateOffset
                            : state.Number(GrainInt::SchedulingMode) == 2
                                ? state.Value(GrainFloat::FormantShift) + state.rateOffset
                                : state.transposition + state.rateOffset;
    const float direction = state.Value(GrainFloat::Direction);
    // With 12 semitones in all, Speed 1, Direction 1 and 64 samples, the head moves 2 x 64 = 128
    // frames.
    const double move = std::exp2(semitones / 12.0f) *
                        (state.Value(GrainFloat::Speed) * static_cast<float>(count) * direction);
    const SamplePlaybackOptions& region = state.options;
    const double loopStart = region.loop.start;
    const double loopEnd = region.loop.end;
    const double loopLength = loopEnd - loopStart;
    for (GrainStream& stream : state.streams)
    {
        stream.countdown -= count;
        stream.position += move;
        // A loop with its end not above its start wraps nothing.
        if (region.loopEnabled && loopLength > 0.0)
        {
            // Whole loop lengths are removed at once, since a fast head can pass the loop more
            // than once in a chunk. In a loop of 1000 to 3000, a forward head at 7300 loses 3 x
            // 2000 and lands on 1300; a backward one at 900 gains 2000 and lands on 2900.
            if (direction >= 0.0f && stream.position >= loopEnd)
                stream.position -= loopLength * std::floor((stream.position - loopStart) / loopLength);
            else if (direction < 0.0f && stream.position < loopStart)
                stream.position += loopLength * std::ceil((loopStart - stream.position) / loopLength);
            // Rounding may leave it a hair outside.
            if (stream.position >= loopEnd || stream.position < loopStart)
                stream.position = direction >= 0.0f ? loopStart : loopEnd - 1.0;
        }
        // A head that no loop has wrapped stops at the region's edge and stays there. Its stream
        // goes on starting grains from that point.
        if (direction >= 0.0f && stream.position >= region.stop)
            stream.position = region.stop;
        else if (direction < 0.0f && stream.position <= static_cast<double>(region.start))
            stream.position = region.start;
    }
}

// Fills read with a grain's next frames, up to count. Returns false when there is nothing to mix:
// the grain is still delayed, is outside the sample for the whole piece, or has just been marked
// done. Position and delay are updated here; phase moves only for silent frames, and FinishGrain
// adds the sounding ones.
bool NewGranularOscillator::ReadGrain(NewGranularOscillatorState& state, RenderContext& context, Grain& grain,
                                      std::uint32_t count, float* space, std::uint32_t stride,
                                      GrainRead& read) noexcept
{
    std::uint32_t offset = 0;
    std::uint32_t frames = count;
    // The delay counts output samples and may span several pieces. A delay of 100 with 64-frame
    // pieces leaves 36 after the first, which returns false; the second then starts at offset 36
    // with 28 frames to read.
    if (grain.delay >= 1)
    {
        const auto waited = static_cast<std::uint32_t>(std::min<std::int64_t>(grain.delay, count));
        const std::int32_t before = grain.delay;
        grain.delay -= static_cast<std::int32_t>(waited);
        if (before >= static_cast<std::int32_t>(count))
            return false;
        offset = waited;
        frames = count - waited;
    }

    // Frames spent outside the sample pass silently.
    const double last = state.sampleFrames;
    const double step = grain.step;
    const double speed = std::abs(step);
    // Finds how many steps bring the grain inside. From -2.5 with step 1 it is ceil(2.5) = 3,
    // landing on 0.5; from 1003 in a 1000-frame sample with step -1 it is 3 + 1 = 4, landing on
    // 999. A grain moving away from the sample skips the whole piece.
    if (grain.position < 0.0 || grain.position >= last)
    {
        double outside = frames;
        if (step < 0.0 && grain.position >= last)
            outside = std::floor((grain.position - last) / -step) + 1.0;
        else if (step >= 0.0 && grain.position < 0.0 && step > 0.0)
            outside = std::ceil(-grain.position / step);
        const auto skipped = static_cast<std::uint32_t>(std::clamp(outside, 0.0, static_cast<double>(frames)));
        grain.position += skipped * step;
        // Silent frames use up the grain's length too. Without this a grain that never enters the
        // sample would never finish, and its slot would never be freed.
        grain.phase += skipped * speed;
        if (grain.phase >= grain.length)
        {
            grain.done = true;
            return false;
        }
        if (skipped >= frames)
            return false;
        offset += skipped;
        frames -= skipped;
    }

    for (std::uint32_t c = 0; c < state.sampleChannels; ++c)
        read.buffers[c] = space + c * stride;
    double position = grain.position;
    double readStep = grain.step;
    // A forward stereo 16-bit grain inside the sample's block reads it straight: the cursor's read would find
    // the same frames through a few more calls, which a grain's short reads feel.
    if (state.straightFrames != nullptr && position >= 0.0 &&
        position + static_cast<double>(frames) * readStep + 1.0 <= static_cast<double>(state.sampleFrames) - 1.0 &&
        StereoCubicStepFits(position, readStep, frames))
    {
        // Frames are interleaved pairs, hence the factor 2; the fraction is left to the walk. The
        // test above keeps a margin at the end of the sample: with 1000 frames, position 900, step
        // 1.5 and 64 frames to read, 900 + 96 + 1 = 997 is within 999.
        const auto* frame = static_cast<const std::int16_t*>(state.straightFrames) +
                            static_cast<std::int64_t>(position) * 2;
        ReadStereoCubic(StereoCubicWalkFrom(frame, position, readStep), frames, read.buffers[0], read.buffers[1]);
        position += static_cast<double>(frames) * readStep;
        read.produced = frames;
    }
    else
        read.produced = static_cast<std::uint32_t>(
            state.cursor->Read(read.buffers, position, frames, readStep, context.offline, kGrainFourPoint));
    grain.position = position;
    // Nothing read means the grain can go no further, so it ends. FinishGrain relies on this,
    // since it works with produced - 1 on an unsigned count.
    if (read.produced == 0)
    {
        grain.done = true;
        return false;
    }
    read.offset = offset;
    return true;
}

// Filters the reads in place, before any windowing. The caller passes at most kGrainBatch grains,
// which with one or two channels each is what the lane arrays below have room for.
void NewGranularOscillator::FilterGrains(NewGranularOscillatorState& state, Grain* const* grains,
                                         GrainRead* reads, std::size_t count) noexcept
{
    // The channels of the band-limited grains that read the most frames run side by side; the others alone.
    std::uint32_t longest = 0;
    for (std::size_t g = 0; g < count; ++g)
        if (grains[g]->bandLimited)
            longest = std::max(longest, reads[g].produced);
    BiquadState* sections[kGrainBatch * 2];
    float* buffers[kGrainBatch * 2];
    std::size_t lanes = 0;
    for (std::size_t g = 0; g < count; ++g)
    {
        Grain& grain = *grains[g];
        if (!grain.bandLimited)
            continue;
        float* const* channels = reads[g].buffers;
        // Lanes share one frame count, so only reads of the longest length can join. With stereo
        // reads of 64, 64 and 40 frames, the first two fill four lanes and the third goes through
        // ProcessPair below.
        if (reads[g].produced == longest && state.sampleChannels <= 2)
        {
            for (std::uint32_t c = 0; c < state.sampleChannels; ++c)
            {
                sections[lanes] = &grain.filters[c];
                buffers[lanes++] = channels[c];
            }
            continue;
        }
        // Channels go two at a time, and an odd last one goes alone.
        std::uint32_t c = 0;
        for (; c + 1 < state.sampleChannels; c += 2)
            BiquadState::ProcessPair(grain.filters[c], channels[c], grain.filters[c + 1], channels[c + 1],
                                     reads[g].produced);
        for (; c < state.sampleChannels; ++c)
            grain.filters[c].Process(channels[c], reads[g].produced);
    }
    BiquadState::ProcessLanes(sections, buffers, lanes, longest);
}

// Trims the read to the grain's remaining length, windows and mixes it, then advances the phase.
// The phase counts sample frames rather than output samples, so it grows by the size of the step.
void NewGranularOscillator::FinishGrain(NewGranularOscillatorState& state, MemoryPool& scratch, float* window,
                                        Grain& grain, const GrainRead& read, std::uint32_t at,
                                        float* const* channels) noexcept
{
    // The frames the grain still sounds for, then their window levels.
    const double speed = std::abs(grain.step);
    const std::uint32_t produced = read.produced;
    std::uint32_t used = produced;
    // Only a read that reaches the grain's end needs counting. At phase 90 of 100 with speed 2 and
    // 8 frames, the frames at 90, 92, 94, 96 and 98 sound, so used is 5, the phase becomes 100 and
    // the grain is done.
    if (grain.phase + (produced - 1) * speed >= grain.length)
    {
        used = 0;
        while (used < produced && grain.phase + used * speed < grain.length)
            ++used;
    }
    MemoryPool::ScopedPosition restore(scratch);
    FillGrainEnvelope(window, used, grain.phase, speed, grain.length, state.windowShape, &grain.window);
    if (used > 0)
        MixGrain(state, scratch, grain, read.buffers, window, at + read.offset, used, channels);
    grain.phase += used * speed;
    grain.done = grain.phase >= grain.length;
}

// rendered indexes the order list and lives in Render for the whole block, so each call takes only
// the grains started since the last one. The first call also takes those carried over from earlier
// blocks.
void NewGranularOscillator::RenderGrains(NewGranularOscillatorState& state, RenderContext& context,
                                         std::size_t& rendered, std::uint32_t at, std::uint32_t count,
                                         float* const* channels) noexcept
{
    // A few grains at a time, a piece of a long block at a time, so that their reads stay in the first-level
    // cache: their reads, then their filters side by side, then each one's window and mix in start order.
    MemoryPool& scratch = context.GetScratchPool();
    // With more than two channels grains go one at a time, because the lane arrays in FilterGrains
    // hold two channels per grain.
    const std::size_t batch = state.sampleChannels <= 2 ? kGrainBatch : 1;
    while (rendered < state.grainCount)
    {
        Grain* grains[kGrainBatch];
        std::size_t taken = 0;
        while (rendered < state.grainCount && taken < batch)
        {
            Grain& grain = state.grains[state.order[rendered++]];
            if (!grain.done)
                grains[taken++] = &grain;
        }
        // Grains stay in the batch for all its pieces, but one that finishes in a piece is passed
        // over in the later ones. Pieces must run in order, since each continues from the
        // position, phase and delay the last one left.
        for (std::uint32_t piece = 0; piece < count; piece += kGrainPiece)
        {
            MemoryPool::ScopedPosition restore(scratch);
            const std::uint32_t frames = std::min(kGrainPiece, count - piece);
            // The batch's reads and a window in two stretches of scratch for the piece, not a few per
            // grain; each channel's on a line of its own.
            const std::uint32_t stride = (frames + 15u) & ~15u;
            float* const space = scratch.AllocateArray<float>(std::size_t{stride} * state.sampleChannels * taken);
            float* const window = scratch.AllocateArray<float>(stride);
            if (space == nullptr || window == nullptr)
                continue;
            Grain* reading[kGrainBatch];
            GrainRead reads[kGrainBatch];
            std::size_t read = 0;
            // read advances only when a grain produced frames, so the space of one that returned
            // false is used by the next, and reading and reads stay matched by index.
            for (std::size_t g = 0; g < taken; ++g)
                if (!grains[g]->done && ReadGrain(state, context, *grains[g], frames,
                                                  space + read * state.sampleChannels * stride, stride, reads[read]))
                    reading[read++] = grains[g];
            FilterGrains(state, reading, reads, read);
            for (std::size_t g = 0; g < read; ++g)
                FinishGrain(state, scratch, window, *reading[g], reads[g], at + piece, channels);
        }
    }
}

// Adds the grain to the outputs from sample at onwards. Stereo output from a mono or stereo sample
// takes the one-pass route; other layouts go through the general mixer.
void NewGranularOscillator::MixGrain(const NewGranularOscillatorState& state, MemoryPool& scratch, Grain& grain,
                                     float* const* buffers, const float* window, std::uint32_t at,
                                     std::uint32_t used, float* const* channels) const noexcept
{
    const ChannelLayout from = GrainSourceLayout(state.sampleChannels);
    if (GetLayoutNumber() == static_cast<std::int32_t>(ChannelLayout::Stereo) &&
        (from == ChannelLayout::Mono || from == ChannelLayout::Stereo))
    {
        // The mixer's levels for this source at the grain's pan and gain, worked out once a grain; the window
        // and the mix in one pass, each sample as the mixer would add it: out + (in x window) x factor.
        if (!grain.mixReady)
        {
            // These factors last for the grain's life, as its pan and gain are fixed when it
            // starts. StartGrain clears mixReady, without which a reused slot would play with the
            // previous grain's levels.
            const auto gain = static_cast<float>(grain.gain);
            float left = 0.0f, right = 0.0f;
            PanGainMixer::StereoDestinationFactors(from, PanGainMixer::kLinearLaw, static_cast<float>(grain.pan),
                                                   left, right);
            grain.leftFactor = left * gain;
            grain.rightFactor = right * gain;
            grain.mixReady = true;
        }
        // A mono source feeds its one channel to both sides.
        const float* inRight = from == ChannelLayout::Stereo ? buffers[1] : buffers[0];
        if (kGrainMixWithAvx)
            MixWindowedGrainAvx(buffers[0], inRight, window, channels[0] + at, channels[1] + at, used,
                                grain.leftFactor, grain.rightFactor);
        else
            MixWindowedGrainBaseline(buffers[0], inRight, window, channels[0] + at, channels[1] + at, used,
                                     grain.leftFactor, grain.rightFactor);
        return;
    }
    // The general mixer takes no window, so the window is first multiplied into the read buffers.
    // They are scratch that the next piece refills, so overwriting them costs nothing.
    for (std::uint32_t c = 0; c < state.sampleChannels; ++c)
        VecMulInPlace(used, window, buffers[c]);
    Bus source(from, static_cast<int>(used), buffers);
    source.SetSilent(false);
    Bus destination(static_cast<ChannelLayout>(GetLayoutNumber()), static_cast<int>(at + used), channels);
    destination.SetSilent(false);
    PanGainMixer mixer;
    mixer.law = PanGainMixer::kLinearLaw;
    mixer.pan = static_cast<float>(grain.pan);
    mixer.gain = static_cast<float>(grain.gain);
    mixer.MixIntoAt(source, destination, at, used, scratch);
}

// Packs the live grains to the front in start order and returns the other slots. Writing in place
// works because kept never passes i. With order 5, 3, 7 and grain 3 done, the list becomes 5, 7,
// and slot 3 goes on top of the free list.
void NewGranularOscillator::ReleaseDoneGrains(NewGranularOscillatorState& state) noexcept
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < state.grainCount; ++i)
    {
        const std::uint16_t slot = state.order[i];
        if (state.grains[slot].done)
            state.freeSlots[state.freeCount++] = slot;
        else
            state.order[kept++] = slot;
    }
    state.grainCount = kept;
}

std::uint32_t NewGranularOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                            float* const* channels)
{
    if (frames < 1)
        return 0;
    auto& state = static_cast<NewGranularOscillatorState&>(base);
    SetHostTempo(context.tempo);
    const std::uint32_t outputs = GetRenderChannelCount();
    // Grains are added to the outputs, so they must start at zero. This comes before the cursor
    // test, so a voice without a cursor returns silence and not old buffer contents.
    for (std::uint32_t c = 0; c < outputs; ++c)
        VecZero(frames, channels[c]);
    if (state.cursor == nullptr)
        return frames;
    // The cursor's front block is the whole sample once a read has planned it: holding frame 0 and the last
    // frame it holds every read between them, so that a grain's read there needs no test of its own.
    state.straightFrames = nullptr;
    if (state.sampleChannels == 2 && state.sampleFrames > 0 && state.sample->Is16Bit() && StereoCubicReadsInLanes())
    {
        const void* first = state.cursor->GetFrameInFront(0.0);
        // Both ends must be held in front: frame 0 alone would not show that the block reaches the
        // end of the sample. Otherwise straightFrames stays null and grains read through the
        // cursor.
        if (first != nullptr && state.cursor->GetFrameInFront(static_cast<double>(state.sampleFrames) - 1.0) != nullptr)
            state.straightFrames = first;
    }
    state.windowShape =
        MakeGrainWindowShape(state.Value(GrainFloat::EnvelopeSymmetry), state.Value(GrainFloat::EnvelopeWidth),
                             state.Value(GrainFloat::EnvelopePeakiness));

    // The clocks cut the block into chunks at the grain starts; a grain depends on nothing the chunks change,
    // so each one renders in one call from the chunk it starts in to the end of the block, in start order.
    std::uint32_t done = 0;
    std::size_t rendered = 0;
    while (done < frames)
    {
        // With clocks at 10.7 and 130.2 in a 256-sample block the first chunk is 10 samples,
        // leaving 0.7 and 120.2. The next pass starts a grain on the first stream with onset -0.7,
        // so the fraction of a sample is kept in the grain's phase and timing is not rounded to
        // whole samples.
        double chunk = frames - done;
        for (std::size_t k = 0; k < state.streams.size(); ++k)
        {
            GrainStream& stream = state.streams[k];
            if (stream.countdown < 1.0)
                ScheduleGrain(state, context, false, k, -stream.countdown);
            chunk = std::min(chunk, std::floor(stream.countdown));
        }
        RenderGrains(state, context, rendered, done, frames - done, channels);
        // Every interval is at least one sample, so every clock now stands at 1 or more.
        const auto count = static_cast<std::uint32_t>(std::max(1.0, chunk));
        // The streams move only after this chunk's grains have been scheduled, so each grain takes
        // its position from the head as it stood at the chunk's start.
        AdvanceStreams(state, count);
        done += count;
    }
    // Slots are given back only after the block. Compacting the order list inside the loop would
    // shift entries under rendered.
    ReleaseDoneGrains(state);
    PublishPlayPosition(context, state.streams[0].position);
    PublishDisplay(state, context);
    return frames;
}

// Hands the display a copy of the grains and streams, for the watched voice only. It runs after
// ReleaseDoneGrains, so finished grains are not shown.
void NewGranularOscillator::PublishDisplay(NewGranularOscillatorState& state, const RenderContext& context) noexcept
{
    if (!IsWatchedVoice(context))
        return;
    const auto fill = [&state](GrainDisplaySnapshot& shown)
    {
        shown.streamCount = std::clamp(state.Number(GrainInt::NumVoices), 1,
                                       static_cast<std::int32_t>(GrainDisplaySnapshot::kStreams));
        for (std::size_t k = 0; k < GrainDisplaySnapshot::kStreams; ++k)
        {
            shown.streamStarts[k] = state.streams[k].grainStart;
            shown.streamLengths[k] = state.streams[k].grainLength;
        }
        const float symmetry = state.Value(GrainFloat::EnvelopeSymmetry);
        const float width = state.Value(GrainFloat::EnvelopeWidth);
        const float peakiness = state.Value(GrainFloat::EnvelopePeakiness);
        // If more grains are alive than the snapshot holds, the earliest started are the ones
        // shown.
        const std::size_t count = std::min(state.grainCount, GrainDisplaySnapshot::kMaxGrains);
        for (std::size_t i = 0; i < count; ++i)
        {
            const Grain& grain = state.grains[state.order[i]];
            // The share of its length the grain has played, which is where its window is
            // evaluated. A zero length gives 0 instead of a division by zero.
            const float x = grain.length > 0.0 ? static_cast<float>(grain.phase / grain.length) : 0.0f;
            shown.grainPositions[i] = grain.position;
            shown.grainLevels[i] = GrainEnvelope(x, symmetry, width, peakiness);
        }
        shown.grainCount = static_cast<std::int32_t>(count);
    };
    // The voice is marked as displayed only when Publish reports success.
    if (display.Publish(&state, fill))
        state.displayed = true;
}
} // namespace vyr
