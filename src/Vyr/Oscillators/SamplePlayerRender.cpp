// The sample player's audio-thread side: voice start, pitch, boundary scheduling and the render, from memory
// and through a streamed voice's cursor.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/SampleReaderEights.h"
#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/DSP/SlotLines.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Layers/VoiceSteadyBlock.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/OscillatorBlockRender.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace vyr
{
namespace
{
/** Channel pointers on the stack: no sample the pool loads has more. */
constexpr std::uint32_t kMaxSampleChannels = 64;
/** Boundaries handled in a row without a frame rendered before the voice counts as stuck and ends: a sound
    schedule needs two (entering a loop, then wrapping). */
constexpr int kMaxIdleBoundaries = 8;
/** Reflections tried at a turn of an alternating loop before the position is held inside the loop. */
constexpr int kMaxReflections = 16;
/** Sample-data lines asked for ahead of a voice's block: a block of 32 stereo 16-bit frames spans two or three;
    past them the processor's own prefetcher follows the stream (asking for a whole block of 128 gained
    nothing). */
constexpr std::uint32_t kNextReadLines = 3;
constexpr std::uint32_t kLineBytes = 64;

/** SamplePlayerState::blockAccess: the render of one sub-block tries the lock itself, or the block's render
    holds it, or the block's render did not get it. */
constexpr std::uint8_t kBlockAccessOwn = 0;
constexpr std::uint8_t kBlockAccessHeld = 1;
constexpr std::uint8_t kBlockAccessDenied = 2;

/** gain == 1.0f, by its bits: one integer compare, where the float one takes a constant and a test for the
    unordered case (1.0f has one encoding, and a NaN is no unity either way). */
[[gnu::always_inline]] inline bool IsUnityGain(float gain) noexcept
{
    return std::bit_cast<std::uint32_t>(gain) == std::bit_cast<std::uint32_t>(1.0f);
}

bool IsUsableStep(double step) noexcept
{
    return std::isfinite(step) && step != 0.0;
}

/** The frame at `position`, which a read with no boundary inside it left inside the sample (short of the
    boundary its countdown ran to): no bounds test. Only ever a hint's address (the rounding of the read's
    last step may move it by a frame, into the guard frames at worst). */
template <typename T>
const void* FrameInside(const T* data, std::uint32_t channels, double position) noexcept
{
    // A signed conversion: one instruction, where an unsigned one takes several.
    return data + static_cast<std::int64_t>(position) * static_cast<std::int64_t>(channels);
}

/** The frame at `position`, or null outside the sample's frames. */
template <typename T>
const void* FrameAt(const T* data, std::uint32_t channels, std::uint32_t frames, double position) noexcept
{
    if (!(position >= 0.0 && position < static_cast<double>(frames)))
        return nullptr;
    return FrameInside(data, channels, position);
}

/** Asks for the lines SamplePlayerState::NameNextRead named: a hint only, so lines since freed or moved cost
    nothing. Inline: a call of it out of line, which writes nothing, may be dropped as having no effect. */
[[gnu::always_inline]] inline void PrefetchNextRead(const void* first) noexcept
{
    if (first == nullptr)
        return;
    const auto* line = static_cast<const char*>(first);
    for (std::uint32_t i = 0; i < kNextReadLines; ++i)
        __builtin_prefetch(line + i * kLineBytes);
}

/** A kept block plan's read for a voice no steady read serves (a step of exactly 1, a sample at its own pitch
    and rate, whose reads copy whole frames where the position allows; a processor without the eight-lane
    loops): the very call the block's one stretch made, its data's type, channels and interpolation type fixed
    with the plan. */
template <typename T, std::uint32_t Channels, std::int32_t Type>
void PlannedGeneralRead(const void* data, double& position, std::uint32_t count, float* const* out,
                        double step) noexcept
{
    if constexpr (std::is_same_v<T, std::int16_t>)
        ReadResampledInt16(static_cast<const std::int16_t*>(data), position, count, out, Channels, Type, step);
    else
        ReadResampledFloat(static_cast<const float*>(data), position, count, out, Channels, Type, step);
}

template <typename T, std::uint32_t Channels>
SteadySampleRead PlannedGeneralReadOf(std::int32_t type) noexcept
{
    if (type == 0)
        return PlannedGeneralRead<T, Channels, 0>;
    return type == 1 ? PlannedGeneralRead<T, Channels, 1> : PlannedGeneralRead<T, Channels, 2>;
}

/** PlannedGeneralRead for the facts and the interpolation type (0 to 2); null for other channel counts. */
SteadySampleRead FindPlannedGeneralRead(bool int16, std::uint32_t channels, std::int32_t type) noexcept
{
    if (channels == 1)
        return int16 ? PlannedGeneralReadOf<std::int16_t, 1>(type) : PlannedGeneralReadOf<float, 1>(type);
    if (channels == 2)
        return int16 ? PlannedGeneralReadOf<std::int16_t, 2>(type) : PlannedGeneralReadOf<float, 2>(type);
    return nullptr;
}

/** The longest block whose gain lines the fused read draws for itself, into room on its stack (2 KiB). Over
    whole renders of many ramping voices, the kernel against the route's own read and mix: at 128 frames 0.88
    of the instructions and about 0.9 of the time, at 512 frames 0.97 of the instructions and 0.96 of the
    time; at 1024 and 4096 frames 0.98 to 1.0 of the instructions and the same time, so no longer block is
    worth a larger room. */
constexpr std::uint32_t kFusedLineFrames = 512;

/** The gain's lines over the slots that `count` frames reach into `out` (room for whole slots, at most
    kFusedLineFrames), each value made as MixGainLinesAvx2 makes it: the slot's start plus its rise times the
    frame's place in the slot. Each slot's points are read once, as that kernel reads them; a last slot the
    count reaches only partly is drawn whole (its values past the count are not read). */
__attribute__((target("avx2"), always_inline)) inline void
DrawGainLineSlots(const detail::ScaledSlotPoints& lines, float* out, std::uint32_t count) noexcept
{
    constexpr std::uint32_t kEights = detail::kSlotLineLength / 8;
    static_assert(detail::kSlotLineLength % 8 == 0, "a slot holds whole eights");
    static_assert(kFusedLineFrames % detail::kSlotLineLength == 0, "the room holds whole slots");
    for (std::uint32_t slot = 0; slot * detail::kSlotLineLength < count; ++slot)
    {
        const float from = lines(slot);
        const __m256 start = _mm256_set1_ps(from);
        const __m256 rise = _mm256_set1_ps(detail::SlotLineStep(from, lines(slot + 1)));
        float* const run = out + slot * detail::kSlotLineLength;
#pragma GCC unroll 4
        for (std::uint32_t q = 0; q < kEights; ++q)
            _mm256_store_ps(run + 8 * q,
                            _mm256_add_ps(start, _mm256_mul_ps(rise, _mm256_loadu_ps(detail::kSlotLineSteps.data() + 8 * q))));
    }
}

/** A steady linear read of 16-bit frames (a whole number of eights) mixed as it reads into two channels by the
    route's fused form: each lane's arithmetic that of the route's kernel over the floats the read would have
    stored in the voice's bus (PanGainMixer's MixMonoGainFirstAvx2 and MixStereoAvx2). Inline in its one
    caller (SamplePlayer::MixSteadyBlock): a call of its own would set up and tear down a second frame per
    voice's block. */
template <std::uint32_t Channels, std::uint8_t Form, bool Overwrite>
__attribute__((target("avx2"), always_inline)) inline void
MixSteadyRead(const std::int16_t* data, double& position, std::uint32_t count, double step,
              const PanGainMixer::SteadyRoute& route, float* left, float* right) noexcept
{
    constexpr bool kLines = Form == PanGainMixer::kFusedMonoLines || Form == PanGainMixer::kFusedStereoLines;
    const __m256 left8 = _mm256_set1_ps(route.leftFactor);
    const __m256 right8 = _mm256_set1_ps(route.rightFactor);
    const __m256 gain8 = _mm256_set1_ps(route.gain);
    // The lines' values over the block, drawn before the read as MixGainLinesAvx2 draws them (a slot's start
    // plus its rise times the frame's place in it): the read's eights then take theirs with one load, without
    // a test for a slot's start at each eight. A lines form takes no block longer than kFusedLineFrames.
    alignas(32) float gains[kLines ? kFusedLineFrames : 8];
    if constexpr (kLines)
        DrawGainLineSlots(*route.gainLines, gains, count);
    reader_lanes::ReadSteadyLinearInt16Eights<Channels>(
        data, position, count, step,
        [&](std::size_t at, __m256 l, __m256 r) __attribute__((target("avx2"), always_inline))
        {
            if constexpr (kLines)
            {
                const __m256 gain = _mm256_load_ps(gains + at);
                if constexpr (Form == PanGainMixer::kFusedMonoLines)
                {
                    const __m256 voiced = _mm256_mul_ps(l, gain);
                    l = _mm256_mul_ps(voiced, left8);
                    r = _mm256_mul_ps(voiced, right8);
                }
                else
                {
                    l = _mm256_mul_ps(l, gain);
                    r = _mm256_mul_ps(r, gain);
                }
            }
            else if constexpr (Form == PanGainMixer::kFusedMonoGain)
            {
                const __m256 voiced = _mm256_mul_ps(l, gain8);
                l = _mm256_mul_ps(voiced, left8);
                r = _mm256_mul_ps(voiced, right8);
            }
            else if constexpr (Form == PanGainMixer::kFusedStereoScaled)
            {
                l = _mm256_mul_ps(l, left8);
                r = _mm256_mul_ps(r, right8);
            }
            if constexpr (!Overwrite)
            {
                l = _mm256_add_ps(_mm256_loadu_ps(left + at), l);
                r = _mm256_add_ps(_mm256_loadu_ps(right + at), r);
            }
            _mm256_storeu_ps(left + at, l);
            _mm256_storeu_ps(right + at, r);
        });
}

/** A sample wider than the bus: the channels the bus has no room for are read into scratch and dropped. Out
    of line, so that the usual read sets up no room for the pointers. Null from read when scratch runs out. */
template <class Read>
__attribute__((noinline)) std::uint32_t ReadThroughScratch(MemoryPool& scratch, std::uint32_t sampleChannels,
                                                           std::uint32_t given, float* const* channels,
                                                           std::uint32_t frames, Read&& read)
{
    MemoryPool::ScopedPosition restore(scratch);
    float* out[kMaxSampleChannels];
    for (std::uint32_t c = 0; c < sampleChannels; ++c)
    {
        out[c] = c < given ? channels[c] : scratch.AllocateArray<float>(frames);
        if (out[c] == nullptr)
            return read(nullptr);
    }
    return read(out);
}

/** The block's hold on the sample data, published to the sub-block renders through the state: the block's
    own, or the one of the keygroup's voice pass, which the pass's first block tries and its end lets go
    (SamplePlayer::EndVoicePass). Either is the player's pin: plain stores, no locked instruction. */
class SamplePlayerBlockAccess
{
  public:
    /** Outside a pass: the block's own hold. */
    SamplePlayerBlockAccess(SamplePlayerState& state, SampleRef* reference, SampleDataLock::Pin& pin) noexcept
        : state_(state), pin_(pin)
    {
        if (reference != nullptr)
            TryOwn(reference->dataLock);
    }
    SamplePlayerBlockAccess(SamplePlayerState& state, SampleRef* reference, SampleDataLock::Pin& pin,
                            SamplePlayerPass& pass) noexcept
        : state_(state), pin_(pin)
    {
        if (reference == nullptr)
            return;
        if (!pass.IsOpen())
        {
            TryOwn(reference->dataLock);
            return;
        }
        // The pass's voices all read the player's one sample: no swap happens while the layer renders.
        published_ = true;
        state_.blockAccess = pass.Holds(pin, reference->dataLock) ? kBlockAccessHeld : kBlockAccessDenied;
    }
    ~SamplePlayerBlockAccess()
    {
        if (!published_)
            return;
        state_.blockAccess = kBlockAccessOwn;
        if (own_)
            pin_.Release();
    }
    SamplePlayerBlockAccess(const SamplePlayerBlockAccess&) = delete;
    SamplePlayerBlockAccess& operator=(const SamplePlayerBlockAccess&) = delete;

  private:
    void TryOwn(const SampleDataLock& lock) noexcept
    {
        own_ = pin_.TryHold(lock);
        published_ = true;
        state_.blockAccess = own_ ? kBlockAccessHeld : kBlockAccessDenied;
    }

    SamplePlayerState& state_;
    SampleDataLock::Pin& pin_;
    /** Whether the block holds the pin for itself, let go at its end. */
    bool own_ = false;
    bool published_ = false;
};
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

SamplePlayerState::SamplePlayerState(const SamplePlayerState& other) noexcept
    : OscillatorState(other), sampleStart(other.sampleStart), sampleStartMilliseconds(other.sampleStartMilliseconds)
{
    // The plan is the other voice's (its sample, its stamps): a copy keeps none, nor what its read was.
    planFrames = 0;
    planKind = 0;
}

// What a planned block reads of the player's fields, the cursor's address among them, shares the state's
// second line, and the fields the general way alone reads begin the third.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SamplePlayerState, sampleVersion) == 64 &&
                  offsetof(SamplePlayerState, cursor) + sizeof(StreamedSampleCursor*) <= 128 &&
                  offsetof(SamplePlayerState, hasVoice) >= 128,
              "a planned block reads the state's first two lines");
#pragma GCC diagnostic pop

SamplePlayerState::~SamplePlayerState()
{
    DestroyCursor();
}

void SamplePlayerState::DestroyCursor() noexcept
{
    MemoryPool::Destroy(cursor);
    cursor = nullptr;
}

void SamplePlayerState::NameNextRead(const void* at) noexcept
{
    const auto* first = static_cast<const char*>(at);
    nextRead = first != nullptr && step < 0.0 ? first - (kNextReadLines - 1) * kLineBytes : first;
}

[[gnu::always_inline]] inline void SamplePlayerState::NameNextReadFrom(const void* at) noexcept
{
    const auto* first = static_cast<const char*>(at);
    nextRead = step < 0.0 ? first - (kNextReadLines - 1) * kLineBytes : first;
}

void SamplePlayerState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    released = true;
}

