// The LFO element: its parameter descriptions, settings with their side effects (trigger mode, tempo sync,
// restarts), the voice-start rule and its XML forms, legacy ones included. The render is in LFORender.cpp.
#include "Vyr/Modulation/LFO.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all LFOs. The constructor runs Registered first, so that registration comes before its
// reads of these ids.
LFO::ParameterIds lfoIds;
std::once_flag lfoIdsRegistered;

const char* const kTypeName = "LFO";
const char* const kUserTableTag = "UserTable";
// The index is the WaveFormType value, 0 for "Sinus" to 9 for "User", so the order is part of the
// saved format.
const char* const kWaveformLabels[] = {"Sinus",         "Square",       "Triangle",   "RampUp",
                                       "RampDown",      "AnalogSquare", "Random S&H", "Chaos Lorenz",
                                       "Chaos Rossler", "User"};

// Used in the constructor's initialiser list to run the registration before the base class is
// built. It hands back its argument, which lives until that base constructor returns.
const String& Registered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}

void RegisterDescriptions()
{
    using namespace lfo;
    lfoIds.delayTime = Register(MakeSecondsDescription("DelayTime", "Delay Time"));
    lfoIds.riseTime = Register(MakeSecondsDescription("RiseTime", "Rise Time"));
    lfoIds.freq = Register(MakeFrequencyDescription(20.0f));
    lfoIds.depth = Register(MakeDepthDescription(true));
    lfoIds.phase = Register(MakePlainDescription("Phase", "Phase", 0.0f, 1.0f, 0.0f));

    ParameterDescription<std::int32_t> waveForm("WaveFormType", 0, IntParameterRange{0, 9},
                                                ParameterUnit::Generic, false, true);
    waveForm.displayName = "Waveform";
    for (std::int32_t i = 0; i < 10; ++i)
        waveForm.entries.push_back({i, String(kWaveformLabels[i])});
    waveForm.setupEnum();
    waveForm.SetFlag(ParameterFlag::modulatable, false);
    lfoIds.waveForm = Register(waveForm);

    auto manual = MakePlainDescription("ManualTrigger", "Manual Trigger", 0.0f, 1.0f, 0.0f);
    // Not saved: what counts is the moment the value rises, not where it stands.
    manual.SetFlag(ParameterFlag::serialize, false);
    lfoIds.manualTrigger = Register(manual);

    lfoIds.retrigger = Register(MakeTriggerModeDescription("Retrigger", 4));
    lfoIds.bipolar = Register(MakeFlagDescription("Bipolar", true));
    lfoIds.smooth = Register(MakeSmoothDescription());
}

/** A number as the user table takes it: finite only ("nan" and "inf" read as numbers but are none). */
bool ReadFiniteFloat(const char* text, float& value)
{
    // On failure the caller's value stays untouched. LoadAttributes and ReadUserTable act on the
    // result before they use it.
    bool ok = false;
    const float parsed = String(text).ToFloat(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
} // namespace

void LFO::RegisterParameters()
{
    std::call_once(lfoIdsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       RegisterDescriptions();
                   });
}

const LFO::ParameterIds& LFO::GetParameterIds() noexcept
{
    return lfoIds;
}

