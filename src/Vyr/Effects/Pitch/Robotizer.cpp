#include "Vyr/Effects/Pitch/Robotizer.h"

#include "Vyr/DSP/LfoBlockRender.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorSimd.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct RobotizerIds
{
    ParameterId freq = 0;
    ParameterId depth = 0;
    ParameterId fm = 0;
    ParameterId cutoff = 0;
    ParameterId mix = 0;
};
RobotizerIds robotizerIds;
std::once_flag robotizerRegistered;

constexpr ParameterRange kFreqRange{0.1f, 2000.0f};
constexpr ParameterRange kFmRange{0.25f, 20.0f};

ParameterId RegisterRobotizerFloat(ParameterDescription<float>& description)
{
    description.ownerType = "Robotizer";
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterRobotizerFrequency(const char* name, ParameterRange range, float value)
{
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz, nullptr, value);
    description.SetLogMapper(range, 0.0f);
    return RegisterRobotizerFloat(description);
}

ParameterId RegisterRobotizerShare(const char* name, ParameterRange range, ParameterUnit unit, float value)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    return RegisterRobotizerFloat(description);
}
} // namespace

RobotizerState::RobotizerState(Element* owner) : ProcessingElementState(owner)
{
    filter.Init(VyrFilterHelper::kMaxChannels);
    carrier.SetFrequency(frequency);
    modulator.SetFrequency(modulation);
}

ElementState* RobotizerState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->filter.Reset();
    return clone;
}

void RobotizerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    filter.SetSampleRate(sampleRate);
    carrier.SetSampleRate(sampleRate);
    modulator.SetSampleRate(sampleRate);
}

void Robotizer::RegisterParameters()
{
    std::call_once(robotizerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       robotizerIds.freq = RegisterRobotizerFrequency("Freq", kFreqRange, 1000.0f);
                       robotizerIds.depth = RegisterRobotizerShare("Depth", {0.0f, 1.0f},
                                                                   ParameterUnit::PercentNormalized, 1.0f);
                       robotizerIds.fm = RegisterRobotizerFrequency("FM", kFmRange, 1.0f);
                       robotizerIds.cutoff =
                           RegisterRobotizerShare("Cutoff", {-1.0f, 1.0f}, ParameterUnit::VyrFilter, 0.0f);
                       robotizerIds.mix = RegisterRobotizerShare("Mix", {0.0f, 1.0f},
                                                                 ParameterUnit::PercentNormalized, 0.5f);
                   });
}

ParameterId Robotizer::GetFreqId() noexcept
{
    return robotizerIds.freq;
}
ParameterId Robotizer::GetDepthId() noexcept
{
    return robotizerIds.depth;
}
ParameterId Robotizer::GetFmId() noexcept
{
    return robotizerIds.fm;
}
ParameterId Robotizer::GetCutoffId() noexcept
{
    return robotizerIds.cutoff;
}
ParameterId Robotizer::GetMixId() noexcept
{
    return robotizerIds.mix;
}

Robotizer::Robotizer(const String& elementName) : BasicProcessingElement("Robotizer", elementName)
{
    RegisterParameters();
    InitSineTables();
    SetDisplayType("Robotizer");
    SetStates(new RobotizerState(this), new RobotizerState(this));
    const auto& ids = robotizerIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.freq, this, &Robotizer::GetFrequency,
                                                           &Robotizer::SetFrequency));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.depth, this, &Robotizer::GetDepth, &Robotizer::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.fm, this, &Robotizer::GetModulation,
                                                           &Robotizer::SetModulation));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.cutoff, this, &Robotizer::GetCutoff,
                                                           &Robotizer::SetCutoff));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.mix, this, &Robotizer::GetMix, &Robotizer::SetMix));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.freq, ids.depth, ids.fm, ids.cutoff, ids.mix});
}

bool Robotizer::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    LoadLegacyFloat(*this, node, "RobotizerSpeed", robotizerIds.freq);
    LoadLegacyFloat(*this, node, "RobotizerDepth", robotizerIds.depth);
    LoadLegacyFloat(*this, node, "RobotizerFM", robotizerIds.fm);
    const std::optional<float> wet = XmlGetOptionalFloat(node, "WetMix");
    float mix = wet ? *wet : 1.0f;
    if (mix > 1.0f)
        mix *= 0.01f;
    Element::SetParameter(robotizerIds.mix, mix);
    LoadLegacyFloat(*this, node, "RobotizerCutOff", robotizerIds.cutoff);
    return true;
}

