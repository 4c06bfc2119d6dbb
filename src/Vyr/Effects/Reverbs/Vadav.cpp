/*
 * Registers the parameters of a modulated reverb, binds them to accessors on a per-voice state,
 * and runs that state's BloomDsp network block by block. Registration fills an id table parallel
 * to the name table, and the constructor looks its ids up by name, so registration has to come
 * first. The setters defined here write into the state and mark the tail length stale, because
 * room, decay, freeze and pre-delay all change how long the reverb rings. The pre-delay alone
 * stays outside the kernel in its stored unit and is converted with the last known tempo when the
 * tail is asked for and at each block.
 */
#include "Vyr/Effects/Reverbs/Vadav.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Reverbs/ReverbTexts.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/SyncLinearParameterMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace vyr
{
namespace
{
// Position is the link between this table and vadavIds: entry 6, RoomSize, must be the seventh add
// in RegisterParameters, and entry 18, PreDelay, the nineteenth. Inserting or moving a name in one
// place only makes GetIdByName return another parameter's id without any error.
constexpr std::array<const char*, Vadav::kParameterCount> kVadavNames = {
    "ReverbGain", "ModDepth", "ModRate",   "Diffusion",      "Rise",       "Width",  "RoomSize",
    "DecayTime",  "DecayLow", "DecayHigh", "FreqLow",        "FreqHigh",   "Shape",  "Mix",
    "StructuralMode", "TapoutMode", "Freeze", "Rolloff", "PreDelay", "TapAmount"};
// Filled once by RegisterParameters and only read afterwards. Until then each entry is 0, the same
// value the lookups return for an unknown name or index.
std::array<ParameterId, Vadav::kParameterCount> vadavIds{};
std::once_flag vadavRegistered;
/** One step below 60000 in single precision: beats at a tempo to milliseconds. */
constexpr float kVadavMsPerMinute = 59999.996f;

ParameterId VadavId(const char* name) noexcept
{
    return Vadav::GetIdByName(name);
}

// The decay is stored as a multiplier, so its text in seconds needs the room size. Both the
// formatter and the parser read the room through here, which keeps shown and typed seconds on the
// same basis.
float VadavRoom(ParameterOwner* owner)
{
    return reverbtexts::CurrentRoom(owner, VadavId("RoomSize"));
}

String FormatVadavDecay(ParameterOwner* owner, const float& value)
{
    return reverbtexts::FormatDecaySeconds(value, VadavRoom(owner));
}

// Turns typed seconds back into the stored multiplier for the owner's current room, so the same
// text gives a different value once the room has changed.
bool ParseVadavDecay(ParameterOwner* owner, const String& text, float& value)
{
    return reverbtexts::ParseDecaySeconds(text, VadavRoom(owner), value);
}

ParameterDescription<float> VadavFloat(const char* name, const char* display, ParameterRange range, float value,
                                  ParameterUnit unit, const char* help)
{
    ParameterDescription<float> d(name, range, unit, nullptr, value);
    d.displayName = display;
    d.ownerType = "Vadav";
    d.helpText = help;
    return d;
}

ParameterDescription<float> VadavLogFloat(const char* name, const char* display, ParameterRange range, float value,
                                     ParameterUnit unit, float offset, const char* help)
{
    auto d = VadavFloat(name, display, range, value, unit, help);
    d.SetLogMapper(range, offset);
    return d;
}

// The default of 1 used by the callers is the geometric middle of 0.1 to 10: a tenfold cut and a
// tenfold boost lie equally far from it on a log scale.
ParameterDescription<float> VadavMultiplier(const char* name, const char* display, float value, const char* help)
{
    auto d = VadavLogFloat(name, display, {0.1f, 10.0f}, value, ParameterUnit::Generic, 0.0f, help);
    d.valueToText = reverbtexts::FormatMultiplier;
    d.textToValue = reverbtexts::ParseMultiplier;
    return d;
}

// Entries must be non-empty and listed in ascending order, since the range is taken from the first
// and last values: TapoutMode's five entries give 0 to 4. They are moved into the description only
// after that range has been read.
ParameterDescription<std::int32_t> VadavOptions(const char* name, std::int32_t value, std::vector<ParameterEntry> entries,
                                           const char* help)
{
    ParameterDescription<std::int32_t> d(name, value, IntParameterRange{entries.front().value, entries.back().value});
    d.displayName = name;
    d.ownerType = "Vadav";
    d.helpText = help;
    d.entries = std::move(entries);
    d.setupEnum();
    return d;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* VadavState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The copy constructor leaves voicePool null, so the clone learns its pool here, before its
    // Prepare hands that pool to the kernel. A null clone is passed on to the caller as it is.
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void VadavState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Vadav*>(GetOwner());
    if (owner == nullptr || owner->GetPrototypeState() == this)
        return;
    // The pre-delay starts where it is set: a voice's network must not glide into it at every note.
    dsp.preDelay = owner->PreDelayMilliseconds(preDelay);
    // Clamped while still signed: a negative count cast straight to size_t would become a huge
    // number of channels. The upper limit is 16.
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, 16));
    // voicePool is null for a state that was not made by Clone, and that is what sends the live
    // state's network to the heap and a voice's to its arena.
    dsp.Prepare(maxBlockSize, channels, sampleRate, voicePool);
}