// ---- Voice start and pitch --------------------------------------------------------------------------------

bool SamplePlayer::HasLoop() const noexcept
{
    const SamplePlaybackOptions& options = playbackOptions;
    const SampleLoop::Type type = options.loop.type;
    // One-shot and unknown types play without a loop; so does a loop without length, whose wrap would not
    // move the position.
    return options.loopEnabled && (type == SampleLoop::Forward || type == SampleLoop::Alternate)
           && options.loop.start < options.loop.end;
}

void SamplePlayer::SetStartPosition(SamplePlayerState& state) const noexcept
{
    const SamplePlaybackOptions& options = playbackOptions;
    const std::uint32_t span = static_cast<std::uint32_t>(options.stop) - options.start;
    const float fromRegion = static_cast<float>(span) * state.sampleStart;
    const float fromTime = state.sampleStartMilliseconds * 0.001f * block.facts.fileRate;
    if (options.playDirection == 1)
    {
        state.step = -1.0;
        state.position = static_cast<double>(options.stop) - static_cast<double>(fromRegion);
        state.position -= static_cast<double>(fromTime);
    }
    else
    {
        state.step = 1.0;
        state.position = static_cast<double>(options.start) + static_cast<double>(fromRegion);
        state.position += static_cast<double>(fromTime);
    }
}

void SamplePlayer::StartVoice(RenderContext& context, const Event& event)
{
    SampleBasedOscillator::StartVoice(context, event);
    Planned().watchedNote = watchedVoice.load(std::memory_order_relaxed);
}

