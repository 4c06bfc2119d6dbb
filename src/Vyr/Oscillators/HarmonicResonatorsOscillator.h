#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/HarmonicResonatorNetwork.h"
#include "Vyr/DSP/VyrFilterHelper2.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Oscillators/ExciterEnvelope.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/StreamedSamplePair.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
class MemoryPool;
class StreamedSampleCursor;
struct StereoCubicWalk;

/*  A voice of Harmonic Resonators: its parameter values, where it reads each sample and how fast (cursors in
    the voice's arena), its exciter envelope and noise, and per output channel a tilt shelf and a resonator
    network whose lines come from the pool it was cloned into. */
class HarmonicResonatorsOscillatorState : public OscillatorState
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    static constexpr std::size_t kBands = HarmonicResonatorsFilter::kBands;

    explicit HarmonicResonatorsOscillatorState(Element* owner) noexcept;
    /** The parameter values of other; positions, cursors, networks, filters and the envelope start afresh. */
    HarmonicResonatorsOscillatorState(const HarmonicResonatorsOscillatorState& other) noexcept;
    ~HarmonicResonatorsOscillatorState() override;

    ElementState* Clone(MemoryPool& memoryPool) const override;
    /** The networks' lines (a voice's clone only), the tilt sections, the envelope's rate and the noise
        filter; every setting is worked out again before the next render. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;
    void OnStop(RenderContext& context, const Event& event) override;
    void DestroyCursors() noexcept;

    struct BandSettings
    {
        bool enabled = false;
        std::int32_t coarse = 0;
        float fine = 0.0f;
        float gain = 1.0f;
        float coupling = 0.0f;
    };

    /** The voice arena the networks' lines come from (null in the element's own states). */
    MemoryPool* pool = nullptr;
    float sampleStart = 0.0f;
    float randomStartDepth = 0.5f;
    std::array<double, 2> positions{0.0, 0.0};
    std::array<double, 2> steps{1.0, 1.0};
    std::array<StreamedSampleCursor*, 2> cursors{nullptr, nullptr};
    /** The texture's frame the next block's read starts from, when the pieces read it (else null): a hint
        for the layer to ask for a voice ahead. */
    const void* nextRead = nullptr;
    float resonatorPitch = 0.0f;
    float textureNoteFactor = 1.0f;
    float transientNoteFactor = 1.0f;
    float textureKeyFollow = 1.0f;
    float transientKeyFollow = 1.0f;
    bool textureOn = true;
    bool transientOn = true;
    bool noiseOn = true;
    float width = 1.0f;
    float pitchTexture = 0.0f;
    float pitchTransient = 0.0f;
    float gainTexture = 0.501187f;
    float gainTransient = 0.707946f;
    float gainNoise = 0.501187f;
    /** Texture forward and looped, transient forward once. */
    std::array<std::int32_t, 2> playModes{1, 0};
    std::array<SamplePlaybackOptions, 2> voiceOptions;
    float tone = 1.0f;
    float decay = 100.0f;
    float decayScaling = 0.0f;
    float modDepth = 0.0f;
    float mix = 1.0f;
    float tiltFreq = 1000.0f;
    float tilt = 0.0f;
    float attackTime = 0.0f;
    float holdTime = 0.0f;
    float decayTime = 1.0f;
    float noiseDensity = 1.0f;
    RandomSource noiseRandom{0};
    std::int32_t couplingMode = 0;
    ExciterEnvelope envelope;
    std::array<BandSettings, kBands> bands{};
    std::array<HarmonicResonatorsFilter::FDN, kMaxChannels> networks;
    /** Networks whose lines were attached at the last Prepare. */
    std::uint32_t preparedChannels = 0;
    bool networkDirty = true;
    bool tiltDirty = true;
    std::array<FirstOrderSection, kMaxChannels> tiltSections{};
    float noiseCutoff = 0.0f;
    VyrFilterHelper2 noiseFilter;
};

/*  "Harmonic Resonators": six tuned resonator bands per channel (the network of the harmonic resonators
    filter), tuned to the played note and excited by a looping texture sample, a one-shot transient sample
    and filtered noise, through a tilt shelf and an attack-hold-decay envelope. The bands ring on after the
    excitation has ended; the keygroup ends the voice.

    The two samples stream from their own references (StreamedSamplePair); with neither loaded the element is
    not ready and no voice starts. At most 12 channels are rendered.

    Random numbers: the texture's start offsets from the element's generator, each voice's noise from a seed
    drawn from the element's. Both are seeded per instance at construction; tests set the seed.

    Threads: loading and saving on the message thread or a loader; voices on the audio thread. */
class HarmonicResonatorsOscillator : public Oscillator
{
  public:
    using State = HarmonicResonatorsOscillatorState;

    enum BandField : std::uint16_t
    {
        BandCoarse = 0,
        BandFine = 1,
        BandGain = 2,
        BandCoupling = 3,
        BandEnable = 4,
    };