// ---- Element ----------------------------------------------------------------------------------------------

void Vadav::RegisterParameters()
{
    // Every constructor calls this, so the work is guarded to run once per process, and concurrent
    // callers wait until the table is complete.
    std::call_once(
        vadavRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            std::size_t i = 0;
            // Each call stores the new id at the next index, so the sequence of add calls below is
            // the index order of vadavIds and has to follow kVadavNames exactly.
            auto add = [&](auto description) { vadavIds[i++] = registry.Register(description); };
            add(VadavFloat("ReverbGain", "Reverb Gain", {-20.0f, 20.0f}, 0.0f, ParameterUnit::Decibels,
                      "Output gain of the reverb signal in dB"));
            add(VadavFloat("ModDepth", "Modulation", {0.0f, 20.0f}, 4.0f, ParameterUnit::Cents,
                      "Pitch modulation depth in cents for chorus-like movement"));
            add(VadavMultiplier("ModRate", "Mod. Rate", 1.0f, "Speed of the pitch modulation as a multiplier"));
            add(VadavFloat("Diffusion", "Diffusion", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                      "Amount of diffusion applied to smear transients"));
            add(VadavFloat("Rise", "Rise", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized,
                      "Controls the bloom envelope rise time as a fraction of decay"));
            add(VadavFloat("Width", "Width", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                      "Stereo width of the reverb output"));
            {
                auto d = VadavLogFloat("RoomSize", "Room Size", {4.0f, 50.0f}, 20.0f, ParameterUnit::Generic, 0.0f,
                                  "Virtual room size in meters, affects delay lengths and decay");
                d.valueToText = reverbtexts::FormatRoom;
                add(d);
            }
            {
                // The value is a multiplier from 0.1 to 10 although the user sees seconds. The two
                // converters get the owner as an argument and so can look up its room.
                auto d = VadavLogFloat("DecayTime", "Decay Time", {0.1f, 10.0f}, 1.0f, ParameterUnit::Generic, 0.0f,
                                  "Reverb decay time multiplier relative to room size");
                d.valueToText = FormatVadavDecay;
                d.textToValue = ParseVadavDecay;
                add(d);
            }
            add(VadavMultiplier("DecayLow", "Bass Decay", 1.0f, "Low frequency decay multiplier relative to main decay"));
            add(VadavMultiplier("DecayHigh", "Hi Decay", 1.0f, "High frequency decay multiplier relative to main decay"));
            add(VadavLogFloat("FreqLow", "Bass Xover", {10.0f, 1000.0f}, 250.0f, ParameterUnit::Hertz, 0.1f,
                         "Crossover frequency between bass and mid decay bands"));
            add(VadavLogFloat("FreqHigh", "Hi Xover", {2000.0f, 20000.0f}, 12000.0f, ParameterUnit::Hertz, 0.1f,
                         "Crossover frequency between mid and high decay bands"));
            add(VadavFloat("Shape", "Shape", {0.0f, 1.0f}, 0.3f, ParameterUnit::PercentNormalized,
                      "Controls the density distribution of the reverb tail"));
            add(VadavFloat("Mix", "Mix", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized, "Dry/wet mix balance"));
            add(VadavOptions("StructuralMode", 0, {{0, "Single"}, {1, "Parallel"}, {2, "Serial"}},
                        "Reverb network topology: single, parallel, or serial tanks"));
            add(VadavOptions("TapoutMode", 1, {{0, "Flat"}, {1, "Natural"}, {2, "Tail"}, {3, "Rising"}, {4, "Depth"}},
                        "Controls how delay line taps are mixed for the output"));
            {
                ParameterDescription<bool> d("Freeze", false);
                d.displayName = "Freeze";
                d.ownerType = "Vadav";
                d.helpText = "Freezes the reverb tail in an infinite sustain";
                // Freeze is left out of serialized data, so a stored frozen state does not come
                // back on loading.
                d.SetFlag(ParameterFlag::serialize, false);
                add(d);
            }
            add(VadavLogFloat("Rolloff", "Rolloff", {2000.0f, 20000.0f}, 20000.0f, ParameterUnit::Hertz, 0.1f,
                         "High frequency rolloff filter cutoff"));
            {
                auto d = VadavFloat("PreDelay", "Pre Delay", {0.0f, kMaxPreDelayMs}, 0.0f,
                               ParameterUnit::SyncMilliSeconds, "Initial delay before the reverb onset");
                auto mapper = std::make_shared<SyncLinearParameterMapper>(ParameterRange{0.0f, kMaxPreDelayMs});
                // The division limits 16 and 28 appear here and again in the description's
                // firstDivision and lastDivision. Change them together, or the mapper and the
                // description disagree about the selectable divisions.
                mapper->SetDivisionRange({16, 28});
                d.SetMapper(mapper);
                d.firstDivision = 16;
                d.lastDivision = 28;
                add(d);
            }
            add(VadavFloat("TapAmount", "TapAmount", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                      "Blend amount for the selected tapout mode"));
        });
}

