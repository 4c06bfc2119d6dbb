/*
 * Sets up the FM oscillator around its rendering: parameters, text conversion, voice start,
 * document version and pitch. Registration fills one process-wide table of ids, which the
 * constructor then uses to bind each parameter to an accessor pair and an operator index, so
 * registration has to come first. A voice latches its phase scale and start phases at its first
 * render, while UpdatePitch gives it the fundamental that its operators' ratios refer to. Two
 * parameters, the frequency multiplier and the ratio snap, also decide how another parameter's
 * value reads as text, and their setters therefore announce that other parameter.
 */
#include "Vyr/Oscillators/FmOscillator.h"

#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Written by RegisterFmParameters under idsRegistered, then only read, without a lock. The text
// callbacks and setters below depend on it as much as the constructor does.
FmOscillator::ParameterIds ids;
std::once_flag idsRegistered;

constexpr std::size_t kOperators = FmOscillatorState::kNumOperators;
// Fills the "%1" of every name pattern, so index 0 of "Level%1" is "LevelA". The position here is
// the operator index used throughout.
constexpr char kLetters[kOperators] = {'A', 'B', 'C', 'D'};
constexpr std::int32_t kPerSample = 1;
/** The largest float below 1: every voice's pitch has always been scaled by it. */
constexpr float kReferenceScale = 0.99999994f;
/** 1/12 as the float the pitch has always been computed with. */
constexpr float kOneTwelfth = 0.0833333358f;
/** 2^(60/12 - 5.75) puts note 69 on the reference pitch. */
constexpr float kOctaveOffset = 5.75f;
/** "FreqMultiplier%1" when the element is unknown (its default). */
constexpr std::int32_t kDefaultMultiplier = 3;
// The multiplier is a power of ten, 0 to 4, not a factor. MultiplierText indexes its table with
// it, so raising this limit needs another text there.
constexpr std::int32_t kMaxMultiplier = 4;
constexpr double kPi = 3.141592653589793;

String OperatorName(const char* pattern, std::size_t i)
{
    return String(pattern).Arg(kLetters[i]);
}

// The exponent in force for operator i, always within 0 to kMaxMultiplier even though the setter
// stores what it is given. Without an element the default applies, so a Freq of 0.1 reads as 0.1 x
// 10^3 = 100 Hz.
std::int32_t MultiplierOf(ParameterOwner* element, std::size_t i)
{
    const std::int32_t m = element != nullptr
                               ? element->GetParameterValue<std::int32_t>(ids.freqMultiplier[i])
                               : kDefaultMultiplier;
    return std::clamp(m, 0, kMaxMultiplier);
}

