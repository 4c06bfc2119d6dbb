/*
 * Defines the parameters of an oscillator built from two samples (a texture and a transient),
 * noise and a set of delay bands, and ties them to its voice states. Registration fills one id
 * table shared by the instances; the constructor binds the ids to numbered fields, and the Get and
 * Set methods turn such a number back into a member of a state. Setters hold values to their
 * ranges, then apply them at once or raise a dirty flag. The rest translates generic ids, loads
 * and saves sample paths after the base class, and sizes voice memory. Registration must come
 * before the table is used.
 */
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"

#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/RandomSource.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Utils/LevelMaths.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
using HarmonicIds = HarmonicResonatorsOscillator::ParameterIds;
// Written only inside the call_once of RegisterParameters and read without a lock afterwards, so a
// reader has to come after a RegisterParameters call, as the constructor's body does.
HarmonicIds harmonicIds;
std::once_flag harmonicIdsRegistered;

/** The voice's float values, by binding index; the bands' fields follow at kBandFields + band x 8. */
enum HarmonicFloat : std::uint16_t
{
    kTextureKeyFollow, kTransientKeyFollow, kWidth, kPitchTexture, kPitchTransient, kGainTexture,
    kGainTransient, kGainNoise, kMix, kSampleStart, kRandomStartDepth, kTone, kDecay, kDecayScaling,
    kModDepth, kTilt, kTiltFreq, kNoiseDensity, kNoiseCutoff, kAttackTime, kHoldTime, kDecayTime,
    kBandFields = 64
};
// Switch and integer indices start again at 0 and overlap the float ones. That causes no clash
// because each value type is bound to its own pair of accessors: index 0 is the texture key follow
// for GetFloatField, the texture switch for GetBoolField and the coupling mode for GetIntField.
enum HarmonicSwitch : std::uint16_t
{
    kTextureOn, kTransientOn, kNoiseOn
};
enum HarmonicInt : std::uint16_t
{
    kCouplingMode
};
// Room for eight fields per band, of which the constructor binds five. A new band field must stay
// below 8, or it would land on the next band's first field.
constexpr std::uint16_t kBandStride = 8;
constexpr std::int32_t kHarmonicPathWidget = 7;
/** Twice the period of MIDI note -12 (4.0879 Hz). */
constexpr double kHarmonicLongestPeriod = 0.24462442;
/** Samples a band's delay keeps clear of the line's end: the linear read and the pitch wander's 1.2 %. */
constexpr double kHarmonicLineGuard = 2.0;
// A delay multiplied by 1.0116 after being held must still fit the line, so the limit is divided
// by it beforehand. The ratio is about that of 20 cents, the top of ModDepth: 2^(20/1200) is
// roughly 1.0116. A wider ModDepth range needs a larger ratio here.
constexpr double kHarmonicWanderHeadroom = 1.0 / 1.0116;