ParameterId Vadav::GetParameterIdAt(std::size_t index) noexcept
{
    return index < kParameterCount ? vadavIds[index] : 0;
}

// Exact, case-sensitive search through the parallel name table. It returns 0 for an unknown name
// and also for a known one before registration; name must not be null, as strcmp reads it.
ParameterId Vadav::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kVadavNames[i], name) == 0)
            return vadavIds[i];
    return 0;
}

Vadav::Vadav(const String& elementName) : BasicProcessingElement("Vadav", elementName)
{
    // Must precede the bind calls and the order list below: both resolve names through vadavIds,
    // which would otherwise still yield 0.
    RegisterParameters();
    SetDisplayType("Vadav");
    // Two separate states, each with this element as its owner, through which Prepare later finds
    // the pre-delay conversion.
    SetStates(new VadavState(this), new VadavState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Pairs one parameter id with its accessors. The value type comes from the getter's return
    // type, so a float, integer or bool setting needs no explicit type. The call with nullptr sits
    // inside decltype and is never executed.
    auto bind = [&](const char* name, auto getter, auto setter)
    {
        using Value = std::remove_cvref_t<decltype((this->*getter)(nullptr))>;
        infos.push_back(std::make_unique<ParameterInfo<Value>>(VadavId(name), this, getter, setter));
    };
    bind("ModDepth", &Vadav::GetModDepth, &Vadav::SetModDepth);
    bind("ModRate", &Vadav::GetModRate, &Vadav::SetModRate);
    bind("Diffusion", &Vadav::GetDiffusion, &Vadav::SetDiffusion);
    bind("Rise", &Vadav::GetRise, &Vadav::SetRise);
    bind("Width", &Vadav::GetWidth, &Vadav::SetWidth);
    bind("RoomSize", &Vadav::GetRoomSize, &Vadav::SetRoomSize);
    bind("DecayTime", &Vadav::GetDecayTime, &Vadav::SetDecayTime);
    bind("DecayLow", &Vadav::GetDecayLow, &Vadav::SetDecayLow);
    bind("DecayHigh", &Vadav::GetDecayHigh, &Vadav::SetDecayHigh);
    bind("FreqLow", &Vadav::GetFreqLow, &Vadav::SetFreqLow);
    bind("FreqHigh", &Vadav::GetFreqHigh, &Vadav::SetFreqHigh);
    bind("Shape", &Vadav::GetShape, &Vadav::SetShape);
    bind("Mix", &Vadav::GetMix, &Vadav::SetMix);
    bind("Rolloff", &Vadav::GetRolloff, &Vadav::SetRolloff);
    bind("PreDelay", &Vadav::GetPreDelay, &Vadav::SetPreDelay);
    bind("TapAmount", &Vadav::GetTapAmount, &Vadav::SetTapAmount);
    bind("ReverbGain", &Vadav::GetReverbGain, &Vadav::SetReverbGain);
    bind("StructuralMode", &Vadav::GetStructuralMode, &Vadav::SetStructuralMode);
    bind("TapoutMode", &Vadav::GetTapoutMode, &Vadav::SetTapoutMode);
    bind("Freeze", &Vadav::GetFreeze, &Vadav::SetFreeze);
    // The sync switch belongs to the element, not to a state: its accessors take no VadavState,
    // and all voices share the one flag in tempo. Its id comes from the base class, not from
    // vadavIds.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Vadav::GetSyncToHost, &Vadav::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // A second ordering of the same 20 parameters, independent of the registration order. It may
    // be rearranged freely, but a misspelt name would put id 0 into the table.
    std::vector<ParameterId> order;
    for (const char* name : {"DecayTime", "RoomSize", "Shape", "Diffusion", "Rise", "DecayLow", "FreqLow",
                             "DecayHigh", "FreqHigh", "Freeze", "ModDepth", "ModRate", "Rolloff", "Mix", "Width",
                             "PreDelay", "StructuralMode", "TapoutMode", "TapAmount", "ReverbGain"})
        order.push_back(VadavId(name));
    SetGenericIdTable(order);
}

void Vadav::SetRoomSize(VadavState* s, float v)
{
    s->dsp.SetRoomSize(v);
    // The decay's seconds depend on the room: views of the value set (not of a modulated voice) are told.
    if (s == GetPrototypeState())
        EmitParameterChanged(*this, VadavId("DecayTime"));
    InvalidateTail();
}

void Vadav::SetDecayTime(VadavState* s, float v)
{
    s->dsp.SetDecayTime(v);
    InvalidateTail();
}

void Vadav::SetDecayLow(VadavState* s, float v)
{
    s->dsp.SetDecayLow(v);
    InvalidateTail();
}

void Vadav::SetDecayHigh(VadavState* s, float v)
{
    s->dsp.SetDecayHigh(v);
    InvalidateTail();
}

void Vadav::SetFreeze(VadavState* s, bool v)
{
    s->dsp.SetFreeze(v);
    // A tail frozen while the input is silent must not go to sleep after the old finite length.
    InvalidateTail();
}

void Vadav::SetPreDelay(VadavState* s, float v)
{
    // Only the stored value changes, in milliseconds or in beats depending on the sync flag. The
    // kernel receives it through PreDelayMilliseconds in the next Process, because a later tempo
    // change must be able to move it again.
    s->preDelay = v;
    InvalidateTail();
}

// Without sync the stored value already is milliseconds. With sync it is beats: 0.25 at 120 BPM
// gives 0.25 x 59999.996 / 120, just under 125 ms. One beat at that tempo would be about 500 ms
// and ends at the 250 ms limit. The division relies on lastTempo being above zero.
float Vadav::PreDelayMilliseconds(float stored) const noexcept
{
    float ms = stored;
    if (tempo.sync)
        ms = stored * kVadavMsPerMinute / tempo.lastTempo;
    return HeldInRange(ms, 0.0f, kMaxPreDelayMs);
}

void Vadav::SetSyncToHost(bool on)
{
    // Setting the same state twice must change nothing; a second conversion would treat beats as
    // milliseconds or the reverse.
    if (on == tempo.sync)
        return;
    // The conversion starts from the prototype's value as set. Switching off at 120 BPM turns 0.25
    // beats into about 125 ms; if the flag were cleared first, PreDelayMilliseconds would return
    // 0.25 ms instead.
    auto* prototype = static_cast<VadavState*>(GetPrototypeState());
    // Converted while the flag still says what the stored value is.
    const float converted = on ? tempo.SecondsToDivisionBeats(prototype->preDelay * 0.001f)
                               : PreDelayMilliseconds(prototype->preDelay);
    tempo.sync = on;
    // Through the parameter path: the live state and the voices take the converted value at the next apply step.
    WriteConvertedValue(*this, VadavId("PreDelay"), prototype->preDelay, converted);
}

// Returns -1 when the context has no state for this element. Otherwise it writes the converted
// pre-delay into the kernel before asking, so a setting or tempo changed since the last block is
// already counted.
std::int32_t Vadav::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<VadavState*>(context.GetElementState(*this));
    if (state == nullptr)
        return -1;
    // The pre-delay as the next block hands it over.
    state->dsp.SetPreDelay(PreDelayMilliseconds(state->preDelay));
    return state->dsp.GetTailLength();
}

