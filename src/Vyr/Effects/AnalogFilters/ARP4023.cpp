/*
 * Registers and runs a voltage-scaled resonant low-pass as an element whose parameter values live
 * in a state holding one circuit per channel. Setters store a value and, where the circuits depend
 * on it, raise the dirty flag; the next Process sees the flag, works out the coefficients and
 * copies them with the switches into each circuit. A block is then scaled to volts, spread over a
 * faster working rate if asked, solved and scaled back. GetTailLength tunes a throwaway circuit to
 * the lowest cutoff in reach to learn how long the sound rings. Ids and the resonance table are
 * set up once, before an element binds its parameters.
 */
#include "Vyr/Effects/AnalogFilters/ARP4023.h"

#include "Vyr/DSP/ARP4023DiodeTable.h"
#include "Vyr/DSP/SampleHoldOversampling.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Filled once by RegisterParameters and only read afterwards; each id is 0 until then.
struct ARP4023Ids
{
    ParameterId voltageReference = 0;
    ParameterId oversampling = 0;
    ParameterId highPass = 0;
    ParameterId otaSaturation = 0;
    ParameterId opaSaturation = 0;
    ParameterId altOutput = 0;
};
ARP4023Ids arpIds;
std::once_flag arpRegistered;
constexpr const char* kARP4023Owner = "ARP4023";
/** The lowest cutoff a circuit is given: modulation can carry "Freq" to 0 or below. */
constexpr float kARPLowestCutoff = 0.01f;
/** Where the warped cutoff 2 tan(pi f T) is held, as a fraction of the working rate: at one half it is
    unbounded. */
constexpr float kARPHighestCutoff = 0.49f;
// In seconds, the floor of a finite tail: 48 frames at 48 kHz.
constexpr double kARPShortestTail = 0.001;
/** A tail lets the sound fall 80 dB, as ln(10^4). */
constexpr double kARPTailDecay = 9.210340371976184;
/** The lowest cutoff a tail is measured at, and the longest tail: beyond it the ring counts as endless. */
constexpr double kARPTailCutoff = 20.0;
constexpr double kARPLongestTail = 60.0;

// A value that is no number fails the comparison and comes out as the lowest, where std::clamp
// would hand it on into the coefficients.
float ARPClamp(float value, float lowest, float highest) noexcept
{
    return value > lowest ? std::min(value, highest) : lowest;
}

// Reserving all kMaxChannels up front lets later resizes within that capacity neither allocate nor
// move circuits. Catching bad_alloc keeps the noexcept promise, and the empty vector left behind
// makes Process return early.
void FreshCircuits(std::vector<ARP4023Circuit, PoolAllocator<ARP4023Circuit>>& channels,
                   std::size_t count) noexcept
{
    try
    {
        channels.reserve(ARP4023State::kMaxChannels);
        channels.assign(count, ARP4023Circuit{});
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
        channels.clear();
    }
}

template <typename Value>
ParameterId RegisterOwned(ParameterDescription<Value> description, const char* displayName)
{
    description.displayName = displayName;
    description.ownerType = kARP4023Owner;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ARP4023State::ARP4023State(const ARP4023State& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), note(other.note),
      voltageReference(other.voltageReference), keyTracking(other.keyTracking), highPass(other.highPass),
      opaSaturation(other.opaSaturation), otaSaturation(other.otaSaturation), altOutput(other.altOutput),
      channels(PoolAllocator<ARP4023Circuit>(pool))
{
    // Neither the sound nor the coefficients of the other circuits are copied. The dirty flag
    // keeps its default of true, so the clone works out its own coefficients on its first Process.
    FreshCircuits(channels, other.channels.size());
}

// The object and its circuits draw on the same pool, so the clone must not outlive it.
ElementState* ARP4023State::Clone(MemoryPool& pool) const
{
    return new (pool) ARP4023State(*this, &pool);
}

// The order matters: FreshCircuits reserves the storage that Reset then resizes into. The circuits
// are new and hold zero matrices, so the dirty flag has to be up before the next Process.
void ARP4023State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    FreshCircuits(channels, 0);
    Reset();
    dirty = true;
}

void ARP4023State::Reset()
{
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    // Holding the size to the capacity keeps Reset from allocating. With no storage reserved the
    // capacity is 0 and the state filters nothing.
    if (channels.size() != wanted)
        channels.resize(std::min(wanted, channels.capacity()));
    for (ARP4023Circuit& circuit : channels)
        circuit.Clear();
}

std::int32_t ARP4023State::Factor() const noexcept
{
    return std::clamp(oversampling, 1, 4);
}

float ARP4023State::Cutoff() const noexcept
{
    const float rate = GetSampleRate();
    const float tracked =
        KeyTrackedCutoff(ARPClamp(freq, kARPLowestCutoff, 20000.0f), ARPClamp(keyTracking, 0.0f, 1.0f), note);
    // Whichever limit is lower wins. At 48 kHz without oversampling that is 0.49 * 48000 = 23520
    // Hz; at factor 2 the warp limit moves up to 47040 Hz, so half the base rate, 24000 Hz, holds
    // instead.
    const float highest = std::min(0.5f * rate, kARPHighestCutoff * rate * static_cast<float>(Factor()));
    return ARPClamp(tracked, kARPLowestCutoff, highest);
}