// Parameters registered without a mapper pass a null one on to the description. Where a LogMapper
// or CurveMapper is given, the caller builds it on the same range it registers, so the two have to
// be changed together.
ParameterId AddHarmonicFloat(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                             float defaultValue, std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> description(name, range, unit, std::move(mapper), defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// Builds a gain with a multiplicative modulation type. The curve point ties 0.8 to the unity
// argument: about 0.5 (-6 dB) for the three source gains, which end at 1, and 1.0 for the band
// gains, which end at 2.
ParameterId AddHarmonicGain(const String& name, const String& display, float top, float unity, bool rangeChecked)
{
    const ParameterRange range{0.0f, top};
    ParameterDescription<float> description(name, range, ParameterUnit::LinearGain,
                                            std::make_shared<DummyMapper>(range), 1.0f);
    description.displayName = display;
    const auto curve = std::make_shared<CurveMapper>(range, CurvePoint{0.8f, unity});
    // One curve object serves both normalising and source mapping, while the description's main
    // mapper starts as the DummyMapper passed above.
    description.normalisingMapper = curve;
    description.sourceMapper = curve;
    // Only the band gains have a top of 2, and they use the curve as their main mapper as well.
    // The test is an exact float comparison, which holds because the callers pass the literals
    // 1.0f and 2.0f.
    if (top == 2.0f)
        description.mapper = std::make_shared<CurveMapper>(range, CurvePoint{0.8f, unity});
    description.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    description.multiplicative = 1;
    // With the bounded flag cleared, the limit of a band gain rests on SetFloatField, which holds
    // the stored value to 0..2.
    if (!rangeChecked)
        description.SetFlag(ParameterFlag::bounded, false);
    return ParameterRegistry::Instance().Register(description);
}

// Used for the attack and decay times. The hold time repeats the same 0.9 curve by hand, because
// its text conversions must be set on the description before it is registered.
ParameterId AddHarmonicSeconds(const char* name, const char* display, ParameterRange range, float defaultValue)
{
    return AddHarmonicFloat(name, display, range, ParameterUnit::Seconds, defaultValue,
                            std::make_shared<CurveMapper>(range, 0.9f));
}

ParameterId AddHarmonicSwitch(const String& name, const String& display, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue);
    description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// Both sample slots share this recipe: modulation off, serialisation on, and the description
// handed over with Add where the other parameters use Register.
ParameterId AddHarmonicPath(const char* name)
{
    ParameterDescription<String> path(name, String("?????"), false, true);
    path.SetFlag(ParameterFlag::modulatable, false);
    path.SetFlag(ParameterFlag::serialize, true);
    path.widgetKind = kHarmonicPathWidget;
    return ParameterRegistry::Instance().Add(path);
}

void RegisterHarmonicParameters()
{
    HarmonicIds& id = harmonicIds;
    const ParameterRange unit{0.0f, 1.0f};
    id.samplePath = AddHarmonicPath("SamplePath");
    id.samplePath2 = AddHarmonicPath("SamplePath2");
    id.textureKeyFollow =
        AddHarmonicFloat("TextureKeyFollow", "Texture KeyFollow", unit, ParameterUnit::PercentNormalized, 1.0f);
    id.transientKeyFollow = AddHarmonicFloat("TransientKeyFollow", "Transient KeyFollow", unit,
                                             ParameterUnit::PercentNormalized, 1.0f);
    id.width = AddHarmonicFloat("Width", "Width", {0.0f, 2.0f}, ParameterUnit::PercentNormalized, 1.0f);
    id.pitchTexture = AddHarmonicFloat("PitchTexture", "Texture Pitch", {-24.0f, 24.0f}, ParameterUnit::Generic, 0.0f);
    id.pitchTransient =
        AddHarmonicFloat("PitchTransient", "Transient Pitch", {-24.0f, 24.0f}, ParameterUnit::Generic, 0.0f);
    // About 0.5 in linear gain, the value the source gain curves are built around.
    const float minus6 = DecibelsToGain(-6.0f);
    id.gainTexture = AddHarmonicGain("GainTexture", "Texture Volume", 1.0f, minus6, true);
    id.gainTransient = AddHarmonicGain("GainTransient", "Transient Volume", 1.0f, minus6, true);
    id.gainNoise = AddHarmonicGain("GainNoise", "Noise Volume", 1.0f, minus6, true);
    id.mix = AddHarmonicFloat("Mix", "Mix", unit, ParameterUnit::PercentNormalized, 1.0f);
    id.sampleStart = AddHarmonicFloat("SampleStart", "Sample Start", unit, ParameterUnit::PercentNormalized, 0.0f);
    id.randomStartDepth =
        AddHarmonicFloat("RandomStartDepth", "Random Start Depth", unit, ParameterUnit::PercentNormalized, 0.0f);
    ParameterRegistry& registry = ParameterRegistry::Instance();
    // Bands count from 0 in the id table but from 1 in names and labels, so bands[0] holds
    // BandCoarse1 and bands[1] holds BandCoarse2.
    for (std::size_t b = 0; b < HarmonicResonatorsOscillatorState::kBands; ++b)
    {
        const int n = static_cast<int>(b + 1);
        auto& band = id.bands[b];
        ParameterDescription<std::int32_t> coarse(String("BandCoarse%1").Arg(n), 0, IntParameterRange{-24, 24});
        coarse.displayName = String("Band Coarse %1").Arg(n);
        coarse.unit = ParameterUnit::SemiTones;
        band[HarmonicResonatorsOscillator::BandCoarse] = registry.Register(coarse);
        ParameterDescription<float> fine(String("BandFine%1").Arg(n), ParameterRange{-50.0f, 50.0f},
                                         ParameterUnit::Cents, nullptr, 0.0f);
        fine.displayName = String("Band Fine %1").Arg(n);
        band[HarmonicResonatorsOscillator::BandFine] = registry.Register(fine);
        band[HarmonicResonatorsOscillator::BandGain] =
            AddHarmonicGain(String("BandGain%1").Arg(n), String("Band Gain %1").Arg(n), 2.0f, 1.0f, false);
        ParameterDescription<float> coupling(String("BandCoupling%1").Arg(n), unit, ParameterUnit::PercentNormalized,
                                             nullptr, 0.0f);
        coupling.displayName = String("Band Coupling %1").Arg(n);
        band[HarmonicResonatorsOscillator::BandCoupling] = registry.Register(coupling);
        // Only the first band starts enabled.
        band[HarmonicResonatorsOscillator::BandEnable] =
            AddHarmonicSwitch(String("BandEnable%1").Arg(n), String("Band Enable %1").Arg(n), b == 0);
    }
    id.textureOnOff = AddHarmonicSwitch("TextureOnOff", "Texture On/Off", true);
    id.transientOnOff = AddHarmonicSwitch("TransientOnOff", "Transient On/Off", true);
    id.noiseOnOff = AddHarmonicSwitch("NoiseOnOff", "Noise On/Off", true);
    id.tone = AddHarmonicFloat("Tone", "Tone", unit, ParameterUnit::PercentNormalized, 1.0f);
    // The limits 20 and 20000 appear again as the clamp in SetFloatField. Widening only this range
    // would let a user pick values that the voice then cuts back; the same goes for the other
    // ranges registered here.
    const ParameterRange decayRange{20.0f, 20000.0f};
    id.decay = AddHarmonicFloat("Decay", "Decay", decayRange, ParameterUnit::MilliSeconds, 100.0f,
                                std::make_shared<LogMapper>(decayRange, 0.0f));
    id.decayScaling = AddHarmonicFloat("DecayScaling", "Decay Scaling", unit, ParameterUnit::PercentNormalized, 0.0f);
    id.modDepth = AddHarmonicFloat("ModDepth", "Mod. Depth", {0.0f, 20.0f}, ParameterUnit::Cents, 0.0f);
    // The position in this list is the stored value: 0 is Parallel, 1 Reflect, 2 RotCirc.
    // SetIntField clamps to 0..2, so a fourth option needs that clamp raised too.
    ParameterDescription<std::int32_t> coupling =
        MakeOptionListDescription("CouplingMode", "Coupling Mode", 0, {"Parallel", "Reflect", "RotCirc"});
    id.couplingMode = registry.Register(coupling);
    id.tilt = AddHarmonicFloat("Tilt", "Tilt", {-6.0f, 6.0f}, ParameterUnit::Decibels, 0.0f);
    const ParameterRange tiltRange{20.0f, 20000.0f};
    id.tiltFreq = AddHarmonicFloat("TiltFreq", "Tilt Freq", tiltRange, ParameterUnit::Hertz, 1000.0f,
                                   std::make_shared<LogMapper>(tiltRange, 0.0f));
    id.noiseDensity = AddHarmonicFloat("NoiseDensity", "Noise Density", unit, ParameterUnit::PercentNormalized, 1.0f);
    id.noiseCutoff = AddHarmonicFloat("NoiseCutoff", "Noise Cutoff", {-1.0f, 1.0f}, ParameterUnit::VyrFilter, 0.0f);
    id.attackTime = AddHarmonicSeconds("AttackTime", "Attack Time", {0.0f, 10.0f}, 0.0f);
    {
        // The lower end of the range is the marker for holding until release, not a real time,
        // which is why this parameter needs its own conversions to and from text.
        const ParameterRange range{HarmonicResonatorsOscillator::kUntilReleased, 10.0f};
        ParameterDescription<float> hold("HoldTime", range, ParameterUnit::Seconds,
                                         std::make_shared<CurveMapper>(range, 0.9f), 0.0f);
        hold.displayName = "Hold Time";
        hold.valueToText = [](ParameterOwner*, const float& value)
        { return HarmonicResonatorsOscillator::FormatHoldTime(value); };
        hold.textToValue = [](ParameterOwner*, const String& text, float& value)
        { return HarmonicResonatorsOscillator::ParseHoldTime(text, value); };
        id.holdTime = registry.Register(hold);
    }
    id.decayTime = AddHarmonicSeconds("DecayTime", "Decay Time", {0.005f, 10.0f}, 1.0f);
}
} // namespace

// ---- Registration and texts ----------------------------------------------------------------------------------

void HarmonicResonatorsOscillator::RegisterParameters()
{
    // Each constructor calls this, yet the registry is filled once per process; threads arriving
    // together wait until the first has finished. The base class registers its parameters before
    // this class adds its own.
    std::call_once(harmonicIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterHarmonicParameters();
                   });
}

