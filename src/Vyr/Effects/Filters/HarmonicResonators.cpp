/*
 * Rings six tuned delay-line resonators per channel, fed by the input and mixed with the dry
 * signal. Parameter setters and note events store values in a State and mark it dirty; the next
 * Process turns them into delay lengths, loop gains and filter coefficients, then runs one
 * feedback network per channel. Prepare gives the networks their delay memory, so a cloned State
 * leaves the audio unchanged until it has been prepared itself. The element also reserves pool
 * memory for those lines ahead of time, sized with the same delay limit that Prepare uses.
 */
#include "Vyr/Effects/Filters/HarmonicResonators.h"

#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct HarmonicResonatorsIds
{
    // Indexed by band and then by BandField, so the inner size must match the number of fields, of
    // which Enable is the last.
    std::array<std::array<ParameterId, 5>, HarmonicResonators::kBands> bands{};
    ParameterId note = 0;
    ParameterId tone = 0;
    ParameterId decay = 0;
    ParameterId decayScaling = 0;
    ParameterId gain = 0;
    ParameterId mix = 0;
    ParameterId modDepth = 0;
    ParameterId couplingMode = 0;
    ParameterId keyTracking = 0;
};
HarmonicResonatorsIds resonatorIds;
std::once_flag resonatorsRegistered;

// The position of a label is the CouplingMode value it stands for; the parameter's range of 0 to 2
// has to change together with this list.
constexpr std::array<const char*, 3> kResonatorCouplingLabels{"Parallel", "Reflect", "RotCirc"};
/** One period of 4.0879 Hz, the lowest pitch (note 12 at coarse -24). */
constexpr double kResonatorLongestPeriod = 0.24462442;
/** Cents to a natural-log ratio: ln 2 / 1200. */
constexpr float kResonatorCentsToLog = 0.0005776226504666211f;
/** Samples over which a pitch change glides. */
constexpr int kResonatorGlide = 10000;
/** The loop low-pass stays below half the rate (20 kHz at Tone 1 is above it below 40 kHz). */
constexpr double kResonatorToneGuard = 0.49;
/** Seconds in which a 1 Hz first-order high-pass's memory falls by 80 dB: ln(10^4) / (2 pi). */
constexpr double kResonatorBlockerSettling = 1.4658634;
/** Where the unit 1.0 of a band gain sits on its control. */
constexpr float kResonatorUnityTravel = 0.8f;

// Equal temperament around note 69: 69 / 12 - 5.75 = 0 gives 440 Hz, and note 57 gives 220 Hz.
// Fractional notes are valid, which is how the fine tuning gets in.
double ResonatorNoteHz(double note) noexcept
{
    return 440.0 * std::exp2(note * (1.0 / 12.0) - 5.75);
}

ParameterId AddResonatorFloat(const String& name, const String& displayName, ParameterRange range,
                              ParameterUnit unit, float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.ownerType = "HarmonicResonators";
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* HarmonicResonators::State::Clone(MemoryPool& memoryPool) const
{
    auto* clone = CloneIn(*this, memoryPool);
    if (clone == nullptr)
        return nullptr;
    // The copied networks belong to the state this was cloned from. Zero prepared channels keeps
    // Process away from them until Prepare has set up the clone's own lines from the pool recorded
    // here. A failed clone is passed on as null.
    clone->pool = &memoryPool;
    clone->preparedChannels = 0;
    return clone;
}

void HarmonicResonators::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Set ahead of the early returns, so that coefficients are worked out again for a new rate on
    // every path.
    dirty = true;
    // The prototype never renders: it keeps no lines.
    if (GetOwner() != nullptr && GetOwner()->GetPrototypeState() == this)
        return;
    const float rate = GetSampleRate();
    // Written as a negated comparison so that a NaN rate is turned away along with zero and
    // negative ones.
    if (!(rate > 0.0f))
        return;
    const auto count = static_cast<std::size_t>(std::clamp<int>(GetOutputNumChannels(0), 0, kMaxChannels));
    const std::uint32_t maxDelay = MaxDelaySamples(rate);
    // The block size is raised to at least 1. An init that leaves its network uninitialised is not
    // handled here; Process asks each network with IsInitialised before it runs it.
    for (std::size_t c = 0; c < count; ++c)
        networks[c].init(rate, std::max<std::uint32_t>(maxBlockSize, 1), maxDelay, pool);
    preparedChannels = count;
    // A fixed base makes the walks start the same way after each Prepare. StartVoice later
    // replaces it with one taken from the note.
    SeedWalks(0x4852u);
}