void SamplePlayer::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    Oscillator::InitVoiceState(base, context);
    auto& state = static_cast<SamplePlayerState&>(base);
    state.position = 0.0;
    state.step = 0.0;
    state.countdown = 0.0;
    state.inCrossfade = false;
    state.inLoop = false;
    state.released = false;
    state.nextRead = nullptr;
    const VoiceContext* voice = context.GetCurrentVoice();
    state.hasVoice = voice != nullptr;
    state.noteId = voice != nullptr ? voice->GetNoteId() : 0;
    SampleRef* reference = sample;
    if (reference == nullptr || !reference->IsLoaded())
    {
        state.SetDoneFlag();
        return;
    }
    state.sampleVersion = SampleRef::WithLoaded(reference->GetVersionWord());
    SetStartPosition(state);
    UpdatePitch(state, context, state.pitch + state.note, GetPitchOffset());
    if (state.done)
        return;
    if (block.facts.fromDisk)
    {
        BuildCursor(context, state);
        return;
    }
    if (playbackOptions.playDirection == 1)
        ScheduleBackward(state);
    else
        ScheduleForward(state);
}

void SamplePlayer::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<SamplePlayerState&>(base);
    const double tracked =
        static_cast<double>(GetNoteTracking())
        * (static_cast<double>(notePitch) - (static_cast<double>(GetBaseNote()) + static_cast<double>(state.pitch)));
    const double semitones = static_cast<double>(pitchOffset) + static_cast<double>(state.pitch) + tracked;
    const double ratio = std::exp2(semitones * (1.0 / 12.0)) * static_cast<double>(context.GetReferencePitch()) / 440.0;
    const double magnitude = ratio * static_cast<double>(block.facts.fileRate) / static_cast<double>(GetSampleRate());
    // No file rate or no element rate: the voice cannot move through the sample.
    if (!IsUsableStep(magnitude) || magnitude < 0.0)
    {
        state.countdown = 0.0;
        state.SetDoneFlag();
        return;
    }
    const double newStep = state.step > 0.0 ? magnitude : -magnitude;
    if (newStep != state.step && state.step != 0.0)
        state.countdown *= std::abs(state.step / newStep);
    state.step = newStep;
}

// ---- Scheduling -------------------------------------------------------------------------------------------

void SamplePlayer::ScheduleBackward(SamplePlayerState& state) const noexcept
{
    state.countdown = (static_cast<double>(playbackOptions.start) - state.position) / state.step;
    if (!(state.countdown >= 1.0))
    {
        state.countdown = 0.0;
        state.SetDoneFlag();
    }
}

void SamplePlayer::ScheduleForward(SamplePlayerState& state) const noexcept
{
    const SamplePlaybackOptions& options = playbackOptions;
    const double stop = static_cast<double>(options.stop);
    auto playToStop = [&](double last)
    {
        state.countdown = (last - state.position) / state.step;
        if (!(state.countdown >= 1.0))
        {
            state.countdown = 0.0;
            state.SetDoneFlag();
        }
    };
    if (!HasLoop())
    {
        playToStop(stop - 1.0);
        return;
    }
    const auto loopStart = static_cast<double>(options.loop.start);
    const auto loopEnd = static_cast<double>(options.loop.end);
    if (loopStart > state.position && !state.inLoop)
    {
        state.countdown = (loopStart - state.position) / state.step;
        return;
    }
    if (!state.inLoop && state.position >= loopEnd)
    {
        state.inCrossfade = false;
        playToStop(stop);
        return;
    }
    state.inLoop = true;
    const bool leaveAtEnd = state.released && options.playRelease == 0 && state.step > 0.0;
    if (!leaveAtEnd)
    {
        if (options.loop.crossfadeEnabled)
            WrapCrossfadeLoop(state);
        else
            WrapLoop(state);
        return;
    }
    state.countdown = (loopEnd - state.position) / state.step;
    if (state.countdown < 1.0)
    {
        state.inLoop = false;
        state.inCrossfade = false;
        playToStop(stop);
    }
}

namespace
{
/** Folds a position that ran past one end of an alternating loop back into it, turning the step at each end;
    a position still outside after the bounded reflections is held at the loop's edge. */
void ReflectIntoLoop(double& position, double& step, double loopStart, double loopEnd) noexcept
{
    for (int turn = 0; turn < kMaxReflections; ++turn)
    {
        if (step > 0.0 && position >= loopEnd)
        {
            position = 2.0 * loopEnd - position - step;
            step = -step;
        }
        else if (step <= 0.0 && position <= loopStart)
        {
            position = 2.0 * loopStart - position - step;
            step = -step;
        }
        else
            return;
    }
    position = std::clamp(position, loopStart, std::nextafter(loopEnd, loopStart));
}

/** Moves a position at or past the loop end back by whole loop lengths. */
double WrapForward(double position, double loopStart, double loopEnd) noexcept
{
    const double length = loopEnd - loopStart;
    if (position < loopEnd)
        return position;
    const double wrapped = loopStart + std::fmod(position - loopStart, length);
    return wrapped < loopEnd ? wrapped : loopStart;
}
} // namespace

void SamplePlayer::WrapLoop(SamplePlayerState& state) const noexcept
{
    const auto loopStart = static_cast<double>(playbackOptions.loop.start);
    const auto loopEnd = static_cast<double>(playbackOptions.loop.end);
    if (playbackOptions.loop.type != SampleLoop::Alternate)
    {
        state.position = WrapForward(state.position, loopStart, loopEnd);
        state.countdown = (loopEnd - state.position) / state.step;
        return;
    }
    ReflectIntoLoop(state.position, state.step, loopStart, loopEnd);
    state.countdown = ((state.step > 0.0 ? loopEnd : loopStart) - state.position) / state.step;
}

void SamplePlayer::WrapCrossfadeLoop(SamplePlayerState& state) const noexcept
{
    const SampleLoop& loop = playbackOptions.loop;
    const auto loopStart = static_cast<double>(loop.start);
    const auto loopEnd = static_cast<double>(loop.end);
    const double zone = loopEnd - static_cast<double>(loop.GetEffectiveCrossfadeLength());
    double target = loopEnd;
    if (loop.type != SampleLoop::Alternate)
    {
        state.position = WrapForward(state.position, loopStart, loopEnd);
        state.inCrossfade = state.position >= zone;
        target = state.inCrossfade ? loopEnd : zone;
    }
    else
    {
        ReflectIntoLoop(state.position, state.step, loopStart, loopEnd);
        if (state.step > 0.0)
        {
            state.inCrossfade = state.position >= zone;
            target = state.inCrossfade ? loopEnd : zone;
        }
        else
        {
            state.inCrossfade = state.position > zone;
            target = state.inCrossfade ? zone : loopStart;
        }
    }
    state.countdown = (target - state.position) / state.step;
}

void SamplePlayer::ResyncAfterEdit(SamplePlayerState& state) const noexcept
{
    if (state.inLoop && HasLoop())
    {
        const SampleLoop& loop = playbackOptions.loop;
        const auto loopStart = static_cast<double>(loop.start);
        const auto loopEnd = static_cast<double>(loop.end);
        if (state.position >= loopStart && state.position < loopEnd)
            state.inCrossfade = state.inCrossfade && loop.crossfadeEnabled
                                && state.position >= loopEnd - static_cast<double>(loop.GetEffectiveCrossfadeLength());
        else if (state.position >= loopEnd)
        {
            state.position = loopStart;
            state.inLoop = false;
            state.inCrossfade = false;
        }
        else
        {
            state.inLoop = false;
            state.inCrossfade = false;
            if (playbackOptions.playDirection != 1 && state.step < 0.0)
                state.step = -state.step;
        }
    }
    else
    {
        state.inLoop = false;
        state.inCrossfade = false;
    }
    if (playbackOptions.playDirection == 1)
        ScheduleBackward(state);
    else
        ScheduleForward(state);
}

// ---- Render -----------------------------------------------------------------------------------------------