// Hands out the shared table as it stands; before RegisterParameters has run, its ids are still
// the default ones.
const HarmonicResonatorsOscillator::ParameterIds& HarmonicResonatorsOscillator::GetParameterIds() noexcept
{
    return harmonicIds;
}

String HarmonicResonatorsOscillator::FormatHoldTime(float seconds)
{
    // Tested first because a negative time would otherwise satisfy the millisecond tests below.
    // Any negative value gets this text, not just the exact marker.
    if (seconds < 0.0f)
        return String("Until Released");
    // The next three tests narrow from below, so each covers one decade: 0.005 is shown as 5 ms,
    // 0.05 as 50 ms and 0.5 as 500 ms, with fewer decimals asked for as the number grows. From 1
    // second on the value stays in seconds.
    if (seconds < 0.01f)
        return String("%1 ms").Arg(String::FromFloat(seconds * 1000.0f, 2));
    if (seconds < 0.1f)
        return String("%1 ms").Arg(String::FromFloat(seconds * 1000.0f, 1));
    if (seconds < 1.0f)
        return String("%1 ms").Arg(String::FromFloat(seconds * 1000.0f, 0));
    return String("%1 s").Arg(String::FromFloat(seconds, 2));
}

// Turns typed text back into seconds and leaves the target untouched when it returns false. No
// range is applied here: "30 s" yields 30, and SetFloatField later holds it to 10.
bool HarmonicResonatorsOscillator::ParseHoldTime(const String& text, float& seconds)
{
    // Must come before the unit tests, since the word "Released" contains an s and would be taken
    // for a number in seconds.
    if (text.Contains("Until Released"))
    {
        seconds = kUntilReleased;
        return true;
    }
    // The ms test precedes the s test because every text with "ms" also contains "s". "250 ms"
    // loses its unit, becomes 250 and is scaled to 0.25; "2 s" gives 2.
    bool ok = false;
    double value = 0.0;
    if (text.Contains("ms"))
        value = text.Replace(String("ms"), String()).Trim().ToDouble(&ok) * 0.001;
    else if (text.Contains("s"))
        value = text.Replace(String("s"), String()).Trim().ToDouble(&ok);
    else
    {
        // A bare number above 50 is taken as milliseconds, anything else as seconds: "60" becomes
        // 0.06, while "50" stays 50 seconds.
        value = text.Trim().ToDouble(&ok);
        if (value > 50.0)
            value *= 0.001;
    }
    // A text that names no finite time is refused, not stored.
    if (!ok || !std::isfinite(static_cast<float>(value)))
        return false;
    seconds = static_cast<float>(value);
    return true;
}

