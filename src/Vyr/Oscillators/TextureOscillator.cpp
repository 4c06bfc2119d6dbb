/*
 * Registers a two-sample texture oscillator's parameters, binds them to its voice states and
 * passes sample loading and saving on to a shared sample holder. Registration runs once per
 * process and fills one table of ids; the constructor needs that table before it can bind
 * anything. A value arriving for a parameter comes through a setter with a small binding index, is
 * clamped and stored in the given state, and marks the filter coefficients stale where it affects
 * them. Nothing here computes coefficients: the setters leave a flag for later work to pick up.
 * Teardown stops the voices before the states and samples go.
 */
#include "Vyr/Oscillators/TextureOscillator.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/FrequencyText.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// One table for the whole process, shared by all oscillators of this type.
// RegisterTextureParameters writes it once; after that it is read without a lock, so nothing may
// change it later.
TextureOscillator::ParameterIds textureIds;
std::once_flag textureIdsRegistered;

constexpr std::int32_t kTexturePathWidget = 7;

/** The voice's float values, by binding index. */
enum TextureFloat : std::uint16_t
{
    // SetFloatField finds the sample index as field - kPitch1, so kPitch2 must stay directly after
    // kPitch1. The other values may move freely, since the constructor and both switches use the
    // names.
    kWidth, kPitch1, kPitch2, kGain1, kGain2, kPan1, kPan2, kMix, kSampleStart, kRandomStartDepth, kLowpass,
    kHighpass, kBandpass, kBandwidth, kPeakFreq, kPeakGain, kPeakQ
};
// Numbered from 0 apart from TextureFloat, so kBandPassOn and kWidth are both 0. An index
// therefore means something only together with the accessor it is bound to: the bool pair or the
// float pair.
enum TextureBool : std::uint16_t
{
    kBandPassOn, kPeakOn
};

