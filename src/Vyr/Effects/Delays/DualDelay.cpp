/*
 * Adapts the stereo dual delay kernel to the element system: registers and binds its parameters,
 * converts some of them to and from text, and feeds tempo and audio to the kernel held in each
 * state. Parameter edits land in the kernel's settings, and the filter ones also mark it dirty.
 * The delay time field holds seconds or beats depending on the sync switch, so tempo and switch
 * are copied into the kernel before it processes, idles or reports a tail. Saved documents carry a
 * version, which lets loading convert an older modulation depth.
 */
#include "Vyr/Effects/Delays/DualDelay.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace vyr
{
namespace
{
// Indexed by DualDelay::Index and filled once by RegisterParameters; the constructor also copies
// it whole as the generic id table, so its order matters beyond this file.
std::array<ParameterId, DualDelay::kCount> dualDelayIds{};
std::once_flag dualDelayRegistered;

/** The float fields in parameter order (Interpolation, the last, is an int). */
constexpr float DualDelaySettings::* kDualFields[DualDelay::kInterpolation] = {
    &DualDelaySettings::delayTime,      &DualDelaySettings::feedback,      &DualDelaySettings::lowCut,
    &DualDelaySettings::highCut,        &DualDelaySettings::peakFreq,      &DualDelaySettings::peakGain,
    &DualDelaySettings::peakQ,          &DualDelaySettings::mix,           &DualDelaySettings::rotation,
    &DualDelaySettings::inputWidth,     &DualDelaySettings::outputWidth,   &DualDelaySettings::delayRatio,
    &DualDelaySettings::feedbackRatio,  &DualDelaySettings::inputRotation, &DualDelaySettings::outputRotation,
    &DualDelaySettings::modDepth,       &DualDelaySettings::modRate,       &DualDelaySettings::modChannelOffset};

// In the order of the integer value: 0 is Drop, 1 is Linear, 2 is Cubic.
constexpr const char* kInterpolationNames[] = {"Drop", "Linear", "Cubic"};

ParameterDescription<float> DualFloat(const char* name, const char* display, ParameterRange range, float value,
                                  ParameterUnit unit, std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    // Smoothing is not decided here but in the add helper of RegisterParameters, which knows the
    // index.
    ParameterDescription<float> d(name, range, unit, std::move(mapper), value);
    d.displayName = display;
    d.ownerType = "DualDelay";
    return d;
}

ParameterDescription<float> DualLogFloat(const char* name, const char* display, ParameterRange range, float value)
{
    // Built without a mapper, then given a logarithmic one over the same range. The range must
    // start above zero for that, as the 20 Hz and 1000 Hz lower limits do.
    ParameterDescription<float> d = DualFloat(name, display, range, value, ParameterUnit::Hertz);
    d.SetLogMapper(range);
    return d;
}

/** The number in a text, trimmed. */
bool ReadDualNumber(const String& text, float& number)
{
    bool ok = false;
    // number is overwritten even when the text does not parse, so callers read into a local and
    // leave their own output untouched on failure.
    number = text.Trim().ToFloat(&ok);
    return ok;
}

} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DualDelayState::DualDelayState(const DualDelayState& other) noexcept : ProcessingElementState(other)
{
    // Copies only the settings base of the kernel. Taking the whole kernel would make both states
    // share the same delay lines.
    static_cast<DualDelaySettings&>(dsp) = other.dsp;
}

ElementState* DualDelayState::Clone(MemoryPool& pool) const
{
    // Builds the copy in the pool, then ties its buffer memory to that pool, so that the clone's
    // Prepare takes its lines from the voice's arena.
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void DualDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<DualDelay*>(GetOwner());
    // The prototype holds values only and gets no lines. The negated comparison rejects a rate of
    // zero, a negative one and NaN alike.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
    {
        dsp.Prepare(sampleRate, nullptr);
        return;
    }
    // FloatsFor and the kernel's Prepare must be given the same rate, since the one sizes the
    // block that the other lays out.
    dsp.Prepare(sampleRate, memory.Take(DualDelayDsp::FloatsFor(sampleRate)));
}

void DualDelayState::Reset()
{
    dsp.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void DualDelay::RegisterParameters()
{
    // Runs once per process however many elements are made; a second thread waits here until the
    // ids are filled in.
    std::call_once(
        dualDelayRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            auto add = [&](std::size_t index, auto description)
            {
                // The description arrives by value, so this changes the copy that is about to be
                // registered. Delay time is the one float without parameter smoothing.
                description.smoothed = index != kDelayTime;
                dualDelayIds[index] = registry.Register(description);
            };
            const ParameterRange delay{DualDelayDsp::kMinSeconds, DualDelayDsp::kMaxSeconds};
            add(kDelayTime, DualFloat("DelayTime", "Delay Time", delay, 0.125f, ParameterUnit::SyncSeconds,
                                  std::make_shared<SyncLogMapper>(delay, 0.01f)));
            add(kFeedback, DualFloat("Feedback", "Feedback", {0.0f, 1.0f}, 0.3f, ParameterUnit::PercentNormalized));
            add(kLowCut, DualLogFloat("LowCut", "Low Cut", {20.0f, 4000.0f}, 20.0f));
            add(kHighCut, DualLogFloat("HighCut", "High Cut", {1000.0f, 20000.0f}, 20000.0f));
            add(kPeakFreq, DualLogFloat("PeakFreq", "Peak Freq", {20.0f, 20000.0f}, 1000.0f));
            add(kPeakGain, DualFloat("PeakGain", "Peak Gain", {-20.0f, 20.0f}, 0.0f, ParameterUnit::Decibels));
            add(kPeakQ, DualFloat("PeakQ", "Peak Q", {0.1f, 10.0f}, 1.0f, ParameterUnit::Generic));
            add(kMix, DualFloat("Mix", "Mix", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized));
            {
                auto d = DualFloat("Rotation", "Rotation", {-180.0f, 180.0f}, 0.0f, ParameterUnit::Generic);
                // The value stays a plain number of degrees; these two functions only add and
                // remove the degree sign.
                d.valueToText = FormatDegrees;
                d.textToValue = ParseDegrees;
                add(kRotation, d);
            }
            add(kInputWidth, DualFloat("InputWidth", "Input Width", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized));
            add(kOutputWidth,
                DualFloat("OutputWidth", "Output Width", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized));
            // Both ratios share one range and one text form. With 0.9 as the limit, the factor
            // shown for the reduced side, 1 minus the size of the value, stays between 0.1 and 1.
            for (const auto& [index, name, display] :
                 {std::tuple{kDelayRatio, "DelayRatio", "Delay Ratio"},
                  std::tuple{kFeedbackRatio, "FeedbackRatio", "Feedback Ratio"}})
            {
                auto d = DualFloat(name, display, {-0.9f, 0.9f}, 0.0f, ParameterUnit::Generic);
                d.valueToText = FormatSideRatio;
                d.textToValue = ParseSideRatio;
                add(index, d);
            }
            add(kInputRotation, DualFloat("InputRotation", "Input Rotation", {-1.0f, 1.0f}, 0.0f, ParameterUnit::Generic));
            add(kOutputRotation,
                DualFloat("OutputRotation", "Output Rotation", {-1.0f, 1.0f}, 0.0f, ParameterUnit::Generic));
            add(kModDepth, DualFloat("ModDepth", "Mod Depth", {0.0f, 20.0f}, 0.0f, ParameterUnit::MilliSeconds));
            add(kModRate, DualFloat("ModRate", "Mod Rate", {0.1f, 10.0f}, 1.0f, ParameterUnit::Hertz));
            add(kModChannelOffset,
                DualFloat("ModChannelOffset", "Mod Channel Offset", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized));
            // An int description does not fit the float settings of the add calls above, so it is
            // registered directly. The default 1 selects Linear.
            ParameterDescription<std::int32_t> interpolation("Interpolation", 1, IntParameterRange{0, 2});
            interpolation.displayName = "Interpolation";
            interpolation.ownerType = "DualDelay";
            MakeEnumEntries(interpolation, kInterpolationNames, 3);
            dualDelayIds[kInterpolation] = registry.Register(interpolation);
        });
}

ParameterId DualDelay::GetParameterIdAt(std::size_t index) noexcept
{
    // Returns 0 for an index out of range, and for a valid index while nothing is registered yet.
    return index < kCount ? dualDelayIds[index] : 0;
}

String DualDelay::FormatDegrees(ParameterOwner*, const float& value)
{
    // The two escaped bytes are the degree sign in UTF-8; ParseDegrees strips the same sequence.
    return String("%1\xC2\xB0").Arg(String::FromFloat(value, 1));
}

bool DualDelay::ParseDegrees(ParameterOwner*, const String& text, float& value)
{
    float number = 0.0f;
    // The sign is optional: "90" and "90" followed by the degree sign both give 90. On failure
    // value keeps what it had.
    if (!ReadDualNumber(text.Replace(String("\xC2\xB0"), String()), number))
        return false;
    value = number;
    return true;
}

String DualDelay::FormatSideRatio(ParameterOwner*, const float& value)
{
    // The sign of the value picks the side and its size is how much that side is reduced: 0.25
    // reads as R x 0.75, -0.25 as L x 0.75. Zero favours neither side and gets a word of its own.
    if (value == 0.0f)
        return String("Same");
    return value > 0.0f ? String("R x %1").Arg(String::FromFloat(1.0f - value, 2))
                        : String("L x %1").Arg(String::FromFloat(1.0f + value, 2));
}

bool DualDelay::ParseSideRatio(ParameterOwner*, const String& text, float& value)
{
    const String trimmed = text.Trim();
    float number = 0.0f;
    if (trimmed.StartsWith(String("R x")) || trimmed.StartsWith(String("L x")))
    {
        // Drops the three characters of the prefix; the space after them goes with the trimming in
        // ReadDualNumber.
        if (!ReadDualNumber(trimmed.Mid(3), number))
            return false;
        // Inverts FormatSideRatio: R x 0.75 gives 1 - 0.75 = 0.25, and L x 0.75 gives 0.75 - 1 =
        // -0.25.
        value = trimmed.StartsWith(String("R x")) ? 1.0f - number : number - 1.0f;
        return true;
    }
    if (trimmed == String("Same"))
    {
        value = 0.0f;
        return true;
    }
    if (!ReadDualNumber(trimmed, number))
        return false;
    // A bare number is read as the factor, with its sign choosing the side: 0.75 gives 0.25 and
    // -0.75 gives -1 + 0.75 = -0.25. A plain 1 gives 0, the same as typing Same.
    value = number >= 0.0f ? 1.0f - number : -1.0f - number;
    return true;
}

DualDelay::DualDelay(const String& elementName) : DelayElement("DualDelay", elementName)
{
    // The ids must exist before the infos and the generic table below copy them.
    RegisterParameters();
    SetDisplayType("Dual Delay");
    SetStates(new DualDelayState(this), new DualDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The loop stops before kInterpolation, the last index, because the accessors for floats look
    // their member up in a table that has no entry for it.
    for (std::size_t i = 0; i < kInterpolation; ++i)
        infos.push_back(std::make_unique<ParameterInfo<float>>(dualDelayIds[i], this, &DualDelay::GetValue,
                                                               &DualDelay::SetValue, i));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        dualDelayIds[kInterpolation], this, &DualDelay::GetInterpolation, &DualDelay::SetInterpolation));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &DualDelay::GetSyncToHost, &DualDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // The nineteen ids take positions 0 to 18 in enum order and the sync switch takes 19.
    // Inserting or moving an Index entry therefore shifts the generic names after it.
    std::vector<ParameterId> generic(dualDelayIds.begin(), dualDelayIds.end());
    generic.push_back(ProcessingElement::GetSyncToHostId());
    SetGenericIdTable(std::move(generic));
}