[[gnu::always_inline]] inline const void* SamplePlayer::GetHeldFrames(const SampleRef& reference) noexcept
{
    const std::uint32_t serial = reference.dataLock.GetWriteSerial();
    if (Planned().frames != nullptr && serial == Planned().framesSerial) [[likely]]
        return Planned().frames;
    return FindHeldFrames(reference, serial);
}

__attribute__((noinline)) const void* SamplePlayer::FindHeldFrames(const SampleRef& reference, std::uint32_t serial) noexcept
{
    const MemorySample* memory = reference.GetMemorySample();
    if (memory == nullptr)
        return nullptr;
    // Frame 0 lies one guard frame into the buffer.
    const std::size_t valueBytes = block.facts.is16Bit ? sizeof(std::int16_t) : sizeof(float);
    Planned().frames = static_cast<const char*>(memory->GetRawData()) + block.facts.channels * valueBytes;
    Planned().framesSerial = serial;
    return Planned().frames;
}

template <bool inBlock>
[[gnu::always_inline]] inline std::uint32_t SamplePlayer::RenderFromMemory(RenderContext& context,
                                                                           SamplePlayerState& state,
                                                                           std::uint32_t frames,
                                                                           float* const* channels)
{
    // Most blocks read one stretch: no boundary falls inside the block (the countdown runs past its last
    // frame), no crossfade, and the bus has room for every channel. The loop below would take the same one
    // read, after its set-up.
    const std::uint32_t sampleChannels = block.facts.channels;
    const void* first = nullptr;
    if (state.countdown > static_cast<double>(frames) && !state.inCrossfade &&
        sampleChannels - 1 < GetRenderChannelCount() && (first = GetHeldFrames(*sample)) != nullptr)
    {
        const std::int32_t type = std::clamp(GetInterpolationMode(), 0, 2);
        const void* next = nullptr;
        if (block.facts.is16Bit)
        {
            const auto* data = static_cast<const std::int16_t*>(first);
            ReadResampledInt16(data, state.position, frames, channels, sampleChannels, type, state.step);
            next = FrameInside(data, sampleChannels, state.position);
        }
        else
        {
            const auto* data = static_cast<const float*>(first);
            ReadResampledFloat(data, state.position, frames, channels, sampleChannels, type, state.step);
            next = FrameInside(data, sampleChannels, state.position);
        }
        state.countdown -= static_cast<double>(frames);
        state.NameNextRead(next);
        if constexpr (inBlock)
            KeepBlockPlan(state, frames, type);
        return frames;
    }
    return RenderMemoryStretches(context, state, frames, channels);
}

void SamplePlayer::KeepBlockPlan(SamplePlayerState& state, std::uint32_t frames, std::int32_t type) noexcept
{
    // The next block repeats this one while its stretch reaches past it (its countdown, checked each block).
    // Whatever else it read stands while the stamps do or clears the plan: the facts and the interpolation
    // mode (the plan count), the data's address (the write serial), an edit's resync (the version).
    // A state without a voice keeps none, so that a planned block's ending asks the display's note id alone.
    if (!state.hasVoice || frames > 0xFFFF || !CanKeepBlockPlan(frames, block.facts.channels))
        return;
    // Where no steady read serves the block, the next takes the same general read, past the block's set-up.
    SteadySampleRead read = FindSteadySampleRead(block.facts.is16Bit, block.facts.channels, type, frames, state.step);
    KeepPlanRead(state, frames, type, read);
}

[[gnu::always_inline]] inline void SamplePlayer::KeepPlanRead(SamplePlayerState& state, std::uint32_t frames,
                                                              std::int32_t type, SteadySampleRead read) noexcept
{
    // The steady linear read of 16-bit frames has an eight-lane form that hands its frames on (MixSteadyBlock),
    // the same floats, over whole eights (a count off them overlaps its last eight). A step of exactly 1 has
    // no steady read at any length; other lengths may have one.
    std::uint8_t mixChannels = SamplePlayerState::kPlanReadOnly;
    if (block.facts.is16Bit && type == kInterpolationLinear && block.facts.channels <= 2 && state.step != 1.0)
        mixChannels = read != nullptr && frames % 8 == 0 ? static_cast<std::uint8_t>(block.facts.channels) : 0;
    if (read == nullptr)
        read = FindPlannedGeneralRead(block.facts.is16Bit, block.facts.channels, type);
    if (read == nullptr)
        return;
    block.steadyRead = read;
    state.planSample = sample;
    state.planStamps = GetBlockPlanStamps();
    state.planFrames = static_cast<std::uint16_t>(frames);
    state.planKind = mixChannels;
}

void SamplePlayer::KeepStreamedPlan(SamplePlayerState& state, std::uint32_t frames, std::int32_t type) noexcept
{
    // KeepBlockPlan's conditions for a mixing plan: the steady linear read of 16-bit frames over whole eights
    // at the voice's step (the cursor's lean read takes the readers' eight-lane loop there too). Whether the
    // next read lies inside the front block, and its frames are 16-bit and interleaved, the kernel asks at
    // each block. The stamps stand for the step: only a new pitch, tuning or reference moves it, or the
    // general way's turn at an alternating loop's end, which keeps a plan anew.
    const std::uint32_t channels = block.facts.channels;
    if (!state.hasVoice || frames > 0xFFFF || !block.facts.is16Bit || state.cursor->GetChannels() != channels ||
        !CanKeepBlockPlan(frames, channels))
        return;
    // The read the lean one takes: the steady read at this step and length, else the very call.
    KeepPlanRead(state, frames, type, FindSteadySampleRead(true, channels, type, frames, state.step));
}

[[gnu::always_inline]] inline bool SamplePlayer::HoldPlannedData(SampleRef& reference, bool& own) noexcept
{
    // The hold the general way takes: the block's own, or the pass's (a denied one renders silence there). A
    // pass that holds it already, the usual case past its first voice, answers at once.
    SamplePlayerPass& pass = Planned().voicePass;
    if (pass.IsHeld()) [[likely]]
        return true;
    if (!pass.IsOpen())
    {
        if (!Planned().pin.TryHold(reference.dataLock))
            return false;
        own = true;
        return true;
    }
    return pass.Holds(Planned().pin, reference.dataLock);
}

[[gnu::always_inline]] inline bool SamplePlayer::PlannedFramesStand(
    const SampleRef& reference) const noexcept
{
    return reference.dataLock.GetWriteSerial() == Planned().framesSerial;
}

[[gnu::always_inline]] inline bool SamplePlayer::HoldPlannedFrames(SampleRef& reference, bool& own,
                                                                   const void*& first) noexcept
{
    if (!HoldPlannedData(reference, own))
        return false;
    // Held: the address the plan's block read from stands while the write serial does. It is never null
    // here: it is cleared only with the plan count moved after it (PurgeSample, ReadRenderFacts), and the
    // plan's stamps stood.
    if (!PlannedFramesStand(reference))
    {
        if (own)
            Planned().pin.Release();
        return false;
    }
    first = Planned().frames;
    return true;
}

[[gnu::always_inline]] inline bool SamplePlayer::HoldRecordFrames(SampleRef& reference, bool& own,
                                                                  const void*& first) noexcept
{
    // Outside an open pass nothing of the player holds its pin as a record's block begins: every other hold
    // is a block's or a planned read's own, let go before it returns, and the layer's loop calls a record's
    // kernel between those, never inside one. So the pin is taken as its first hold, one store each way.
    if (Planned().voicePass.IsOpen()) [[unlikely]]
        return HoldPlannedFrames(reference, own, first);
    SampleDataLock::Pin& pin = Planned().pin;
    if (!pin.TryHoldUnheld(reference.dataLock))
        return false;
    if (!PlannedFramesStand(reference))
    {
        pin.ReleaseUnheld();
        return false;
    }
    own = true;
    first = Planned().frames;
    return true;
}

