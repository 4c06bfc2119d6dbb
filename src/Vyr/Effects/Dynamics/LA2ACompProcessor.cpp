#include "Vyr/Effects/Dynamics/LA2ACompProcessor.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/BoolParameterDescription.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
enum La2aParameter : std::uint16_t
{
    kLa2aInputGain,
    kLa2aCompression,
    kLa2aPresence,
    kLa2aLimiter,
    kLa2aMakeup,
    kLa2aDrive,
    kLa2aTube,
    kLa2aMix,
    kLa2aLinkMode,
    kLa2aOptoType,
    kLa2aTreble,
    kLa2aExternal,
    kLa2aVu,
    kLa2aResponsiveness,
    kLa2aParameterCount
};

constexpr const char* kLa2aNames[kLa2aParameterCount] = {
    "InputGain", "Compression", "Presence", "Limiter", "Makeup",   "MakeupDrive", "Tube",
    "Mix",       "LinkMode",    "OptoType", "Treble",  "External", "VU",          "Responsiveness"};
constexpr const char* kLa2aLinkLabels[5] = {"Left", "Right", "Mono", "Max Ch", "Unlinked"};
constexpr const char* kLa2aOptoLabels[7] = {"LAX - Swift",   "SFO - Neat",   "PAR - Sharp", "DTW - Vintage",
                                            "NYC - Classic", "NYC - Custom", "LON - Velvet"};

std::array<ParameterId, kLa2aParameterCount> la2aIds{};
std::once_flag la2aRegistered;