// Line length in samples, always even because the rounded-up period is doubled. At 48000 Hz the
// product is 11741.97, rounded up to 11742, giving 23484. Rates below 1 count as 1.
// ReserveVoiceMemory sizes the lines with the same function, so the limit in HeldBandDelay and the
// memory stay in step.
std::uint32_t HarmonicResonatorsOscillator::LineCapacity(double sampleRate) noexcept
{
    return 2u * static_cast<std::uint32_t>(std::ceil(std::max(sampleRate, 1.0) * kHarmonicLongestPeriod));
}

double HarmonicResonatorsOscillator::HeldBandDelay(double samples, double sampleRate) noexcept
{
    // At 48000 Hz the line has 23484 samples, and 23484 / 1.0116 - 2 gives about 23212.7.
    // Stretched by the full wander, that delay reaches about 23482, still short of the line's end.
    const double longest = static_cast<double>(LineCapacity(sampleRate)) * kHarmonicWanderHeadroom - kHarmonicLineGuard;
    // A non-number (a rate of 0) reads at the shortest delay.
    return samples > 2.0 ? std::min(samples, longest) : 2.0;
}

// ---- Construction ----------------------------------------------------------------------------------------------

HarmonicResonatorsOscillator::HarmonicResonatorsOscillator(const String& elementName)
    : Oscillator("HarmonicResonatorsOscillator", elementName),
      // Which slot is missing: {2, slot, 0}.
      samples(*this, State::kMaxChannels, [](int index) { return std::string{2, static_cast<char>(index), 0}; })
{
    // Fills harmonicIds before the first use below; the sample slots and every binding copy their
    // ids from it.
    RegisterParameters();
    SetDisplayType("Harmonic Resonators");
    samples.SetPathParameters(harmonicIds.samplePath, harmonicIds.samplePath2);
    // Start offsets and noise differ from run to run and between instances; tests set the seed.
    randomState = RandomSource().NextSeed();
    // A block in which nothing moves renders in one call: the networks then walk once per sub-block's
    // stretch all the same (see Render).
    SetRendersAnyLength();
    // Render writes or zeroes every frame of every channel it is given before it mixes into them.
    SetWritesEveryFrame();
    // The states must exist before the bindings are added, because the accessors behind those
    // bindings read and write state members.
    SetStates(new State(this), new State(this));
    using Self = HarmonicResonatorsOscillator;
    const HarmonicIds& id = harmonicIds;
    // Each entry joins a parameter id to an accessor pair and an index. For the two paths the
    // index is the sample slot, 0 or 1; for the other entries it is the field number the accessors
    // decode.
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<String>>(id.samplePath, this, &Self::GetPathText, &Self::SetPathText, 0));
    infos.push_back(
        std::make_unique<ParameterInfo<String>>(id.samplePath2, this, &Self::GetPathText, &Self::SetPathText, 1));
    auto addFloat = [&](ParameterId parameter, std::uint16_t field)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatField,
                                                               &Self::SetFloatField, field));
    };
    auto addBool = [&](ParameterId parameter, std::uint16_t field)
    {
        infos.push_back(std::make_unique<ParameterInfo<bool>>(parameter, this, &Self::GetBoolField,
                                                              &Self::SetBoolField, field));
    };
    auto addInt = [&](ParameterId parameter, std::uint16_t field)
    {
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(parameter, this, &Self::GetIntField,
                                                                      &Self::SetIntField, field));
    };
    addFloat(id.textureKeyFollow, kTextureKeyFollow);
    addFloat(id.transientKeyFollow, kTransientKeyFollow);
    addFloat(id.width, kWidth);
    addFloat(id.pitchTexture, kPitchTexture);
    addFloat(id.pitchTransient, kPitchTransient);
    addFloat(id.gainTexture, kGainTexture);
    addFloat(id.gainTransient, kGainTransient);
    addFloat(id.gainNoise, kGainNoise);
    addFloat(id.mix, kMix);
    addFloat(id.sampleStart, kSampleStart);
    addFloat(id.randomStartDepth, kRandomStartDepth);
    for (std::size_t b = 0; b < State::kBands; ++b)
    {
        // The third band (b = 2) starts at 64 + 2 x 8 = 80. Decoding reverses this: field 81 gives
        // (81 - 64) / 8 = 2 for the band and remainder 1 for the BandField.
        const auto base = static_cast<std::uint16_t>(kBandFields + b * kBandStride);
        addInt(id.bands[b][BandCoarse], static_cast<std::uint16_t>(base + BandCoarse));
        addFloat(id.bands[b][BandFine], static_cast<std::uint16_t>(base + BandFine));
        addFloat(id.bands[b][BandGain], static_cast<std::uint16_t>(base + BandGain));
        addFloat(id.bands[b][BandCoupling], static_cast<std::uint16_t>(base + BandCoupling));
        addBool(id.bands[b][BandEnable], static_cast<std::uint16_t>(base + BandEnable));
    }
    addBool(id.textureOnOff, kTextureOn);
    addBool(id.transientOnOff, kTransientOn);
    addBool(id.noiseOnOff, kNoiseOn);
    addFloat(id.tone, kTone);
    addFloat(id.decay, kDecay);
    addFloat(id.decayScaling, kDecayScaling);
    addFloat(id.modDepth, kModDepth);
    addInt(id.couplingMode, kCouplingMode);
    addFloat(id.tilt, kTilt);
    addFloat(id.tiltFreq, kTiltFreq);
    addFloat(id.noiseDensity, kNoiseDensity);
    addFloat(id.noiseCutoff, kNoiseCutoff);
    addFloat(id.attackTime, kAttackTime);
    addFloat(id.holdTime, kHoldTime);
    addFloat(id.decayTime, kDecayTime);
    AddParameterInfos(std::move(infos));
}