LFO::LFO(const String& elementName)
    : ControlSignalSource(Registered(String(kTypeName)), elementName, kBipolar)
{
    InitSineTables();
    SetStates(new LFOState(this), new LFOState(this));
    // One seed for the whole element: voices draw their held values from it in turn.
    holdSeed = random.NextSeed();
    // Gives the "User" waveform a shape before any document supplies one.
    ResetUserTable();

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lfoIds.delayTime, this, &LFO::GetDelayTime, &LFO::SetDelayTime));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lfoIds.riseTime, this, &LFO::GetRiseTime, &LFO::SetRiseTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lfoIds.freq, this, &LFO::GetFreq, &LFO::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lfoIds.depth, this, &LFO::GetDepth, &LFO::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lfoIds.phase, this, &LFO::GetPhase, &LFO::SetPhase));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lfoIds.smooth, this, &LFO::GetSmooth, &LFO::SetSmooth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lfoIds.manualTrigger, this, &LFO::GetManualTrigger,
                                                           &LFO::SetManualTrigger));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(lfoIds.waveForm, this, &LFO::GetWaveform,
                                                                  &LFO::SetWaveform));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(lfoIds.retrigger, this, &LFO::GetTriggerMode,
                                                                  &LFO::SetTriggerMode));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &LFO::GetSyncValue, &LFO::SetSyncToHost));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(lfoIds.bipolar, this, &LFO::GetBipolar, &LFO::SetBipolar));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({lfoIds.delayTime, lfoIds.riseTime, lfoIds.freq, lfoIds.depth, lfoIds.waveForm, lfoIds.phase, lfoIds.bipolar,
                       lfoIds.retrigger, lfoIds.smooth});
}

LFO::~LFO()
{
    // Voices drop their clones while this class is still whole.
    ReleaseVoiceStates();
}

// ---- Settings
// ------------------------------------------------------------------------------------------------

void LFO::SetWaveform(std::int32_t value)
{
    waveform = value;
}

void LFO::SetTriggerMode(std::int32_t mode)
{
    triggerMode = mode;
    const LfoTriggerMode used = lfo::ToTriggerMode(mode, LfoTriggerMode::Song);
    // Active in Retrigger mode alone; Legato isn't, though StartsWithVoice accepts it.
    SetActive(used == LfoTriggerMode::Retrigger);
    // In Song mode the new setting takes effect through a restart of the live state.
    if (used == LfoTriggerMode::Song)
        static_cast<LFOState*>(GetLiveState())->restartPending = true;
}

void LFO::SetSyncToHost(bool on)
{
    // Needed because the conversion below is its own reverse: a repeated call with the same
    // setting would turn the frequency into a beat length or back.
    if (on == syncToHost)
        return;
    syncToHost = on;
    auto* prototype = static_cast<LFOState*>(GetPrototypeState());
    // The same formula serves both directions. At tempo 120, 2 Hz becomes 120 / 60 / 2 = 1 beat,
    // and 1 beat becomes 2 Hz again, apart from the snapping.
    const float x = lastTempo * lfo::kMinutesPerSecond / prototype->freq;
    if (on)
        prototype->freq = lfo::SnapToDivision(x);
    else
        prototype->freq = std::isfinite(x) ? std::clamp(x, 0.0f, 20.0f) : 0.0f;
    // The frequency was written straight into the state, so listeners must be told here.
    EmitParameterChanged(*this, lfoIds.freq);
}

void LFO::SetBipolar(bool on)
{
    bipolar = on;
    // The source's polarity has to follow the flag; the constructor sets it to kBipolar.
    SetPolarity(on ? kBipolar : kUnipolar);
}

void LFO::SetFreq(LFOState* state, float value)
{
    state->freq = value;
    // The restart goes to the live state, whichever state received the value. In the other modes
    // no restart is requested.
    if (lfo::ToTriggerMode(triggerMode, LfoTriggerMode::Song) == LfoTriggerMode::Song)
        static_cast<LFOState*>(GetLiveState())->restartPending = true;
}

void LFO::SetPhase(LFOState* state, float value)
{
    state->phaseOffset = value;
    if (lfo::ToTriggerMode(triggerMode, LfoTriggerMode::Song) == LfoTriggerMode::Song)
        static_cast<LFOState*>(GetLiveState())->restartPending = true;
}

void LFO::SetManualTrigger(LFOState* state, float value)
{
    // A restart needs a rise through 0.5: 0.2 to 0.8 triggers, 0.8 to 0.9 doesn't, and the value
    // must fall to 0.5 or below before it can trigger again.
    const bool rising = value > 0.5f && !(state->manualTrigger > 0.5f);
    state->manualTrigger = value;
    // Before preparation the value is stored but its rise is used up: sending the same value again
    // later triggers nothing.
    if (IsPrepared() && rising)
        state->restartPending = true;
}