ParameterId AddTextureFloat(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                            float defaultValue, bool logarithmic = false)
{
    // Without the logarithmic flag the mapper is null. The ranges registered with the flag all
    // start above zero (10 Hz, or 0.1 for the peak's Q), which a logarithmic scale needs; keep
    // that when adding one.
    ParameterDescription<float> description(
        name, range, unit, logarithmic ? std::make_shared<LogMapper>(range, 0.0f) : nullptr, defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddTextureFrequency(const char* name, const char* display)
{
    const ParameterRange range{20.0f, 20000.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz,
                                            std::make_shared<LogMapper>(range, 0.0f), 1000.0f);
    if (display != nullptr)
        description.displayName = display;
    // Neither function captures anything and the owner is ignored, so both can outlive this call
    // and serve any oscillator: the text depends on the value alone.
    description.valueToText = [](ParameterOwner*, const float& value)
    { return TextureOscillator::FormatFrequency(value); };
    description.textToValue = [](ParameterOwner*, const String& text, float& value)
    { return TextureOscillator::ParseFrequency(text, value); };
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddTextureSwitch(const char* name, const char* display, bool elementHeld)
{
    ParameterDescription<bool> description(name, false, false, elementHeld);
    if (display != nullptr)
        description.displayName = display;
    // A switch held by the element is one value for the whole oscillator, so modulation is turned
    // off for it. The other switches live in the voice state and keep the description's own
    // setting.
    if (elementHeld)
        description.SetFlag(ParameterFlag::modulatable, false);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddTexturePath(const char* name)
{
    ParameterDescription<String> path(name, String("?????"), false, true);
    // A path is text and cannot be modulated; it is marked for serialization explicitly.
    path.SetFlag(ParameterFlag::modulatable, false);
    path.SetFlag(ParameterFlag::serialize, true);
    path.widgetKind = kTexturePathWidget;
    return ParameterRegistry::Instance().Add(path);
}

ParameterId AddTextureMode(const char* name)
{
    ParameterDescription<std::int32_t> description =
        MakeOptionListDescription(name, nullptr, 1, {"Forward", "Forward Looped", "Backward", "Backward Looped"});
    return ParameterRegistry::Instance().Register(description);
}

void RegisterTextureParameters()
{
    // The ranges below are repeated as clamps in SetFloatField. Change both together: a range
    // widened only here would still be cut at the old limit when the value is stored.
    TextureOscillator::ParameterIds& id = textureIds;
    id.samplePath = AddTexturePath("SamplePath");
    id.samplePath2 = AddTexturePath("SamplePath2");
    id.width = AddTextureFloat("Width", nullptr, ParameterRange{0.0f, 2.0f}, ParameterUnit::PercentNormalized, 1.0f);
    id.pitch1 = AddTextureFloat("Pitch1", nullptr, ParameterRange{-24.0f, 24.0f}, ParameterUnit::Generic, 0.0f);
    id.pitch2 = AddTextureFloat("Pitch2", nullptr, ParameterRange{-24.0f, 24.0f}, ParameterUnit::Generic, 0.0f);
    id.gain1 = AddTextureFloat("Gain1", nullptr, ParameterRange{-12.0f, 12.0f}, ParameterUnit::Decibels, 0.0f);
    id.gain2 = AddTextureFloat("Gain2", nullptr, ParameterRange{-12.0f, 12.0f}, ParameterUnit::Decibels, 0.0f);
    id.pan1 = AddTextureFloat("Pan1", nullptr, ParameterRange{-1.0f, 1.0f}, ParameterUnit::Pan, 0.0f);
    id.pan2 = AddTextureFloat("Pan2", nullptr, ParameterRange{-1.0f, 1.0f}, ParameterUnit::Pan, 0.0f);
    id.mix = AddTextureFloat("Mix", nullptr, ParameterRange{0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.5f);
    id.sampleStart = AddTextureFloat("SampleStart", "Sample Start", ParameterRange{0.0f, 1.0f},
                                     ParameterUnit::PercentNormalized, 0.0f);
    id.randomStartDepth = AddTextureFloat("RandomStartDepth", "Random Start Depth", ParameterRange{0.0f, 1.0f},
                                          ParameterUnit::PercentNormalized, 0.0f);
    // The only switch here held by the element; the band-pass and peak switches are fields of the
    // voice state.
    id.legato = AddTextureSwitch("Legato", nullptr, true);
    // The low-pass starts at the top of its range and the high-pass at the bottom of the same
    // range, so by default both sit at their most open. They use plain hertz, without the
    // note-aware text of the band-pass and peak frequencies.
    id.lowpass = AddTextureFloat("Lowpass", nullptr, ParameterRange{10.0f, 22000.0f}, ParameterUnit::Hertz,
                                 22000.0f, true);
    id.highpass = AddTextureFloat("Highpass", nullptr, ParameterRange{10.0f, 22000.0f}, ParameterUnit::Hertz,
                                  10.0f, true);
    id.playbackMode1 = AddTextureMode("PlaybackMode1");
    id.playbackMode2 = AddTextureMode("PlaybackMode2");
    id.bpOnOff = AddTextureSwitch("BPOnOff", "BP On/Off", false);
    id.bandpass = AddTextureFrequency("Bandpass", nullptr);
    id.bandwidth = AddTextureFloat("Bandwidth", nullptr, ParameterRange{0.0f, 1.0f},
                                   ParameterUnit::PercentNormalized, 0.0f);
    id.peakOnOff = AddTextureSwitch("PeakOnOff", "Peak On/Off", false);
    id.peakFreq = AddTextureFrequency("PeakFreq", "Peak Freq");
    id.peakGain = AddTextureFloat("PeakGain", "Peak Gain", ParameterRange{-20.0f, 20.0f}, ParameterUnit::Decibels,
                                  0.0f);
    id.peakQ = AddTextureFloat("PeakQ", "Peak Q", ParameterRange{0.1f, 10.0f}, ParameterUnit::Generic, 1.0f, true);
}

} // namespace

// ---- Registration, texts, construction -----------------------------------------------------------------------

void TextureOscillator::RegisterParameters()
{
    // Threads that construct oscillators at the same time wait here until the first has filled the
    // table, so none of them sees it half written. Later calls return at once.
    std::call_once(textureIdsRegistered,
                   []
                   {
                       // The base class registers its parameters first, within the same single
                       // run.
                       Oscillator::RegisterParameters();
                       RegisterTextureParameters();
                   });
}

const TextureOscillator::ParameterIds& TextureOscillator::GetParameterIds() noexcept
{
    // Returns the table itself, not a copy. Its ids mean something only after RegisterParameters
    // has run, which constructing any oscillator of this type ensures.
    return textureIds;
}

String TextureOscillator::FormatFrequency(float hertz)
{
    return FormatFrequencyWithNote(nullptr, hertz);
}

bool TextureOscillator::ParseFrequency(const String& text, float& hertz)
{
    return ParseFrequencyWithNote(nullptr, text, hertz);
}

TextureOscillator::TextureOscillator(const String& elementName)
    : Oscillator("TextureOscillator", elementName),
      // Which of the two samples is missing: one character, its index.
      samples(*this, TextureOscillatorState::kMaxChannels,
              [](int index) { return std::string(1, static_cast<char>(index)); })
{
    // Must come before any use of textureIds: the path parameters just below and all the bindings
    // further down take their ids from it.
    RegisterParameters();
    samples.SetPathParameters(textureIds.samplePath, textureIds.samplePath2);
    SetDisplayType("Texture");
    // Start offsets differ from run to run; tests set the seed.
    randomState = static_cast<std::uint64_t>(std::clock());
    // Positions, cursors and filters carry over between calls: a block in which nothing moves renders in one.
    SetRendersAnyLength();
    // Both states are allocated here and handed to the base class; the destructor replaces them
    // with null through the same call.
    SetStates(new TextureOscillatorState(this), new TextureOscillatorState(this));
    using Self = TextureOscillator;
    const ParameterIds& id = textureIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The last argument is the sample's index. The two paths share one getter and setter, which
    // tell them apart by this 0 or 1.
    infos.push_back(std::make_unique<ParameterInfo<String>>(id.samplePath, this, &Self::GetPathText,
                                                            &Self::SetPathText, 0));
    infos.push_back(std::make_unique<ParameterInfo<String>>(id.samplePath2, this, &Self::GetPathText,
                                                            &Self::SetPathText, 1));
    // Binds a parameter to a field index that GetFloatField and SetFloatField both receive. For
    // example Mix is bound with kMix, 7, and each switch then reaches state->mix. The state is an
    // argument, so one binding works for any state.
    auto addFloat = [&](ParameterId parameter, TextureFloat field)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatField,
                                                               &Self::SetFloatField, static_cast<std::uint16_t>(field)));
    };
    auto addBool = [&](ParameterId parameter, TextureBool field)
    {
        infos.push_back(std::make_unique<ParameterInfo<bool>>(parameter, this, &Self::GetBoolField,
                                                              &Self::SetBoolField, static_cast<std::uint16_t>(field)));
    };
    addFloat(id.width, kWidth);
    addFloat(id.pitch1, kPitch1);
    addFloat(id.pitch2, kPitch2);
    addFloat(id.gain1, kGain1);
    addFloat(id.gain2, kGain2);
    addFloat(id.pan1, kPan1);
    addFloat(id.pan2, kPan2);
    addFloat(id.mix, kMix);
    addFloat(id.sampleStart, kSampleStart);
    addFloat(id.randomStartDepth, kRandomStartDepth);
    // Bound without a field index, as it has accessors of its own.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(id.legato, this, &Self::GetLegatoValue,
                                                          &Self::SetLegatoValue));
    addFloat(id.lowpass, kLowpass);
    addFloat(id.highpass, kHighpass);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id.playbackMode1, this, &Self::GetModeField,
                                                                  &Self::SetModeField, 0));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id.playbackMode2, this, &Self::GetModeField,
                                                                  &Self::SetModeField, 1));
    addBool(id.bpOnOff, kBandPassOn);
    addFloat(id.bandpass, kBandpass);
    addFloat(id.bandwidth, kBandwidth);
    addBool(id.peakOnOff, kPeakOn);
    addFloat(id.peakFreq, kPeakFreq);
    addFloat(id.peakGain, kPeakGain);
    addFloat(id.peakQ, kPeakQ);
    // The list is moved into the base class, so infos must not be used after this.
    AddParameterInfos(std::move(infos));
}