[[gnu::always_inline]] inline void SamplePlayer::ShowPlannedEnd(SamplePlayerState& state, const void* first,
                                                                std::uint32_t frameBytes) noexcept
{
    ShowPlannedEndAt(state, first, state.position, frameBytes);
}

[[gnu::always_inline]] inline void SamplePlayer::ShowPlannedEndAt(SamplePlayerState& state, const void* frames,
                                                                  double endFrame, std::uint32_t frameBytes) noexcept
{
    state.NameNextReadFrom(static_cast<const char*>(frames) +
                           static_cast<std::int64_t>(endFrame) * static_cast<std::int64_t>(frameBytes));
    // Only a voice's state keeps a plan (KeepBlockPlan, KeepStreamedPlan): the note id is its voice's.
    if (state.noteId == Planned().watchedNote)
        playPosition.store(state.position, std::memory_order_relaxed);
}

[[gnu::always_inline]] inline void SamplePlayer::EndPlannedRead(SamplePlayerState& state, const void* first,
                                                                std::uint32_t frameBytes, bool own) noexcept
{
    ShowPlannedEnd(state, first, frameBytes);
    if (own)
        Planned().pin.Release();
}

[[gnu::always_inline]] inline bool SamplePlayer::RenderPlannedBlock(RenderContext& context, std::uint32_t frames,
                                                                   SamplePlayerState& state) noexcept
{
    // The first lines the block reads, asked for before the checks (see Render); the last block named them.
    const auto* line = static_cast<const char*>(state.nextRead);
    for (std::uint32_t i = 0; i < kNextReadLines; ++i)
        __builtin_prefetch(line + i * kLineBytes);
    if (block.facts.fromDisk) [[unlikely]]
        return RenderStreamedPlannedBlock(context, frames, state);
    float* const* channels = FindPlannedBus(context, state, frames, state.planStamps);
    if (channels == nullptr || !(state.countdown > static_cast<double>(frames)))
        return false;
    // The plan's sample is the player's while its stamps stand: every change of the player's sample moves the
    // plan count.
    SampleRef& reference = *state.planSample;
    if (!SampleRef::IsSameVersion(state.sampleVersion, reference.GetVersionWord()))
        return false;
    bool own = false;
    const void* first = nullptr;
    if (!HoldPlannedFrames(reference, own, first))
        return false;
    state.countdown -= static_cast<double>(frames);
    BeginPlannedBlock(state, frames);
    block.steadyRead(first, state.position, frames, channels, state.step);
    EndPlannedRead(state, first, block.frameBytes, own);
    FinishPlannedBlock(state, channels);
    ++Planned().plannedBlocks;
    return true;
}

__attribute__((flatten, noinline)) bool SamplePlayer::RenderStreamedPlannedBlock(RenderContext& context,
                                                                                std::uint32_t frames,
                                                                                SamplePlayerState& state) noexcept
{
    // RenderPlannedBlock's way for a streamed voice whose read lies inside its cursor's front block: the read
    // the cursor's lean one would take (the plan's, of the front block's interleaved 16-bit frames), the
    // voice moved on and the frame its read ends on named as the lean read does.
    StreamedSampleCursor* const cursor = state.cursor;
    if (cursor != nullptr)
        __builtin_prefetch(cursor);
    float* const* channels = FindPlannedBus(context, state, frames, state.planStamps);
    double relative = 0.0;
    const std::int16_t* data = nullptr;
    if (channels == nullptr || cursor == nullptr || state.done ||
        (data = cursor->FindFrontInt16(state.position, frames, state.step, relative)) == nullptr)
        return false;
    SampleRef& reference = *state.planSample;
    if (state.sampleVersion != reference.GetVersionWord())
        return false;
    bool own = false;
    if (!HoldPlannedData(reference, own))
        return false;
    BeginPlannedBlock(state, frames);
    const double step = state.step;
    block.steadyRead(data, relative, frames, channels, step);
    state.position += static_cast<double>(frames) * step;
    ShowPlannedEndAt(state, data, relative, block.facts.channels * sizeof(std::int16_t));
    if (own)
        Planned().pin.Release();
    FinishPlannedBlock(state, channels);
    ++Planned().plannedBlocks;
    return true;
}

template <std::uint32_t Channels, std::uint8_t Form, bool Streamed>
__attribute__((target("avx2"), flatten)) bool
SamplePlayer::MixSteadyBlock(ProcessingElement& oscillator, ElementState& state, RenderContext& context,
                             std::uint32_t frames, const PanGainMixer::SteadyRoute& route, Bus& destination,
                             std::uint32_t offset) noexcept
{
    // GCC realigns the stack of a function that both calls out and holds 32-byte values (any of them might be
    // spilled across the call): in the stereo forms, which spill none, the landing past frame 0, which may
    // clear the destination by a call, jumps to a function of its own, so that the usual block, at frame 0,
    // calls nothing and sets up no such frame. The mono forms' windows spill some anyway.
    if constexpr (Channels == 2)
    {
        if (offset != 0) [[unlikely]]
            return MixSteadyBlockInside<Channels, Form, Streamed>(oscillator, state, context, frames, route,
                                                                  destination, offset);
        return MixSteadyBlockAt<Channels, Form, Streamed>(oscillator, state, context, frames, route, destination, 0);
    }
    else
        return MixSteadyBlockAt<Channels, Form, Streamed>(oscillator, state, context, frames, route, destination,
                                                          offset);
}

template <std::uint32_t Channels, std::uint8_t Form, bool Streamed>
__attribute__((target("avx2"), flatten, noinline)) bool
SamplePlayer::MixSteadyBlockInside(ProcessingElement& oscillator, ElementState& state, RenderContext& context,
                                   std::uint32_t frames, const PanGainMixer::SteadyRoute& route,
                                   Bus& destination, std::uint32_t offset) noexcept
{
    return MixSteadyBlockAt<Channels, Form, Streamed>(oscillator, state, context, frames, route, destination,
                                                      offset);
}

template <std::uint32_t Channels, std::uint8_t Form, bool Streamed>
__attribute__((target("avx2"), always_inline)) inline bool
SamplePlayer::MixSteadyBlockAt(ProcessingElement& oscillator, ElementState& base, RenderContext& context,
                               std::uint32_t frames, const PanGainMixer::SteadyRoute& route, Bus& destination,
                               std::uint32_t offset) noexcept
{
    auto& player = static_cast<SamplePlayer&>(oscillator);
    auto& state = static_cast<SamplePlayerState&>(base);
    const auto* line = static_cast<const char*>(state.nextRead);
    for (std::uint32_t i = 0; i < kNextReadLines; ++i)
        __builtin_prefetch(line + i * kLineBytes);
    // A streamed voice's cursor, out of cache since its last block: its lean read's line is asked for with
    // the sample's, ahead of the checks.
    StreamedSampleCursor* cursor = nullptr;
    if constexpr (Streamed)
    {
        cursor = state.cursor;
        __builtin_prefetch(cursor);
    }
    // RenderPlannedBlock's checks: the plan a mixing read's (its length among them), at unity gain, where the
    // gain's pass over the voice's bus would change nothing.
    if constexpr (Form == PanGainMixer::kFusedMonoLines || Form == PanGainMixer::kFusedStereoLines)
        if (frames > kFusedLineFrames)
            return false;
    if (state.planKind != Channels || !player.PlanStandsOffBus(context, state, frames, state.planStamps) ||
        !IsUnityGain(state.gain))
        return false;
    // From memory: no boundary inside the block. Streamed: the read the cursor's lean one, inside its front
    // block (no edge of the block, the play range or the loop), which reads the frames from `walked` there.
    double walked = state.position;
    const std::int16_t* data = nullptr;
    if constexpr (Streamed)
    {
        if (cursor == nullptr || state.done ||
            (data = cursor->FindFrontInt16(state.position, frames, state.step, walked)) == nullptr)
            return false;
    }
    else if (!(state.countdown > static_cast<double>(frames)))
        return false;
    // The plan's sample, read on the voice's line (see RenderPlannedBlock).
    SampleRef& reference = *state.planSample;
    // One compare for both: the word the voice keeps has the loaded flag raised.
    if (state.sampleVersion != reference.GetVersionWord())
        return false;
    PlannedFields& planned = player.Planned();
    bool own = false;
    if constexpr (Streamed)
    {
        // The hold the general way takes (the streamed sample stays while it is held).
        if (!player.HoldPlannedData(reference, own))
            return false;
    }
    else
    {
        const void* first = nullptr;
        if (!player.HoldPlannedFrames(reference, own, first))
            return false;
        data = static_cast<const std::int16_t*>(first);
    }
    float* left = nullptr;
    float* right = nullptr;
    bool overwrite = false;
    if (!PanGainMixer::LandSteadyInside(destination, offset, left, right, overwrite))
    {
        if (own)
            planned.pin.Release();
        return false;
    }
    // As the planned block's one sub-block leaves the count (the voice's bus is not written: nothing unmarks it).
    state.subBlockOffset = frames;
    state.subBlocking = false;
    // Where the read leaves the voice, worked out as the read works it out, with the next block's lines named
    // (the plan's frames are the mixing read's: Channels 16-bit values each) and a watched voice's position
    // shown before the read: past it only a hold of the block's own is let go, so that the read's loops keep
    // their values in registers instead of the voice's and the player's addresses.
    const double step = state.step;
    const double moved = static_cast<double>(frames) * step;
    if constexpr (Streamed)
    {
        // As the lean read moves the voice and names the frame its read ends on.
        state.position += moved;
        player.ShowPlannedEndAt(state, data, walked + moved, Channels * sizeof(std::int16_t));
    }
    else
    {
        state.countdown -= static_cast<double>(frames);
        state.position = walked + moved;
        player.ShowPlannedEnd(state, data, Channels * sizeof(std::int16_t));
    }
    ++planned.plannedBlocks;
    if (overwrite)
        MixSteadyRead<Channels, Form, true>(data, walked, frames, step, route, left, right);
    else
        MixSteadyRead<Channels, Form, false>(data, walked, frames, step, route, left, right);
    if (own)
        planned.pin.Release();
    return true;
}

