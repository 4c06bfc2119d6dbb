#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class MemoryPool;
class PluckOscillator;
class StreamedSampleCursor;
class StreamedSamplePreload;

/** One string loop of a Pluck voice: a power-of-two delay line read at a gliding distance, a loss filter, the
    fractional-delay and dispersion all-passes and the DC blocker of its input. */
struct PluckStringLoop
{
    float* buffer = nullptr;
    FirstOrderSection lossFilter;
    float dcCoefficient = 0.0f;
    float dcState = 0.0f;
    FirstOrderAllpass fractionalAllpass;
    FirstOrderAllpass dispersionAllpass;
    LinearRamp integerDelay;
    /** Delay of the fractional all-pass, kept in [0.5, 1.5). */
    LinearRamp fractionalDelay;
    float averageMemory = 0.0f;
    /** The two previous inputs of the "MA2" loss filter, newest first. */
    std::array<float, 2> threeTapMemory{};

    /** Clears the filter memories (not the ramps or the DC-blocker state) and sets the DC blocker's pole. */
    void Reset(float dcPole) noexcept;
};

/** Where a Pluck state's delay lines and pick histories live: the voice's pool for a voice's copy (the pool
    its Clone was given), else the heap. A copy owns nothing: it takes its own memory when prepared. */
class PluckLineMemory
{
  public:
    PluckLineMemory() = default;
    PluckLineMemory(const PluckLineMemory&) noexcept {}
    PluckLineMemory& operator=(const PluckLineMemory&) noexcept { return *this; }

    void UseVoicePool(MemoryPool& pool) noexcept { voicePool = &pool; }
    /** `floats` zeroed floats, or null when the pool refuses. Off the audio thread for heap-held states. */
    float* Take(std::size_t floats);

  private:
    MemoryPool* voicePool = nullptr;
    std::vector<float> heap;
};

/** A voice of the Pluck oscillator: its parameter values, the excitation filters, the two string loops and
    the excitation sample's cursor. The string model (PluckOscillatorStrings.cpp) runs on it. */
class PluckOscillatorState : public OscillatorState
{
  public:
    /** Float parameters kept in the state, in the order their infos are bound. */
    enum FloatField : std::uint8_t
    {
        kDecay,
        kRelease,
        kBrightness,
        kDecayFreqHigh,
        kHFBridgeLoss,
        kExcitationBrightness,
        kExcitationCutoff,
        kStretchProb,
        kDetune,
        kCoupling,
        kShape,
        kDynamicRange,
        kInharmonicity,
        kHarmonicRatio,
        kHarmonicDamp,
        kNoiseVolume,
        kSampleVolume,
        kSampleKeyFollow,
        kSampleDetune,
        kSynthVolume,
        kSampleStart,
        kPickPosition,
        kPickDepth,
        kNumFloatFields
    };
    enum IntField : std::uint8_t
    {
        kNumStrings,
        kDecayType,
        kStringCoarseTune,
        kCouplingMode,
        kNumIntFields
    };
    enum BoolField : std::uint8_t
    {
        kStretch,
        kSustained,
        kPickFilterEnabled,
        kNumBoolFields
    };
    /** Chunks of the string model: coefficients are designed once per chunk. */
    static constexpr std::uint32_t kChunk = 256;

    explicit PluckOscillatorState(Element* owner) noexcept;
    PluckOscillatorState(const PluckOscillatorState& other) noexcept;
    ~PluckOscillatorState() override;

    /** The values, ramps cleared, loops without memory; the copy carves its memory from `pool` when
        prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Takes the delay lines and pick histories for the rate (see PluckOscillator::LineFrames). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;
    /** The decay glides to "Release" over 100 ms; the loops ring on. */
    void OnStop(RenderContext& context, const Event& event) override;

    /** Loop lengths from `period`: at once, or gliding over 320 samples. */
    void SetDelayLengths(bool immediate) noexcept;
    /** The synthetic burst: a raised-cosine pulse plus random-sign noise. */
    float NextExcitationSample() noexcept;
    /** Adds the burst to the excitation in channels[0 .. excitationChannels), filters it and runs the loops
        over frames offset .. offset + n - 1 (n <= kChunk), overwriting the output channels. */
    void RenderStrings(float* const* channels, std::uint32_t n, std::uint32_t excitationChannels,
                       std::uint32_t outputChannels, std::uint32_t offset) noexcept;
    /** Retargets the decay time (Decay or Release) over 100 ms. */
    void RetargetDecay() noexcept;
    void DestroyCursor() noexcept;

    std::array<float, kNumFloatFields> floats{};
    std::array<std::int32_t, kNumIntFields> ints{};
    std::array<bool, kNumBoolFields> bools{};

    std::uint32_t writePosition = 0;
    std::uint32_t excitationCount = 0;
    /** Loop period in samples, set by the pitch update. */
    float period = 1.0f;
    /** Current 60 dB decay time of the loops, seconds. */
    LinearRamp decayTime;
    bool released = false;
    std::array<float, 2> bridgeHistory{};
    std::array<PluckStringLoop, 2> strings;
    std::array<FirstOrderSection, 2> velocityShelf{};
    std::array<OnePoleFilter, 2> excitationLowPass{};
    std::array<OnePoleFilter, 2> excitationHighPass{};
    std::int32_t pickDelay = 0;
    std::array<float*, 2> pickHistory{};
    std::array<std::uint32_t, 2> pickIndex{};
    double samplePosition = 0.0;
    double sampleIncrement = 1.0;
    StreamedSampleCursor* cursor = nullptr;
    /** Stretch generator: x 1664525 + 1013904223 mod 2^64. */
    std::uint64_t randomState = 0;
    /** The noise burst's signs. */
    RandomSource noise;
    /** Frames of each delay line and of each pick history (powers of two). */
    std::uint32_t lineFrames = 0;
    std::uint32_t pickFrames = 0;