bool SnapOf(ParameterOwner* element, std::size_t i)
{
    return element != nullptr && element->GetParameterValue<bool>(ids.snapRatio[i]);
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double RoundHalfUp(double value) noexcept
{
    return std::floor(value + 0.5);
}

// Snapping changes what is shown, not the value passed in: 2.5 reads as "x 3" with snap on and as
// "x 2.50" with it off.
String RatioText(ParameterOwner* element, std::size_t i, float value)
{
    if (SnapOf(element, i))
        return String("x ") + String::FromDouble(RoundHalfUp(static_cast<double>(value)), 0);
    return String("x ") + String::FromFloat(value, 2);
}

// The inverse of RatioText. The "x " prefix is optional, and with snap on the typed number is
// rounded as the display rounds it, so "x 2.6" becomes 3. The range of the ratio is not applied
// here.
bool RatioFromText(ParameterOwner* element, std::size_t i, const String& text, float& value)
{
    String number = text;
    if (text.IndexOf("x ").has_value())
        number = text.Replace(String("x "), String(), true);
    bool ok = false;
    float parsed = number.ToFloat(&ok);
    if (ok && SnapOf(element, i))
        parsed = static_cast<float>(RoundHalfUp(static_cast<double>(parsed)));
    // Written even on failure (as 0): callers use the value only when the parse succeeded.
    value = parsed;
    return ok;
}

// Shows the mantissa as the frequency it stands for, so the text depends on the operator's
// multiplier as well as on the value: 2.0 is "20.0 kHz" at exponent 4 but "2.00 Hz" at exponent 0.
String FreqText(ParameterOwner* element, std::size_t i, float value)
{
    const auto hz = static_cast<float>(static_cast<double>(value) *
                                       std::pow(10.0, static_cast<double>(MultiplierOf(element, i))));
    if (hz >= 1000.0f)
    {
        const float khz = hz * 0.001f;
        return String::FromFloat(khz, khz >= 10.0f ? 1 : 2) + " kHz";
    }
    // Fewer decimals as the number grows, about three significant digits from 1 Hz upwards: 2.5
    // shows two decimals, 25 shows one and 250 none.
    const int decimals = hz < 1.0f ? 3 : hz < 10.0f ? 2 : hz < 100.0f ? 1 : 0;
    return String::FromFloat(hz, decimals) + " Hz";
}

// Turns a typed frequency back into a mantissa for the multiplier currently set: "1.5 kHz" at
// exponent 3 is 1500 x 10^-3 = 1.5. A number without a unit counts as Hz. The multiplier itself is
// not changed to suit the input, and on a failed parse value stays untouched, unlike in
// RatioFromText.
bool FreqFromText(ParameterOwner* element, std::size_t i, const String& text, float& value)
{
    String number = text;
    double factor = 1.0;
    // "kHz" has to be looked for first: it contains "Hz", and removing just that would leave a "k"
    // in the number and lose the factor of 1000.
    if (text.IndexOf("kHz", 0, false).has_value())
    {
        number = text.Replace(String("kHz"), String(), true);
        factor = 1000.0;
    }
    else if (text.IndexOf("Hz", 0, false).has_value())
    {
        number = text.Replace(String("Hz"), String(), true);
    }
    bool ok = false;
    const double parsed = number.Trim().ToDouble(&ok);
    if (!ok)
        return false;
    // The parsed number is rounded to float before scaling, so the result starts from single
    // precision although the arithmetic is double.
    const double hz = static_cast<double>(static_cast<float>(parsed)) * factor;
    value = static_cast<float>(hz * std::pow(10.0, -static_cast<double>(MultiplierOf(element, i))));
    return true;
}

String MultiplierText(std::int32_t value)
{
    // Entry n is the text of 10^n Hz. The clamp on the index keeps an out-of-range value from
    // reading past the table.
    static constexpr const char* kTexts[] = {"1 Hz", "10 Hz", "100 Hz", "1 kHz", "10 kHz"};
    return String(kTexts[std::clamp(value, 0, kMaxMultiplier)]);
}

// Takes the default before the unit, whereas the description's constructor wants it last.
ParameterDescription<float> FloatDescription(const String& name, ParameterRange range, float defaultValue,
                                             ParameterUnit unit,
                                             std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    return ParameterDescription<float>(name, range, unit, std::move(mapper), defaultValue);
}

/** Values written by several sources for one voice within a sub-block multiply. */
void MakeMultiplicative(ParameterDescription<float>& description)
{
    description.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    description.multiplicative = 1;
}

// Registers by kind, all four letters of one parameter before the next kind starts.
// ResolveParameterId goes operator by operator instead, so the two orders meet only through the
// ids table; an id must not be computed from a position.
void RegisterFmParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        // Audio rate: a level is a modulation index, and a stepped index is heard as a click.
        ParameterDescription<float> level(OperatorName("Level%1", i), ParameterRange{0.0f, 20.0f},
                                          ParameterUnit::Generic, nullptr, 1.0f, false, false, kPerSample);
        level.displayName = OperatorName("Level %1", i);
        MakeMultiplicative(level);
        ids.level[i] = registry.Register(level);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        auto ratio =
            FloatDescription(OperatorName("Ratio%1", i), {1.0f, 40.0f}, 1.0f, ParameterUnit::Generic);
        ratio.displayName = OperatorName("Ratio %1", i);
        // The callbacks capture i by value because they outlive the loop; a captured reference
        // would dangle. They need it to read the snap switch of their own operator.
        ratio.valueToText = [i](ParameterOwner* element, const float& value)
        { return RatioText(element, i, value); };
        ratio.textToValue = [i](ParameterOwner* element, const String& text, float& value)
        { return RatioFromText(element, i, text, value); };
        ids.ratio[i] = registry.Register(ratio);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        auto fine =
            FloatDescription(OperatorName("RatioFine%1", i), {-1200.0f, 1200.0f}, 0.0f, ParameterUnit::Cents);
        fine.displayName = OperatorName("Ratio Fine %1", i);
        fine.valueToText = [](ParameterOwner*, const float& value) { return String("%1 c").Arg(value, 0); };
        ids.ratioFine[i] = registry.Register(fine);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        auto phase = FloatDescription(OperatorName("Phase%1", i), {0.0f, 1.0f}, 0.0f, ParameterUnit::Generic);
        phase.displayName = OperatorName("Phase %1", i);
        ids.phase[i] = registry.Register(phase);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        // One range serves both the description and its mapper, so that the two cannot drift
        // apart. With exponents 0 to 4, a mantissa of up to 2 reaches from 2 Hz to 2 x 10^4 =
        // 20000 Hz at the top.
        const ParameterRange range{0.0f, 2.0f};
        auto freq = FloatDescription(OperatorName("Freq%1", i), range, 0.1f, ParameterUnit::Generic,
                                     std::make_shared<LogMapper>(range, 0.001f));
        freq.displayName = OperatorName("Freq %1", i);
        freq.valueToText = [i](ParameterOwner* element, const float& value)
        { return FreqText(element, i, value); };
        freq.textToValue = [i](ParameterOwner* element, const String& text, float& value)
        { return FreqFromText(element, i, text, value); };
        ids.freq[i] = registry.Register(freq);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        ParameterDescription<std::int32_t> multiplier(OperatorName("FreqMultiplier%1", i), kDefaultMultiplier,
                                                      IntParameterRange{0, kMaxMultiplier});
        multiplier.displayName = OperatorName("Freq Mult %1", i);
        multiplier.valueToText = [](ParameterOwner*, const std::int32_t& value)
        { return MultiplierText(value); };
        multiplier.SetFlag(ParameterFlag::immediate, true);
        ids.freqMultiplier[i] = registry.Register(multiplier);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        ParameterDescription<bool> fixed(OperatorName("FixedFreq%1", i), false);
        fixed.displayName = OperatorName("Fixed Freq %1", i);
        ids.fixedFreq[i] = registry.Register(fixed);
    }
    for (std::size_t i = 0; i < kOperators; ++i)
    {
        ParameterDescription<bool> snap(OperatorName("SnapRatio%1", i), false);
        snap.displayName = OperatorName("Snap Ratio %1", i);
        snap.SetFlag(ParameterFlag::immediate, true);
        ids.snapRatio[i] = registry.Register(snap);
    }

    auto feedback =
        FloatDescription(String("Feedback"), {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    MakeMultiplicative(feedback);
    ids.feedback = registry.Register(feedback);

    // The default of 0 here differs on purpose from kNewElementTopology, which a freshly built
    // element starts with. The upper limit follows FmTopology::kCount, so a topology added before
    // kCount widens the range by itself.
    ParameterDescription<std::int32_t> topology(
        "Topology", 0, IntParameterRange{0, static_cast<std::int32_t>(FmTopology::kCount) - 1},
        ParameterUnit::Generic, false, true);
    // The topology is held once in the element and its accessors take no state, so there is no
    // copy per voice that modulation could move.
    topology.SetFlag(ParameterFlag::modulatable, false);
    ids.topology = registry.Register(topology);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

FmOscillatorState::FmOscillatorState(Element* owner) noexcept : OscillatorState(owner)
{
    // These values repeat the defaults given at registration and have to change together with
    // them. Feedback is not listed because its default of 0 comes from FmOperator.
    ratio.fill(1.0f);
    ratioFine.fill(0.0f);
    freq.fill(0.1f);
    level.fill(1.0f);
    startPhase.fill(0.0f);
    fixedFreq.fill(false);
    freqMultiplier.fill(kDefaultMultiplier);
    snapRatio.fill(false);
}

// Latches what must not change while the voice sounds: a later edit of a Phase parameter or of the
// format version does not reach a voice that has already started.
void FmOscillatorState::OnFirstRender(RenderContext&)
{
    const auto* owner = static_cast<const FmOscillator*>(GetOwner());
    const bool halfScale = owner != nullptr && owner->GetFormatVersion() == 0;
    for (std::size_t i = 0; i < kNumOperators; ++i)
    {
        FmOperator& op = operators[i];
        // The start phase is in cycles and is not rescaled for version 0, so it lands elsewhere in
        // the sine: 0.25 starts at sin(pi/2) = 1 with the full scale but at sin(pi/4), about
        // 0.707, with the half scale.
        op.phaseScale = halfScale ? kPi : FmOperator::kTwoPi;
        op.phase = static_cast<double>(startPhase[i]);
        op.lastOutput = 0.0;
    }
}

// ---- Registration -----------------------------------------------------------------------------------------

void FmOscillator::RegisterParameters()
{
    // Every constructor comes through here, yet the body completes only once; a thread arriving
    // meanwhile waits until the ids are filled. The base's parameters are registered before the
    // oscillator's own.
    std::call_once(idsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterFmParameters();
                   });
}

// The ids are all 0 until RegisterParameters has run.
const FmOscillator::ParameterIds& FmOscillator::GetParameterIds() noexcept
{
    return ids;
}

FmOscillator::FmOscillator(const String& elementName) : Oscillator("FmOscillator", elementName)
{
    // Has to precede the bindings below, which read the ids it fills.
    RegisterParameters();
    SetDisplayType("FM");
    SetStates(new State(this), new State(this));

    using F = FmOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::size_t k = 0; k < kOperators; ++k)
    {
        // The accessors take the operator index as their last argument, so one getter and setter
        // pair serves all four operators.
        const int i = static_cast<int>(k);
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.level[k], this, &F::GetLevel, &F::SetLevel, i));
        // A second, non-owning pointer to the info just added. It must be taken right after its
        // push_back, while back() is still the level's; moving the vector later moves the owners
        // and not the objects, so the pointer stays good while the info lives.
        levelInfos[k] = static_cast<ParameterInfo<float>*>(infos.back().get());
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.ratio[k], this, &F::GetRatio, &F::SetRatio, i));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.ratioFine[k], this, &F::GetRatioFine,
                                                               &F::SetRatioFine, i));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.phase[k], this, &F::GetPhase, &F::SetPhase, i));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.freq[k], this, &F::GetFreq, &F::SetFreq, i));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            ids.freqMultiplier[k], this, &F::GetFreqMultiplier, &F::SetFreqMultiplier, i));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.fixedFreq[k], this, &F::GetFixedFreq,
                                                              &F::SetFixedFreq, i));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.snapRatio[k], this, &F::GetSnapRatio,
                                                              &F::SetSnapRatio, i));
    }
    // Bound without an index: the accessors go straight to operators[3], operator D.
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.feedback, this, &F::GetFeedback, &F::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.topology, this, &F::GetTopologyParameter, &F::SetTopologyParameter));
    AddParameterInfos(std::move(infos));
}

