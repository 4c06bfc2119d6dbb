#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/CompExp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  The settings, one compressor kernel per band and each channel's six crossover sections: [0] low-pass at
    split 0, [1] low-pass at split 1, [2] high-pass at split 0, [3] high-pass at split 1, [4] and [5] the
    low-pass and high-pass at split 1 that bring the low band into phase with the others. The live state's
    look-ahead lines come from the heap when it is prepared; a voice's clone takes its lines and sections
    from the voice's arena, which the element has the voice pool reserve up front. */
class MultiBandCompState : public ProcessingElementState
{
  public:
    using Sections = std::array<BiquadState, 6>;
    static constexpr std::int32_t kMaxChannels = 16;

    explicit MultiBandCompState(Element* owner) noexcept;
    /** The settings (the kernels unprepared, no sections), drawing on `pool` (null: the heap). */
    MultiBandCompState(const MultiBandCompState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Sections for each channel of the output bus (new ones pass their input, kept ones keep their memory),
        the kernels prepared for the channels and the rate, both crossovers designed. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The kernels' lines, detectors and gains; the sections keep their memory. */
    void Reset() override;
    /** When marked: both crossovers designed (RBJ sections at Q 0.5), the sections' memory kept. */
    void DesignCrossovers() noexcept;
    /** Each kernel's mix: the band's mix times the global mix. */
    void UpdateMixes() noexcept;

    float gainIn = 0.0f;
    float gainOut = 0.0f;
    float globalMix = 1.0f;
    std::array<float, 2> split{400.0f, 800.0f};
    std::array<dsp::fx::CompExp, 3> compressors;
    std::array<bool, 3> solo{false, false, false};
    std::array<float, 3> bandMix{1.0f, 1.0f, 1.0f};
    std::vector<Sections, PoolAllocator<Sections>> sections;
    bool crossoverDirty = true;

  private:
    MemoryPool* voicePool = nullptr;
};

/*  "3 Band Compressor": two second-order Linkwitz-Riley crossovers split the bus into three bands, each with
    its own compressor-expander kernel (threshold, ratio, attack, release, make-up, automatic make-up, mix),
    summed again with the low band's phase compensated, so that the sum of unprocessed bands is an all-pass.
    Solo per band, input and output gain and a global mix (its dry part undoes the input gain). Tail one
    second. Threads: as BasicProcessingElement. */
class MultiBandComp : public BasicProcessingElement
{
  public:
    /** The parameters by position: "GainIn", "GainOut", "GlobalMix", "LowMidFreq", "MidHighFreq", then band
        by band "Solo%1", "Threshold%1", "Ratio%1", "Attack%1", "Release%1", "Makeup%1", "Mix%1",
        "AutoMakeup%1". */
    enum Global : int
    {
        kGainIn,
        kGainOut,
        kGlobalMix,
        kLowMidFreq,
        kMidHighFreq,
        kGlobalCount
    };
    enum Band : int
    {
        kSolo,
        kThreshold,
        kRatio,
        kAttack,
        kRelease,
        kMakeup,
        kMix,
        kAutoMakeup,
        kBandCount
    };
    static constexpr int kParameterCount = kGlobalCount + 3 * kBandCount;

    /** Registers the 29 parameters once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetGlobalId(Global which) noexcept;
    static ParameterId GetBandId(int band, Band which) noexcept;

    /** Generic ids 0 to 28 in the order of registration. */
    explicit MultiBandComp(const String& elementName = String());

    /** Older documents (version -1): "Band1_2", "Band2_3", and per band "CompThres%1", "CompRatio%1",
        "CompAttack%1", "CompRelease%1", "CompMakeUp%1". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Inside a keygroup the voice pool is asked for each voice's lines and sections. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();

    float GetGlobal(MultiBandCompState* s, std::uint16_t which) const;
    void SetGlobal(MultiBandCompState* s, std::uint16_t which, float value);
    float GetBandValue(MultiBandCompState* s, std::uint16_t band, std::uint16_t which) const;
    void SetBandValue(MultiBandCompState* s, std::uint16_t band, std::uint16_t which, float value);
    bool GetBandFlag(MultiBandCompState* s, std::uint16_t band, std::uint16_t which) const;
    void SetBandFlag(MultiBandCompState* s, std::uint16_t band, std::uint16_t which, bool value);

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