template <bool Streamed>
SteadyMixKernel SamplePlayer::SteadyMixOf(std::uint8_t form) noexcept
{
    if (form == PanGainMixer::kFusedMonoGain)
        return MixSteadyBlock<1, PanGainMixer::kFusedMonoGain, Streamed>;
    if (form == PanGainMixer::kFusedMonoLines)
        return MixSteadyBlock<1, PanGainMixer::kFusedMonoLines, Streamed>;
    if (form == PanGainMixer::kFusedStereoUnity)
        return MixSteadyBlock<2, PanGainMixer::kFusedStereoUnity, Streamed>;
    if (form == PanGainMixer::kFusedStereoScaled)
        return MixSteadyBlock<2, PanGainMixer::kFusedStereoScaled, Streamed>;
    return MixSteadyBlock<2, PanGainMixer::kFusedStereoLines, Streamed>;
}

template <std::uint32_t Channels, std::uint8_t Form>
__attribute__((target("avx2"), flatten)) bool SamplePlayer::MixSteadyRecord(VoiceSteadyBlock& record,
                                                                            RenderContext& context,
                                                                            std::uint32_t frames,
                                                                            Bus& destination,
                                                                            std::uint32_t offset) noexcept
{
    // The landing past frame 0 out of line, as MixSteadyBlock's.
    if constexpr (Channels == 2)
    {
        if (offset != 0) [[unlikely]]
            return MixSteadyRecordInside<Channels, Form>(record, context, frames, destination, offset);
        return MixSteadyRecordAt<Channels, Form>(record, context, frames, destination, 0);
    }
    else
        return MixSteadyRecordAt<Channels, Form>(record, context, frames, destination, offset);
}

template <std::uint32_t Channels, std::uint8_t Form>
__attribute__((target("avx2"), flatten, noinline)) bool
SamplePlayer::MixSteadyRecordInside(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames,
                                    Bus& destination, std::uint32_t offset) noexcept
{
    return MixSteadyRecordAt<Channels, Form>(record, context, frames, destination, offset);
}

template <std::uint32_t Channels, std::uint8_t Form>
__attribute__((target("avx2"), always_inline)) inline bool
SamplePlayer::MixSteadyRecordAt(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames,
                                Bus& destination, std::uint32_t offset) noexcept
{
    // MixSteadyBlockAt's steps from memory, in its order, on the record's progress: the plan's kind and the
    // unity gain were asked at the take-up (TakeUpSteadyRecord), and stand while the record is taken up.
    SteadyOscillatorProgress& progress = record.progress;
    auto& player = static_cast<SamplePlayer&>(*progress.oscillator);
    const auto* line = static_cast<const char*>(progress.nextRead);
    for (std::uint32_t i = 0; i < kNextReadLines; ++i)
        __builtin_prefetch(line + i * kLineBytes);
    if constexpr (Form == PanGainMixer::kFusedMonoLines || Form == PanGainMixer::kFusedStereoLines)
        if (frames > kFusedLineFrames)
            return false;
    if (!player.PlanStandsForRecord(context, record.planFrames, frames, progress.planSerial, progress.referenceBits) ||
        !(progress.countdown > static_cast<double>(frames)))
        return false;
    SampleRef& reference = *static_cast<SampleRef*>(progress.planSource);
    if (progress.version != reference.GetVersionWord())
        return false;
    PlannedFields& planned = player.Planned();
    bool own = false;
    const void* first = nullptr;
    if (!player.HoldRecordFrames(reference, own, first))
        return false;
    const auto* data = static_cast<const std::int16_t*>(first);
    float* left = nullptr;
    float* right = nullptr;
    bool overwrite = false;
    if (!PanGainMixer::LandSteadyInside(destination, offset, left, right, overwrite))
    {
        if (own)
            planned.pin.ReleaseUnheld();
        return false;
    }
    double walked = progress.position;
    const double step = progress.step;
    const double moved = static_cast<double>(frames) * step;
    progress.countdown -= static_cast<double>(frames);
    progress.position = walked + moved;
    // ShowPlannedEnd's naming and showing, on the progress.
    const char* end = reinterpret_cast<const char*>(data) +
                      static_cast<std::int64_t>(progress.position) *
                          static_cast<std::int64_t>(Channels * sizeof(std::int16_t));
    progress.nextRead = step < 0.0 ? end - (kNextReadLines - 1) * kLineBytes : end;
    if (progress.noteId == planned.watchedNote)
        player.playPosition.store(progress.position, std::memory_order_relaxed);
    ++planned.plannedBlocks;
    // The route as the record keeps it, on its first line with a ramp's gain lines and one slot's points.
    detail::ScaledSlotPoints lines{nullptr, 0.0f, 0.0f, 0.0f};
    const PanGainMixer::SteadyRoute route = record.RouteFor(frames, lines);
    if (overwrite)
        MixSteadyRead<Channels, Form, true>(data, walked, frames, step, route, left, right);
    else
        MixSteadyRead<Channels, Form, false>(data, walked, frames, step, route, left, right);
    if (own)
        planned.pin.ReleaseUnheld();
    return true;
}

template <std::uint32_t Channels, std::uint8_t Form>
bool SamplePlayer::MixStreamedRecord(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames,
                                     Bus& destination, std::uint32_t offset) noexcept
{
    ElementState& state = record.OscillatorState();
    // As the record's block set it before the state's kernel.
    state.SetFlag(ElementState::kAllConstant, true);
    detail::ScaledSlotPoints lines{nullptr, 0.0f, 0.0f, 0.0f};
    const PanGainMixer::SteadyRoute route = record.RouteFor(frames, lines);
    const bool mixed = MixSteadyBlock<Channels, Form, true>(*record.progress.oscillator, state, context, frames,
                                                            route, destination, offset);
    record.progress.nextRead = static_cast<const SamplePlayerState&>(state).nextRead;
    return mixed;
}