FmOscillator::~FmOscillator() = default;

// ---- Parameters -------------------------------------------------------------------------------------------

void FmOscillator::SignalDisplayChange(const State* state, ParameterId id)
{
    if (state == GetPrototypeState() && IsElementOwnerThread())
        NotifyParameterChanged(id, false);
}

// Announces Freq rather than the multiplier: its mantissa stays the same but its text changes.
// Going from exponent 3 to 4 turns a Freq of 0.1 from "100 Hz" into "1.00 kHz".
void FmOscillator::SetFreqMultiplier(State* s, int i, std::int32_t v)
{
    s->freqMultiplier[static_cast<std::size_t>(i)] = v;
    SignalDisplayChange(s, ids.freq[static_cast<std::size_t>(i)]);
}

// Announces Ratio, whose text changes between rounded and exact. The stored ratio is left alone,
// so switching snap off brings back the fraction.
void FmOscillator::SetSnapRatio(State* s, int i, bool v)
{
    s->snapRatio[static_cast<std::size_t>(i)] = v;
    SignalDisplayChange(s, ids.ratio[static_cast<std::size_t>(i)]);
}

int FmOscillator::GetNumChannels() const
{
    return 1;
}

// Maps a generic position to a parameter, eight to an operator. Index 13 gives operator 13 / 8 = 1
// and entry 13 % 8 = 5, which is "FreqB"; 32 is the feedback, 33 the topology.
ParameterId FmOscillator::ResolveParameterId(ParameterId id) const
{
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    constexpr std::uint32_t kPerOperator = 8;
    if (index < kPerOperator * kOperators)
    {
        const std::size_t i = index / kPerOperator;
        // The positions are what a "ParamN" name means, so reordering this list silently points
        // those names at other parameters.
        const ParameterId order[kPerOperator] = {ids.level[i],     ids.ratio[i],         ids.ratioFine[i],
                                                 ids.snapRatio[i], ids.phase[i],         ids.freq[i],
                                                 ids.fixedFreq[i], ids.freqMultiplier[i]};
        return order[index % kPerOperator];
    }
    if (index == kPerOperator * kOperators)
        return ids.feedback;
    if (index == kPerOperator * kOperators + 1)
        return ids.topology;
    return id;
}