void HarmonicResonators::State::SeedWalks(std::uint64_t base) noexcept
{
    // Each base owns a block of 16 consecutive seeds, so channels of one voice differ and
    // neighbouring notes do not share seeds while there are at most 16 networks. Note 60 arrives
    // as base 61 and gives 61 x 16 + 1 = 977 for the first channel and 978 for the second.
    for (std::size_t c = 0; c < networks.size(); ++c)
        networks[c].SetSeed(base * 16u + c + 1u);
}

// Recomputes every band of every prepared channel from the stored parameters, whichever one
// changed. Process calls it at the start of each block, so several changes between two blocks cost
// one recomputation, and a block without changes returns at once.
void HarmonicResonators::State::UpdateCoefficients() noexcept
{
    if (!dirty)
        return;
    // Cleared before the rate is checked: with no valid rate there is nothing to compute, and
    // Prepare sets the flag again when a rate arrives.
    dirty = false;
    const double sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0))
        return;
    // Gain acts on the wet part alone. At +20 dB and a mix of 0.25, wet is 10 x 0.25 = 2.5 while
    // dry stays 0.75.
    const float wet = std::pow(10.0f, gainDb * 0.05f) * mix;
    const float dry = 1.0f - mix;
    // Key tracking takes effect only after a note has been stored; until then the Note parameter
    // sets the pitch even with tracking on.
    const float baseNote = keyTracking && voiceNoteSet ? static_cast<float>(voiceNote) : note;
    const double whole = std::trunc(static_cast<double>(baseNote));
    const double f0 = ResonatorNoteHz(whole);
    // The base period in samples: note 69 at 48 kHz gives 48000 / 440 = 109.09.
    const double t0 = sampleRate / f0;
    // Despite its name this holds samples: 100 ms at 48 kHz gives 4800. The lower limit on the
    // decay keeps the division below away from zero.
    const double decaySeconds = sampleRate * 0.001 * std::max(static_cast<double>(decayMs), 1e-3);
    // Tone sweeps exponentially from 440 Hz at 0 to 20 kHz at 1, since 2^5.506 is about 45.45. The
    // guard then caps the normalised frequency: at 32 kHz, 20000 / 32000 = 0.625 becomes 0.49.
    const double toneHz = 440.0 * std::exp2(static_cast<double>(tone) * 5.50635266602479);
    const FirstOrderSection toneFilter =
        FirstOrderSection::DesignFromFrequency(std::min(toneHz / sampleRate, kResonatorToneGuard));
    for (std::size_t c = 0; c < preparedChannels; ++c)
    {
        HarmonicResonatorsFilter::FDN& network = networks[c];
        for (std::size_t j = 0; j < kBands; ++j)
        {
            const BandParameters& band = bandParams[j];
            // Coarse counts semitones and fine counts cents: base 48 with coarse 12 and fine 50
            // gives note 60.5.
            const double bandNote = (whole + band.coarse) + static_cast<double>(band.fine) * 0.01;
            const double tb = sampleRate / ResonatorNoteHz(bandNote);
            // Decay scaling chooses whose period sets the loop gain. At 0 the weight is 1 and all
            // bands lose the same amount per pass, so a shorter line dies away sooner. At 1, t0 x
            // w equals the band's own period, and each band's loop gain aims at the same decay
            // time.
            const double w = std::pow(tb / t0, static_cast<double>(decayScaling));
            // The gain per pass that adds up to -60 dB over the decay. For note 69 at 48 kHz, 100
            // ms and no scaling it is 10^(-3 x 109.09 / 4800), about 0.855. A band one octave
            // higher with full scaling gets about 0.925, as it makes twice as many passes in that
            // time.
            const auto g = static_cast<float>(std::pow(10.0, t0 * -3.0 * w / decaySeconds));
            network.enabled[j] = band.enabled;
            network.coupling[j] = band.coupling;
            network.bands[j].modDepth = modDepthCents * kResonatorCentsToLog;
            // A delay of 0 marks a line that has not been given a pitch yet: it takes its length
            // at once, since there is nothing to glide from. A line already in use moves to the
            // new length over kResonatorGlide samples, about 0.21 s at 48 kHz.
            if (network.bands[j].delay != 0.0f)
                network.bands[j].lengthRamp.SetTarget(kResonatorGlide, static_cast<float>(tb));
            else
            {
                network.bands[j].lengthRamp.SetImmediate(static_cast<float>(tb));
                network.bands[j].delay = static_cast<float>(tb);
            }
            network.feedback[j] = g;
            // A loop with gain g repeats an impulse with total energy 1 / (1 - g x g), so this
            // factor evens out the level between short and long decays. For g = 0.855 it is about
            // 0.52. The limit at 0 keeps rounding from putting a negative number under the root.
            network.inputGain[j] = std::sqrt(std::max(0.0f, 1.0f - g * g));
            network.outputGain[j] = band.gain * wet;
            // The state of the section stays; the coefficients are the design's.
            network.toneFilters[j].CopyCoefficients(toneFilter);
        }
        network.dryGain = dry;
        network.couplingMode = couplingMode;
    }
}

