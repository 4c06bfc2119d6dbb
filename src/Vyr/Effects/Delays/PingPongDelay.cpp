/*
 * Sums the bus channels, places that sum in a delay line with one ring per channel according to
 * Spread, and mixes the echoes back over the dry signal in place. One id table, filled once per
 * process, ties the state's five floats to the parameter system. A state can echo only after
 * Prepare has attached memory to its line; Process and Reset test for that memory and return early
 * without it. The stored delay time is in seconds, or in beats while the element is synced, so it
 * passes through DelaySamples or StoredSeconds before use.
 */
#include "Vyr/Effects/Delays/PingPongDelay.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace vyr
{
namespace
{
// One set of ids serves all instances. The fields stay 0 until RegisterParameters has run, so the
// static getters return 0 before then.
struct PingPongIds
{
    ParameterId delayTime = 0;
    ParameterId feedback = 0;
    ParameterId cutoff = 0;
    ParameterId spread = 0;
    ParameterId mix = 0;
};
PingPongIds pingPongIds;
std::once_flag pingPongRegistered;

/** The Spread gains g0 (line channel 0), g1 (channel 1) and g2 (each other fed channel) for a bus size. */
struct SpreadGains
{
    float g0 = 0.0f;
    float g1 = 0.0f;
    float g2 = 0.0f;
};

// Linear in s on each side of 0: the centre shares the sum evenly and either end puts it all in
// one line channel. For 4 channels, s = 0 gives 0.25 each, s = 1 gives {0, 1, 0} and s = -1 gives
// {1, 0, 0}. At s = 0.5 the result is {0.125, 0.625, 0.125}, and with two channels taking g2 the
// gains still add up to 1.
SpreadGains GainsFor(std::uint32_t busChannels, float s) noexcept
{
    switch (busChannels)
    {
    case 4:
        return s >= 0.0f ? SpreadGains{0.25f - 0.25f * s, 0.75f * s + 0.25f, 0.25f - 0.25f * s}
                         : SpreadGains{0.25f - 0.75f * s, 0.25f * s + 0.25f, 0.25f * s + 0.25f};
    case 6:
    case 7:
        return s >= 0.0f ? SpreadGains{0.2f - 0.2f * s, 0.8f * s + 0.2f, 0.2f - 0.2f * s}
                         : SpreadGains{0.2f - 0.8f * s, 0.2f * s + 0.2f, 0.2f * s + 0.2f};
    // Seven line channels are fed here, so each gets about one seventh at s = 0. Sizes 1 and 2
    // land here too, but Process places their input without these gains.
    default:
        return s >= 0.0f ? SpreadGains{0.14286667f - 0.14286667f * s, 0.8572f * s + 0.1428f,
                                       0.14286667f - 0.14286667f * s}
                         : SpreadGains{0.1428f - 0.8572f * s, 0.14286667f * s + 0.14286667f,
                                       0.14286667f * s + 0.14286667f};
    }
}

/** Bus channel mixed from each line channel (-1: none) for 8 and 12 channels. */
constexpr int kBusOf8[8] = {0, 1, 2, -1, 4, 5, 6, 7};
// The entries follow the order in which Process fills the line: line channel 4 is mixed into bus
// channel 5, line channel 7 into bus channel 9. Bus channels not listed (3, 4, 7, 10 and 11) get
// neither echo nor dry scaling.
constexpr int kBusOf12[8] = {0, 1, 2, -1, 5, 6, 8, 9};
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

PingPongDelayState::PingPongDelayState(const PingPongDelayState& other) noexcept
    : ProcessingElementState(other), delayTime(other.delayTime), feedback(other.feedback),
      cutoff(other.cutoff), spread(other.spread), mix(other.mix)
{
}

// The copy constructor takes over the values but neither line nor memory, so the clone shares no
// ring with this state and must be prepared before it can echo.
ElementState* PingPongDelayState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void PingPongDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<PingPongDelay*>(GetOwner());
    // Detached ahead of the early exits, so that a prototype, an unusable rate or a failed
    // allocation leaves a line without memory, which Process passes over.
    line.Attach(nullptr, 0, 0);
    // The negated comparison also turns away a NaN rate, which a plain "<= 0" would let through.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, PingPongDelayLine::kMaxChannels);
    const std::uint64_t capacity = DelayElement::LineCapacity(sampleRate);
    float* block = memory.Take(static_cast<std::size_t>(PingPongDelayLine::FloatsFor(capacity, channels)));
    if (block == nullptr || channels == 0)
        return;
    line.Attach(block, capacity, channels);
    line.GetFilter().SetSampleRate(sampleRate);
    // Two samples are added to the converted time: a DelaySamples result of 4410 makes a ring
    // length of 4412. Process repeats the same sum for each block, so the two must agree.
    line.SetLength(static_cast<std::uint64_t>(owner->DelaySamples(delayTime, capacity)) + 2);
}

void PingPongDelayState::Reset()
{
    if (line.HasMemory())
        line.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void PingPongDelay::RegisterParameters()
{
    // Every constructor calls this; call_once makes later calls do nothing and lets concurrent
    // first calls wait until the ids are filled in.
    std::call_once(pingPongRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const char* owner = "PingPongDelay";
                       pingPongIds.delayTime =
                           RegisterDelayFloat(owner, "DelayTime", "Delay Time", {kMinSeconds, kMaxSeconds},
                                              0.1f, ParameterUnit::SyncSeconds, false);
                       pingPongIds.feedback = RegisterDelayFloat(owner, "Feedback", "Feedback", {0.0f, 1.0f},
                                                                 0.5f, ParameterUnit::PercentNormalized);
                       pingPongIds.cutoff = RegisterDelayFloat(owner, "Cutoff", "Cutoff", {-1.0f, 1.0f}, 0.0f,
                                                               ParameterUnit::VyrFilter);
                       // The default of -1 sends the whole sum into line channel 0. As with the
                       // other four parameters, it equals the initial value of the state's field,
                       // and the two have to change together.
                       pingPongIds.spread = RegisterDelayFloat(owner, "Spread", "Spread", {-1.0f, 1.0f},
                                                               -1.0f, ParameterUnit::PercentNormalized);
                       pingPongIds.mix = RegisterDelayFloat(owner, "Mix", "Mix", {0.0f, 1.0f}, 1.0f,
                                                            ParameterUnit::PercentNormalized);
                   });
}

ParameterId PingPongDelay::GetDelayTimeId() noexcept
{
    return pingPongIds.delayTime;
}
ParameterId PingPongDelay::GetFeedbackId() noexcept
{
    return pingPongIds.feedback;
}
ParameterId PingPongDelay::GetCutoffId() noexcept
{
    return pingPongIds.cutoff;
}
ParameterId PingPongDelay::GetSpreadId() noexcept
{
    return pingPongIds.spread;
}
ParameterId PingPongDelay::GetMixId() noexcept
{
    return pingPongIds.mix;
}

PingPongDelay::PingPongDelay(const String& elementName) : DelayElement("PingPongDelay", elementName)
{
    // Has to come first, because the parameter infos below are built with the ids it fills in.
    RegisterParameters();
    SetDisplayType("Ping Pong Delay");
    SetStates(new PingPongDelayState(this), new PingPongDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        pingPongIds.delayTime, this, &PingPongDelay::GetDelayTime, &PingPongDelay::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        pingPongIds.feedback, this, &PingPongDelay::GetFeedback, &PingPongDelay::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        pingPongIds.cutoff, this, &PingPongDelay::GetCutoff, &PingPongDelay::SetCutoff));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        pingPongIds.spread, this, &PingPongDelay::GetSpread, &PingPongDelay::SetSpread));
    infos.push_back(std::make_unique<ParameterInfo<float>>(pingPongIds.mix, this, &PingPongDelay::GetMix,
                                                           &PingPongDelay::SetMix));
    // Binds this class's own setter, so that switching the mode through the parameter also
    // converts the stored delay time.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &PingPongDelay::GetSyncToHost,
                                                          &PingPongDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
}

