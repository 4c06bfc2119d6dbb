// The step envelope element: its parameter descriptions, settings with their side effects (tempo sync,
// polarity, manual trigger) and the "Levels" attribute. The render is in StepEnvelopeRender.cpp.
#include "Vyr/Modulation/StepEnvelope.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/SyncLinearParameterMapper.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
StepEnvelope::ParameterIds ids;
std::once_flag idsRegistered;

const char* const kLevelsAttribute = "Levels";
constexpr float kMaxFreq = 20.0f;
constexpr std::array<float, 16> kDefaultLevels = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                                  1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

ParameterDescription<std::int32_t> OptionDescription(const char* name, const char* displayName,
                                                     std::initializer_list<const char*> labels)
{
    ParameterDescription<std::int32_t> description(
        name, 0, IntParameterRange{0, static_cast<std::int32_t>(labels.size()) - 1}, ParameterUnit::Generic,
        false, true);
    description.displayName = displayName;
    std::int32_t value = 0;
    for (const char* label : labels)
        description.entries.push_back({value++, String(label)});
    description.setupEnum();
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

void RegisterDescriptions()
{
    using lfo::Register;
    ParameterDescription<std::int32_t> numSteps("NumSteps", 16, IntParameterRange{1, StepEnvelope::kMaxSteps},
                                                ParameterUnit::Generic, false, true);
    numSteps.SetFlag(ParameterFlag::modulatable, false);
    ids.numSteps = Register(numSteps);
    for (std::int32_t i = 0; i < StepEnvelope::kMaxSteps; ++i)
    {
        ParameterDescription<float> level(String("Level%1").Arg(i), ParameterRange{-1.0f, 1.0f},
                                          ParameterUnit::Generic, nullptr, 0.0f, false, true);
        // Saved together in "Levels".
        level.SetFlag(ParameterFlag::serialize, false);
        level.SetFlag(ParameterFlag::modulatable, false);
        ids.level[static_cast<std::size_t>(i)] = Register(level);
    }
    const ParameterRange freqRange{0.0f, kMaxFreq};
    ParameterDescription<float> freq("Freq", freqRange, ParameterUnit::SyncHertz,
                                     std::make_shared<SyncLinearParameterMapper>(freqRange), 1.0f);
    const auto freqDisplay = std::make_shared<CurveMapper>(freqRange, CurvePoint{0.5f, 1.0f});
    freq.normalisingMapper = freqDisplay;
    freq.sourceMapper = freqDisplay;
    ids.freq = Register(freq);
    auto manual = lfo::MakePlainDescription("ManualTrigger", "Manual Trigger", 0.0f, 1.0f, 0.0f);
    manual.SetFlag(ParameterFlag::serialize, false);
    ids.manualTrigger = Register(manual);
    ids.retrigger = Register(OptionDescription("Retrigger", "Trigger Mode", {"No Retrigger", "Retrigger", "Legato"}));
    ids.bipolar = Register(lfo::MakeFlagDescription("Bipolar", false));
    ids.interpolationMode =
        Register(OptionDescription("InterpolationMode", "Interpolation Mode", {"Hold", "Spline"}));
    ids.smooth = Register(lfo::MakeSmoothDescription());
    ids.depth = Register(lfo::MakeDepthDescription(true));
}

StepEnvelopeState& AsState(ElementState* state)
{
    return *static_cast<StepEnvelopeState*>(state);
}
} // namespace

StepEnvelopeState::~StepEnvelopeState()
{
    if (auto* owner = static_cast<StepEnvelope*>(GetOwner()))
        owner->ForgetReportedStep();
}

void StepEnvelope::RegisterParameters()
{
    std::call_once(idsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       RegisterDescriptions();
                   });
}

const StepEnvelope::ParameterIds& StepEnvelope::GetParameterIds() noexcept
{
    return ids;
}