ParameterId RegisterLa2aFloat(La2aParameter which, const char* displayName, ParameterRange range, float value,
                              ParameterUnit unit)
{
    ParameterDescription<float> description(kLa2aNames[which], range, unit, nullptr, value);
    if (std::strcmp(displayName, kLa2aNames[which]) != 0)
        description.displayName = displayName;
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterLa2aBool(La2aParameter which, bool value)
{
    ParameterDescription<bool> description(kLa2aNames[which], value);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterLa2aInt(La2aParameter which, const char* displayName, std::int32_t high,
                            std::int32_t value, const char* const* labels)
{
    ParameterDescription<std::int32_t> description(kLa2aNames[which], value, IntParameterRange{0, high});
    if (std::strcmp(displayName, kLa2aNames[which]) != 0)
        description.displayName = displayName;
    if (labels != nullptr)
        MakeEnumEntries(description, labels, high + 1);
    return ParameterRegistry::Instance().Register(description);
}

/** "x " and the value with two decimals. */
String La2aResponsivenessText(ParameterOwner*, const float& value)
{
    char text[48];
    std::snprintf(text, sizeof text, "x %.2f", static_cast<double>(value));
    return String(text);
}

/** Texts in the shown form or plain numbers. */
bool La2aResponsivenessValue(ParameterOwner*, const String& text, float& value)
{
    std::string plain = text.ToStdString();
    if (plain.find("x ") != std::string::npos)
    {
        std::string kept;
        for (std::size_t i = 0; i < plain.size(); ++i)
        {
            if (i + 1 < plain.size() && (plain[i] == 'x' || plain[i] == 'X') && plain[i + 1] == ' ')
            {
                ++i;
                continue;
            }
            kept.push_back(plain[i]);
        }
        plain = kept;
    }
    bool ok = false;
    const float parsed = String(plain).ToFloat(&ok);
    if (ok)
        value = parsed;
    return ok;
}

std::uint32_t La2aModelCount(std::int32_t channels) noexcept
{
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(channels, 0, LA2AState::kMaxModels));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* LA2AState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void LA2AState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    Element* owner = GetOwner();
    if (owner != nullptr && owner->GetPrototypeState() == this)
        return;
    const std::uint32_t count = La2aModelCount(GetOutputNumChannels(0));
    if (voicePool != nullptr)
    {
        // A voice's copy is prepared once, when its voice starts.
        auto* memory = count > 0 ? voicePool->AllocateArray<LA2AModel>(count) : nullptr;
        modelCount = 0;
        models = memory;
        if (memory == nullptr)
            return;
        for (std::uint32_t i = 0; i < count; ++i)
            ::new (memory + i) LA2AModel();
        modelCount = count;
    }
    else if (count != modelCount || models == nullptr)
    {
        std::unique_ptr<LA2AModel[]> grown(count > 0 ? new (std::nothrow) LA2AModel[count] : nullptr);
        // New channels start as copies of the first model: its controls and cell set.
        if (grown != nullptr)
            for (std::uint32_t i = 0; i < count; ++i)
                if (i < modelCount)
                    grown[i] = models[i];
                else if (modelCount > 0)
                    grown[i] = models[0];
        heapModels = std::move(grown);
        models = heapModels.get();
        modelCount = models != nullptr ? count : 0;
        heapCount = modelCount;
    }
    ApplyControls();
    for (std::uint32_t i = 0; i < modelCount; ++i)
        models[i].Prepare(sampleRate);
}

void LA2AState::Reset()
{
    for (std::uint32_t i = 0; i < modelCount; ++i)
        models[i].Reset();
}

void LA2AState::ApplyControls() noexcept
{
    const LA2AControls& c = controls;
    const double inputGain =
        std::pow(10.0, static_cast<double>(HeldInRange(c.inputGain, -20.0f, 20.0f) * 0.05f));
    const auto position = static_cast<double>(static_cast<float>(
        0.003f * std::pow(1.0f / 0.003f, HeldInRange(c.compression, 0.0f, 100.0f) / 100.0f)));
    const auto presence = static_cast<double>(
        static_cast<float>(1.0f + (1000000.0f - 1.0f) * HeldInRange(c.presence, 0.0f, 100.0f) / 100.0f));
    const auto makeup = static_cast<double>(static_cast<float>(
        0.001f * std::pow(0.00537f / 0.001f, HeldInRange(c.makeup, 0.0f, 100.0f) / 23.0f)));
    const auto drive = static_cast<double>(
        static_cast<float>(0.00537f * std::pow(10.0f, HeldInRange(c.drive, -40.0f, 40.0f) / 20.0f)));
    const float mix = HeldInRange(c.mix, 0.0f, 100.0f) / 100.0f;
    const double limit = c.limiter ? 2700.0 : 1.0;
    // Held where used: a cell index past the seven sets would read past their labels and data.
    const std::int32_t cell = std::clamp<std::int32_t>(c.optoType, 0, LA2AModel::kCellSets - 1);
    const double responsiveness = HeldInRange(c.responsiveness, 0.1f, 10.0f);
    for (std::uint32_t i = 0; i < modelCount; ++i)
    {
        LA2AModel& m = models[i];
        m.SetInputGain(inputGain);
        m.SetMakeup(makeup);
        m.SetMix(mix);
        m.SetTube(c.tube);
        m.SetResponsiveness(responsiveness);
        if (m.GetDrive() != drive)
            m.SetDrive(drive);
        if (m.GetCell() != cell)
            m.SelectCell(cell);
        if (m.GetLimit() != limit)
            m.SetLimit(limit);
        if (m.GetTreble() != c.treble)
            m.SetTreble(c.treble, c.treble ? 3e-10 : 3e-11);
        if (m.GetPeakReduction() != position)
            m.SetPeakReduction(position);
        if (m.GetPresence() != presence)
            m.SetPresence(presence);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void LA2ACompProcessor::RegisterParameters()
{
    std::call_once(
        la2aRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            LA2AModel::BuildTables();
            la2aIds[kLa2aInputGain] = RegisterLa2aFloat(kLa2aInputGain, "Input Gain", {-20.0f, 20.0f}, 0.0f,
                                                        ParameterUnit::Decibels);
            la2aIds[kLa2aCompression] = RegisterLa2aFloat(kLa2aCompression, "Peak Reduction", {0.0f, 100.0f},
                                                          0.0f, ParameterUnit::Percent);
            la2aIds[kLa2aPresence] = RegisterLa2aFloat(kLa2aPresence, "Mid Presence", {0.0f, 100.0f}, 0.0f,
                                                       ParameterUnit::Percent);
            la2aIds[kLa2aLimiter] = RegisterLa2aBool(kLa2aLimiter, false);
            la2aIds[kLa2aMakeup] =
                RegisterLa2aFloat(kLa2aMakeup, "MakeUp Gain", {0.0f, 100.0f}, 23.0f, ParameterUnit::Percent);
            la2aIds[kLa2aDrive] =
                RegisterLa2aFloat(kLa2aDrive, "Drive", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
            la2aIds[kLa2aTube] = RegisterLa2aBool(kLa2aTube, true);
            la2aIds[kLa2aMix] =
                RegisterLa2aFloat(kLa2aMix, "Mix", {0.0f, 100.0f}, 100.0f, ParameterUnit::Percent);
            la2aIds[kLa2aLinkMode] = RegisterLa2aInt(kLa2aLinkMode, "Link Mode", 4, 4, kLa2aLinkLabels);
            la2aIds[kLa2aOptoType] = RegisterLa2aInt(kLa2aOptoType, "Model", 6, 4, kLa2aOptoLabels);
            la2aIds[kLa2aTreble] = RegisterLa2aBool(kLa2aTreble, true);
            la2aIds[kLa2aExternal] = RegisterLa2aBool(kLa2aExternal, false);
            la2aIds[kLa2aVu] = RegisterLa2aInt(kLa2aVu, "VU", 1, 1, nullptr);
            ParameterDescription<float> responsiveness("Responsiveness", ParameterRange{0.1f, 10.0f},
                                                       ParameterUnit::Generic, nullptr, 1.0f);
            responsiveness.SetLogMapper(ParameterRange{0.1f, 10.0f}, 0.0f);
            responsiveness.valueToText = La2aResponsivenessText;
            responsiveness.textToValue = La2aResponsivenessValue;
            la2aIds[kLa2aResponsiveness] = ParameterRegistry::Instance().Register(responsiveness);
        });
}

ParameterId LA2ACompProcessor::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < kLa2aParameterCount; ++i)
        if (std::strcmp(kLa2aNames[i], name) == 0)
            return la2aIds[i];
    return 0;
}

const char* const* LA2ACompProcessor::GetOptoTypeLabels() noexcept
{
    return kLa2aOptoLabels;
}

LA2ACompProcessor::LA2ACompProcessor(const String& elementName) : BasicProcessingElement("LA2A", elementName)
{
    RegisterParameters();
    SetDisplayType(String("Zarnel"));
    SetStates(new LA2AState(this), new LA2AState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (const La2aParameter which : {kLa2aInputGain, kLa2aCompression, kLa2aPresence, kLa2aMakeup, kLa2aMix,
                                      kLa2aDrive, kLa2aResponsiveness})
        infos.push_back(std::make_unique<ParameterInfo<float>>(
            la2aIds[which], this, &LA2ACompProcessor::GetFloat, &LA2ACompProcessor::SetFloat,
            static_cast<std::uint16_t>(which)));
    for (const La2aParameter which : {kLa2aLimiter, kLa2aTube, kLa2aExternal, kLa2aTreble})
        infos.push_back(std::make_unique<ParameterInfo<bool>>(
            la2aIds[which], this, &LA2ACompProcessor::GetBool, &LA2ACompProcessor::SetBool,
            static_cast<std::uint16_t>(which)));
    for (const La2aParameter which : {kLa2aLinkMode, kLa2aOptoType, kLa2aVu})
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            la2aIds[which], this, &LA2ACompProcessor::GetInt, &LA2ACompProcessor::SetInt,
            static_cast<std::uint16_t>(which)));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({la2aIds[kLa2aInputGain], la2aIds[kLa2aCompression], la2aIds[kLa2aPresence],
                       la2aIds[kLa2aLimiter], la2aIds[kLa2aMakeup], la2aIds[kLa2aTube], la2aIds[kLa2aMix],
                       la2aIds[kLa2aLinkMode], la2aIds[kLa2aDrive], la2aIds[kLa2aOptoType],
                       la2aIds[kLa2aTreble], la2aIds[kLa2aResponsiveness]});
}

