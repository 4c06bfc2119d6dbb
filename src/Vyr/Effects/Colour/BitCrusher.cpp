/*
 * Lowers the signal's sample rate and bit depth: Process holds input samples over several frames,
 * quantises them, bends them through a saturation curve, filters the result and mixes it into the
 * channel buffers in place. The hold phase, the held samples and the filter live in the state,
 * which carries them from block to block. The constructor registers the parameters first, because
 * binding needs their ids. Process bounds the values it reads, except the cutoff, which its setter
 * bounds.
 */
#include "Vyr/Effects/Colour/BitCrusher.h"

#include "Vyr/Effects/Colour/ColourParameters.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
struct BitCrusherIds
{
    ParameterId effectiveSampleRate = 0;
    ParameterId bitSize = 0;
    ParameterId drive = 0;
    ParameterId cutoff = 0;
    ParameterId mix = 0;
};
// The ids are 0 until RegisterParameters has run; the static getters only read them.
BitCrusherIds bitCrusherIds;
std::once_flag bitCrusherRegistered;

ParameterId AddCrusherFloat(const char* name, const char* displayName, ParameterRange range,
                            float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

BitCrusherState::BitCrusherState(Element* owner) : ProcessingElementState(owner)
{
    // Set up for the same limit that sizes the held samples and that Process clamps its channel
    // count to.
    filter.Init(kMaxChannels);
}

void BitCrusherState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    filter.SetSampleRate(GetSampleRate());
}

void BitCrusher::RegisterParameters()
{
    std::call_once(
        bitCrusherRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            BitCrusherIds& ids = bitCrusherIds;
            ids.effectiveSampleRate = AddCrusherFloat("EffectiveSampleRate", "Sample Rate",
                                                      {2000.0f, 48000.0f}, 22050.0f, ParameterUnit::Hertz);
            ids.bitSize =
                AddCrusherFloat("BitSize", "Bit Size", {1.0f, 24.0f}, 16.0f, ParameterUnit::Generic);
            ids.drive =
                AddCrusherFloat("Drive", "Drive", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
            ids.cutoff = AddCrusherFloat("Cutoff", "Cutoff", {-1.0f, 1.0f}, 0.0f, ParameterUnit::VyrFilter);
            ids.mix = AddCrusherFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
        });
}

ParameterId BitCrusher::GetEffectiveSampleRateId() noexcept
{
    return bitCrusherIds.effectiveSampleRate;
}
ParameterId BitCrusher::GetBitSizeId() noexcept
{
    return bitCrusherIds.bitSize;
}
ParameterId BitCrusher::GetDriveId() noexcept
{
    return bitCrusherIds.drive;
}
ParameterId BitCrusher::GetCutoffId() noexcept
{
    return bitCrusherIds.cutoff;
}
ParameterId BitCrusher::GetMixId() noexcept
{
    return bitCrusherIds.mix;
}

BitCrusher::BitCrusher(const String& elementName) : BasicProcessingElement("BitCrusher", elementName)
{
    RegisterParameters();
    SetDisplayType("VYR Destructor");
    SetStates(new BitCrusherState(this), new BitCrusherState(this));
    const BitCrusherIds& ids = bitCrusherIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bind(ids.effectiveSampleRate, &BitCrusher::GetEffectiveSampleRate, &BitCrusher::SetEffectiveSampleRate);
    bind(ids.bitSize, &BitCrusher::GetBitSize, &BitCrusher::SetBitSize);
    bind(ids.drive, &BitCrusher::GetDrive, &BitCrusher::SetDrive);
    bind(ids.cutoff, &BitCrusher::GetCutoff, &BitCrusher::SetCutoff);
    bind(ids.mix, &BitCrusher::GetMix, &BitCrusher::SetMix);
    AddParameterInfos(std::move(infos));
    // This order, not the order of binding above, decides which parameter a generic id reaches.
    SetGenericIdTable({ids.bitSize, ids.effectiveSampleRate, ids.drive, ids.cutoff, ids.mix});
}

void BitCrusher::SetCutoff(BitCrusherState* s, float v)
{
    // Beyond -1..1 (an older document, modulation) the position would index past the cutoff table.
    s->filter.SetPosition(HeldInRange(v, -1.0f, 1.0f));
}