StepEnvelope::StepEnvelope(const String& elementName)
    : TriggeredSource(String("StepEnvelope"), elementName, LfoTriggerMode::Legato)
{
    StepSignal::Channel::Open();
    SetStates(new StepEnvelopeState(this), new StepEnvelopeState(this));
    std::copy(kDefaultLevels.begin(), kDefaultLevels.end(), levels.begin());
    SetBipolar(false);

    using Self = StepEnvelope;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.numSteps, this, &Self::GetNumStepsValue,
                                                                  &Self::SetNumStepsValue));
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxSteps); ++i)
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.level[i], this, &Self::GetLevelValue,
                                                               &Self::SetLevelValue, i));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.freq, this, &Self::GetFreq, &Self::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.manualTrigger, this, &Self::GetManualTrigger,
                                                           &Self::SetManualTrigger));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.retrigger, this,
                                                                  &Self::GetTriggerModeValue,
                                                                  &Self::SetTriggerModeValue));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(ids.bipolar, this, &Self::GetBipolarValue, &Self::SetBipolarValue));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.interpolationMode, this,
                                                                  &Self::GetInterpolationValue,
                                                                  &Self::SetInterpolationValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.smooth, this, &Self::GetSmooth, &Self::SetSmooth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.depth, this, &Self::GetDepth, &Self::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Self::GetSyncValue, &Self::SetSyncValue));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.retrigger, ids.bipolar, ids.freq, ids.smooth, ids.interpolationMode,
                       ids.manualTrigger, ids.depth});
    SetTriggerMode(static_cast<std::int32_t>(LfoTriggerMode::NoRetrigger));
}

StepEnvelope::~StepEnvelope()
{
    // The states report to this object as they go: they go while it is whole.
    ReleaseVoiceStates();
    SetStates(nullptr, nullptr);
}

void StepEnvelope::SetNumSteps(std::int32_t count) noexcept
{
    numSteps = count;
    tableDirty = true;
}

float StepEnvelope::GetLevel(std::uint32_t index) const noexcept
{
    return index < static_cast<std::uint32_t>(kMaxSteps) ? levels[index] : 0.0f;
}

void StepEnvelope::SetLevel(std::uint32_t index, float value) noexcept
{
    if (index >= static_cast<std::uint32_t>(kMaxSteps))
        return;
    levels[index] = value;
    tableDirty = true;
}

void StepEnvelope::SetSyncToHost(bool on)
{
    if (on == syncToHost)
        return;
    syncToHost = on;
    StepEnvelopeState& prototype = AsState(GetPrototypeState());
    prototype.freq = lfo::ConvertSyncedFreq(on, tempo, prototype.freq, kMaxFreq);
    EmitParameterChanged(*this, ids.freq);
}

void StepEnvelope::SetBipolarLevels(bool on)
{
    if (on != GetBipolar())
    {
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxSteps); ++i)
        {
            SetLevel(i, on ? 2.0f * levels[i] - 1.0f : levels[i] * 0.5f + 0.5f);
            EmitParameterChanged(*this, ids.level[i]);
        }
    }
    SetBipolar(on);
}

void StepEnvelope::SetManualTrigger(StepEnvelopeState* s, float v)
{
    const bool rising = v > 0.5f && !(s->manualTrigger > 0.5f);
    s->manualTrigger = v;
    if (IsPrepared() && rising)
    {
        s->triggered = true;
        s->restartPending = true;
    }
}

void StepEnvelope::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    TriggeredSource::SaveAttributes(node, version);
    if (node == nullptr || numSteps <= 0)
        return;
    String text;
    for (std::int32_t i = 0; i < UsedSteps(); ++i)
        text = i == 0 ? String::FromFloat(levels[static_cast<std::size_t>(i)])
                      : text + String(" ") + String::FromFloat(levels[static_cast<std::size_t>(i)]);
    node->SetAttribute(kLevelsAttribute, text.CStr());
}

bool StepEnvelope::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = TriggeredSource::LoadAttributes(node, version);
    const char* text = node != nullptr ? node->Attribute(kLevelsAttribute) : nullptr;
    if (text == nullptr || *text == '\0')
        return loaded;
    const std::vector<String> tokens = String(text).Split(' ');
    const std::size_t count = std::min(tokens.size(), static_cast<std::size_t>(kMaxSteps));
    for (std::size_t i = 0; i < count; ++i)
    {
        bool ok = false;
        const float value = tokens[i].ToFloat(&ok);
        // "nan" and "inf" read as floats but are no levels: they would reach the modulated parameter.
        levels[i] = ok && std::isfinite(value) ? value : 0.0f;
    }
    tableDirty = true;
    return loaded;
}
} // namespace vyr