float DualDelay::GetValue(DualDelayState* s, std::size_t i) const
{
    // No bounds check: i must be below kInterpolation, which the constructor's loop guarantees for
    // the bound parameters.
    return s->dsp.*kDualFields[i];
}

void DualDelay::SetValue(DualDelayState* s, std::size_t i, float v)
{
    s->dsp.*kDualFields[i] = v;
    // Just the five filter parameters mark the kernel dirty; the others are simply stored. A new
    // filter parameter has to be added to this test.
    if (i == kLowCut || i == kHighCut || i == kPeakFreq || i == kPeakGain || i == kPeakQ)
        s->dsp.MarkDirty();
}

std::int32_t DualDelay::GetInterpolation(DualDelayState* s) const
{
    return s->dsp.interpolation;
}

void DualDelay::SetInterpolation(DualDelayState* s, std::int32_t v)
{
    // Goes through the kernel's own setter, unlike the floats, which are written straight into the
    // settings.
    s->dsp.SetInterpolation(v);
}

void DualDelay::SetSyncToHost(bool on)
{
    // Converting twice would treat beats as seconds or the reverse, so a call that changes nothing
    // must stop here.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<DualDelayState*>(GetPrototypeState());
    // The prototype's delay time is still in the old unit at this point; the way back to seconds
    // is also given the parameter's limits.
    const float converted =
        on ? tempo.SecondsToDivisionBeats(prototype->dsp.delayTime)
           : tempo.BeatsToSeconds(prototype->dsp.delayTime, DualDelayDsp::kMinSeconds, DualDelayDsp::kMaxSeconds);
    WriteConvertedValue(*this, dualDelayIds[kDelayTime], prototype->dsp.delayTime, converted);
}