void Vadav::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                    float* const* channels, bool& silent)
{
    auto& state = static_cast<VadavState&>(base);
    // A context without a tempo reports nothing usable, so the last positive one is kept. Synced
    // pre-delays then hold their length, and no zero from here reaches the division in
    // PreDelayMilliseconds.
    if (context.tempo > 0.0f)
        tempo.lastTempo = context.tempo;
    // Converted anew each block, since a synced pre-delay moves with the tempo even when the
    // parameter does not. The comparison keeps SetPreDelay from being called when the result is
    // unchanged.
    const float ms = PreDelayMilliseconds(state.preDelay);
    if (ms != state.dsp.preDelay)
        state.dsp.SetPreDelay(ms);
    state.dsp.Process(channels, static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), frames);
    // Cleared even for silent input, because the network may still be ringing.
    silent = false;
}

void Vadav::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

// The base call comes first so that the reservation looks for its keygroup from the new position
// in the tree. PrepareSecondState repeats the reservation, as the size also depends on the sample
// rate.
void Vadav::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

// Asks for one voice's share: the network's floats at the current sample rate in bytes, the cloned
// state itself, and 128 bytes on top. Anything more that a clone takes from the pool has to be
// added here, or the arena can run short when a note starts.
void Vadav::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, BloomDsp::MemoryFloats(GetSampleRate()) * sizeof(float) +
                                               sizeof(VadavState) + 128);
}
} // namespace vyr