// ---- Registration -----------------------------------------------------------------------------------------

void HarmonicResonators::RegisterParameters()
{
    std::call_once(
        resonatorsRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            for (std::size_t b = 0; b < kBands; ++b)
            {
                // Parameter names count bands from 1 while the arrays count from 0, so bands[0]
                // holds the ids of "BandCoarse1" and its siblings.
                const int n = static_cast<int>(b + 1);
                auto& ids = resonatorIds.bands[b];
                ParameterDescription<std::int32_t> coarse(String("BandCoarse%1").Arg(n), 0,
                                                          IntParameterRange{-24, 24});
                coarse.ownerType = "HarmonicResonators";
                coarse.displayName = String("Coarse %1").Arg(n);
                coarse.unit = ParameterUnit::SemiTones;
                ids[Coarse] = registry.Add(coarse);
                ids[Fine] = AddResonatorFloat(String("BandFine%1").Arg(n), String("Fine %1").Arg(n),
                                              {-50.0f, 50.0f}, ParameterUnit::Cents, 0.0f);
                const ParameterRange gainRange{0.0f, 2.0f};
                ParameterDescription<float> gain(String("BandGain%1").Arg(n), gainRange,
                                                 ParameterUnit::LinearGain, nullptr, 1.0f);
                gain.ownerType = "HarmonicResonators";
                gain.displayName = String("Gain %1").Arg(n);
                // Unity gain sits at 0.8 of the control's travel, which leaves the top fifth for
                // boosts from 1 to 2.
                const auto curve =
                    std::make_shared<CurveMapper>(gainRange, CurvePoint{kResonatorUnityTravel, 1.0f});
                gain.SetMapper(curve);
                gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
                gain.multiplicative = 1;
                ids[Gain] = registry.Add(gain);
                ids[Coupling] =
                    AddResonatorFloat(String("BandCoupling%1").Arg(n), String("Coupling %1").Arg(n),
                                      {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
                // Only the first band is on by default.
                ParameterDescription<bool> enable(String("BandEnable%1").Arg(n), b == 0);
                enable.ownerType = "HarmonicResonators";
                enable.displayName = String("Enable %1").Arg(n);
                ids[Enable] = registry.Add(enable);
            }
            // The lowest note, 12, with a coarse setting of -24 gives note -12, the pitch
            // kResonatorLongestPeriod is worked out for.
            ParameterDescription<std::int32_t> note("Note", 48, IntParameterRange{12, 84});
            note.ownerType = "HarmonicResonators";
            note.unit = ParameterUnit::MidiKey;
            resonatorIds.note = registry.Add(note);
            resonatorIds.tone =
                AddResonatorFloat("Tone", "Tone", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
            const ParameterRange decayRange{20.0f, 20000.0f};
            ParameterDescription<float> decay("Decay", decayRange, ParameterUnit::MilliSeconds, nullptr,
                                              100.0f);
            decay.ownerType = "HarmonicResonators";
            decay.SetLogMapper(decayRange, 0.0f);
            resonatorIds.decay = registry.Add(decay);
            resonatorIds.decayScaling = AddResonatorFloat("DecayScaling", "Decay Scaling", {0.0f, 1.0f},
                                                          ParameterUnit::PercentNormalized, 0.0f);
            resonatorIds.gain =
                AddResonatorFloat("Gain", "Gain", {-20.0f, 20.0f}, ParameterUnit::Decibels, 0.0f);
            resonatorIds.mix =
                AddResonatorFloat("Mix", "Mix", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
            resonatorIds.modDepth =
                AddResonatorFloat("ModDepth", "Mod. Depth", {0.0f, 20.0f}, ParameterUnit::Cents, 0.0f);
            ParameterDescription<std::int32_t> coupling("CouplingMode", 0, IntParameterRange{0, 2});
            coupling.ownerType = "HarmonicResonators";
            coupling.displayName = "Coupling Mode";
            for (std::size_t i = 0; i < kResonatorCouplingLabels.size(); ++i)
                coupling.entries.push_back(
                    {static_cast<std::int32_t>(i), String(kResonatorCouplingLabels[i])});
            coupling.setupEnum();
            coupling.valueToText = &HarmonicResonators::CouplingModeToText;
            resonatorIds.couplingMode = registry.Add(coupling);
            ParameterDescription<bool> tracking("KeyTracking", false);
            tracking.ownerType = "HarmonicResonators";
            tracking.displayName = "Key Tracking";
            resonatorIds.keyTracking = registry.Add(tracking);
        });
}

ParameterId HarmonicResonators::GetBandParameterId(std::size_t band, BandField field) noexcept
{
    // An index outside the table yields 0, the same value the ids hold before registration.
    if (band >= kBands || field > Enable)
        return 0;
    return resonatorIds.bands[band][field];
}
ParameterId HarmonicResonators::GetNoteId() noexcept
{
    return resonatorIds.note;
}
ParameterId HarmonicResonators::GetToneId() noexcept
{
    return resonatorIds.tone;
}
ParameterId HarmonicResonators::GetDecayId() noexcept
{
    return resonatorIds.decay;
}
ParameterId HarmonicResonators::GetDecayScalingId() noexcept
{
    return resonatorIds.decayScaling;
}
ParameterId HarmonicResonators::GetGainId() noexcept
{
    return resonatorIds.gain;
}
ParameterId HarmonicResonators::GetMixId() noexcept
{
    return resonatorIds.mix;
}
ParameterId HarmonicResonators::GetModDepthId() noexcept
{
    return resonatorIds.modDepth;
}
ParameterId HarmonicResonators::GetCouplingModeId() noexcept
{
    return resonatorIds.couplingMode;
}
ParameterId HarmonicResonators::GetKeyTrackingId() noexcept
{
    return resonatorIds.keyTracking;
}

String HarmonicResonators::CouplingModeToText(ParameterOwner*, const std::int32_t& value)
{
    if (value < 0 || value >= static_cast<std::int32_t>(kResonatorCouplingLabels.size()))
        return String("");
    return String(kResonatorCouplingLabels[static_cast<std::size_t>(value)]);
}

std::uint32_t HarmonicResonators::MaxDelaySamples(float sampleRate) noexcept
{
    // Twice the longest period, rounded up first: at 48 kHz, 11741.97 becomes 11742 and the result
    // is 23484 samples. Key tracking can go below the Note range, and note 0 at coarse -24 with
    // fine at 0 has a period of just this length.
    return 2u *
           static_cast<std::uint32_t>(std::ceil(static_cast<double>(sampleRate) * kResonatorLongestPeriod));
}

// ---- Element ----------------------------------------------------------------------------------------------

HarmonicResonators::HarmonicResonators(const String& elementName)
    : BasicProcessingElement("HarmonicResonators", elementName)
{
    // Registration has to come before the infos below, which copy their ids out of resonatorIds.
    RegisterParameters();
    SetDisplayType("Harmonic Resonators");
    SetStates(new State(this), new State(this));
    using Self = HarmonicResonators;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The trailing `b` of each info tells the shared band accessors which band they serve. The
    // accessors index bandParams with it unchecked, so it must stay below kBands.
    for (std::size_t b = 0; b < kBands; ++b)
    {
        const auto& ids = resonatorIds.bands[b];
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids[Enable], this, &Self::GetBandEnable,
                                                              &Self::SetBandEnable, b));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids[Coarse], this, &Self::GetBandCoarse,
                                                                      &Self::SetBandCoarse, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[Fine], this, &Self::GetBandFine,
                                                               &Self::SetBandFine, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[Gain], this, &Self::GetBandGain,
                                                               &Self::SetBandGain, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[Coupling], this, &Self::GetBandCoupling,
                                                               &Self::SetBandCoupling, b));
    }
    const HarmonicResonatorsIds& ids = resonatorIds;
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(ids.note, this, &Self::GetNote, &Self::SetNote));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.tone, this, &Self::GetTone, &Self::SetTone));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.decay, this, &Self::GetDecay, &Self::SetDecay));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.decayScaling, this, &Self::GetDecayScaling,
                                                           &Self::SetDecayScaling));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gain, this, &Self::GetGain, &Self::SetGain));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.mix, this, &Self::GetMix, &Self::SetMix));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.modDepth, this, &Self::GetModDepth, &Self::SetModDepth));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.couplingMode, this, &Self::GetCouplingMode, &Self::SetCouplingMode));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.keyTracking, this, &Self::GetKeyTracking,
                                                          &Self::SetKeyTracking));
    AddParameterInfos(std::move(infos));
}