  private:
    struct ChunkCoefficients;
    void RenderLoops(float* const* channels, std::uint32_t n, std::uint32_t excitationChannels,
                     std::uint32_t outputChannels, std::uint32_t offset, const ChunkCoefficients& k) noexcept;

    PluckLineMemory memory;
};

/*  A plucked-string model: each voice runs one or two tuned, damped, dispersive string loops excited by a
    raised-cosine pulse, a burst of random-sign noise and, optionally, an excitation sample streamed from disk.
    The loops decay by a time in seconds and can be coupled four ways ("Serial", "Bridge", "Beating",
    "Inharmonic"). A voice rings on after note-off and ends itself once it has died away.

    Delay lines come from the voice's pool, reserved when the element is prepared (VoiceArenaRequest), so a
    note-on allocates nothing.

    Threads: as SampleBasedOscillator. The seed source is drawn from by voice starts on the audio thread. */
class PluckOscillator : public SampleBasedOscillator, public HandleSamplePlaybackOptions
{
  public:
    /** Registers the 32 parameters, once per process (after the sample-based oscillator's). Threads:
        start-up. */
    static void RegisterParameters();
    static ParameterId GetFloatId(PluckOscillatorState::FloatField field) noexcept;
    static ParameterId GetIntId(PluckOscillatorState::IntField field) noexcept;
    static ParameterId GetBoolId(PluckOscillatorState::BoolField field) noexcept;
    static ParameterId GetInterpolationModeId() noexcept;
    static ParameterId GetStereoId() noexcept;
    /** Every parameter id in registration order. */
    static std::vector<ParameterId> GetParameterIdsInOrder();
    static constexpr std::uint64_t kDefaultSeed = 0x5EED'0092;

    /** Frames of a delay line at the rate: the smallest power of two holding the lowest note's period. */
    static std::uint32_t LineFrames(float sampleRate) noexcept;
    /** The longest loop period at the rate, in samples. */
    static float MaxPeriod(float sampleRate) noexcept;
    /** Frames of a pick history: a power of two above half the longest period, so the comb reads the same
        position at every rate. */
    static std::uint32_t PickFrames(float sampleRate) noexcept;
    /** The excitation's gain toward Nyquist for a velocity: 1 at 127, -dynamicRange dB at 0. */
    static double VelocityGain(float velocity, float dynamicRange) noexcept;

    /** Shown as "Pluck". Threads: any but the audio thread. */
    explicit PluckOscillator(const String& elementName = String());
    ~PluckOscillator() override;

    bool IsStereo() const noexcept { return stereo.load(std::memory_order_relaxed); }
    void SetStereo(bool on);
    std::int32_t GetInterpolationMode() const noexcept { return interpolationMode.load(); }
    void SetInterpolationMode(std::int32_t mode) noexcept { interpolationMode.store(mode); }

    RandomSource& GetSeedSource() noexcept { return seedSource; }
    /** Threads: while no voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept { seedSource.SetSeed(seed); }

    /** Attaches a pooled sample (see LoadSample). Threads: message thread or a loader. */
    void SetSample(SampleRef* reference);
    void PurgeSample(bool notify) override;
    void LoadSample(const Path& path) override;

    bool IsReady() const override;
    int GetNumChannels() const override;
    bool KeepsSoundingAfterStop() const override { return true; }
    ParameterId ResolveParameterId(ParameterId id) const override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    void PrepareSecondState() override;

    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;

  private:
    float GetFloatParameter(PluckOscillatorState* state, std::uint8_t field) const;
    void SetFloatParameter(PluckOscillatorState* state, std::uint8_t field, float value);
    std::int32_t GetIntParameter(PluckOscillatorState* state, std::uint8_t field) const;
    void SetIntParameter(PluckOscillatorState* state, std::uint8_t field, std::int32_t value);
    bool GetBoolParameter(PluckOscillatorState* state, std::uint8_t field) const;
    void SetBoolParameter(PluckOscillatorState* state, std::uint8_t field, bool value);
    std::int32_t GetInterpolationParameter() const { return GetInterpolationMode(); }
    void SetInterpolationParameter(std::int32_t mode) { SetInterpolationMode(mode); }
    bool GetStereoParameter() const { return ChannelSwitchValue(stereo); }
    void SetStereoParameter(bool on) { SetStereo(on); }

    /** The excitation sample's start position for a voice, in frames. */
    double SampleStartFrame(const PluckOscillatorState& state) const noexcept;
    void BuildCursor(RenderContext& context, PluckOscillatorState& state);
    /** Reads the excitation into the channels; answers the channels it filled and whether it ended. */
    std::uint32_t ReadExcitation(RenderContext& context, PluckOscillatorState& state, std::uint32_t frames,
                                 float* const* channels, bool& ended);
    void ReserveVoiceMemory();
    void KillKeygroupVoices();

    /** A fixed seed: a document renders the same every time (each voice still draws its own seeds). */
    RandomSource seedSource{kDefaultSeed};
    VoiceArenaRequest voiceMemory;
    std::shared_ptr<StreamedSamplePreload> preload;
    std::atomic<std::int32_t> interpolationMode{1};
    std::atomic<bool> stereo{false};
    bool holdsStreamingEngine = false;
};
} // namespace vyr