HarmonicResonatorsOscillator::~HarmonicResonatorsOscillator()
{
    // Teardown runs from users to resources: sounding voices end first, then the states they
    // render from go, and the samples are unloaded last. Unloading earlier would take sample data
    // away from a voice still playing it. An oscillator outside a keygroup has no voices to stop
    // here.
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
    SetStates(nullptr, nullptr);
    samples.UnloadAll();
}

// ---- Parameters ---------------------------------------------------------------------------------------------------

float HarmonicResonatorsOscillator::GetFloatField(State* state, std::uint16_t field) const
{
    // Plain fields number 0 to 21, so 64 separates them cleanly from the band fields.
    if (field >= kBandFields)
    {
        // The remainder by kBands keeps the index inside the array whatever field number arrives.
        // The coarse and enable fields are not floats and fall to the default below.
        const State::BandSettings& band = state->bands[((field - kBandFields) / kBandStride) % State::kBands];
        switch ((field - kBandFields) % kBandStride)
        {
        case BandFine: return band.fine;
        case BandGain: return band.gain;
        case BandCoupling: return band.coupling;
        default: return 0.0f;
        }
    }
    switch (field)
    {
    case kTextureKeyFollow: return state->textureKeyFollow;
    case kTransientKeyFollow: return state->transientKeyFollow;
    case kWidth: return state->width;
    case kPitchTexture: return state->pitchTexture;
    case kPitchTransient: return state->pitchTransient;
    case kGainTexture: return state->gainTexture;
    case kGainTransient: return state->gainTransient;
    case kGainNoise: return state->gainNoise;
    case kMix: return state->mix;
    case kSampleStart: return state->sampleStart;
    case kRandomStartDepth: return state->randomStartDepth;
    case kTone: return state->tone;
    case kDecay: return state->decay;
    case kDecayScaling: return state->decayScaling;
    case kModDepth: return state->modDepth;
    case kTilt: return state->tilt;
    case kTiltFreq: return state->tiltFreq;
    case kNoiseDensity: return state->noiseDensity;
    case kNoiseCutoff: return state->noiseCutoff;
    case kAttackTime: return state->attackTime;
    case kHoldTime: return state->holdTime;
    case kDecayTime: return state->decayTime;
    default: return 0.0f;
    }
}