float LA2ACompProcessor::GetFloat(LA2AState* s, std::uint16_t which) const
{
    const LA2AControls& c = s->controls;
    switch (which)
    {
    case kLa2aInputGain:
        return c.inputGain;
    case kLa2aCompression:
        return c.compression;
    case kLa2aPresence:
        return c.presence;
    case kLa2aMakeup:
        return c.makeup;
    case kLa2aMix:
        return c.mix;
    case kLa2aDrive:
        return c.drive;
    default:
        return c.responsiveness;
    }
}

void LA2ACompProcessor::SetFloat(LA2AState* s, std::uint16_t which, float value)
{
    LA2AControls& c = s->controls;
    switch (which)
    {
    case kLa2aInputGain:
        c.inputGain = value;
        break;
    case kLa2aCompression:
        c.compression = value;
        break;
    case kLa2aPresence:
        c.presence = value;
        break;
    case kLa2aMakeup:
        c.makeup = value;
        break;
    case kLa2aMix:
        c.mix = value;
        break;
    case kLa2aDrive:
        c.drive = value;
        break;
    default:
        c.responsiveness = value;
        break;
    }
}

bool LA2ACompProcessor::GetBool(LA2AState* s, std::uint16_t which) const
{
    switch (which)
    {
    case kLa2aLimiter:
        return s->controls.limiter;
    case kLa2aTube:
        return s->controls.tube;
    case kLa2aTreble:
        return s->controls.treble;
    default:
        return external.load();
    }
}