template <std::uint32_t Channels>
bool SamplePlayer::TakeUpSteadyRecord(VoiceSteadyBlock& record, ElementState& base) noexcept
{
    const auto& state = static_cast<const SamplePlayerState&>(base);
    if (state.planKind != Channels || !IsUnityGain(state.gain))
        return false;
    SteadyOscillatorProgress& progress = record.progress;
    progress.oscillator = static_cast<ProcessingElement*>(state.GetOwner());
    progress.position = state.position;
    progress.step = state.step;
    progress.countdown = state.countdown;
    progress.planSource = state.planSample;
    progress.nextRead = state.nextRead;
    progress.version = state.sampleVersion;
    progress.noteId = state.noteId;
    progress.planSerial = state.planStamps.own;
    progress.referenceBits = std::bit_cast<std::uint32_t>(state.lastReference);
    record.planFrames = state.planFrames;
    return true;
}

bool SamplePlayer::TakeUpStreamedRecord(VoiceSteadyBlock& record, ElementState& base) noexcept
{
    const auto& state = static_cast<const SamplePlayerState&>(base);
    record.progress.oscillator = static_cast<ProcessingElement*>(state.GetOwner());
    record.progress.nextRead = state.nextRead;
    return true;
}

void SamplePlayer::HandBackSteadyRecord(const VoiceSteadyBlock& record, ElementState& base) noexcept
{
    auto& state = static_cast<SamplePlayerState&>(base);
    state.position = record.progress.position;
    state.countdown = record.progress.countdown;
    state.nextRead = record.progress.nextRead;
}

void SamplePlayer::HandBackStreamedRecord(const VoiceSteadyBlock& record, ElementState& state) noexcept
{
    static_cast<void>(record);
    static_cast<void>(state);
}

template <bool Streamed, std::uint32_t Channels, std::uint8_t Form>
SteadyRecordKernel SamplePlayer::RecordKernelOf() noexcept
{
    if constexpr (Streamed)
        return MixStreamedRecord<Channels, Form>;
    else
        return MixSteadyRecord<Channels, Form>;
}

template <bool Streamed>
void SamplePlayer::ChooseRecordMix(std::uint8_t form, SteadyMixChoice& choice) noexcept
{
    const bool mono = form == PanGainMixer::kFusedMonoGain || form == PanGainMixer::kFusedMonoLines;
    if constexpr (Streamed)
    {
        choice.takeUp = TakeUpStreamedRecord;
        choice.handBack = HandBackStreamedRecord;
    }
    else
    {
        choice.takeUp = mono ? TakeUpSteadyRecord<1> : TakeUpSteadyRecord<2>;
        choice.handBack = HandBackSteadyRecord;
    }
    if (form == PanGainMixer::kFusedMonoGain)
        choice.record = RecordKernelOf<Streamed, 1, PanGainMixer::kFusedMonoGain>();
    else if (form == PanGainMixer::kFusedMonoLines)
        choice.record = RecordKernelOf<Streamed, 1, PanGainMixer::kFusedMonoLines>();
    else if (form == PanGainMixer::kFusedStereoUnity)
        choice.record = RecordKernelOf<Streamed, 2, PanGainMixer::kFusedStereoUnity>();
    else if (form == PanGainMixer::kFusedStereoScaled)
        choice.record = RecordKernelOf<Streamed, 2, PanGainMixer::kFusedStereoScaled>();
    else
        choice.record = RecordKernelOf<Streamed, 2, PanGainMixer::kFusedStereoLines>();
}

SteadyMixChoice SamplePlayer::FindSteadyMix(const OscillatorState& base, std::uint8_t form) noexcept
{
    // Never while the voice plays this sample at these settings: not 16-bit, not linear, channels other than
    // the route's, a step no steady read serves.
    const auto& state = static_cast<const SamplePlayerState&>(base);
    const std::uint32_t channels =
        form == PanGainMixer::kFusedMonoGain || form == PanGainMixer::kFusedMonoLines ? 1 : 2;
    if (form == PanGainMixer::kFusedNone || !block.facts.is16Bit ||
        block.facts.channels != channels || GetInterpolationMode() != kInterpolationLinear ||
        state.planKind == SamplePlayerState::kPlanReadOnly)
        return {nullptr, true};
    // No kept plan that mixes yet (or one over blocks off whole eights): perhaps after the next block. A gain's
    // lines over long blocks mix as cheaply the usual way.
    if (state.planFrames == 0 || state.planKind != channels)
        return {nullptr, false};
    const bool lines = form == PanGainMixer::kFusedMonoLines || form == PanGainMixer::kFusedStereoLines;
    if (lines && state.planFrames > kFusedLineFrames)
        return {nullptr, true};
    SteadyMixChoice choice{block.facts.fromDisk ? SteadyMixOf<true>(form) : SteadyMixOf<false>(form), false};
    if (block.facts.fromDisk)
        ChooseRecordMix<true>(form, choice);
    else
        ChooseRecordMix<false>(form, choice);
    return choice;
}

template <bool inBlock>
[[gnu::always_inline]] inline std::uint32_t SamplePlayer::RenderFromDisk(RenderContext& context,
                                                                         SamplePlayerState& state,
                                                                         std::uint32_t frames,
                                                                         float* const* channels)
{
    const std::uint32_t sampleChannels = std::min(block.facts.channels, kMaxSampleChannels);
    if (state.cursor == nullptr || sampleChannels == 0)
    {
        state.SetDoneFlag();
        return 0;
    }
    const std::int32_t type = std::clamp(GetInterpolationMode(), 0, 2);
    const std::uint32_t given = GetRenderChannelCount();
    auto read = [&](float* const* out) __attribute__((always_inline)) -> std::uint32_t
    {
        if (out == nullptr)
        {
            state.SetDoneFlag();
            return 0;
        }
        const void* next = nullptr;
        const auto produced = static_cast<std::uint32_t>(
            state.cursor->Read(out, state.position, frames, state.step, context.offline, type, next));
        state.NameNextRead(next);
        if (produced < frames)
            state.SetDoneFlag();
        else if constexpr (inBlock)
            KeepStreamedPlan(state, frames, type);
        return produced;
    };
    // The bus has room for every channel of the sample (the usual case): no scratch to take and give back.
    if (sampleChannels <= given)
        return read(channels);
    return ReadThroughScratch(context.GetScratchPool(), sampleChannels, given, channels, frames, read);
}

template <bool inBlock>
[[gnu::always_inline]] inline std::uint32_t
SamplePlayer::RenderHeld(RenderContext& context, SamplePlayerState& state, SampleRef& reference,
                         std::uint32_t frames, float* const* channels)
{
    if (!SampleRef::IsSameVersion(state.sampleVersion, reference.GetVersionWord()))
    {
        if (!block.facts.fromDisk)
            ResyncAfterEdit(state);
        state.sampleVersion = SampleRef::WithLoaded(reference.GetVersionWord());
    }
    const std::uint32_t produced = block.facts.fromDisk ? RenderFromDisk<inBlock>(context, state, frames, channels)
                                                  : RenderFromMemory<inBlock>(context, state, frames, channels);
    // A voice's note id is fixed from its start: the state's copy stands for the voice context's.
    if (state.hasVoice && state.noteId == Planned().watchedNote)
        playPosition.store(state.position, std::memory_order_relaxed);
    return produced;
}

template <bool inBlock>
[[gnu::always_inline]] inline std::uint32_t
SamplePlayer::RenderVoice(RenderContext& context, SamplePlayerState& state, std::uint32_t frames,
                          float* const* channels)
{
    SampleRef* reference = sample;
    if (reference == nullptr || state.done || state.blockAccess == kBlockAccessDenied)
        return 0;
    // Outside a block's render (a direct call) the sub-block tries the lock itself; inside one the block's
    // render has published its attempt (held, since a denied one returned above).
    if constexpr (!inBlock)
    {
        const SamplePlayerBlockAccess own(state, state.blockAccess == kBlockAccessOwn ? reference : nullptr,
                                          Planned().pin);
        if (state.blockAccess == kBlockAccessDenied)
            return 0;
        return RenderHeld<false>(context, state, *reference, frames, channels);
    }
    else
        return RenderHeld<true>(context, state, *reference, frames, channels);
}

