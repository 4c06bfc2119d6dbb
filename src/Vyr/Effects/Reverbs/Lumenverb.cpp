#include "Vyr/Effects/Reverbs/Lumenverb.h"

#include "Vyr/Effects/Reverbs/ReverbTexts.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace vyr
{
namespace
{
constexpr std::size_t kParameterCount = 23;
constexpr std::array<const char*, kParameterCount> kNames = {
    "ModDepth", "ModRate",  "Diffusion", "DiffusionStart", "Width",  "RoomSize", "DecayTime",      "DecayLow",
    "DecayHigh", "FreqLow", "FreqHigh",  "Shape",          "Mix",    "Quality",  "Mode",           "Freeze",
    "HiCut",    "LowCut",   "Rolloff",   "DiffusionOnOff", "ClearOnChange", "PreDelay", "MixMode"};
std::array<ParameterId, kParameterCount> lumenverbIds{};
std::once_flag lumenverbRegistered;

std::size_t IndexOf(const char* name)
{
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kNames[i], name) == 0)
            return i;
    return 0;
}

using reverbtexts::FormatMultiplier;
using reverbtexts::FormatRoom;
using reverbtexts::ParseMultiplier;

float CurrentRoom(ParameterOwner* owner)
{
    return reverbtexts::CurrentRoom(owner, lumenverbIds[IndexOf("RoomSize")]);
}

String FormatDecay(ParameterOwner* owner, const float& value)
{
    return reverbtexts::FormatDecaySeconds(value, CurrentRoom(owner));
}

bool ParseDecay(ParameterOwner* owner, const String& text, float& value)
{
    return reverbtexts::ParseDecaySeconds(text, CurrentRoom(owner), value);
}

ParameterDescription<float> LinearFloat(const char* name, const char* display, ParameterRange range, float value,
                                        ParameterUnit unit)
{
    ParameterDescription<float> d(name, range, unit, nullptr, value);
    d.displayName = display;
    d.ownerType = "Lumenverb";
    return d;
}

ParameterDescription<float> LogFloat(const char* name, const char* display, ParameterRange range, float value,
                                     ParameterUnit unit, float offset)
{
    ParameterDescription<float> d(name, range, unit, std::make_shared<LogMapper>(range, offset), value);
    d.displayName = display;
    d.ownerType = "Lumenverb";
    return d;
}

ParameterDescription<bool> Switch(const char* name, const char* display, bool value, const char* help = nullptr)
{
    ParameterDescription<bool> d(name, value);
    d.displayName = display;
    d.ownerType = "Lumenverb";
    if (help != nullptr)
        d.helpText = help;
    return d;
}

ParameterDescription<std::int32_t> Options(const char* name, const char* display, std::int32_t value,
                                           std::vector<ParameterEntry> entries)
{
    ParameterDescription<std::int32_t> d(name, value, IntParameterRange{entries.front().value, entries.back().value});
    d.displayName = display;
    d.ownerType = "Lumenverb";
    d.entries = std::move(entries);
    d.setupEnum();
    return d;
}

} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* LumenverbState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void LumenverbState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Lumenverb*>(GetOwner());
    if (owner == nullptr || owner->GetPrototypeState() == this)
        return;
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, 16));
    dsp.Prepare(maxBlockSize, channels, sampleRate, voicePool);
}

// ---- Element ----------------------------------------------------------------------------------------------

