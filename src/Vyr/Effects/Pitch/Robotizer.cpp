#include "Vyr/Effects/Pitch/Robotizer.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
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
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.cutoff, this, &Robotizer::GetCutoff, &Robotizer::SetCutoff));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.mix, this, &Robotizer::GetMix, &Robotizer::SetMix));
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

void Robotizer::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool& silent)
{
    auto& state = static_cast<RobotizerState&>(base);
    dsp::LFOHelper& carrier = state.carrier;
    dsp::LFOHelper& modulator = state.modulator;
    carrier.SetFrequency(std::clamp(state.frequency, kFreqRange.min, kFreqRange.max));
    modulator.SetFrequency(std::clamp(state.modulation, kFmRange.min, kFmRange.max));
    state.filter.SetPosition(state.cutoff);
    // Up to one whole carrier cycle of phase offset at Depth 1.
    const double scale = static_cast<double>(std::clamp(state.depth, 0.0f, 1.0f)) * 2147483648.0;
    const float mix = std::clamp(state.mix, 0.0f, 1.0f);
    const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(GetChannelCount(),
                                                                          VyrFilterHelper::kMaxChannels));
    // In pieces: the carrier's gains first, then the channels through their filters in pairs, with the history
    // in registers. The channels' filters are independent, so the order changes no value.
    constexpr std::uint32_t kPiece = 256;
    float gains[kPiece];
    float wet[kPiece];
    float wetPair[kPiece];
    for (std::uint32_t start = 0; start < frames; start += kPiece)
    {
        const std::uint32_t n = std::min(kPiece, frames - start);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            gains[i] = 0.5f * carrier.Value() + 0.5f;
            const float wobble = modulator.Value();
            carrier.phaseOffset =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<double>(wobble + 1.0f) * scale));
            carrier.phase += carrier.increment;
            modulator.phase += modulator.increment;
        }
        for (std::int32_t c = 0; c < count; c += 2)
        {
            const bool pair = c + 1 < count;
            float* x = channels[c] + start;
            float* y = pair ? channels[c + 1] + start : nullptr;
            for (std::uint32_t i = 0; i < n; ++i)
                wet[i] = x[i] * gains[i];
            if (pair)
            {
                for (std::uint32_t i = 0; i < n; ++i)
                    wetPair[i] = y[i] * gains[i];
                state.filter.ProcessBlockPair(c, wet, wetPair, n);
                for (std::uint32_t i = 0; i < n; ++i)
                    y[i] = y[i] + mix * (wetPair[i] - y[i]);
            }
            else
                state.filter.ProcessBlock(c, wet, n);
            for (std::uint32_t i = 0; i < n; ++i)
                x[i] = x[i] + mix * (wet[i] - x[i]);
        }
    }
    silent = false;
}
} // namespace vyr