void SamplePlayer::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& base)
{
    // Either way a jump: a block without a plan (a streamed voice's) sets up nothing for one.
    auto& state = static_cast<SamplePlayerState&>(base);
    if (state.planFrames != 0)
        RenderFromPlan(context, frames, state);
    else
        RenderGeneralBlock(context, frames, state);
}

// Flattened: the planned block's steps, the pin's included, inline.
[[gnu::flatten, gnu::noinline]] void SamplePlayer::RenderFromPlan(RenderContext& context, std::uint32_t frames,
                                                                  SamplePlayerState& state)
{
    if (RenderPlannedBlock(context, frames, state)) [[likely]]
        return;
    // The plan fell: the general way may leave a new one.
    state.planFrames = 0;
    RenderGeneralBlock(context, frames, state);
}

__attribute__((noinline)) void SamplePlayer::RenderGeneralBlock(RenderContext& context, std::uint32_t frames,
                                                                SamplePlayerState& state)
{
    ProcessingElementState& base = state;
    // The lock's line is asked for before the state's second line is read, so that both misses overlap
    // instead of the lock's waiting behind the state's.
    SampleRef* const reference = state.done ? nullptr : sample;
    if (reference != nullptr)
        __builtin_prefetch(&reference->dataLock);
    // The voice's cursor lives in its arena, out of cache since the last block: fetched while the lock is
    // tried and the oscillator sets up. So are the first sample lines the block reads, which move every block
    // (the voice loop cannot name them ahead); asked for at the end of the last block instead, they would be
    // evicted again by the other voices' renders.
    if (state.cursor != nullptr)
        __builtin_prefetch(state.cursor);
    PrefetchNextRead(state.nextRead);
    const SamplePlayerBlockAccess access(state, reference, Planned().pin, Planned().voicePass);
    // The sample's channels fill the bus, and a voice that renders nothing (done, no sample, the data held
    // elsewhere) gets zeros from the sub-block loop: either way every sample is written. The channel count
    // holds still while the layer renders, which a sample swap locks out.
    SkipClearingCoveredBus(frames, block.facts.channels);
    if (!base.HasFlag(ElementState::kAllConstant))
    {
        Oscillator::Render(context, frames, base);
        return;
    }
    // No modulation value moves within the block (a per-sample Gain reads its own curve): the sub-blocks
    // would only repeat the same setup. The block's one sub-block calls the voice's render by name.
    RenderWholeBlockWith(
        context, frames, base,
        [this, &context](OscillatorState& voice, std::uint32_t length, float* const* channels)
        { return RenderVoice<true>(context, static_cast<SamplePlayerState&>(voice), length, channels); });
}

bool SamplePlayer::BeginVoicePass() noexcept
{
    // A pass begun again before its end (one opened inside another) keeps its attempt.
    if (!Planned().voicePass.IsOpen())
        Planned().voicePass.stage = SamplePlayerPass::kUntried;
    return true;
}

void SamplePlayer::EndVoicePass() noexcept
{
    if (Planned().voicePass.IsHeld())
        Planned().pin.Release();
    Planned().voicePass.stage = SamplePlayerPass::kClosed;
}

Oscillator::VoiceReadLines SamplePlayer::GetVoiceReadLines(const OscillatorState& base) const noexcept
{
    // The player's line past the base's plan line (the read, the facts), which a planned block that mixes as
    // it reads (MixSteadyBlock) does not read: the voice pass, the held frames and the watched voice sit on
    // the plan line (PlannedFields), which the keygroup names apart (GetPlanLine). A streamed voice that
    // mixes reads its cursor's first line instead, whose address its state's second line holds.
    const auto& state = static_cast<const SamplePlayerState&>(base);
    const bool mixes = state.planFrames != 0 && state.planKind != 0 &&
                       state.planKind != SamplePlayerState::kPlanReadOnly;
    const void* own = mixes ? static_cast<const void*>(state.cursor) : &block;
    return {&state.nextRead, sample != nullptr ? &sample->dataLock : nullptr, own};
}

std::uint32_t SamplePlayer::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                   float* const* channels)
{
    return RenderVoice<false>(context, static_cast<SamplePlayerState&>(base), frames, channels);
}

std::uint32_t SamplePlayer::RenderMemoryStretches(RenderContext& context, SamplePlayerState& state,
                                                  std::uint32_t frames, float* const* channels)
{
    const void* first = GetHeldFrames(*sample);
    const std::uint32_t sampleChannels = std::min(block.facts.channels, kMaxSampleChannels);
    if (first == nullptr || sampleChannels == 0)
    {
        state.SetDoneFlag();
        return 0;
    }
    const auto* int16Data = static_cast<const std::int16_t*>(first);
    const auto* floatData = static_cast<const float*>(first);

    MemoryPool& scratch = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(scratch);
    float* out[kMaxSampleChannels];
    const std::uint32_t given = GetRenderChannelCount();
    for (std::uint32_t c = 0; c < sampleChannels; ++c)
    {
        // Channels the bus has no room for are read into scratch and dropped.
        out[c] = c < given ? channels[c] : scratch.AllocateArray<float>(frames);
        if (out[c] == nullptr)
        {
            state.SetDoneFlag();
            return 0;
        }
    }

    const std::int32_t type = std::clamp(GetInterpolationMode(), 0, 2);
    SampleLoop& loop = playbackOptions.loop;
    std::uint32_t remaining = frames;
    int idle = 0;
    while (remaining > 0 && !state.done)
    {
        const double due = std::ceil(state.countdown);
        std::uint32_t count = 0;
        if (due > 0.0)
            count = due < static_cast<double>(remaining) ? static_cast<std::uint32_t>(due) : remaining;
        if (count > 0)
        {
            idle = 0;
            if (state.inCrossfade)
            {
                const std::uint32_t length = loop.GetEffectiveCrossfadeLength();
                float* fadeIn = nullptr;
                float* fadeOut = nullptr;
                loop.GetCrossfadeTables(fadeIn, fadeOut);
                const auto tableSize = static_cast<std::uint32_t>(std::min<std::size_t>(
                    {static_cast<std::size_t>(length), loop.fadeIn.size(), loop.fadeOut.size()}));
                const auto loopLength = static_cast<std::int32_t>(loop.end - loop.start);
                const std::uint32_t zone = loop.end - length;
                if (block.facts.is16Bit)
                    ReadLoopedInt16(int16Data, state.position, count, out, sampleChannels, fadeIn, state.step, fadeOut,
                                    loopLength, zone, type, scratch, tableSize);
                else
                    ReadLoopedFloat(floatData, state.position, count, out, sampleChannels, fadeIn, state.step, fadeOut,
                                    loopLength, zone, type, scratch, tableSize);
            }
            else if (block.facts.is16Bit)
                ReadResampledInt16(int16Data, state.position, count, out, sampleChannels, type, state.step);
            else
                ReadResampledFloat(floatData, state.position, count, out, sampleChannels, type, state.step);
            for (std::uint32_t c = 0; c < sampleChannels; ++c)
                out[c] += count;
            remaining -= count;
        }
        else if (++idle > kMaxIdleBoundaries)
        {
            state.SetDoneFlag();
            break;
        }
        state.countdown -= static_cast<double>(count);
        if (state.countdown <= 0.0)
        {
            if (playbackOptions.playDirection == 1)
                ScheduleBackward(state);
            else
                ScheduleForward(state);
        }
    }
    state.NameNextRead(block.facts.is16Bit ? FrameAt(int16Data, sampleChannels, block.facts.frames, state.position)
                                     : FrameAt(floatData, sampleChannels, block.facts.frames, state.position));
    return frames - remaining;
}
} // namespace vyr