namespace
{
using detail::Float4;

/** The low 32 bits of two doubles within 0..2^32 truncated, as the conversion through 64 bits gives them:
    cvttpd2dq overflows from 2^31 on, so 2^31 is taken off there (exactly) and added back as an integer. */
[[gnu::always_inline]] inline __m128i TruncatedLowWords(__m128d v) noexcept
{
    const __m128d top = _mm_set1_pd(2147483648.0);
    const __m128d above = _mm_cmpge_pd(v, top);
    const __m128i whole = _mm_cvttpd_epi32(_mm_sub_pd(v, _mm_and_pd(above, top)));
    const __m128i back = _mm_and_si128(_mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0)),
                                       _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u)));
    return _mm_add_epi32(whole, back);
}

/** The carrier's phase offsets for four modulator values: (wobble + 1) x scale in double precision. */
[[gnu::always_inline]] inline __m128i CarrierOffsets(Float4 wobble, __m128d scale) noexcept
{
    const Float4 lifted = _mm_add_ps(wobble, _mm_set1_ps(1.0f));
    const __m128i early = TruncatedLowWords(_mm_mul_pd(_mm_cvtps_pd(lifted), scale));
    const __m128i late = TruncatedLowWords(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(lifted, lifted)), scale));
    return _mm_unpacklo_epi64(early, late);
}

/*  The carrier's gains, 0.5 + 0.5 x its value read at its phase plus the offset that the modulator's value of
    the sample before set (`wobble`, the modulator rendered for these samples). Four samples at a time with
    the per-sample form's operations, so the gains are the same; Gain gives one sample that way, after Finish
    or before any group. */
class CarrierRun
{
  public:
    CarrierRun(dsp::LFOHelper& lfo, const float* modulatorValues, double scale) noexcept
        : carrier(lfo), wobble(modulatorValues), depthScale(scale), table(lfo.table.table),
          scales(_mm_set1_pd(scale)),
          phases(_mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(lfo.phase)),
                               _mm_setr_epi32(0, static_cast<std::int32_t>(lfo.increment),
                                              static_cast<std::int32_t>(2u * lfo.increment),
                                              static_cast<std::int32_t>(3u * lfo.increment)))),
          advance(_mm_set1_epi32(static_cast<std::int32_t>(4u * lfo.increment))),
          carried(_mm_cvtsi32_si128(static_cast<std::int32_t>(lfo.phaseOffset)))
    {
    }

    /** Gains of samples i to i + 3, the groups taken in order from sample 0. */
    [[gnu::always_inline]] Float4 Gains4(std::uint32_t i) noexcept
    {
        const __m128i offsets = CarrierOffsets(detail::Load4(wobble + i), scales);
        // Each sample reads the offset of the one before; lane 0 of `carried` holds the last group's.
        const __m128i read = _mm_or_si128(_mm_slli_si128(offsets, 4), carried);
        carried = _mm_srli_si128(offsets, 12);
        const Float4 value =
            dsp::TableValues<4>(table, std::bit_cast<detail::UIntLanes<4>>(_mm_add_epi32(phases, read)));
        phases = _mm_add_epi32(phases, advance);
        return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), value), _mm_set1_ps(0.5f));
    }
    /** Moves the carrier past the first `samples` (whole groups) taken by Gains4. */
    void Finish(std::uint32_t samples) noexcept
    {
        carrier.phase += samples * carrier.increment;
        carrier.phaseOffset = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carried));
    }
    /** Sample i's gain one at a time, the carrier moved on. */
    float Gain(std::uint32_t i) noexcept
    {
        const float gain = 0.5f * carrier.Value() + 0.5f;
        carrier.phaseOffset = static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(static_cast<double>(wobble[i] + 1.0f) * depthScale));
        carrier.phase += carrier.increment;
        return gain;
    }

  private:
    dsp::LFOHelper& carrier;
    const float* wobble;
    double depthScale;
    const float* table;
    __m128d scales;
    __m128i phases;
    __m128i advance;
    __m128i carried;
};

/** Gains written out once, for buses of more than two channels. */
struct StoredGains
{
    const float* gains;
    Float4 Gains4(std::uint32_t i) const noexcept { return detail::Load4(gains + i); }
    void Finish(std::uint32_t) const noexcept {}
    float Gain(std::uint32_t i) const noexcept { return gains[i]; }
};

void StoreCarrierGains(CarrierRun& run, float* gains, std::uint32_t n) noexcept
{
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        detail::Store4(gains + i, run.Gains4(i));
    run.Finish(i);
    for (; i < n; ++i)
        gains[i] = run.Gain(i);
}

/** Two channels times their gains, through the filter (unless it passes) and blended with the input by
    `mix`, four frames at a time: the same operations per sample as the single channel's path. */
