#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/StreamedSamplePair.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Utils/Trackable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vyr
{
class StreamedSampleCursor;
class TextureOscillator;

/*  A voice of the Texture oscillator: its parameter values, where it reads each sample and how fast, its two
    cursors (in the voice's arena), and its filters, one of each kind per output channel. */
class TextureOscillatorState : public OscillatorState
{
  public:
    static constexpr std::size_t kMaxChannels = 12;

    explicit TextureOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}
    /** The parameter values of other; positions, steps, cursors, filters and options start afresh. */
    TextureOscillatorState(const TextureOscillatorState& other) noexcept;
    /** Destroys the cursors; a voice still counted leaves the oscillator's active count. */
    ~TextureOscillatorState() override;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Random starts, legato hand-over, playback modes and the cursors. */
    void OnFirstRender(RenderContext& context) override;
    void OnStop(RenderContext& context, const Event& event) override;

    float sampleStart = 0.0f;
    float randomStartDepth = 0.0f;
    bool stopped = false;
    bool counted = false;
    std::array<double, 2> positions{0.0, 0.0};
    std::array<double, 2> steps{1.0, 1.0};
    std::array<StreamedSampleCursor*, 2> cursors{nullptr, nullptr};
    std::array<OnePoleFilter, kMaxChannels> highPass{};
    std::array<OnePoleFilter, kMaxChannels> lowPass{};
    std::array<BiquadState, kMaxChannels> bandPass{};
    std::array<BiquadState, kMaxChannels> peak{};
    /** The band-pass's and the peak's states of channels filtered in pairs, in the pair chain's own basis. */
    std::array<std::array<float, 2>, kMaxChannels> bandPassInPairs{};
    std::array<std::array<float, 2>, kMaxChannels> peakInPairs{};
    /** The pair chain's responses, designed with the sections' coefficients. */
    TextureChainKernels kernels{};
    bool coefficientsStale = true;
    float lowpassHz = 22000.0f;
    float highpassHz = 10.0f;
    bool bandPassOn = false;
    float bandpassHz = 1000.0f;
    float bandwidth = 0.0f;
    bool peakOn = false;
    float peakHz = 1000.0f;
    float peakGainDb = 0.0f;
    float peakQ = 1.0f;
    /** Semitones of the voice, and 2^(pitch / 12) x reference / 440. */
    float transposition = 0.0f;
    float pitchRatio = 0.0f;
    float mix = 0.5f;
    float width = 1.0f;
    std::array<float, 2> pans{0.0f, 0.0f};
    std::array<float, 2> pitches{0.0f, 0.0f};
    std::array<float, 2> gainsDb{0.0f, 0.0f};
    std::array<std::int32_t, 2> modes{1, 1};
    std::array<SamplePlaybackOptions, 2> options;
    /** Each sample's left and right weights into a stereo output, and the gains, mix, pans and channel
        counts they were worked out from: a block pays the two exponentials only when one of those moved. */
    float stereoFactors[2][2]{};
    std::array<float, 7> stereoFactorsFrom{};
    bool stereoFactorsReady = false;

  private:
    void DestroyCursors() noexcept;
};

/*  "Texture": plays two streamed samples at once, each from a start point chosen per voice (an offset plus a
    random amount) with its own pitch, gain, pan and playback mode (forward or backward, looped or not),
    blended by Mix, widened or narrowed by Width and filtered per voice: one-pole low- and high-pass, and an
    optional band-pass and peak whose centres follow the voice's pitch. Legato voices continue where the
    sounding voice is.

    Each sample has its own streamed reference (a slot) with 65,536-frame blocks; voices read it through
    cursors in their arena. Samples of more than 12 channels are refused with the load error.

    Locks, in this order: GetLock() (the layer's), the sample lock. Voices read the slots without a lock: an
    unload kills them first, and voices start only while a slot is playable.

    Threads: loading and saving on the message thread or a loader; voices on the audio thread, where the random
    state, the legato positions and the active count are also kept. */
class TextureOscillator : public Oscillator, public Trackable
{
  public:
    struct ParameterIds
    {
        ParameterId samplePath = 0, samplePath2 = 0, width = 0, pitch1 = 0, pitch2 = 0, gain1 = 0, gain2 = 0,
                    pan1 = 0, pan2 = 0, mix = 0, sampleStart = 0, randomStartDepth = 0, legato = 0, lowpass = 0,
                    highpass = 0, playbackMode1 = 0, playbackMode2 = 0, bpOnOff = 0, bandpass = 0, bandwidth = 0,
                    peakOnOff = 0, peakFreq = 0, peakGain = 0, peakQ = 0;
    };

    /** Streaming blocks of each sample. */
    static constexpr std::uint64_t kBlockFrames = StreamedSamplePair::kBlockFrames;
    /** The most frames a voice renders in one pass of reads, mix and filters: a block of 512 in one pass,
        since each pass pays the two reads' and the filter chain's set-up; a stereo pair's buffers (at most
        10 KiB) stay in the first-level cache. */
    static constexpr std::uint32_t kTexturePiece = 512;