// Like the other setters, this stores the value and leaves the arithmetic to UpdateCoefficients. A
// new setter must raise `dirty` as well, or its value stays unheard until something else does.
void HarmonicResonators::SetBandEnable(State* s, std::size_t b, bool v)
{
    s->bandParams[b].enabled = v;
    s->dirty = true;
}
void HarmonicResonators::SetBandCoarse(State* s, std::size_t b, std::int32_t v)
{
    s->bandParams[b].coarse = v;
    s->dirty = true;
}
void HarmonicResonators::SetBandFine(State* s, std::size_t b, float v)
{
    s->bandParams[b].fine = v;
    s->dirty = true;
}
void HarmonicResonators::SetBandGain(State* s, std::size_t b, float v)
{
    s->bandParams[b].gain = v;
    s->dirty = true;
}
void HarmonicResonators::SetBandCoupling(State* s, std::size_t b, float v)
{
    s->bandParams[b].coupling = v;
    s->dirty = true;
}
void HarmonicResonators::SetNote(State* s, std::int32_t v)
{
    s->note = static_cast<float>(v);
    s->dirty = true;
}
void HarmonicResonators::SetTone(State* s, float v)
{
    s->tone = v;
    s->dirty = true;
}
void HarmonicResonators::SetDecay(State* s, float v)
{
    s->decayMs = v;
    s->dirty = true;
    // The decay is the one parameter GetTailLength reads, so this setter alone has to invalidate
    // the tail.
    InvalidateTail();
}
void HarmonicResonators::SetDecayScaling(State* s, float v)
{
    s->decayScaling = v;
    s->dirty = true;
}
void HarmonicResonators::SetGain(State* s, float v)
{
    s->gainDb = v;
    s->dirty = true;
}
void HarmonicResonators::SetMix(State* s, float v)
{
    s->mix = v;
    s->dirty = true;
}
void HarmonicResonators::SetModDepth(State* s, float v)
{
    s->modDepthCents = v;
    s->dirty = true;
}
void HarmonicResonators::SetCouplingMode(State* s, std::int32_t v)
{
    s->couplingMode = v;
    s->dirty = true;
}
void HarmonicResonators::SetKeyTracking(State* s, bool v)
{
    s->keyTracking = v;
    s->dirty = true;
}