void Lumenverb::RegisterParameters()
{
    std::call_once(
        lumenverbRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            auto add = [&](auto description) { return registry.Register(description); };
            std::size_t i = 0;
            lumenverbIds[i++] = add(LinearFloat("ModDepth", "Modulation", {0.0f, 20.0f}, 4.0f, ParameterUnit::Cents));
            {
                auto d = LogFloat("ModRate", "Mod. Rate", {0.25f, 4.0f}, 1.0f, ParameterUnit::Generic, 0.0f);
                d.valueToText = FormatMultiplier;
                d.textToValue = ParseMultiplier;
                lumenverbIds[i++] = add(d);
            }
            lumenverbIds[i++] = add(LinearFloat("Diffusion", "Diffusion", {0.0f, 1.0f}, 0.618f, ParameterUnit::PercentNormalized));
            lumenverbIds[i++] =
                add(LinearFloat("DiffusionStart", "Diffusion start", {1.0f, 10.0f}, 5.0f, ParameterUnit::MilliSeconds));
            lumenverbIds[i++] = add(LinearFloat("Width", "Width", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized));
            {
                auto d = LogFloat("RoomSize", "Room Size", {4.0f, 50.0f}, 20.0f, ParameterUnit::Generic, 0.0f);
                d.valueToText = FormatRoom;
                lumenverbIds[i++] = add(d);
            }
            {
                auto d = LogFloat("DecayTime", "Decay Time", {0.1f, 10.0f}, 1.0f, ParameterUnit::Generic, 0.0f);
                d.valueToText = FormatDecay;
                d.textToValue = ParseDecay;
                lumenverbIds[i++] = add(d);
            }
            for (const char* name : {"DecayLow", "DecayHigh"})
            {
                auto d = LogFloat(name, std::strcmp(name, "DecayLow") == 0 ? "Bass Decay" : "Hi Decay",
                                  {0.1f, 10.0f}, 1.0f, ParameterUnit::Generic, 0.0f);
                d.valueToText = FormatMultiplier;
                d.textToValue = ParseMultiplier;
                lumenverbIds[i++] = add(d);
            }
            lumenverbIds[i++] = add(LogFloat("FreqLow", "Bass Xover", {10.0f, 1000.0f}, 250.0f, ParameterUnit::Hertz, 0.1f));
            lumenverbIds[i++] =
                add(LogFloat("FreqHigh", "Hi Xover", {2000.0f, 20000.0f}, 12000.0f, ParameterUnit::Hertz, 0.1f));
            lumenverbIds[i++] = add(LinearFloat("Shape", "Shape", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized));
            lumenverbIds[i++] = add(LinearFloat("Mix", "Mix", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized));
            lumenverbIds[i++] = add(Options("Quality", "Density", 3, {{2, "Low"}, {3, "Medium"}, {4, "High"}}));
            lumenverbIds[i++] = add(Options("Mode", "Mode", 1, {{0, "Lo-Fi"}, {1, "Dark"}, {2, "Bright"}}));
            {
                auto d = Switch("Freeze", "Freeze", false);
                d.SetFlag(ParameterFlag::serialize, false);
                lumenverbIds[i++] = add(d);
            }
            lumenverbIds[i++] = add(Switch("HiCut", "Decay Hi-Cut", false,
                                  "change High frequency decay filter to a -6dB/octave lowpass filter instead of a "
                                  "shelf"));
            lumenverbIds[i++] = add(Switch("LowCut", "Decay Low-Cut", false,
                                  "change Low frequency decay filter to a 6dB/octave highpass filter instead of a "
                                  "shelf"));
            lumenverbIds[i++] =
                add(LogFloat("Rolloff", "Rolloff", {2000.0f, 20000.0f}, 20000.0f, ParameterUnit::Hertz, 0.1f));
            lumenverbIds[i++] = add(Switch("DiffusionOnOff", "Diffusion On/Off", false, "Enable diffusion"));
            {
                auto d = Switch("ClearOnChange", "ClearOnChange", true);
                d.SetFlag(ParameterFlag::serialize, false);
                lumenverbIds[i++] = add(d);
            }
            lumenverbIds[i++] = add(LinearFloat("PreDelay", "Pre Delay", {0.0f, 100.0f}, 0.0f, ParameterUnit::MilliSeconds));
            lumenverbIds[i++] = add(Options("MixMode", "MixMode", 1, {{0, "Linear"}, {1, "EqualPower"}}));
        });
}

ParameterId Lumenverb::GetParameterIdAt(std::size_t index) noexcept
{
    return index < kParameterCount ? lumenverbIds[index] : 0;
}

ParameterId Lumenverb::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kNames[i], name) == 0)
            return lumenverbIds[i];
    return 0;
}