void HarmonicResonatorsOscillator::SetFloatField(State* state, std::uint16_t field, float value)
{
    // Modulation may carry a value anywhere: each is held to its range where it is stored.
    if (!std::isfinite(value))
        return;
    // Values that are not finite have already been dropped, so the clamps below can rely on real
    // numbers; std::clamp would let a NaN through, and the previous value stays in force instead.
    if (field >= kBandFields)
    {
        State::BandSettings& band = state->bands[((field - kBandFields) / kBandStride) % State::kBands];
        switch ((field - kBandFields) % kBandStride)
        {
        case BandFine: band.fine = std::clamp(value, -50.0f, 50.0f); break;
        case BandGain: band.gain = std::clamp(value, 0.0f, 2.0f); break;
        case BandCoupling: band.coupling = std::clamp(value, 0.0f, 1.0f); break;
        default: break;
        }
        // Raised for every band float, even when the value did not change. The flag only records
        // that values derived from the bands are stale; nothing is recomputed in this setter, so
        // many changes in a row cost little.
        state->networkDirty = true;
        return;
    }
    switch (field)
    {
    case kTextureKeyFollow: state->textureKeyFollow = std::clamp(value, 0.0f, 1.0f); break;
    case kTransientKeyFollow: state->transientKeyFollow = std::clamp(value, 0.0f, 1.0f); break;
    case kWidth: state->width = std::clamp(value, 0.0f, 2.0f); break;
    case kPitchTexture:
        // Pitch takes effect at once: the clamped value is stored first, because UpdateStep
        // receives the state and not the new pitch. Source 0 is the texture and 1 the transient.
        state->pitchTexture = std::clamp(value, -24.0f, 24.0f);
        UpdateStep(*state, 0);
        break;
    case kPitchTransient:
        state->pitchTransient = std::clamp(value, -24.0f, 24.0f);
        UpdateStep(*state, 1);
        break;
    case kGainTexture: state->gainTexture = std::clamp(value, 0.0f, 1.0f); break;
    case kGainTransient: state->gainTransient = std::clamp(value, 0.0f, 1.0f); break;
    case kGainNoise: state->gainNoise = std::clamp(value, 0.0f, 1.0f); break;
    // Mix, tone, decay, decay scaling and modulation depth share the bands' dirty flag. The source
    // gains and the start, key follow and width fields are stored without one.
    case kMix:
        state->mix = std::clamp(value, 0.0f, 1.0f);
        state->networkDirty = true;
        break;
    case kSampleStart: state->sampleStart = std::clamp(value, 0.0f, 1.0f); break;
    case kRandomStartDepth: state->randomStartDepth = std::clamp(value, 0.0f, 1.0f); break;
    case kTone:
        state->tone = std::clamp(value, 0.0f, 1.0f);
        state->networkDirty = true;
        break;
    case kDecay:
        state->decay = std::clamp(value, 20.0f, 20000.0f);
        state->networkDirty = true;
        break;
    case kDecayScaling:
        state->decayScaling = std::clamp(value, 0.0f, 1.0f);
        state->networkDirty = true;
        break;
    case kModDepth:
        state->modDepth = std::clamp(value, 0.0f, 20.0f);
        state->networkDirty = true;
        break;
    case kTilt:
        // Tilt and its frequency have a flag of their own, so moving them does not mark the band
        // network stale.
        state->tilt = std::clamp(value, -6.0f, 6.0f);
        state->tiltDirty = true;
        break;
    case kTiltFreq:
        state->tiltFreq = std::clamp(value, 20.0f, 20000.0f);
        state->tiltDirty = true;
        break;
    case kNoiseDensity: state->noiseDensity = std::clamp(value, 0.0f, 1.0f); break;
    case kNoiseCutoff:
        state->noiseCutoff = std::clamp(value, -1.0f, 1.0f);
        // The filter receives the clamped position directly, so this field needs no dirty flag.
        state->noiseFilter.SetPosition(state->noiseCutoff);
        break;
    case kAttackTime: state->attackTime = std::clamp(value, 0.0f, 10.0f); break;
    // The lower limit is the until-released marker instead of 0, so that the marker survives
    // storage. Attack starts at 0 and decay at 0.005 s, as registered.
    case kHoldTime: state->holdTime = std::clamp(value, kUntilReleased, 10.0f); break;
    case kDecayTime: state->decayTime = std::clamp(value, 0.005f, 10.0f); break;
    default: break;
    }
}