std::int32_t BitCrusher::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate() * 0.01f);
}

void BitCrusher::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& state = static_cast<BitCrusherState&>(base);
    const auto count = std::min<std::uint32_t>(GetChannelCount(), BitCrusherState::kMaxChannels);
    if (count == 0 || frames == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition restore(pool);
    // Holds one channel at a time. Without it the call returns with the input dry and the phase
    // and held samples unchanged.
    float* wet = pool.AllocateArray<float>(frames);
    if (wet == nullptr)
        return;
    // Values held in their ranges: out of them the step or the curve would be infinite or not a number.
    const float levels = std::pow(2.0f, HeldInRange(state.bitSize, 1.0f, 24.0f));
    const float d = 0.95f * HeldInRange(state.drive, 0.0f, 1.0f);
    // The factor 0.95 keeps the divisor at 0.05 or more: k runs from 0 without drive to 0.95 /
    // 0.05 = 19.
    const float k = d / (1.0f - d);
    // Pins the curve at q = 1, where the output is 0.5 (k + 1) / (1 + k) = 0.5 at every drive. As
    // q is about twice the held sample, an input of 0.5 keeps its level while quieter ones rise
    // with drive.
    const float curveGain = 0.5f * k + 0.5f;
    const double step = static_cast<double>(GetSampleRate()) /
                        static_cast<double>(HeldInRange(state.effectiveSampleRate, 2000.0f, 48000.0f));
    const float mix = HeldInRange(state.mix, 0.0f, 1.0f);
    VyrFilterHelper& filter = state.filter;
    double next = state.phase;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        float held = state.held[c];
        // Every channel starts from the same phase, so they take new samples on the same frames;
        // state.phase must stay unchanged until this loop ends.
        double t = state.phase;
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            // With step 2 and phase 0, a block of 5 frames samples at 0, 2 and 4 and ends with t =
            // 6. The phase left is 1, so the next block repeats the held value once, then samples.
            if (!(t > static_cast<double>(i)))
            {
                held = x[i];
                t += step;
            }
            const float scaled = held * levels;
            float n = std::floor(scaled);
            // Mirrors the rounding of positive values towards zero: 2.4 becomes 2, and -2.4
            // becomes -3, then -2.
            if (scaled < 0.0f)
                n += 1.0f;
            const float q = n * 2.0f / levels;
            wet[i] = q * curveGain / (1.0f + k * std::abs(q));
        }
        state.held[c] = held;
        next = t;
        filter.ProcessBlock(static_cast<std::int32_t>(c), wet, frames);
        if (!std::isfinite(wet[frames - 1]))
        {
            // A non-finite input would hold the filter not a number: it starts again at rest.
            filter.Reset();
            // Otherwise the next block could open by repeating a non-finite sample until its next
            // new one.
            state.held[c] = 0.0f;
            std::fill(wet, wet + frames, 0.0f);
        }
        for (std::uint32_t i = 0; i < frames; ++i)
            x[i] = x[i] + mix * (wet[i] - x[i]);
    }
    state.phase = next - static_cast<double>(frames);
    // A reduced rate above the element's makes step less than 1: at 44100 / 48000, about 0.92,
    // every frame is sampled and t falls behind. Starting again at 0 keeps that lag from growing
    // over the blocks.
    if (!std::isfinite(state.phase) || state.phase < 0.0)
        state.phase = 0.0;
}

bool BitCrusher::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    const std::optional<float> wet = XmlGetOptionalFloat(node, "WetMix");
    float mix = wet ? *wet : 1.0f;
    // Exactly 1 means full mix, not one percent: 35 becomes 0.35, while 250 becomes 2.5 and is
    // then held to 1.
    if (mix > 1.0f)
        mix *= 0.01f;
    // Set even when the attribute is absent, whereas the two loads below then leave their
    // parameters alone.
    Element::SetParameter(bitCrusherIds.mix, HeldInParameterRange(bitCrusherIds.mix, mix));
    LoadLegacyFloatInRange(*this, node, "CutOff", bitCrusherIds.cutoff);
    LoadLegacyFloatInRange(*this, node, "EffectSampleRate", bitCrusherIds.effectiveSampleRate);
    return true;
}
} // namespace vyr
