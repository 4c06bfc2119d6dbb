#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>

namespace vyr
{
/*  The eight fixed bands with their designs, and the running bank: a flat record, so a voice clone is one
   copy. Reset keeps the filter states (ringing filters ring on); Prepare clears them. */
class ParametricEQState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kBands = 8;
    static constexpr std::size_t kMaxChannels = 12;

    enum BandType : std::int32_t
    {
        Peak = 0,
        LowShelf = 1,
        HighShelf = 2,
        LowPass = 3,
        HighPass = 4,
    };

    /** Double-precision transposed direct form II sections, band-major, with room for 12 channels. */
    struct FilterBank
    {
        /** Both channels of a stereo bus at once, band by band. */
        void ProcessStereo(float* const* channels, std::uint32_t frames) noexcept;
        /** Each channel in turn, band by band. */
        void ProcessChannels(float* const* channels, std::uint32_t frames) noexcept;

        double state[kBands][2][kMaxChannels] = {};
        double coefficients[kBands][5][kMaxChannels] = {};
        bool active[kBands] = {};
        std::uint64_t channelCount = 1;
        std::uint64_t bandCount = 1;
    };
    using Kernel = void (FilterBank::*)(float* const*, std::uint32_t) noexcept;

    struct Band
    {
        bool enable = false;
        std::int32_t type = Peak;
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 0.7f;
        BiquadDesign coefficients{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        /** A peak or shelf at exactly 0 dB: skipped. */
        bool flat = false;

        /** The band's coefficients and flat flag for the rate. */
        void Design(float sampleRate) noexcept;
    };

    explicit ParametricEQState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Every band designed, the bank sized to the output bus and cleared, its kernel chosen. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Takes changed coefficients over, then runs the bank. Threads: audio. */
    void Process(float* const* channels, std::uint32_t frames) noexcept;

    FilterBank bank;
    Kernel kernel = nullptr;
    std::array<Band, kBands> bands;
    bool coefficientsChanged = false;
};

/*  Eight bands in series with their positions' fixed types: high-pass, low shelf, four peaks, high shelf,
    low-pass; each with frequency, Q, gain and a switch. Designed in the setters once prepared, taken over by
    the next block. Older documents: "EQFreq%1", "EQGain%1", "EQQ%1", "EQEnable%1" counted from 0. Tail one
    second. Threads: as BasicProcessingElement. */
class ParametricEQ : public BasicProcessingElement
{
  public:
    /** Registers "Freq%1", "Q%1", "Gain%1", "Enable%1" band by band, once per process. Threads: start-up. */
    static void RegisterParameters();
    /** Band 0..7; field 0 Freq, 1 Q, 2 Gain, 3 Enable. */
    static ParameterId GetBandParameterId(std::size_t band, std::size_t field) noexcept;
    static ParameterId GetFreqId(std::size_t band) noexcept { return GetBandParameterId(band, 0); }
    static ParameterId GetQId(std::size_t band) noexcept { return GetBandParameterId(band, 1); }
    static ParameterId GetGainId(std::size_t band) noexcept { return GetBandParameterId(band, 2); }
    static ParameterId GetEnableId(std::size_t band) noexcept { return GetBandParameterId(band, 3); }

    explicit ParametricEQ(const String& elementName = String());

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    /** Once prepared, the band is designed at once and handed to the next block. */
    void Changed(ParametricEQState* state, std::size_t band);

    float GetFreq(ParametricEQState* state, std::size_t band) const { return state->bands[band].freq; }
    void SetFreq(ParametricEQState* state, std::size_t band, float value);
    float GetQ(ParametricEQState* state, std::size_t band) const { return state->bands[band].q; }
    void SetQ(ParametricEQState* state, std::size_t band, float value);
    float GetGain(ParametricEQState* state, std::size_t band) const { return state->bands[band].gain; }
    void SetGain(ParametricEQState* state, std::size_t band, float value);
    bool GetEnable(ParametricEQState* state, std::size_t band) const { return state->bands[band].enable; }
    void SetEnable(ParametricEQState* state, std::size_t band, bool value);
};
} // namespace vyr