TextureOscillator::~TextureOscillator()
{
    // The order matters: voices are stopped while their states and samples still exist, then the
    // states are dropped, and the samples are unloaded last.
    KillKeygroupVoices();
    SetStates(nullptr, nullptr);
    samples.UnloadAll();
}

void TextureOscillator::KillKeygroupVoices()
{
    // An oscillator outside a keygroup has no owner to ask, and the call does nothing.
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

// ---- Parameters -------------------------------------------------------------------------------------------------

float TextureOscillator::GetFloatField(TextureOscillatorState* state, std::uint16_t field) const
{
    // Gains come back in decibels and frequencies in hertz, as SetFloatField stored them after
    // clamping, so a value read may differ from the one sent. An unknown index reads as 0.
    switch (field)
    {
    case kWidth: return state->width;
    case kPitch1: return state->pitches[0];
    case kPitch2: return state->pitches[1];
    case kGain1: return state->gainsDb[0];
    case kGain2: return state->gainsDb[1];
    case kPan1: return state->pans[0];
    case kPan2: return state->pans[1];
    case kMix: return state->mix;
    case kSampleStart: return state->sampleStart;
    case kRandomStartDepth: return state->randomStartDepth;
    case kLowpass: return state->lowpassHz;
    case kHighpass: return state->highpassHz;
    case kBandpass: return state->bandpassHz;
    case kBandwidth: return state->bandwidth;
    case kPeakFreq: return state->peakHz;
    case kPeakGain: return state->peakGainDb;
    case kPeakQ: return state->peakQ;
    default: return 0.0f;
    }
}

void TextureOscillator::SetFloatField(TextureOscillatorState* state, std::uint16_t field, float value)
{
    // Modulation may carry a value anywhere: each is held to its range where it is stored.
    if (!std::isfinite(value))
        return;
    // Only finite values get this far: a NaN would pass through std::clamp unchanged and stay in
    // the state. A rejected value leaves the previous one in place.
    switch (field)
    {
    case kWidth: state->width = std::clamp(value, 0.0f, 2.0f); break;
    case kPitch1:
    case kPitch2:
        // With kPitch1 at 1 and kPitch2 at 2, a field of 2 gives index 1, the second sample. The
        // pitch is stored before UpdateStep so that the step is worked out from the new value.
        state->pitches[field - kPitch1] = std::clamp(value, -24.0f, 24.0f);
        UpdateStep(*state, field - kPitch1);
        break;
    case kGain1: state->gainsDb[0] = std::clamp(value, -12.0f, 12.0f); break;
    case kGain2: state->gainsDb[1] = std::clamp(value, -12.0f, 12.0f); break;
    case kPan1: state->pans[0] = std::clamp(value, -1.0f, 1.0f); break;
    case kPan2: state->pans[1] = std::clamp(value, -1.0f, 1.0f); break;
    case kMix: state->mix = std::clamp(value, 0.0f, 1.0f); break;
    case kSampleStart: state->sampleStart = std::clamp(value, 0.0f, 1.0f); break;
    case kRandomStartDepth: state->randomStartDepth = std::clamp(value, 0.0f, 1.0f); break;
    case kLowpass:
        state->lowpassHz = std::clamp(value, 10.0f, 22000.0f);
        // Only marks the coefficients; several changes in a row cost one flag, not a redesign
        // each.
        state->coefficientsStale = true;
        break;
    case kHighpass:
        state->highpassHz = std::clamp(value, 10.0f, 22000.0f);
        state->coefficientsStale = true;
        break;
    case kBandpass:
    case kBandwidth:
        (field == kBandpass ? state->bandpassHz : state->bandwidth) =
            field == kBandpass ? std::clamp(value, 20.0f, 20000.0f) : std::clamp(value, 0.0f, 1.0f);
        // While the band-pass is off its settings do not affect the sound, so the value is stored
        // without marking anything. Nothing is lost: SetBoolField always sets the flag, so a
        // centre moved to 500 Hz while off is taken up when the section is switched on.
        if (state->bandPassOn)
            state->coefficientsStale = true;
        break;
    case kPeakFreq:
    case kPeakGain:
    case kPeakQ:
        if (field == kPeakFreq)
            state->peakHz = std::clamp(value, 20.0f, 20000.0f);
        else if (field == kPeakGain)
            state->peakGainDb = std::clamp(value, -20.0f, 20.0f);
        else
            state->peakQ = std::clamp(value, 0.1f, 10.0f);
        // The same rule as for the band-pass: a peak that is off keeps its new settings until
        // SetBoolField marks the coefficients.
        if (state->peakOn)
            state->coefficientsStale = true;
        break;
    default: break;
    }
}

bool TextureOscillator::GetBoolField(TextureOscillatorState* state, std::uint16_t field) const
{
    // Any index other than kBandPassOn means the peak, here and in SetBoolField, so a third switch
    // would need a real case in both.
    return field == kBandPassOn ? state->bandPassOn : state->peakOn;
}

void TextureOscillator::SetBoolField(TextureOscillatorState* state, std::uint16_t field, bool value)
{
    (field == kBandPassOn ? state->bandPassOn : state->peakOn) = value;
    // Set without looking at the new value: switching on must take up settings changed while the
    // section was off, and switching off changes which sections the chain contains.
    state->coefficientsStale = true;
}

ParameterId TextureOscillator::ResolveParameterId(ParameterId id) const
{
    // Maps the element's generic, numbered parameters to this oscillator's own by position:
    // generic index 0 is the sample start, 12 the mix and 21, the last, the second pitch. The
    // order is a contract with whoever uses the generic ids, so moving an entry redirects them to
    // another parameter.
    const ParameterIds& p = textureIds;
    const ParameterId order[] = {p.sampleStart, p.randomStartDepth, p.legato,     p.highpass,      p.lowpass,
                                 p.bpOnOff,     p.bandpass,         p.bandwidth,  p.peakOnOff,     p.peakFreq,
                                 p.peakGain,    p.peakQ,            p.mix,        p.width,         p.playbackMode1,
                                 p.playbackMode2, p.gain1,          p.gain2,      p.pan1,          p.pan2,
                                 p.pitch1,      p.pitch2};
    const auto index = Element::GetGenericIds().GetIndex(id);
    // Past the 22 entries the id is returned unchanged, so an id that is already specific passes
    // straight through.
    if (index < std::size(order))
        return order[index];
    return id;
}

// ---- Samples ------------------------------------------------------------------------------------------------------

void TextureOscillator::LoadSample(const Path& path, int index)
{
    // What the oscillator followed belonged to the sample it gives up.
    DisconnectAll();
    samples.Load(path, index);
}

void TextureOscillator::UnloadSample(int index)
{
    DisconnectAll();
    samples.Unload(index);
}

bool TextureOscillator::IsReady() const
{
    return samples.IsReady();
}

int TextureOscillator::GetNumChannels() const
{
    return samples.GetNumChannels();
}

// ---- Documents ------------------------------------------------------------------------------------------------------

bool TextureOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                  int documentFormat)
{
    // The base class restores its part first, and the samples are then loaded from the paths.
    // LoadPaths runs whatever the base returned, and the result is the base's alone: it does not
    // tell whether the samples loaded.
    const bool result = Oscillator::LoadState(node, context, documentFormat);
    samples.LoadPaths(context);
    return result;
}

void TextureOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    // Both calls write under the same parent node, the base class's part first and the sample
    // paths after it.
    Oscillator::SaveState(parentNode, context);
    samples.SavePaths(parentNode, context);
}
} // namespace vyr