void LA2ACompProcessor::SetBool(LA2AState* s, std::uint16_t which, bool value)
{
    switch (which)
    {
    case kLa2aLimiter:
        s->controls.limiter = value;
        break;
    case kLa2aTube:
        s->controls.tube = value;
        break;
    case kLa2aTreble:
        s->controls.treble = value;
        break;
    default:
        external.store(value);
        break;
    }
}

std::int32_t LA2ACompProcessor::GetInt(LA2AState* s, std::uint16_t which) const
{
    if (which == kLa2aOptoType)
        return s->controls.optoType;
    return which == kLa2aLinkMode ? linkMode.load() : vuMode.load();
}

void LA2ACompProcessor::SetInt(LA2AState* s, std::uint16_t which, std::int32_t value)
{
    if (which == kLa2aOptoType)
        s->controls.optoType = value;
    else if (which == kLa2aLinkMode)
        linkMode.store(value);
    else
    {
        // The needle restarts from rest at the next block.
        vuMode.store(value);
        vuRestart.store(true);
    }
}

void LA2ACompProcessor::AttachMeters(const std::shared_ptr<MeterFifo>& input,
                                     const std::shared_ptr<MeterFifo>& gainReduction,
                                     const std::shared_ptr<MeterFifo>& vu)
{
    inputMeter = input;
    gainReductionMeter = gainReduction;
    vuMeter = vu;
    ResizeMeter(inputMeter, GetSampleRate());
    ResizeMeter(gainReductionMeter, GetSampleRate());
    ResizeMeter(vuMeter, GetSampleRate());
}

void LA2ACompProcessor::SetExternalSideChain(const float* const* channels, std::uint32_t count) noexcept
{
    externalChannels = channels;
    externalCount = channels != nullptr ? count : 0;
}

std::int32_t LA2ACompProcessor::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(30.0f * GetSampleRate());
}