// ---- Documents --------------------------------------------------------------------------------------------

void FmOscillator::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    // Reports the element's own version, not kCurrentFormatVersion; otherwise an element loaded at
    // version 0 would come back from a save with the full phase scale and sound an octave higher.
    // It is set before the base call, which receives it.
    version = GetFormatVersion();
    Oscillator::SaveAttributes(node, version);
}

bool FmOscillator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // When the base fails, the format version keeps its previous value.
    if (!Oscillator::LoadAttributes(node, version))
        return false;
    // Legacy documents (-1) carry no version of their own: they are as old as version 0.
    formatVersion.store(std::max(version, 0), std::memory_order_relaxed);
    return true;
}

// ---- Pitch ------------------------------------------------------------------------------------------------

void FmOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                               float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    // With a note tracking of 0 this term vanishes and the note no longer matters: the pitch rests
    // at 60 plus the offset and the oscillator's pitch.
    const float tracked = (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch)) * GetNoteTracking();
    // The grouping is part of the result: float addition is not associative, so reordering the
    // terms can change the last bit of the pitch.
    const float total = (pitchOffset + (state.pitch + 60.0f)) + tracked;
    // For note 69 with base note 60, full tracking and no pitch or offset, total is 60 + 9 = 69,
    // and 69/12 - 5.75 = 0 gives a factor of 1, the reference pitch itself. Twelve semitones more
    // double it.
    const float octaves = std::exp2(total * kOneTwelfth - kOctaveOffset);
    const float rate = GetSampleRate();
    // Without a usable sample rate the fundamental is 0 instead of the result of a division by
    // zero. At a reference of 440 Hz and a rate of 44100, the note above gives about 0.00998
    // cycles per sample.
    state.baseIncrement =
        rate > 0.0f ? (context.GetReferencePitch() * kReferenceScale) * octaves / rate : 0.0f;
}
} // namespace vyr