Lumenverb::Lumenverb(const String& elementName) : BasicProcessingElement("Lumenverb", elementName)
{
    RegisterParameters();
    SetDisplayType("Lumenverb");
    SetStates(new LumenverbState(this), new LumenverbState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    std::vector<ParameterId> order;
    auto bind = [&](const char* name, auto getter, auto setter)
    {
        using Value = std::remove_cvref_t<decltype((this->*getter)(nullptr))>;
        const ParameterId id = GetIdByName(name);
        infos.push_back(std::make_unique<ParameterInfo<Value>>(id, this, getter, setter));
        order.push_back(id);
    };
    bind("ModDepth", &Lumenverb::GetModDepth, &Lumenverb::SetModDepth);
    bind("ModRate", &Lumenverb::GetModRate, &Lumenverb::SetModRate);
    bind("RoomSize", &Lumenverb::GetRoomSize, &Lumenverb::SetRoomSize);
    bind("DecayTime", &Lumenverb::GetDecayTime, &Lumenverb::SetDecayTime);
    bind("DecayLow", &Lumenverb::GetDecayLow, &Lumenverb::SetDecayLow);
    bind("DecayHigh", &Lumenverb::GetDecayHigh, &Lumenverb::SetDecayHigh);
    bind("FreqLow", &Lumenverb::GetFreqLow, &Lumenverb::SetFreqLow);
    bind("FreqHigh", &Lumenverb::GetFreqHigh, &Lumenverb::SetFreqHigh);
    bind("Mix", &Lumenverb::GetMix, &Lumenverb::SetMix);
    bind("Shape", &Lumenverb::GetShape, &Lumenverb::SetShape);
    bind("Quality", &Lumenverb::GetQuality, &Lumenverb::SetQuality);
    bind("Mode", &Lumenverb::GetMode, &Lumenverb::SetMode);
    bind("Freeze", &Lumenverb::GetFreeze, &Lumenverb::SetFreeze);
    bind("Diffusion", &Lumenverb::GetDiffusion, &Lumenverb::SetDiffusion);
    bind("DiffusionStart", &Lumenverb::GetDiffusionStart, &Lumenverb::SetDiffusionStart);
    bind("DiffusionOnOff", &Lumenverb::GetDiffusionOn, &Lumenverb::SetDiffusionOn);
    bind("Width", &Lumenverb::GetWidth, &Lumenverb::SetWidth);
    bind("LowCut", &Lumenverb::GetLowCut, &Lumenverb::SetLowCut);
    bind("HiCut", &Lumenverb::GetHiCut, &Lumenverb::SetHiCut);
    bind("Rolloff", &Lumenverb::GetRolloff, &Lumenverb::SetRolloff);
    bind("ClearOnChange", &Lumenverb::GetClearOnChange, &Lumenverb::SetClearOnChange);
    bind("PreDelay", &Lumenverb::GetPreDelay, &Lumenverb::SetPreDelay);
    bind("MixMode", &Lumenverb::GetMixMode, &Lumenverb::SetMixMode);
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(order);
    Element::SetParameter(GetIdByName("ClearOnChange"), true);
}

std::int32_t Lumenverb::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<LumenverbState*>(context.GetElementState(*this));
    return state != nullptr ? state->dsp.GetTailLength() : 0;
}

void Lumenverb::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                        bool& silent)
{
    auto& state = static_cast<LumenverbState&>(base);
    state.dsp.Process(channels, frames);
    silent = false;
}

void Lumenverb::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    BasicProcessingElement::SaveAttributes(node, version);
    version = 1;
}

bool Lumenverb::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = BasicProcessingElement::LoadAttributes(node, version);
    if (version == 0 && loaded)
        Element::SetParameter(GetIdByName("MixMode"), 0);
    return loaded;
}

void Lumenverb::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void Lumenverb::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void Lumenverb::ReserveVoiceMemory()
{
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, 16));
    voiceMemory.ReserveInKeygroupOf(*this, LumenverbDsp::MemoryFloats(channels, GetSampleRate()) * sizeof(float) + 64);
}
} // namespace vyr
