#pragma once

// The guitar-cabinet kernel: one of 45 built-in responses (15 models, 3 microphones) convolved with every
// channel, mixed with the dry signal, and on a stereo bus the two channels offset in time (microphone
// separation) and the image narrowed (spread). The responses are prepared for the running rate once
// (CabinetResponses); an engine is built from one off the audio thread and handed to the processor, which
// fades the previous one out.

#include "Vyr/DSP/Convolution/ConvolutionProcessor.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Utils/RelaxedAtomic.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::dsp
{
constexpr std::int32_t kCabinetModels = 15;
constexpr std::int32_t kCabinetMics = 3;
/** Milliseconds either channel may be delayed by. */
constexpr float kCabinetMaxSeparation = 30.0f;

/** The entry of kCabinetImpulses named "Model<model>.dat<mic>", or 0 ("Model0.dat0") when none is.
    Threads: any; not for the audio thread (it formats and compares names). */
std::size_t FindCabinetImpulse(std::int32_t model, std::int32_t micType);

/** A built-in response at a rate: converted to floats, brought to the rate keeping its duration, and scaled
    by 44100 / rate so that its gain stays that of the stored response. Threads: not the audio thread. */
std::vector<float> PrepareCabinetImpulse(std::size_t entry, float sampleRate);

/*  The 45 responses prepared for one rate, and the entry of every model and microphone. Built off the audio
    thread; immutable afterwards, so any thread may read it. */
class CabinetResponses
{
  public:
    explicit CabinetResponses(float sampleRate);

    float GetSampleRate() const noexcept { return sampleRate; }
    /** The entry a model and microphone select; out-of-range values select entry 0. */
    std::size_t EntryOf(std::int32_t model, std::int32_t micType) const noexcept;
    const std::vector<float>& GetResponse(std::size_t entry) const noexcept { return responses[entry]; }
    /** Samples of the prepared response a model and microphone select. */
    std::uint32_t GetLength(std::int32_t model, std::int32_t micType) const noexcept
    {
        return static_cast<std::uint32_t>(responses[EntryOf(model, micType)].size());
    }
    /** The longest response at this rate (for sizing and benchmarks). */
    std::uint32_t GetLongestLength() const noexcept;

  private:
    float sampleRate;
    std::array<std::vector<float>, 45> responses;
    std::array<std::uint8_t, kCabinetModels * kCabinetMics> entries{};
};

/** The cabinet's parameters, kept within their ranges by the setters. Copyable; each value is read by the
    audio thread and by the thread that rebuilds engines. */
struct CabinetSettings
{
    RelaxedAtomic<float> mix{1.0f};
    RelaxedAtomic<float> spread{1.0f};
    RelaxedAtomic<float> separation{0.0f};
    RelaxedAtomic<std::int32_t> model{0};
    RelaxedAtomic<std::int32_t> micType{0};

    void SetMix(float x) noexcept;
    void SetSpread(float x) noexcept;
    /** Milliseconds: positive delays the left channel, negative the right. */
    void SetSeparation(float x) noexcept;
    /** True when the value changed (a new response is due). */
    bool SetModel(std::int32_t m) noexcept;
    bool SetMicType(std::int32_t t) noexcept;
};

/** Floats of memory the two separation lines take at a rate for blocks of blockSize. */
std::uint64_t CabinetSeparationFloats(float sampleRate, std::uint32_t blockSize) noexcept;
/** Binds the two separation lines to memory of CabinetSeparationFloats floats, cleared. */
void AttachCabinetSeparation(std::array<PhantomDelay, 2>& lines, float* memory, float sampleRate,
                             std::uint32_t blockSize) noexcept;
/** The stereo stage on exactly two channels (nothing on others): the left channel delayed by max(separation,
    0) ms and the right by max(-separation, 0) ms through the lines (sized for blocks of blockSize), then the
    image narrowed by spread. Lines without memory skip the separation. Threads: the audio thread. */
void ProcessCabinetStereo(float* const* io, std::uint32_t channels, std::uint32_t n, std::array<PhantomDelay, 2>& lines,
                          bool linesReady, const CabinetSettings& settings, float sampleRate,
                          std::uint32_t blockSize) noexcept;

/*  The cabinet as an insert: the processor and the separation lines. Threads: Prepare and BuildEngine off the
    audio thread (builders one at a time); Process and Reset on the audio thread. */
class CabinetModel
{
  public:
    explicit CabinetModel(std::uint32_t channels);

    /** A new processor for the channels (its engines dropped) at the rate; separation lines when stereo. */
    void Prepare(std::uint32_t blockSize, std::uint32_t channels, float sampleRate);
    /** Builds the engine of the response the settings select and offers it to the processor; the previous
        engine fades out over 10 ms. False when the responses are for another rate or the response is empty. */
    bool BuildEngine(const CabinetResponses& responses, const CabinetSettings& settings);
    /** Silences the convolution (before the next block) and the separation lines. */
    void Reset() noexcept;
    /** In place: dry x (1 - mix) + convolved x mix, then the stereo stage. */
    void Process(float* const* io, std::uint32_t n, const CabinetSettings& settings) noexcept;

    ConvolutionProcessor& GetProcessor() noexcept { return *processor; }
    std::uint32_t GetNumChannels() const noexcept { return channels; }
    float GetSampleRate() const noexcept { return sampleRate; }

  private:
    std::uint32_t channels;
    float sampleRate = 0.0f;
    std::uint32_t blockSize = 0;
    std::unique_ptr<ConvolutionProcessor> processor;
    std::vector<float> separationMemory;
    std::array<PhantomDelay, 2> separationLines{};
};
} // namespace vyr::dsp