void LA2ACompProcessor::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                                float* const* channels, bool& silent)
{
    silent = false;
    auto& s = static_cast<LA2AState&>(base);
    const std::uint32_t count = std::min(GetChannelCount(), s.GetModelCount());
    if (frames == 0 || count == 0)
        return;
    s.ApplyControls();
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    float* gains = pool.AllocateArray<float>(frames);
    float* meter = pool.AllocateArray<float>(frames);
    float* side = pool.AllocateArray<float>(frames);
    if (gains == nullptr || meter == nullptr || side == nullptr)
        return;

    // Held where used: a mode outside 0..4 would leave the side chain unwritten.
    const std::int32_t link = std::clamp(linkMode.load(), 0, 4);
    const bool externalInUse = external.load() && externalChannels != nullptr && externalCount > 0;
    const std::uint32_t offset = s.subBlockOffset;
    const auto externalChannel = [&](std::uint32_t c)
    { return externalChannels[std::min(c, externalCount - 1)] + offset; };
    const float* c0 = channels[0];
    const float* c1 = count > 1 ? channels[1] : channels[0];
    const bool twoInternal = count > 1;
    const bool twoExternal = externalInUse && externalCount > 1;
    const float* a = externalInUse ? externalChannel(0) : c0;
    const float* b = externalInUse ? (twoExternal ? externalChannel(1) : a) : (twoInternal ? c1 : c0);
    const bool two = externalInUse ? twoExternal : twoInternal;
    for (std::uint32_t k = 0; k < frames && link < 4; ++k)
    {
        switch (link)
        {
        case 0:
            side[k] = a[k];
            break;
        case 1:
            side[k] = b[k];
            break;
        case 2:
            side[k] = two ? (a[k] + b[k]) * 0.5f : a[k];
            break;
        default:
            side[k] = two ? std::max(std::abs(a[k]), std::abs(b[k])) : a[k];
            break;
        }
    }

    LA2AModel& first = s.GetModel(0);
    if (!inputMeter.expired())
    {
        const auto gain = static_cast<float>(first.GetInputGain());
        for (std::uint32_t k = 0; k < frames; ++k)
            meter[k] = channels[0][k] * gain;
        WriteMeter(inputMeter, meter, frames);
    }

    for (std::uint32_t i = 0; i < count; ++i)
    {
        LA2AModel& model = s.GetModel(i);
        const float* detector = link < 4 ? side : (externalInUse ? externalChannel(i) : channels[i]);
        float* audio = channels[i];
        for (std::uint32_t k = 0; k < frames; ++k)
        {
            const float detected = detector[k];
            gains[k] = static_cast<float>(model.ProcessSample(detected, audio[k]));
        }
        // One NaN or infinity would keep the model's states non-finite for good: it starts again from rest.
        if (!model.IsFinite())
        {
            model.RestoreRest();
            std::fill(audio, audio + frames, 0.0f);
        }
    }
    WriteMeter(gainReductionMeter, gains, frames);

    if (vuRestart.exchange(false))
        first.meter.ResetState();
    if (!vuMeter.expired())
    {
        BiquadStateDouble& f = first.meter;
        const BiquadCoefficients& c = f.coefficients;
        const bool reduction = vuMode.load() == 1;
        for (std::uint32_t k = 0; k < frames; ++k)
        {
            const double m = reduction ? std::abs(gains[k]) : std::abs(channels[0][k]);
            const double o = c.b0 * m + f.s1;
            f.s1 = f.s2 + c.b1 * m - c.a1 * o;
            f.s2 = c.b2 * m - c.a2 * o;
            meter[k] = reduction ? std::min(static_cast<float>(o) * 1.0101009607315063f, 1.0f)
                                 : static_cast<float>(o * 7.812499628926179);
        }
        WriteMeter(vuMeter, meter, frames);
    }
}

void LA2ACompProcessor::ProcessIdle(RenderContext&, ProcessingElementState&, std::uint32_t frames)
{
    WriteMeterConstant(inputMeter, frames, 0.0f);
    WriteMeterConstant(gainReductionMeter, frames, 1.0f);
    WriteMeterConstant(vuMeter, frames, vuMode.load() == 1 ? 1.0f : 0.0f);
}

void LA2ACompProcessor::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ResizeMeter(inputMeter, GetSampleRate());
    ResizeMeter(gainReductionMeter, GetSampleRate());
    ResizeMeter(vuMeter, GetSampleRate());
    ReserveVoiceMemory();
}

void LA2ACompProcessor::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

std::size_t LA2ACompProcessor::VoiceBytes(std::int32_t channels) noexcept
{
    return sizeof(LA2AState) + La2aModelCount(channels) * sizeof(LA2AModel) + 64;
}

void LA2ACompProcessor::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes(std::max(GetOutputNumChannels(0), 2)));
}
} // namespace vyr