bool HarmonicResonatorsOscillator::GetBoolField(State* state, std::uint16_t field) const
{
    // Any field number from 64 up reads the enable switch of its band; the remainder within the
    // stride is not checked, since BandEnable is the only band field bound as a bool.
    if (field >= kBandFields)
        return state->bands[((field - kBandFields) / kBandStride) % State::kBands].enabled;
    switch (field)
    {
    case kTextureOn: return state->textureOn;
    case kTransientOn: return state->transientOn;
    default: return state->noiseOn;
    }
}

void HarmonicResonatorsOscillator::SetBoolField(State* state, std::uint16_t field, bool value)
{
    if (field >= kBandFields)
    {
        state->bands[((field - kBandFields) / kBandStride) % State::kBands].enabled = value;
        // Switching a band changes the network and marks it stale, whereas the three source
        // switches below are only stored.
        state->networkDirty = true;
        return;
    }
    switch (field)
    {
    case kTextureOn: state->textureOn = value; break;
    case kTransientOn: state->transientOn = value; break;
    default: state->noiseOn = value; break;
    }
}

std::int32_t HarmonicResonatorsOscillator::GetIntField(State* state, std::uint16_t field) const
{
    // Coarse tuning is the one integer per band, and every field number below 64 means the
    // coupling mode.
    if (field >= kBandFields)
        return state->bands[((field - kBandFields) / kBandStride) % State::kBands].coarse;
    return state->couplingMode;
}

void HarmonicResonatorsOscillator::SetIntField(State* state, std::uint16_t field, std::int32_t value)
{
    if (field >= kBandFields)
        state->bands[((field - kBandFields) / kBandStride) % State::kBands].coarse = std::clamp(value, -24, 24);
    else
        state->couplingMode = std::clamp(value, 0, 2);
    // Both integers, coarse tuning and coupling mode, belong to the band network, so one flag
    // after the branch covers either case.
    state->networkDirty = true;
}

