#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Oscillators/GrainDisplay.h"
#include "Vyr/Oscillators/GrainEnvelope.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Oscillators/StreamedSampleSlot.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"

#include <boost/random/mersenne_twister.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr
{
class NewGranularOscillator;
class StreamedSample;
class StreamedSampleCursor;
class StreamedSamplePreload;

/** The Grains voice's parameter values, by field index (the bindings pass the index). */
enum class GrainFloat : std::uint16_t
{
    GrainSize, Speed, Direction, Position, LoopSize, LoopStart, Density, Reverse, Skip, Jitter,
    PositionVariation, DurationVariation, PitchVariation, PositionSpread, TimeSpread, Detune, Period, PanSpread,
    EnvelopeSymmetry, EnvelopeWidth, EnvelopePeakiness, BandWidth, BandCenter, FormantShift, Count
};
enum class GrainBool : std::uint16_t
{
    LinkLoopStart, AutoPeriod, RandomPan, SkipFirstGap, BandLimitGrains, Count
};
enum class GrainInt : std::uint16_t
{
    PitchCompMode, SchedulingMode, NumVoices, Count
};

/** One sounding grain. Its filters live in the voice's filter block (one per sample channel). */
struct Grain
{
    double step = 1.0;
    double position = 0.0;
    double phase = 0.0;
    double length = 0.0;
    double gain = 1.0;
    double pan = 0.0;
    std::int32_t delay = 0;
    bool bandLimited = false;
    bool done = false;
    /** Set once the two stereo factors below hold (pan and gain stay for the grain's life). */
    bool mixReady = false;
    float leftFactor = 0.0f;
    float rightFactor = 0.0f;
    BiquadState* filters = nullptr;
    /** The window's rotation between blocks. */
    GrainWindowCarry window;
};

/** One of a voice's eight grain streams: its scan position and its clock. */
struct GrainStream
{
    double position = 0.0;
    double countdown = 0.0;
    /** The stream's latest grain: its start in the sample and its length (frames). */
    double grainStart = 0.0;
    double grainLength = 0.0;
    bool panSide = true;
    boost::random::mt19937 generator;
};

/*  A voice of the Grains oscillator: its parameter values, the sample it bound at its first render, the pitch,
    the eight streams and the sounding grains.

    Grain storage is a fixed block carved from the voice's arena at the first render (kMaxGrains records and
    their filters) and recycled as grains end, so a voice held for minutes takes no more memory than after its
    first grains; a grain beyond the cap is skipped. The grains read through one whole-sample cursor of the
    voice (the sample is a single preloaded block, read at any position). */
class NewGranularOscillatorState : public OscillatorState
{
  public:
    /** The most grains a voice holds at once. */
    static constexpr std::size_t kMaxGrains = 256;
    /** The most channels a sample may have. */
    static constexpr std::uint32_t kMaxChannels = 12;
    static constexpr std::size_t kStreams = 8;
    /** Generators G0 to G7 of the scheduling (pitch, skip, pan, reverse, position, length, jitter, band). */
    static constexpr std::size_t kVariationGenerators = 8;

    /** The parameter defaults, the oscillator's playback options, fresh generators. */
    explicit NewGranularOscillatorState(NewGranularOscillator* owner) noexcept;
    /** The parameter values and options of other; no sample, no grains, fresh generators. */
    NewGranularOscillatorState(const NewGranularOscillatorState& other) noexcept;
    ~NewGranularOscillatorState() override;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Binds the oscillator's sample, preload and sync flag. */
    void OnFirstRender(RenderContext& context) override;

    float& Value(GrainFloat field) noexcept { return floats[static_cast<std::size_t>(field)]; }
    float Value(GrainFloat field) const noexcept { return floats[static_cast<std::size_t>(field)]; }
    bool& Flag(GrainBool field) noexcept { return bools[static_cast<std::size_t>(field)]; }
    bool Flag(GrainBool field) const noexcept { return bools[static_cast<std::size_t>(field)]; }
    std::int32_t& Number(GrainInt field) noexcept { return ints[static_cast<std::size_t>(field)]; }
    std::int32_t Number(GrainInt field) const noexcept { return ints[static_cast<std::size_t>(field)]; }

    /** Restarts every generator from the default seed and every stream's pan side. */
    void SeedRandom() noexcept;
    bool HasSample() const noexcept { return sample != nullptr; }
    std::size_t GetGrainCount() const noexcept { return grainCount; }
    const Grain& GetGrain(std::size_t index) const noexcept { return grains[order[index]]; }

    std::array<float, static_cast<std::size_t>(GrainFloat::Count)> floats{};
    std::array<bool, static_cast<std::size_t>(GrainBool::Count)> bools{};
    std::array<std::int32_t, static_cast<std::size_t>(GrainInt::Count)> ints{};

    /** Play range and grain loop. */
    SamplePlaybackOptions options;
    /** What the grains read through: the whole sample, no loop. */
    SamplePlaybackOptions grainOptions;
    std::shared_ptr<StreamedSample> sample;
    const StreamedSamplePreload* preload = nullptr;
    StreamedSampleCursor* cursor = nullptr;
    std::uint32_t sampleFrames = 0;
    std::uint32_t sampleChannels = 0;
    float sampleRate = 0.0f;
    bool syncToHost = false;

    /** Absolute note N, transposition T (-48..48) and rate offset Q, in semitones. */
    float absoluteNote = 69.0f;
    float transposition = 0.0f;
    float rateOffset = 0.0f;

    /** Where this block's forward grains may read the stereo 16-bit sample themselves: frame 0 in the cursor's
        front block (the whole sample, up to its last frame), null where they may not. */
    const void* straightFrames = nullptr;
    /** The window's shape, from this block's parameter values. */
    GrainWindowShape windowShape;
    std::array<GrainStream, kStreams> streams;
    std::array<boost::random::mt19937, kVariationGenerators> random;

    // The grain block (voice arena): records, their filters, the sounding grains' slots in start order and
    // the free slots.
    Grain* grains = nullptr;
    BiquadState* filterBlock = nullptr;
    std::uint16_t* order = nullptr;
    std::uint16_t* freeSlots = nullptr;
    std::size_t grainCount = 0;
    std::size_t freeCount = 0;
    /** Grains that found the block full (a test's and a display's count). */
    std::uint64_t skippedGrains = 0;
    /** This voice filled the oscillator's display at least once. */
    bool displayed = false;
};

/*  "Grains": plays a streamed sample as clouds of short windowed grains. Each voice runs up to eight grain
    streams scanning the sample (position, speed, direction, a loop region), each starting grains in sync,
    async or pitch-synchronous timing with random variations of position, pitch, length and timing, skips,
    reversal, pan spread and band limits. Every generator starts from the same seed, so equal notes sound
    alike.

    The oscillator holds its own streamed reference whose one block is the whole sample, preloaded; voices
    read it through their own cursor. Samples of more than 12 channels are refused with the load error.

    Locks, in this order: GetLock() (the layer's), the sample lock.

    Threads: loading, setters of element-held values on the message thread or a loader; voices on the audio
    thread. */
class NewGranularOscillator : public SampleBasedOscillator
{
  public:
    struct ParameterIds
    {
        ParameterId formantShift = 0, schedulingMode = 0, pitchCompMode = 0, durationVariation = 0, period = 0,
                    autoPeriod = 0, skipFirstGap = 0, randomPan = 0, grainSize = 0, position = 0,
                    linkLoopStart = 0, loopSize = 0, loopStart = 0, density = 0, direction = 0, speed = 0,
                    reverse = 0, skip = 0, jitter = 0, panSpread = 0, positionVariation = 0, pitchVariation = 0,
                    numVoices = 0, positionSpread = 0, timeSpread = 0, detune = 0, envelopeSymmetry = 0,
                    envelopeWidth = 0, envelopePeakiness = 0, bandWidth = 0, bandCenter = 0,
                    bandLimitGrains = 0;
    };

    /** Beats to seconds at a tempo of 1 beat per minute, as the tempo-synced values convert. */
    static constexpr float kBeatsToSeconds = 59.999996f;

    /** Registers the 32 parameters, once per process, after the sample-based base's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit NewGranularOscillator(const String& elementName = String());
    ~NewGranularOscillator() override;

    // ---- Sample (message thread or a loader) ---------------------------------------------------------------

    void LoadSample(const Path& path) override;
    void PurgeSample(bool notify) override;
    /** Installs the reference (loaded or not; the oscillator takes it over) with its options and preload,
        under the sample lock. */
    void BindSample(SampleRef* reference);
    int GetNumChannels() const override;
    bool IsReady() const override;

    const StreamedSamplePreload* GetPreload() const noexcept { return slot.GetPreload(); }
    const SamplePlaybackOptions& GetPlaybackOptions() const noexcept { return playbackOptions; }
    bool GetSyncToHost() const noexcept { return syncToHost.load(std::memory_order_relaxed); }
    /** Converts the prototype's GrainSize and Period between seconds and tempo divisions at the last render's
        tempo, and announces both. */
    void SetSyncToHost(bool on);
    float GetHostTempo() const noexcept { return hostTempo.load(std::memory_order_relaxed); }
    /** The streams and sounding grains of the voice started last; empty while it does not sound.
        Threads: any. */
    GrainDisplaySnapshot GetDisplaySnapshot() const noexcept { return display.Read(); }
    /** The voice state the snapshot comes from, none while none sounds. */
    const NewGranularOscillatorState* GetDisplayedState() const noexcept
    {
        return static_cast<const NewGranularOscillatorState*>(display.GetDisplayedVoice());
    }
    /** A voice state dies: the display forgets it when it shows it. */
    void ForgetDisplayedState(const NewGranularOscillatorState& state) noexcept { display.Forget(&state); }
    void SetHostTempo(float beatsPerMinute) noexcept { hostTempo.store(beatsPerMinute, std::memory_order_relaxed); }

    ParameterId ResolveParameterId(ParameterId id) const override;
    void PrepareSecondState() override;

    // ---- Rendering (audio thread) ----------------------------------------------------------------------------

    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** The state's grain loop from Position or LoopStart and LoopSize over its play range. */
    static void UpdateLoopRegion(NewGranularOscillatorState& state) noexcept;
    /** May start one grain on stream k and always moves its clock on by the next interval (at least one
        output sample). */
    static void ScheduleGrain(NewGranularOscillatorState& state, const RenderContext& context, bool firstGrain,
                              std::size_t k, double onset) noexcept;
    /** The base period in output samples for a pitch deviation x (semitones). */
    static double GetGrainPeriod(const NewGranularOscillatorState& state, const RenderContext& context,
                                 double x) noexcept;
    /** The nominal grain length in sample frames for a pitch deviation x. */
    static double GetGrainLength(const NewGranularOscillatorState& state, const RenderContext& context,
                                 double x) noexcept;
    /** The stream factor of stream k among m, in -1..1. */
    static double StreamFactor(std::size_t k, std::int32_t m) noexcept;
    /** Carves the voice's grain block (kMaxGrains records and their filters) from pool; false when it
        refuses. */
    static bool AttachGrainBlock(NewGranularOscillatorState& state, MemoryPool& pool) noexcept;
    /** Moves every stream's clock and scan position on by count output samples, through the grain loop. */
    static void AdvanceStreams(NewGranularOscillatorState& state, std::uint32_t count) noexcept;

  private:
    float GetFloatValue(NewGranularOscillatorState* state, std::uint16_t field) const
    {
        return state->floats[field];
    }
    void SetFloatValue(NewGranularOscillatorState* state, std::uint16_t field, float value);
    bool GetBoolValue(NewGranularOscillatorState* state, std::uint16_t field) const { return state->bools[field]; }
    void SetBoolValue(NewGranularOscillatorState* state, std::uint16_t field, bool value);
    std::int32_t GetIntValue(NewGranularOscillatorState* state, std::uint16_t field) const
    {
        return state->ints[field];
    }
    void SetIntValue(NewGranularOscillatorState* state, std::uint16_t field, std::int32_t value)
    {
        state->ints[field] = value;
    }
    bool GetSyncValue() const { return GetSyncToHost(); }
    void SetSyncValue(bool on) { SetSyncToHost(on); }

    void KillKeygroupVoices();
    void ReserveVoiceMemory();
    /** Sets up a voice's grain block and cursor; false when the arena refuses them. */
    bool PrepareVoice(NewGranularOscillatorState& state, RenderContext& context) noexcept;
    /** What one grain read for a block: its channels (in the piece's scratch), the frames produced and the
        output frame they start at, after the grain's delay and the frames it spent outside the sample. */
    struct GrainRead
    {
        float* buffers[NewGranularOscillatorState::kMaxChannels];
        std::uint32_t produced = 0;
        std::uint32_t offset = 0;
    };
    /** Grains rendered together: their filters run side by side. */
    static constexpr std::size_t kGrainBatch = 8;
    /** The most frames a batch renders at once. */
    static constexpr std::uint32_t kGrainPiece = 128;

    /** Renders the grains from `rendered` on (in start order), from output frame `at` for `count` frames. */
    void RenderGrains(NewGranularOscillatorState& state, RenderContext& context, std::size_t& rendered,
                      std::uint32_t at, std::uint32_t count, float* const* channels) noexcept;
    /** Reads the grain's frames for the block, each channel's from space + channel x stride (at least count
        floats apart); false when it has none to mix. */
    static bool ReadGrain(NewGranularOscillatorState& state, RenderContext& context, Grain& grain,
                          std::uint32_t count, float* space, std::uint32_t stride, GrainRead& read) noexcept;
    static void FilterGrains(NewGranularOscillatorState& state, Grain* const* grains, GrainRead* reads,
                             std::size_t count) noexcept;
    /** The grain's window (into `window`, room for its read's frames) and mix from output frame `at` + its
        read's offset; it ends at its length. */
    void FinishGrain(NewGranularOscillatorState& state, MemoryPool& scratch, float* window, Grain& grain,
                     const GrainRead& read, std::uint32_t at, float* const* channels) noexcept;
    /** Mixes `used` frames of the grain's windowed channels into the output from frame `at`. */
    void MixGrain(const NewGranularOscillatorState& state, MemoryPool& scratch, Grain& grain,
                  float* const* buffers, const float* window, std::uint32_t at, std::uint32_t used,
                  float* const* channels) const noexcept;
    static void ReleaseDoneGrains(NewGranularOscillatorState& state) noexcept;
    /** The display's snapshot of the voice started last, at the end of its block. */
    void PublishDisplay(NewGranularOscillatorState& state, const RenderContext& context) noexcept;

    StreamedSampleSlot slot;
    SamplePlaybackOptions playbackOptions;
    // Read by the voices, written where parameters are applied (sync) and by the render (tempo).
    std::atomic<bool> syncToHost{false};
    std::atomic<float> hostTempo{120.0f};
    bool holdsStreamingEngine = false;
    VoiceArenaRequest voiceMemory;
    GrainDisplay display;
};
} // namespace vyr