    struct ParameterIds
    {
        ParameterId samplePath = 0, samplePath2 = 0, textureKeyFollow = 0, transientKeyFollow = 0, width = 0,
                    pitchTexture = 0, pitchTransient = 0, gainTexture = 0, gainTransient = 0, gainNoise = 0,
                    mix = 0, sampleStart = 0, randomStartDepth = 0;
        std::array<std::array<ParameterId, 5>, State::kBands> bands{};
        ParameterId textureOnOff = 0, transientOnOff = 0, noiseOnOff = 0, tone = 0, decay = 0, decayScaling = 0,
                    modDepth = 0, couplingMode = 0, tilt = 0, tiltFreq = 0, noiseDensity = 0, noiseCutoff = 0,
                    attackTime = 0, holdTime = 0, decayTime = 0;
    };

    /** The value of "HoldTime" that holds until the release. */
    static constexpr float kUntilReleased = -0.00001f;

    /** Registers the 58 parameters once per process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;
    /** "Until Released", "5.00 ms", "50.0 ms", "500 ms", "2.00 s". */
    static String FormatHoldTime(float seconds);
    /** "Until Released", "250 ms", "2.5 s"; a bare number above 50 is milliseconds, else seconds. */
    static bool ParseHoldTime(const String& text, float& seconds);
    /** Longest band delay the lines hold at a rate: twice the period of MIDI note -12. */
    static std::uint32_t LineCapacity(double sampleRate) noexcept;
    /** A band's delay as the network gets it: at least 2 samples, at most the line less its guard. */
    static double HeldBandDelay(double samples, double sampleRate) noexcept;

    explicit HarmonicResonatorsOscillator(const String& elementName = String());
    ~HarmonicResonatorsOscillator() override;

    // ---- Samples (message thread or a loader) ------------------------------------------------------------

    /** Replaces the sample of slot 0 (texture) or 1 (transient); an empty path empties the slot. */
    void SetSamplePath(const Path& path, int slot) { samples.Load(path, slot); }
    void UnloadSample(int slot) { samples.Unload(slot); }
    const StreamedSampleSlot& GetSlot(int slot) const noexcept { return samples[slot]; }
    const Path& GetSamplePathValue(int slot) const noexcept { return samples.GetPath(slot); }
    void SetRandomState(std::uint64_t seed) noexcept { randomState = seed; }
    std::uint64_t GetRandomState() const noexcept { return randomState; }
    /** Playback positions of the most recently started voice after its last full sub-block (0 while its
        slot is off or ended). Threads: any. */
    double GetPublishedPosition(int slot) const noexcept
    {
        return publishedPositions[slot != 0 ? 1 : 0].load(std::memory_order_relaxed);
    }

    // ---- Element --------------------------------------------------------------------------------------------

    bool IsReady() const override { return samples.IsReady(); }
    int GetNumChannels() const override { return samples.GetNumChannels(); }
    ParameterId ResolveParameterId(ParameterId id) const override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    void SetOutputBus(unsigned index, Bus* bus) override;

    // ---- Rendering (audio thread) -----------------------------------------------------------------------------

    void NoteOn(RenderContext& context, const Event& event) override;
    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** The lines a voice's block first waits on past its state's first: its two networks' bands (read to
        tell whether their delays move) and the texture's cursor. */
    VoiceReadLines GetVoiceReadLines(const OscillatorState& state) const noexcept override;
    /** The state's next read (HarmonicResonatorsOscillatorState::nextRead). */
    const void* const* GetNextRead(const OscillatorState& state) const noexcept override
    {
        return &static_cast<const State&>(state).nextRead;
    }

    /** Voice start: noise seed, envelope, start positions and cursors. */
    void StartVoice(State& state, RenderContext& context);

    void PrepareSecondState() override;

  private:
    String GetPathText(int slot) const { return samples.GetPath(slot).ToString(); }
    void SetPathText(int slot, const String& text) { samples.SetPath(slot, Path(text)); }
    float GetFloatField(State* state, std::uint16_t field) const;
    void SetFloatField(State* state, std::uint16_t field, float value);
    bool GetBoolField(State* state, std::uint16_t field) const;
    void SetBoolField(State* state, std::uint16_t field, bool value);
    std::int32_t GetIntField(State* state, std::uint16_t field) const;
    void SetIntField(State* state, std::uint16_t field, std::int32_t value);

    void ReserveVoiceMemory();
    void UpdateStep(State& state, int slot) const noexcept;
    void StartSlot(State& state, RenderContext& context, int slot);
    void UpdateNetworks(State& state, std::uint32_t channels) const noexcept;
    /** The texture and transient into the channels at their gains; the frames written. Given deferredGain,
        a gain that would scale every frame with nothing mixed in after it is stored there instead, for the
        caller's next pass over the samples to apply. */
    std::uint32_t RenderSources(State& state, RenderContext& context, std::uint32_t frames,
                                float* const* channels, std::uint32_t outputs, float* deferredGain);
    /** Whether the block's only source is a stereo 16-bit texture whose whole read lies in its cursor's front
        block, to be read by the pieces' first pass: then the walk of that read, the position moved past it. */
    bool PlanTextureInPieces(State& state, std::uint32_t frames, std::uint32_t outputs,
                             StereoCubicWalk& walk) const noexcept;

    StreamedSamplePair samples;
    std::uint64_t randomState = 0;
    std::array<std::atomic<double>, 2> publishedPositions{};
    /** The state of the most recently started voice, compared only. */
    std::atomic<const void*> lastVoice{nullptr};
    std::uint32_t voiceCounter = 0;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