// The note is kept even while key tracking is off, so switching tracking on in the middle of a
// voice finds the right pitch. Without a state for this element in the context the event changes
// nothing here.
void HarmonicResonators::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<State*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->voiceNote = event.data1;
    state->voiceNoteSet = true;
    state->dirty = true;
}

void HarmonicResonators::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
    // A voice's wander depends on its own note, not on the voices before it.
    if (auto* state = static_cast<State*>(context.GetElementState(*this)); state != nullptr)
        state->SeedWalks(static_cast<std::uint64_t>(event.data1) + 1u);
}

// A further note changes the stored pitch but keeps the running walks, unlike StartVoice. With key
// tracking on, lines already in use glide to the new pitch.
void HarmonicResonators::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t HarmonicResonators::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<State*>(context.GetElementState(*this));
    if (state == nullptr)
        state = static_cast<State*>(GetPrototypeState());
    // Twice the decay, and at least the 1 Hz DC blockers' own settling by 80 dB: their memory rings out at
    // that rate whatever the decay, and sleeping earlier would cut it off.
    const double seconds = std::max((2.0 * state->decayMs) * 0.001, kResonatorBlockerSettling);
    const double samples = static_cast<double>(GetSampleRate()) * seconds;
    // The upper limit keeps the value within the range of a 32-bit integer before the cast.
    return static_cast<std::int32_t>(std::clamp(samples, 0.0, 1.0e9));
}

void HarmonicResonators::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

// The reservation is made through the element's keygroup, so it is repeated after the base class
// has taken the new parent.
void HarmonicResonators::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