// The early return matters: converting twice for the same mode would read a value already in beats
// as seconds. Only the prototype's time is converted here, and the way back to seconds is given
// the parameter's range as limits.
void PingPongDelay::SetSyncToHost(bool on)
{
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<PingPongDelayState*>(GetPrototypeState());
    const float converted = on ? tempo.SecondsToDivisionBeats(prototype->delayTime)
                               : tempo.BeatsToSeconds(prototype->delayTime, kMinSeconds, kMaxSeconds);
    WriteConvertedValue(*this, pingPongIds.delayTime, prototype->delayTime, converted);
}

std::size_t PingPongDelay::VoiceBytes() const
{
    // At least two channels are counted, while Prepare may take rings for fewer, so a mono voice
    // reserves more than it uses. Otherwise the size follows the same FloatsFor and LineCapacity
    // as Prepare; changing one requires changing the other.
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 2, PingPongDelayLine::kMaxChannels);
    return static_cast<std::size_t>(PingPongDelayLine::FloatsFor(LineCapacity(GetSampleRate()), channels)) *
               sizeof(float) +
           64;
}

std::int32_t PingPongDelay::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<PingPongDelayState*>(context.GetElementState(*this));
    if (state == nullptr)
        return -1;
    // The stored time may be in beats, hence the conversion to seconds before the decay is worked
    // out from it and the feedback.
    return EchoTail(StoredSeconds(state->delayTime), state->feedback, GetSampleRate());
}

void PingPongDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool&)
{
    auto& state = static_cast<PingPongDelayState&>(base);
    // Stored before the delay is computed, since DelaySamples is not handed the tempo, and also
    // before the exit for a line without memory.
    tempo.lastTempo = context.tempo;
    PingPongDelayLine& line = state.line;
    if (!line.HasMemory())
        return;
    // Length, filter position and spread are set once per block, so changes to them take effect at
    // block boundaries.
    line.SetLength(static_cast<std::uint64_t>(DelaySamples(state.delayTime, line.GetCapacity())) + 2);
    line.GetFilter().SetPosition(state.cutoff);
    line.spread = state.spread;
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    // Held to its range: modulation carrying it past 1 would grow the loop without bound.
    const float fb = HeldInRange(state.feedback, 0.0f, 1.0f);
    const float s = state.spread;
    // The line is made for the channels at Prepare; a bus that changed since is handled as the layout of the
    // channels both have, when that is one of the handled layouts.
    const std::uint32_t bus =
        std::min<std::uint32_t>(GetChannelCount(), static_cast<std::uint32_t>(line.GetNumChannels()));
    // Taking the smaller count keeps every index inside both the bus and the line. A bus grown
    // from 2 to 6 channels since Prepare runs as stereo and its other four channels pass
    // unchanged; a common count of 5 returns here.
    if (bus == 0 || bus == 3 || bus == 5 || (bus > 8 && bus != 12))
        return;
    const SpreadGains g = GainsFor(bus, s);
    float* const* c = channels;
    float in[PingPongDelayLine::kMaxChannels] = {};
    float out[PingPongDelayLine::kMaxChannels] = {};
    for (std::uint32_t j = 0; j < frames; ++j)
    {
        switch (bus)
        {
        case 1:
            in[0] = c[0][j];
            break;
        case 2:
        {
            const float sum = c[1][j] + c[0][j];
            // The two gains add up to 1: s = -1 puts the whole sum in line channel 0, s = 0 gives
            // half to each, and s = 0.5 gives 0.25 and 0.75.
            in[0] = sum * (0.5f - 0.5f * s);
            in[1] = sum * (0.5f * s + 0.5f);
            break;
        }
        case 4:
        {
            const float sum = ((c[1][j] + c[0][j]) + c[2][j]) + c[3][j];
            in[0] = sum * g.g0;
            in[1] = sum * g.g1;
            in[2] = in[3] = sum * g.g2;
            break;
        }
        case 6:
        case 7:
        {
            const float sum = (((c[1][j] + c[0][j]) + c[2][j]) + c[4][j]) + c[5][j];
            in[0] = sum * g.g0;
            in[1] = sum * g.g1;
            in[2] = sum * g.g2;
            // Channel 3 stays out of the sum and enters its own line channel at full level,
            // whatever the Spread.
            in[3] = c[3][j];
            in[4] = in[5] = sum * g.g2;
            if (bus == 7)
                in[6] = sum * g.g2;
            break;
        }
        default:
        {
            const bool eight = bus == 8;
            const float sum =
                eight ? (((((c[1][j] + c[0][j]) + c[2][j]) + c[4][j]) + c[5][j]) + c[6][j]) + c[7][j]
                      : (((((c[1][j] + c[0][j]) + c[2][j]) + c[5][j]) + c[6][j]) + c[8][j]) + c[9][j];
            in[0] = sum * g.g0;
            in[1] = sum * g.g1;
            in[2] = sum * g.g2;
            // Bus channel 3 is not part of the sum either, and for these sizes it is not fed to
            // the line; the -1 in the tables likewise keeps this line channel out of the mix.
            in[3] = 0.0f;
            in[4] = in[5] = in[6] = in[7] = sum * g.g2;
            break;
        }
        }
        // Reading has to come before writing: Write takes the echoes just read as its feedback
        // source. The input was gathered before the mix below overwrites the bus in place.
        line.ReadOldest(out);
        line.Write(in, out, fb);
        if (bus <= 7)
        {
            for (std::uint32_t k = 0; k < bus; ++k)
                c[k][j] = c[k][j] * dry + out[k] * mix;
        }
        else
        {
            const int* busOf = bus == 8 ? kBusOf8 : kBusOf12;
            for (int k = 0; k < 8; ++k)
                if (busOf[k] >= 0)
                    c[busOf[k]][j] = c[busOf[k]][j] * dry + out[k] * mix;
        }
    }
}

bool PingPongDelay::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    // Runs after the general loading so that the values from the legacy attributes win.
    LoadLegacyMixAndCutoff(node, pingPongIds.mix, pingPongIds.cutoff);
    const std::optional<float> spread = XmlGetOptionalFloat(node, "Spread");
    // A legacy document without "Spread" gets 0, the even spread, and not the registered default
    // of -1.
    Element::SetParameter(pingPongIds.spread, spread ? *spread : 0.0f);
    return true;
}
} // namespace vyr