void LFO::ResetUserTable() noexcept
{
    for (std::uint32_t i = 0; i < kUserTablePoints; ++i)
    {
        const double x = static_cast<double>(static_cast<float>(i) * (1.0f / 256.0f));
        // A sine with flattened tops: index 64 is a quarter cycle and gives tanh(3), about 0.995.
        userTable[i] = static_cast<float>(std::tanh(3.0 * std::sin(x * 6.283185307179586)));
    }
    // The extra last point repeats the first, which closes the cycle. Whatever changes point 0
    // must renew it, as ReadUserTable does.
    userTable[kUserTablePoints] = userTable[0];
    userTableLoaded = false;
}

// ---- Voices
// --------------------------------------------------------------------------------------------------

bool LFO::StartsWithVoice(RenderContext&)
{
    // False for Song and NoRetrigger, whose phase doesn't depend on voice starts.
    const LfoTriggerMode mode = lfo::ToTriggerMode(triggerMode, LfoTriggerMode::Song);
    return mode == LfoTriggerMode::Retrigger || mode == LfoTriggerMode::Legato;
}

bool LFO::ReleasesWithVoice(RenderContext& context)
{
    // The same answer as for starts, so that a mode whose starts are counted hears of the releases
    // too.
    return StartsWithVoice(context);
}

void LFO::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    auto* state = static_cast<LFOState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    const bool legato = lfo::ToTriggerMode(triggerMode, LfoTriggerMode::Song) == LfoTriggerMode::Legato;
    // The count and the legato flag decide whether this start restarts the wave; a start that
    // doesn't leaves an earlier pending restart in place.
    if (lfo::CountVoiceStart(context, *state, state->voiceCount, legato, event))
        state->restartPending = true;
    // Drawn at every voice start with this waveform, even when the count asks for no restart.
    if (waveform == static_cast<std::int32_t>(LfoWaveform::RandomSampleHold))
        state->heldValue = DrawHeldValue();
}

float LFO::DrawHeldValue() noexcept
{
    holdSeed = holdSeed * 1664525u + 1013904223u;
    // The 64-bit seed is scaled by 2^-63 and lowered by 1, giving -1 to 1: a seed of 2^63 gives 0.
    return static_cast<float>(holdSeed) * 1.0842022e-19f - 1.0f;
}

// ---- Element
// -------------------------------------------------------------------------------------------------

ParameterId LFO::GetParameterId(const char* parameterName) const
{
    const ParameterId found = ControlSignalSource::GetParameterId(parameterName);
    // The older name is tried only when the base finds nothing, so a current parameter takes
    // precedence.
    if (found == 0 && parameterName != nullptr && std::strcmp(parameterName, "LfoEnvelopeFreq") == 0)
        return lfoIds.freq;
    return found;
}

void LFO::SetParent(Element* newParent)
{
    ControlSignalSource::SetParent(newParent);
    // Looked up here, once: the Song-mode render asks at every block.
    parentIsKeygroup = dynamic_cast<Keygroup*>(newParent) != nullptr;
}