    /** Registers the 24 parameters, once per process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** "1.00 kHz (B4)", "440.0 Hz (A3)": the frequency and, inside the MIDI range, its nearest note. */
    static String FormatFrequency(float hertz);
    /** "2k", "2 kHz", "2000" and "A3" (a note, 440 Hz) all read; false when none does. */
    static bool ParseFrequency(const String& text, float& hertz);

    explicit TextureOscillator(const String& elementName = String());
    ~TextureOscillator() override;

    // ---- Samples (message thread or a loader) ------------------------------------------------------------

    /** Replaces sample index (0 or 1) with the one at path; an empty path leaves the slot empty. */
    void LoadSample(const Path& path, int index);
    /** Empties slot index: the keygroup's voices stop first. */
    void UnloadSample(int index);
    const StreamedSampleSlot& GetSlot(int index) const noexcept { return samples[index]; }
    const Path& GetSamplePathValue(int index) const noexcept { return samples.GetPath(index); }
    /** The seed of the start offsets' generator (a clock reading at construction). */
    void SetRandomState(std::uint64_t seed) noexcept { randomState = seed; }
    std::uint64_t GetRandomState() const noexcept { return randomState; }
    bool GetLegato() const noexcept { return legato.load(std::memory_order_relaxed); }
    std::int32_t GetActiveVoices() const noexcept { return activeVoices; }

    // ---- Element --------------------------------------------------------------------------------------------

    bool IsReady() const override;
    int GetNumChannels() const override;
    ParameterId ResolveParameterId(ParameterId id) const override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

    // ---- Rendering (audio thread) -----------------------------------------------------------------------------

    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** Voice start of sample index: the random start, legato, playback mode and cursor. */
    void StartSample(TextureOscillatorState& state, RenderContext& context, int index);
    /** The voice stops counting among the active ones. */
    void UncountVoice(TextureOscillatorState& state) noexcept;
    /** The read step of sample index for the state's pitch ratio. */
    void UpdateStep(TextureOscillatorState& state, int index) const noexcept;
    /** The band-pass and peak centre for a frequency and the voice's pitch, normalised and kept inside
        20 Hz to just below half the rate. */
    static double FilterCentre(float hertz, float transposition, float rate) noexcept;

  private:
    String GetPathText(int index) const { return samples.GetPath(index).ToString(); }
    void SetPathText(int index, const String& text) { samples.SetPath(index, Path(text)); }
    bool GetLegatoValue() const { return GetLegato(); }
    void SetLegatoValue(bool on) { legato.store(on, std::memory_order_relaxed); }
    float GetFloatField(TextureOscillatorState* state, std::uint16_t field) const;
    void SetFloatField(TextureOscillatorState* state, std::uint16_t field, float value);
    bool GetBoolField(TextureOscillatorState* state, std::uint16_t field) const;
    void SetBoolField(TextureOscillatorState* state, std::uint16_t field, bool value);
    std::int32_t GetModeField(TextureOscillatorState* state, std::uint16_t index) const
    {
        return state->modes[index];
    }
    void SetModeField(TextureOscillatorState* state, std::uint16_t index, std::int32_t value)
    {
        state->modes[index] = value;
    }

    void KillKeygroupVoices();
    void ApplyFilterCoefficients(TextureOscillatorState& state) const noexcept;
    std::uint32_t ReadSample(TextureOscillatorState& state, RenderContext& context, int index,
                             float* const* into, std::uint32_t frames) noexcept;
    /** Frames of one piece of a block: both samples mixed into the outputs, then filtered and widened. */
    std::uint32_t RenderPiece(RenderContext& context, TextureOscillatorState& state, std::uint32_t frames,
                              float* const* channels) noexcept;
    /** Each sample's weights into a stereo output, worked out again when what they come from moved. */
    void UpdateStereoFactors(TextureOscillatorState& state) const noexcept;
    /** Both samples read, mixed and filtered in one pass into a stereo output, where that pass may take them
        (ReadFilterTexturePair); false, with nothing done, elsewhere. */
    bool TryReadFilterInOnePass(TextureOscillatorState& state, std::uint32_t frames, float* const* channels,
                                int primary) noexcept;
    /** Both samples, mono or stereo, into a stereo output (wider ones: MixIntoOutputs). When both fill the
        piece, the weighing is left to the filters' pass: `mix` describes it and `mixInFilters` is set. */
    std::uint32_t MixPairIntoStereo(RenderContext& context, TextureOscillatorState& state, std::uint32_t frames,
                                    float* const* channels, int primary, TexturePairMix& mix,
                                    bool& mixInFilters) noexcept;
    /** The samples into the outputs through the mixer, any layout. */
    std::uint32_t MixIntoOutputs(RenderContext& context, TextureOscillatorState& state, std::uint32_t frames,
                                 float* const* channels, int primary) noexcept;

    StreamedSamplePair samples;
    std::uint64_t randomState = 0;
    /** Set where parameters are applied, read by voice starts. */
    std::atomic<bool> legato{false};
    std::array<double, 2> legatoPositions{0.0, 0.0};
    std::int32_t activeVoices = 0;
};
} // namespace vyr