// Sizes the pool reservation for one voice's delay lines; it runs when the second state is
// prepared and when the parent changes. Room for two channels is kept even on a mono bus.
void HarmonicResonators::ReserveVoiceMemory()
{
    // Six lines per channel, each with room for the arena's rounding.
    const auto channels = static_cast<std::size_t>(std::clamp<int>(GetOutputNumChannels(0), 2, kMaxChannels));
    // The block size floor and the delay limit are the ones State::Prepare hands to the networks.
    // The two places must stay in step, or the reservation no longer fits what is allocated.
    const std::uint64_t perLine = dsp::PhantomDelay::FloatsFor(std::max<std::uint32_t>(GetMaxBlockSize(), 1),
                                                               MaxDelaySamples(GetSampleRate()));
    // With 24000 floats per line and two channels this is 2 x (24000 x 6 x 4 + 64) = 1152128
    // bytes, and the extra 256 below makes 1152384.
    const std::size_t bytes = channels * (static_cast<std::size_t>(perLine) * kBands * sizeof(float) + 64);
    voiceMemory.ReserveInKeygroupOf(*this, bytes + 256);
}

namespace
{
using Network = HarmonicResonatorsFilter::FDN;
} // namespace

void HarmonicResonators::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                                 float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    // Must come before the delays are examined: a changed pitch starts a length ramp here, and
    // that decides which path the block takes.
    state.UpdateCoefficients();
    MemoryPool& pool = context.GetScratchPool();
    // Gives the scratch memory back on every return below, the early ones included.
    MemoryPool::ScopedPosition scratch(pool);
    // Networks exist for the channels of the last Prepare; further channels of a grown bus pass unchanged.
    const std::size_t count = std::min<std::size_t>(GetChannelCount(), state.preparedChannels);
    auto& networks = state.networks;
    const auto held = [&](std::size_t c) { return !networks[c].DelaysMove(); };
    // While no band's delay moves, a block goes through in pieces that keep the band buffers in the
    // first-level cache, the lines read at their held delays; two channels' networks run side by side. The
    // same samples.
    bool allHeld = true;
    // Networks without memory are left out of the test, as they are skipped later and should not
    // force the others onto the slower path.
    for (std::size_t c = 0; c < count; ++c)
        allHeld = allHeld && (!networks[c].IsInitialised() || held(c));
    const bool paired = count == 2 && allHeld && networks[0].IsInitialised() && networks[1].IsInitialised();
    // One moving network needs buffers for the whole block; if all are held, one piece is enough.
    // Held networks fit either size, since a piece is never longer than the block. The minimum of
    // 1 covers a block of 0 frames.
    const std::uint32_t room =
        std::max<std::uint32_t>(allHeld ? std::min(frames, Network::kPieceLength) : frames, 1);
    float* bandBuffers[2 * kBands];
    // Pairing needs a second set of band buffers for the second network. A failed allocation
    // returns before any network has run, so the channels keep their input.
    for (std::size_t j = 0; j < (paired ? 2 : 1) * kBands; ++j)
        if ((bandBuffers[j] = pool.AllocateArray<float>(room)) == nullptr)
            return;
    float* work = pool.AllocateArray<float>(room);
    if (work == nullptr)
        return;
    if (paired)
    {
        // Both networks are opened for the whole block before the first shared piece, and closed
        // with the full frame count after the last one.
        networks[0].BeginPieces(frames, 1);
        networks[1].BeginPieces(frames, 1);
        // The last piece is cut to what is left of the block, so nothing past `frames` is touched.
        for (std::uint32_t at = 0; at < frames; at += Network::kPieceLength)
            Network::ProcessPieces(networks[0], channels[0] + at, bandBuffers, networks[1], channels[1] + at,
                                   bandBuffers + kBands, work, std::min(Network::kPieceLength, frames - at));
        networks[0].EndPieces(channels[0], frames);
        networks[1].EndPieces(channels[1], frames);
        return;
    }
    for (std::size_t c = 0; c < count; ++c)
    {
        Network& network = networks[c];
        // A network without delay memory is passed over, and its channel goes through unchanged.
        if (!network.IsInitialised())
            continue;
        // Decided for each channel: a network whose delays are gliding takes the whole block in
        // one call, while a held neighbour can still go through in pieces.
        if (!held(c))
        {
            network.Process(channels[c], bandBuffers, work, frames);
            continue;
        }
        network.BeginPieces(frames, 1);
        for (std::uint32_t at = 0; at < frames; at += Network::kPieceLength)
            network.ProcessPiece(channels[c] + at, bandBuffers, work,
                                 std::min(Network::kPieceLength, frames - at));
        network.EndPieces(channels[c], frames);
    }
}
} // namespace vyr