bool LFO::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = ControlSignalSource::LoadAttributes(node, version);
    if (node == nullptr)
        return loaded;
    if (version == -1)
    {
        float value = 0.0f;
        const char* freq = node->Attribute("LfoEnvelopeFreq");
        // A legacy document without a readable frequency gets 2, whereas a missing rise or delay
        // time below leaves the parameter as it is.
        SetParameter(lfoIds.freq, freq != nullptr && ReadFiniteFloat(freq, value) ? value : 2.0f);
        if (const char* rise = node->Attribute("LfoEnvelopeRiseTime");
            rise != nullptr && ReadFiniteFloat(rise, value))
            SetParameter(lfoIds.riseTime, value);
        if (const char* delay = node->Attribute("LfoEnvelopePreDelay");
            delay != nullptr && ReadFiniteFloat(delay, value))
            SetParameter(lfoIds.delayTime, value);
        int type = 0;
        // Legacy types count from 1: type 1 is "Sinus", 0 here.
        if (node->QueryIntAttribute("LfoEnvelopeType", &type) == tinyxml2::XML_SUCCESS)
            SetParameter(lfoIds.waveForm, static_cast<std::int32_t>(type - 1));
        int retrigger = 0;
        if (node->QueryIntAttribute("EnableReTrigger", &retrigger) != tinyxml2::XML_SUCCESS)
        {
            const tinyxml2::XMLElement* parentNode =
                node->Parent() != nullptr ? node->Parent()->ToElement() : nullptr;
            // Without the attribute the place in the document decides: directly inside a
            // "Keygroup" node the LFO retriggers, elsewhere it doesn't.
            retrigger = parentNode != nullptr && std::strcmp(parentNode->Name(), "Keygroup") == 0 ? 1 : 0;
        }
        // Any positive number means Retrigger. Song and Legato can't come from a legacy document.
        SetParameter(lfoIds.retrigger, static_cast<std::int32_t>(retrigger > 0 ? LfoTriggerMode::Retrigger
                                                                            : LfoTriggerMode::NoRetrigger));
    }
    // Must come before the read: ReadUserTable leaves a point alone when its token is no number,
    // and values of an earlier load would otherwise show through.
    if (userTableLoaded)
        ResetUserTable();
    ReadUserTable(node->FirstChildElement(kUserTableTag));
    return loaded;
}

void LFO::ReadUserTable(const tinyxml2::XMLElement* tableNode)
{
    if (tableNode == nullptr || tableNode->GetText() == nullptr)
        return;
    // Trimmed because a leading blank would count as an empty token and shift the values by one
    // point.
    const std::string text = String(tableNode->GetText()).Trim().ToStdString();
    std::uint32_t index = 0;
    std::size_t at = 0;
    while (at <= text.size() && index < kUserTablePoints)
    {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        float value = 0.0f;
        // Each blank ends a token: two blanks in a row make an empty one, which is no number.
        if (end > at && ReadFiniteFloat(text.substr(at, end - at).c_str(), value))
            userTable[index] = value;
        // Counted for unreadable tokens too, so later values keep their places: "0.5 x 1" sets
        // points 0 and 2. Tokens beyond the table are ignored, and a short list leaves the
        // remaining points as they were.
        ++index;
        at = end + 1;
    }
    userTable[kUserTablePoints] = userTable[0];
    userTableLoaded = true;
    // The table has no parameter of its own, so the waveform's id announces the change.
    EmitParameterChanged(*this, lfoIds.waveForm);
}

void LFO::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    // The base save returns no node. Comparing the last child before and after shows whether one
    // was written, and keeps a sibling from being altered by mistake.
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    ControlSignalSource::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before)
        return;
    if (context.legacyFormat)
    {
        node->SetName("LfoEnvelope");
        const std::pair<const char*, const char*> renamed[] = {{"Freq", "LfoEnvelopeFreq"},
                                                               {"RiseTime", "LfoEnvelopeRiseTime"},
                                                               {"DelayTime", "LfoEnvelopePreDelay"},
                                                               {"Retrigger", "EnableReTrigger"}};
        for (const auto& [from, to] : renamed)
        {
            if (const char* text = node->Attribute(from))
            {
                // Copied first: the text belongs to the attribute that the next line deletes.
                const std::string kept(text);
                node->DeleteAttribute(from);
                node->SetAttribute(to, kept.c_str());
            }
        }
        node->DeleteAttribute("WaveFormType");
        // The reverse of the load's conversion: waveform 0 is written as 1.
        node->SetAttribute("LfoEnvelopeType", waveform + 1);
        node->SetAttribute("Version", "1");
    }
    // A default table isn't written, since the constructor rebuilds it.
    if (userTableLoaded)
    {
        String text;
        for (std::uint32_t i = 0; i < kUserTablePoints; ++i)
            text = text + String("%1 ").Arg(userTable[i]);
        // Trimming removes the blank that the loop leaves after the last value.
        node->InsertNewChildElement(kUserTableTag)->SetText(text.Trim().CStr());
    }
}
} // namespace vyr