// Translates a generic, position-based id into this oscillator's own parameter. The mapping is
// purely by order, so moving an entry in either table below changes which parameter a given
// generic id reaches.
ParameterId HarmonicResonatorsOscillator::ResolveParameterId(ParameterId id) const
{
    const HarmonicIds& p = harmonicIds;
    std::vector<ParameterId> order;
    const auto index = Element::GetGenericIds().GetIndex(id);
    // The tables cover 30 band entries and 26 others, 56 in all; an id at or beyond that position
    // is returned unchanged. Adding a parameter to the second table means raising this bound with
    // it.
    if (index >= 56)
        return id;
    if (index < 30)
    {
        // Five consecutive positions per band, in this order. Index 7 gives band 7 / 5 = 1 and
        // entry 7 % 5 = 2, which is the fine tuning of the second band, BandFine2.
        static constexpr BandField kGenericBandOrder[5] = {BandEnable, BandCoarse, BandFine, BandGain, BandCoupling};
        return p.bands[index / 5][kGenericBandOrder[index % 5]];
    }
    const ParameterId rest[] = {p.tone,           p.decay,          p.decayScaling,     p.modDepth,
                                p.couplingMode,   p.mix,            p.textureOnOff,     p.gainTexture,
                                p.pitchTexture,   p.textureKeyFollow, p.sampleStart,    p.randomStartDepth,
                                p.transientOnOff, p.gainTransient,  p.pitchTransient,   p.transientKeyFollow,
                                p.noiseOnOff,     p.gainNoise,      p.noiseDensity,     p.noiseCutoff,
                                p.attackTime,     p.holdTime,       p.decayTime,        p.tilt,
                                p.tiltFreq,       p.width};
    // The first 30 positions belong to the bands, so index 30 is the tone, 31 the decay and 55,
    // the last, the width.
    return rest[index - 30];
}

// ---- Documents and voice memory ---------------------------------------------------------------------------------

bool HarmonicResonatorsOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                             int documentFormat)
{
    // The base class reads the node first and the sample paths follow. Only the base class's
    // result is returned, so what happens to the paths does not change it.
    const bool result = Oscillator::LoadState(node, context, documentFormat);
    samples.LoadPaths(context);
    return result;
}

void HarmonicResonatorsOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    // Saving keeps the same order as loading: the base class writes its part, then the sample
    // slots add their paths under the same parent.
    Oscillator::SaveState(parentNode, context);
    samples.SavePaths(parentNode, context);
}

void HarmonicResonatorsOscillator::SetOutputBus(unsigned index, Bus* bus)
{
    // The reservation depends on the channel count, which is read after the base class has taken
    // the new bus.
    Oscillator::SetOutputBus(index, bus);
    ReserveVoiceMemory();
}

void HarmonicResonatorsOscillator::PrepareSecondState()
{
    // The reservation is renewed here too, once the base class has prepared its second state.
    Oscillator::PrepareSecondState();
    ReserveVoiceMemory();
}

void HarmonicResonatorsOscillator::ReserveVoiceMemory()
{
    // Before preparation, or with a rate of 0 or NaN, there is nothing to size the lines by, so
    // the call does nothing. It is repeated from SetOutputBus and PrepareSecondState, and a later
    // call can succeed.
    const float rate = GetSampleRate();
    if (!IsPrepared() || !(rate > 0.0f))
        return;
    // At least two channels are counted even for a mono output, and no more than the state can
    // hold, so the sum below never falls short of a stereo voice.
    const auto channels = static_cast<std::size_t>(
        std::clamp<std::uint32_t>(std::max<std::uint32_t>(GetChannelCount(), 2), 2, State::kMaxChannels));
    // Floats for one delay line, given the largest block (at least 1) and the line's capacity,
    // 23484 samples at 48000 Hz. A voice needs one such line per band and channel, so this term
    // grows with the sample rate and usually outweighs the rest of the sum.
    const std::uint64_t perLine =
        dsp::PhantomDelay::FloatsFor(std::max<std::uint32_t>(GetMaxBlockSize(), 1), LineCapacity(rate));
    // The state, its lines, two cursors, and the arena's rounding.
    const std::size_t bytes = sizeof(State) + channels * State::kBands * static_cast<std::size_t>(perLine) * sizeof(float) +
                              2 * sizeof(StreamedSampleCursor) + 4096;
    // The byte count must cover everything a voice places in this memory. A new per-voice buffer
    // or a longer line has to be added to the sum above as well.
    voiceMemory.ReserveInKeygroupOf(*this, bytes);
}
} // namespace vyr