std::size_t DualDelay::VoiceBytes() const
{
    // Reserves for the element's current rate what a clone's Prepare will take at the same rate,
    // plus 64 bytes.
    return DualDelayDsp::FloatsFor(GetSampleRate()) * sizeof(float) + 64;
}

namespace
{
/** The element's tempo and sync into a state's kernel. */
void TakeDualTempo(DualDelayDsp& dsp, const TempoSync& tempo) noexcept
{
    // delayTime means beats when sync is on, so the kernel must receive the tempo and the switch
    // together, ahead of any call that uses the delay time.
    dsp.tempo = tempo.lastTempo;
    dsp.tempoSync = tempo.sync;
}
} // namespace

std::int32_t DualDelay::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<DualDelayState*>(context.GetElementState(*this));
    // A context that holds no state for this element yields -1 in place of a length.
    if (state == nullptr)
        return -1;
    TakeDualTempo(state->dsp, tempo);
    return state->dsp.GetTailLength();
}

void DualDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool& silent)
{
    auto& state = static_cast<DualDelayState&>(base);
    // Stored before the channel test, so the element's tempo follows the context even on a bus
    // that passes unchanged, and SetSyncToHost converts with a current value.
    tempo.lastTempo = context.tempo;
    TakeDualTempo(state.dsp, tempo);
    // The kernel is stereo: a narrower bus passes unchanged.
    if (GetChannelCount() < 2)
        return;
    state.dsp.Process(channels[0], channels[1], frames);
    // Reached only when the kernel has run, since its lines may still sound after the input has
    // stopped. On a narrower bus the caller's flag is left as it was.
    silent = false;
}

void DualDelay::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<DualDelayState&>(base);
    tempo.lastTempo = context.tempo;
    TakeDualTempo(state.dsp, tempo);
    // There is no audio to work on here; the kernel is only told how many frames go by, with tempo
    // and sync refreshed as in Process.
    state.dsp.ProcessIdle(frames);
}

void DualDelay::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    // Marks the depth as already in its present unit, so LoadAttributes leaves it alone when the
    // document is read back.
    version = 1;
    BasicProcessingElement::SaveAttributes(node, version);
}

bool DualDelay::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base has to load first, because the conversion below starts from the depth it puts into
    // the prototype. A failed read converts nothing.
    const bool read = BasicProcessingElement::LoadAttributes(node, version);
    if (read && version <= 0)
    {
        const float depth = static_cast<DualDelayState*>(GetPrototypeState())->dsp.modDepth;
        // A stored depth of 1 becomes about 6.28, while 4 would become 25.1 and is held at 20, the
        // top of the parameter's range. The new value is set as a parameter rather than written
        // into the field.
        Element::SetParameter(dualDelayIds[kModDepth], std::clamp(depth * 6.28318548f, 0.0f, 20.0f));
    }
    return read;
}
} // namespace vyr