template <class Source>
[[gnu::always_inline]] inline void RobotizePair(VyrFilterHelper& filter, std::int32_t channel, float* x,
                                                float* y, Source& source, float mix, std::uint32_t n) noexcept
{
    VyrFilterHelper::PairRun run;
    const bool filtered = filter.BeginPair(channel, run);
    const Float4 mixes = _mm_set1_ps(mix);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Float4 g = source.Gains4(i);
        const Float4 left = detail::Load4(x + i);
        const Float4 right = detail::Load4(y + i);
        Float4 wetLeft = _mm_mul_ps(left, g);
        Float4 wetRight = _mm_mul_ps(right, g);
        if (filtered)
            run.Step4(wetLeft, wetRight);
        detail::Store4(x + i, _mm_add_ps(left, _mm_mul_ps(mixes, _mm_sub_ps(wetLeft, left))));
        detail::Store4(y + i, _mm_add_ps(right, _mm_mul_ps(mixes, _mm_sub_ps(wetRight, right))));
    }
    source.Finish(i);
    if (filtered)
        filter.EndPair(channel, run);
    for (; i < n; ++i)
    {
        const float gain = source.Gain(i);
        const float wetLeft = filter.ProcessSample(channel, x[i] * gain);
        const float wetRight = filter.ProcessSample(channel + 1, y[i] * gain);
        x[i] = x[i] + mix * (wetLeft - x[i]);
        y[i] = y[i] + mix * (wetRight - y[i]);
    }
}

/** Asked once, at load time: never on the audio thread. */
const bool robotizerAvx2 = CpuSupportsAvx2();
std::atomic<bool> robotizerAvx2Allowed{true};

void RobotizeStereo(VyrFilterHelper& filter, float* x, float* y, CarrierRun& carrier, float mix,
                    std::uint32_t n) noexcept
{
    RobotizePair(filter, 0, x, y, carrier, mix, n);
}

/** The same operations in the three-operand encoding, which spares the register copies. */
[[gnu::target("avx2")]] void RobotizeStereoVex(VyrFilterHelper& filter, float* x, float* y,
                                               CarrierRun& carrier, float mix, std::uint32_t n) noexcept
{
    RobotizePair(filter, 0, x, y, carrier, mix, n);
}
} // namespace

void Robotizer::SetAvx2(bool allowed) noexcept
{
    robotizerAvx2Allowed.store(allowed, std::memory_order_relaxed);
}

void Robotizer::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool& silent)
{
    auto& state = static_cast<RobotizerState&>(base);
    dsp::LFOHelper& carrier = state.carrier;
    dsp::LFOHelper& modulator = state.modulator;
    carrier.SetFrequency(std::clamp(state.frequency, kFreqRange.min, kFreqRange.max));
    modulator.SetFrequency(std::clamp(state.modulation, kFmRange.min, kFmRange.max));
    state.filter.SetPosition(state.cutoff);
    // Up to one whole carrier cycle of phase offset at Depth 1; a depth that is not a number is 0.
    const double scale = static_cast<double>(HeldInRange(state.depth, 0.0f, 1.0f)) * 2147483648.0;
    const float mix = std::clamp(state.mix, 0.0f, 1.0f);
    const auto count =
        static_cast<std::int32_t>(std::min<std::uint32_t>(GetChannelCount(), VyrFilterHelper::kMaxChannels));
    // In pieces: the modulator first, then the channels in pairs with the carrier's gains. The channels'
    // filters are independent, so the order changes no value.
    constexpr std::uint32_t kPiece = 256;
    float wobble[kPiece];
    float gains[kPiece];
    float wet[kPiece];
    for (std::uint32_t start = 0; start < frames; start += kPiece)
    {
        const std::uint32_t n = std::min(kPiece, frames - start);
        modulator.Render(wobble, n);
        CarrierRun carrierRun(carrier, wobble, scale);
        if (count == 2)
        {
            // A stereo bus, the usual case: the gains made inside the filter's loop, where the recursion
            // leaves room for them.
            const bool vex = robotizerAvx2 && robotizerAvx2Allowed.load(std::memory_order_relaxed);
            (vex ? RobotizeStereoVex : RobotizeStereo)(state.filter, channels[0] + start, channels[1] + start,
                                                       carrierRun, mix, n);
            continue;
        }
        StoreCarrierGains(carrierRun, gains, n);
        StoredGains stored{gains};
        for (std::int32_t c = 0; c < count; c += 2)
        {
            float* x = channels[c] + start;
            if (c + 1 < count)
            {
                RobotizePair(state.filter, c, x, channels[c + 1] + start, stored, mix, n);
                continue;
            }
            for (std::uint32_t i = 0; i < n; ++i)
                wet[i] = x[i] * gains[i];
            state.filter.ProcessBlock(c, wet, n);
            for (std::uint32_t i = 0; i < n; ++i)
                x[i] = x[i] + mix * (wet[i] - x[i]);
        }
    }
    silent = false;
}
} // namespace vyr