// The inputs are worked out once because they are the same for each channel. SetCoefficients
// leaves the integrator voltages s0 and s1 alone, so a parameter change does not restart them.
void ARP4023State::UpdateCoefficients() noexcept
{
    dirty = false;
    const double cutoff = Cutoff();
    const std::size_t row = ARP4023Circuit::ResonanceRow(q);
    const double position = ARPClamp(highPass, 0.0f, 1.0f);
    const double rate = static_cast<double>(GetSampleRate() * static_cast<float>(Factor()));
    for (ARP4023Circuit& circuit : channels)
    {
        circuit.opaSaturation = opaSaturation;
        circuit.otaSaturation = otaSaturation;
        circuit.altOutput = altOutput;
        circuit.SetCoefficients(cutoff, row, position, rate);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void ARP4023::RegisterParameters()
{
    // Each constructor calls this, and call_once makes the later calls do nothing. The shared
    // filter parameters come first because the constructor binds them too, and the diode table is
    // filled here so that it is ready before an element solves a block or measures a tail.
    std::call_once(
        arpRegistered,
        []
        {
            FilterParameters::RegisterParameters();
            FillARP4023DiodeTable();
            const ParameterRange volts{1.0f, 15.0f};
            ParameterDescription<float> voltage("VoltageReference", volts, ParameterUnit::Generic, nullptr,
                                                5.0f);
            voltage.SetLogMapper(volts, 1.0f);
            arpIds.voltageReference = RegisterOwned(voltage, "Voltage Reference");
            arpIds.oversampling =
                RegisterOwned(ParameterDescription<std::int32_t>("Oversampling", 1, IntParameterRange{1, 4}),
                              "Oversampling");
            arpIds.highPass =
                RegisterOwned(ParameterDescription<float>("HighPassCutoff", ParameterRange{0.0f, 1.0f},
                                                          ParameterUnit::PercentNormalized, nullptr, 0.0f),
                              "HP Freq");
            arpIds.otaSaturation =
                RegisterOwned(ParameterDescription<bool>("OTA_Saturation", true), "OTA Sat.");
            arpIds.opaSaturation =
                RegisterOwned(ParameterDescription<bool>("OPA_Saturation", true), "OPA Sat.");
            arpIds.altOutput = RegisterOwned(ParameterDescription<bool>("AltOutput", false), "Alt. output");
        });
}

ParameterId ARP4023::GetVoltageReferenceId() noexcept
{
    return arpIds.voltageReference;
}
ParameterId ARP4023::GetOversamplingId() noexcept
{
    return arpIds.oversampling;
}
ParameterId ARP4023::GetHighPassCutoffId() noexcept
{
    return arpIds.highPass;
}
ParameterId ARP4023::GetOtaSaturationId() noexcept
{
    return arpIds.otaSaturation;
}
ParameterId ARP4023::GetOpaSaturationId() noexcept
{
    return arpIds.opaSaturation;
}
ParameterId ARP4023::GetAltOutputId() noexcept
{
    return arpIds.altOutput;
}

ARP4023::ARP4023(const String& elementName) : TrackingFilter("ARP4023", elementName)
{
    // Has to come before the binding below, which copies the ids out of arpIds.
    RegisterParameters();
    SetDisplayType("VCF-4023");
    SetStates(new ARP4023State(this), new ARP4023State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bind = [&](ParameterId id, float (ARP4023::*get)(ARP4023State*) const,
                    void (ARP4023::*set)(ARP4023State*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    auto bindSwitch = [&](ParameterId id, bool (ARP4023::*get)(ARP4023State*) const,
                          void (ARP4023::*set)(ARP4023State*, bool))
    { infos.push_back(std::make_unique<ParameterInfo<bool>>(id, this, get, set)); };
    infos.push_back(BindFreq());
    infos.push_back(BindQ());
    infos.push_back(BindKeyTracking());
    bind(arpIds.voltageReference, &ARP4023::GetVoltageReference, &ARP4023::SetVoltageReference);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        arpIds.oversampling, this, &ARP4023::GetOversampling, &ARP4023::SetOversampling));
    bind(arpIds.highPass, &ARP4023::GetHighPass, &ARP4023::SetHighPass);
    bindSwitch(arpIds.otaSaturation, &ARP4023::GetOtaSaturation, &ARP4023::SetOtaSaturation);
    bindSwitch(arpIds.opaSaturation, &ARP4023::GetOpaSaturation, &ARP4023::SetOpaSaturation);
    bindSwitch(arpIds.altOutput, &ARP4023::GetAltOutput, &ARP4023::SetAltOutput);
    AddParameterInfos(std::move(infos));
    // The position in this list decides the generic number, so reordering it would point "Param6"
    // and its like at other parameters. The op-amp switch comes before the OTA switch here, the
    // reverse of the binding order above.
    SetGenericIdTable({FilterParameters::FreqId(), FilterParameters::QId(), FilterParameters::KeyTrackingId(),
                       arpIds.voltageReference, arpIds.oversampling, arpIds.highPass, arpIds.opaSaturation,
                       arpIds.otaSaturation, arpIds.altOutput});
}

// The raw value is kept, and Factor holds it in range wherever it is used. A new factor changes
// the working rate, on which the coefficients depend.
void ARP4023::SetOversampling(ARP4023State* s, std::int32_t value)
{
    s->oversampling = value;
    s->dirty = true;
    InvalidateTail(); // the tail follows it
}
void ARP4023::SetHighPass(ARP4023State* s, float value)
{
    s->highPass = value;
    s->dirty = true;
    InvalidateTail(); // the tail follows it
}
// The dirty flag is needed only to carry the switch into the circuits. The tail is measured on the
// linear model, which ignores the switches, so it stays valid.
void ARP4023::SetOtaSaturation(ARP4023State* s, bool value)
{
    s->otaSaturation = value;
    s->dirty = true;
}
void ARP4023::SetOpaSaturation(ARP4023State* s, bool value)
{
    s->opaSaturation = value;
    s->dirty = true;
}
void ARP4023::SetAltOutput(ARP4023State* s, bool value)
{
    s->altOutput = value;
    s->dirty = true;
}

// The result counts frames at the base rate, not the working rate, and -1 stands for endless. The
// probe never runs a sample; only its coefficients are used.
std::int32_t ARP4023::GetTailLength(RenderContext&)
{
    // The ring of the resonance at the lowest cutoff the keys reach, then the coupling and the output
    // high-pass settling, each by 80 dB; endless where the circuit oscillates by itself.
    const double rate = GetSampleRate();
    const auto* state = static_cast<const ARP4023State*>(GetLiveState());
    const double shortest = rate * kARPShortestTail;
    if (state == nullptr || !(rate > 0.0))
        return static_cast<std::int32_t>(shortest);
    const double workingRate = rate * state->Factor();
    const double tracking = ARPClamp(state->keyTracking, 0.0f, 1.0f);
    // Full tracking reaches five octaves below the set cutoff: 1000 Hz becomes 1000 / 32 = 31.25
    // Hz, while 200 Hz would give 6.25 Hz and is held at 20. Taking the lower of this and Cutoff()
    // below follows a live cutoff under 20 Hz and keeps the tangent's argument in range.
    const double lowest = std::max(
        ARPClamp(state->freq, kARPLowestCutoff, 20000.0f) * std::exp2(-5.0 * tracking), kARPTailCutoff);
    ARP4023Circuit probe;
    probe.SetCoefficients(std::min<double>(lowest, state->Cutoff()), ARP4023Circuit::ResonanceRow(state->q),
                          ARPClamp(state->highPass, 0.0f, 1.0f), workingRate);
    const double pole = probe.SlowestPole();
    // Written as a negation so that a pole that is no number also counts as endless.
    if (!(pole < 1.0))
        return -1;
    // The ring needs decay / -ln(pole) working samples: a pole of 0.999 at 48 kHz takes 9.21 /
    // 0.0010005, about 9206 samples or 0.19 s. The settling time adds about 1.17 s with the
    // high-pass at position 0.
    const double seconds = kARPTailDecay / (-std::log(pole) * workingRate) +
                           ARP4023Circuit::SettleSeconds(probe.highPass, kARPTailDecay);
    if (!(seconds < kARPLongestTail))
        return -1;
    return static_cast<std::int32_t>(std::max(shortest, rate * seconds));
}

void ARP4023::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<ARP4023State&>(base);
    if (state.dirty)
        state.UpdateCoefficients();
    // The state and the bus can disagree on the channel count; the smaller one bounds both arrays.
    const std::size_t count = std::min(state.channels.size(), static_cast<std::size_t>(GetChannelCount()));
    if (count == 0)
        return;
    const auto factor = static_cast<std::uint32_t>(state.Factor());
    // Read afresh for each block and not part of the coefficients, which is why its setter raises
    // no dirty flag.
    const float volts = ARPClamp(state.voltageReference, 1.0f, 15.0f);
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    float* work = nullptr;
    if (factor > 1)
    {
        // One buffer serves the channels in turn; 64 frames at factor 4 need 256 floats. The
        // allocation comes before the first scaling, so returning on failure leaves the input
        // untouched instead of stuck in volts.
        work = pool.AllocateArray<float>(static_cast<std::size_t>(frames) * factor);
        if (work == nullptr)
            return;
    }
    for (std::size_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        ARP4023Circuit& circuit = state.channels[c];
        VecScaleInPlace(frames, x, volts);
        if (factor == 1)
            circuit.Process(x, frames);
        else
        {
            // The circuit's coefficients were made for the working rate, so it must see factor
            // samples for each frame. Each run of factor results then becomes one output frame.
            HoldEachSample(x, frames, factor, work);
            circuit.Process(work, static_cast<std::size_t>(frames) * factor);
            AverageEachRun(work, frames, factor, x);
        }
        VecScaleInPlace(frames, x, 1.0f / volts);
    }
}
} // namespace vyr
