#pragma once

// Two fractional delay lines whose outputs feed back through a rotation (90 degrees is a ping-pong), with a
// high-cut, a low-cut and a peaking filter in the loop, width and rotation at input and output, a sine
// modulation of the read positions and delay changes that glide. The loop runs in pieces shorter than the
// shortest delay, so that each step is a vector operation over a piece.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/DSP/StereoMatrix.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** The values the owner writes between blocks (a voice's copy takes them all). */
struct DualDelaySettings
{
    float feedback = 0.3f;
    float highCut = 20000.0f;
    float lowCut = 20.0f;
    float delayTime = 0.125f;
    float mix = 0.5f;
    float rotation = 0.0f;
    float outputWidth = 1.0f;
    float outputRotation = 0.0f;
    float delayRatio = 0.0f;
    float feedbackRatio = 0.0f;
    float inputWidth = 1.0f;
    float inputRotation = 0.0f;
    float modDepth = 0.0f;
    float modRate = 1.0f;
    float modChannelOffset = 1.0f;
    float peakFreq = 1000.0f;
    float peakGain = 0.0f;
    float peakQ = 1.0f;
    std::int32_t interpolation = 1;
    bool tempoSync = false;
    float tempo = 120.0f;
};

/*  Prepare lays the lines over memory the owner gives (FloatsFor floats; a voice's arena), so that nothing is
    allocated. Everything else on the audio thread; the owner writes the value fields between blocks. Values
    are held to their ranges where used: modulation can carry them anywhere. */
class DualDelayDsp : public DualDelaySettings
{
  public:
    DualDelayDsp() = default;
    DualDelayDsp(const DualDelayDsp&) = default;
    DualDelayDsp& operator=(const DualDelayDsp&) = default;
    virtual ~DualDelayDsp() = default;

    /** Longest delay: 5 s and the widest swing of the modulation. */
    static constexpr float kLineSeconds = 5.0182805f;
    static constexpr float kMaxSeconds = 5.0f;
    static constexpr float kMinSeconds = 0.001f;
    static constexpr std::uint32_t kMaxPiece = 64;

    /** Floats of both lines at a rate. */
    static std::size_t FloatsFor(float sampleRate) noexcept;
    /** Lays both lines over `memory` (cleared); none when memory is null. Resets the filters' design. */
    void Prepare(float sampleRate, float* memory) noexcept;
    bool HasLines() const noexcept { return prepared; }
    /** Lines and filter states cleared; glides and modulators carry on. */
    void Reset() noexcept;
    void SetInterpolation(std::int32_t type) noexcept;
    void MarkDirty() noexcept { filtersDirty = true; }

    /** Both channels in place. */
    void Process(float* left, float* right, std::uint32_t frames) noexcept;
    /** Glides and modulators move on without audio. */
    void ProcessIdle(std::uint32_t frames) noexcept;
    /** Samples until the echoes have fallen by 90 dB; -1 endless. */
    std::int32_t GetTailLength() const noexcept;
    /** The delay in seconds: synced beats at the tempo, held to 0.001..5 s. */
    float DelaySeconds() const noexcept;
    /** The shortest delay in samples at the rate: longer than every piece. */
    std::uint32_t MinimumDelay() const noexcept;
    std::uint32_t PieceLength() const noexcept;
    /** Where channel c's delay glides to, in samples. */
    float GetTargetDelay(std::size_t c) const noexcept { return glides[c].target; }

  protected:
    struct Glide
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        std::uint64_t remaining = 0;
    };

    // What a delay with more stages in its loop changes; the defaults are the dual delay's.
    /** Before the call's pieces: designs that depend on the values. */
    virtual void BeginCall() noexcept {}
    /** Samples taken off both targets (never below the shortest delay). */
    virtual float TargetReduction() const noexcept { return 0.0f; }
    virtual float ModulationScale() const noexcept { return 1.0f; }
    virtual StereoMatrix FeedbackMatrix() const noexcept;
    /** The input's gain into the loop. */
    virtual float InputGain() const noexcept { return 1.0f; }
    /** A line's output before it is heard and fed back. */
    virtual void ShapeWet(std::size_t, float*, std::size_t) noexcept {}
    /** A channel's loop input, scaled by its gain, into its line. */
    virtual void LoopChannel(std::size_t c, float* x, std::size_t n, float gain) noexcept;
    /** Both wet pieces before the mix, with the dry input beside them. */
    virtual void ShapeWetPair(float*, float*, const float*, const float*, std::size_t) noexcept {}
    /** The wet signal's gain at the output. */
    virtual float WetScale() const noexcept { return 1.0f; }

    /** Targets, glides and modulators for the call; `reduce` takes TargetReduction off. */
    void SetUpCall(bool reduce) noexcept;
    void DesignFilters() noexcept;
    /** High cut, low cut and peak; a boost cuts the whole loop by `compensation` of its gain. */
    void FilterLoop(std::size_t c, float* x, std::size_t n, float compensation) noexcept;
    void WriteLine(std::size_t c, const float* x, std::size_t n) noexcept;
    void AdvanceGlidesAndModulators(std::uint32_t frames) noexcept;

    dsp::PhantomDelay lines[2];
    OnePoleFilter highCutFilters[2];
    OnePoleFilter lowCutFilters[2];
    BiquadState peakFilters[2];
    Glide glides[2];
    float lastReadDelay[2] = {0.0f, 0.0f};
    dsp::LFOHelper lfos[2];
    float sampleRate = 44100.0f;
    bool filtersDirty = true;
    bool prepared = false;
};
} // namespace vyr
