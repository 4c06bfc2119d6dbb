/*
 * Plays a drawbar organ by adding up to nine sines and one decaying percussion sine per voice.
 * InitVoiceState resets a voice's phases and computes its steps, UpdatePitch recomputes the steps,
 * and Render turns phases and steps into audio and moves the phases on. The percussion envelope
 * belongs to the element and not to the voice: RestartPercussion arms it when a note finds no
 * other held, and PercussionEnvelope computes each stretch of a block once for the voices that
 * ask. That makes the held-voice count essential, so each voice counted in must be counted out
 * once, by OnStop or by its destructor. Parameter ids are process-wide and must be registered
 * before an Organ builds its parameter list.
 */
#include "Vyr/Oscillators/Organ.h"

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace vyr
{
namespace
{
// Ids handed out by the registry, shared by every Organ in the process. They are 0 until
// RegisterParameters has run.
struct OrganIds
{
    std::array<ParameterId, OrganState::kDrawbars> gain{};
    std::array<ParameterId, OrganState::kDrawbars> pan{};
    ParameterId percussion = 0;
    ParameterId fastPercussion = 0;
    ParameterId percussionHarmonic = 0;
};
OrganIds organIds;
std::once_flag organIdsRegistered;

constexpr std::array<const char*, OrganState::kDrawbars> kOrganFootages{"16'", "5 1/3'", "8'",   "4'", "2 2/3'",
                                                                          "2'",  "1 3/5'", "1 1/3'", "1'"};
/** (offset / 12 - 5.75) per drawbar, as floats: note 69 + offset sounds the reference x 2^(offset / 12). */
constexpr std::array<float, OrganState::kDrawbars> kOrganOctaves{-6.75f,      -5.1666665f, -5.75f,
                                                                 -4.75f,      -4.1666665f, -3.75f,
                                                                 -3.4166665f, -3.1666665f, -2.75f};
/** The float nearest 1 / (2 sqrt 2): a drawbar pulled out to 8 into the linear pan law. */
constexpr float kOrganDrawbarGain = 0.35355338f;
constexpr float kOrganReferenceScale = 0.99999994f;
constexpr float kOrganOneTwelfth = 0.083333336f;
constexpr double kOrganTwoPi = 6.283185307179586;
constexpr double kOrganCurvature = 0.85;
// Upper limit of the shared envelope's length, 65536 frames, whatever block size is announced.
constexpr std::int32_t kOrganMaxFrames = 1 << 16;

void RegisterOrganParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    for (std::size_t i = 0; i < OrganState::kDrawbars; ++i)
    {
        const std::string index = std::to_string(i);
        // Only drawbar 2, the 8' one, starts pulled out, so a new organ sounds a plain sine at the
        // note. The value is on the 0 to 8 scale; the setter divides by 8.
        ParameterDescription<float> gain(String(("DrawbarGain" + index).c_str()), ParameterRange{0.0f, 8.0f},
                                         ParameterUnit::Generic, nullptr, i == 2 ? 8.0f : 0.0f);
        gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
        gain.multiplicative = 1;
        organIds.gain[i] = registry.Register(gain);
        ParameterDescription<float> pan(String(("DrawbarPan" + index).c_str()), ParameterRange{-1.0f, 1.0f},
                                        ParameterUnit::Pan, nullptr, 0.0f);
        organIds.pan[i] = registry.Register(pan);
    }
    ParameterDescription<bool> percussion("Percussion", false);
    organIds.percussion = registry.Register(percussion);
    ParameterDescription<bool> fast("FastPercussion", false);
    organIds.fastPercussion = registry.Register(fast);
    // The value is an index into the footage table, not a harmonic number: the default 3 reads as
    // 4'.
    ParameterDescription<std::int32_t> harmonic("PercussionHarmonic", 3, IntParameterRange{0, 8});
    harmonic.valueToText = [](ParameterOwner*, const std::int32_t& value)
    {
        // Values outside the table give an empty text instead of reading past its end.
        return value >= 0 && value < static_cast<std::int32_t>(OrganState::kDrawbars)
                   ? String(kOrganFootages[static_cast<std::size_t>(value)])
                   : String();
    };
    organIds.percussionHarmonic = registry.Register(harmonic);
}

/** Writes sin(phase + k x step) for k = 0 .. n - 1, in double precision, as floats. */
void RenderSine(float* out, std::uint32_t n, double phase, double step) noexcept
{
    // Each sample is computed from the starting phase, not by adding the step again and again, so
    // rounding errors do not pile up within a block. The caller moves the phase on afterwards.
    for (std::uint32_t k = 0; k < n; ++k)
        out[k] = static_cast<float>(std::sin(phase + static_cast<double>(k) * step));
}

void PrepareDecay(CurveSegment& segment, std::uint32_t length) noexcept
{
    // The segment falls from 1 to 0 over the length. A length of 0, as a sample rate of 0 gives,
    // yields a flat segment at 0 with nothing remaining. Prepare comes last because it works from
    // the fields set before it.
    segment = CurveSegment{};
    if (length == 0)
    {
        segment.start = segment.end = segment.current = 0.0;
        segment.curvature = 0.5;
    }
    else
    {
        segment.start = segment.current = 1.0;
        segment.end = 0.0;
        segment.curvature = kOrganCurvature;
    }
    segment.length = length;
    segment.remaining = length;
    segment.step = 1;
    segment.Prepare();
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

OrganState::OrganState(Element* owner) noexcept : OscillatorState(owner)
{
    // The state's own default has to agree with the registered one: 1.0 here is a drawbar level of
    // 8.
    gain[2] = 1.0f;
}

OrganState::~OrganState()
{
    // States that never became voices keep released at its initial true, so destroying the
    // element's own states does not touch the count.
    if (!released)
        if (auto* organ = static_cast<Organ*>(GetOwner()))
            organ->CountVoiceReleased();
}

void OrganState::OnFirstRender(RenderContext&)
{
    phase = {};
    percussionPhase = 0.0;
    // From here on the voice owes the organ one CountVoiceReleased. InitVoiceState adds the
    // matching CountVoiceHeld.
    released = false;
}

void OrganState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    // A repeated stop must not count the voice out twice, or another note still held would be
    // forgotten and the next one would restart the percussion too early.
    if (released)
        return;
    released = true;
    static_cast<Organ*>(GetOwner())->CountVoiceReleased();
}

// ---- Registration -----------------------------------------------------------------------------------------

void Organ::RegisterParameters()
{
    // Each Organ constructor calls this, possibly on different threads; call_once lets one of them
    // register while the others wait until the ids are there.
    std::call_once(organIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterOrganParameters();
                   });
}

ParameterId Organ::GetDrawbarGainId(std::size_t drawbar) noexcept
{
    return organIds.gain[drawbar];
}
ParameterId Organ::GetDrawbarPanId(std::size_t drawbar) noexcept
{
    return organIds.pan[drawbar];
}
ParameterId Organ::GetPercussionId() noexcept
{
    return organIds.percussion;
}
ParameterId Organ::GetFastPercussionId() noexcept
{
    return organIds.fastPercussion;
}
ParameterId Organ::GetPercussionHarmonicId() noexcept
{
    return organIds.percussionHarmonic;
}

Organ::Organ(const String& elementName) : Oscillator("Organ", elementName)
{
    // Must come before the parameter infos below, which copy the ids as they stand.
    RegisterParameters();
    SetDisplayType("Organ");
    SetStates(new OrganState(this), new OrganState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The index travels with each info, so one getter and setter pair serves all nine drawbars.
    for (std::uint8_t i = 0; i < OrganState::kDrawbars; ++i)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(organIds.gain[i], this, &Organ::GetDrawbarGain,
                                                               &Organ::SetDrawbarGain, i));
        infos.push_back(std::make_unique<ParameterInfo<float>>(organIds.pan[i], this, &Organ::GetDrawbarPan,
                                                               &Organ::SetDrawbarPan, i));
    }
    infos.push_back(std::make_unique<ParameterInfo<bool>>(organIds.percussion, this, &Organ::GetPercussion,
                                                          &Organ::SetPercussion));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(organIds.fastPercussion, this, &Organ::GetFastPercussion,
                                                          &Organ::SetFastPercussion));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        organIds.percussionHarmonic, this, &Organ::GetPercussionHarmonic, &Organ::SetPercussionHarmonic));
    AddParameterInfos(std::move(infos));
}

ParameterId Organ::ResolveParameterId(ParameterId id) const
{
    // Gains sit at even and pans at odd indices, so generic index 5 is the pan of drawbar 2 and
    // index 16 the gain of drawbar 8. An id that is not one of the 21 generic ones comes back
    // unchanged.
    const std::int32_t index = Element::GetGenericIds().GetIndex(id);
    if (index >= 0 && index < 18)
        return index % 2 == 0 ? organIds.gain[static_cast<std::size_t>(index / 2)]
                              : organIds.pan[static_cast<std::size_t>(index / 2)];
    switch (index)
    {
    case 18:
        return organIds.percussion;
    case 19:
        return organIds.fastPercussion;
    case 20:
        return organIds.percussionHarmonic;
    default:
        return id;
    }
}

bool Organ::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    Oscillator::LoadAttributes(node, version);
    // Only legacy documents use the attribute names below. For others the base class has already
    // done the work.
    if (node == nullptr || version != DocumentFormat::legacy)
        return true;
    for (std::size_t i = 0; i < OrganState::kDrawbars; ++i)
    {
        const std::string index = std::to_string(i);
        // An attribute that is absent leaves its parameter as it was. The volume is passed on
        // unscaled, since the parameter has the 0 to 8 range itself.
        if (const auto volume = XmlGetOptionalFloat(node, ("OrgDrawbarVolume" + index).c_str()))
            SetParameter(organIds.gain[i], *volume);
        if (const auto pan = XmlGetOptionalFloat(node, ("OrgPan" + index).c_str()))
            SetParameter(organIds.pan[i], *pan);
    }
    if (const auto percussion = XmlGetOptionalInt(node, "OrgPercussion"))
        SetParameter(organIds.percussion, *percussion > 0);
    if (const auto fast = XmlGetOptionalInt(node, "OrgPercFast"))
        SetParameter(organIds.fastPercussion, *fast > 0);
    // Clamped to 0 to 8, because the value later picks a drawbar's offset.
    if (const auto harmonic = XmlGetOptionalInt(node, "OrgPercHarmonic"))
        SetParameter(organIds.percussionHarmonic,
                     std::clamp<std::int32_t>(*harmonic, 0, static_cast<std::int32_t>(OrganState::kDrawbars) - 1));
    return true;
}

void Organ::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    // Sized here so that the audio thread never has to allocate. The old contents are lost, so the
    // buffer is marked as holding no block.
    envelope.assign(std::clamp<std::int32_t>(static_cast<std::int32_t>(GetMaxBlockSize()), 1, kOrganMaxFrames), 0.0f);
    envelopeValid = false;
}

std::uint32_t Organ::DecayFrames(float sampleRate, bool fast) noexcept
{
    // In double from the float rate: 13230 and 27783 samples at 44100 Hz.
    const double frames = std::trunc(static_cast<double>(sampleRate) * (fast ? kFastSeconds : kSlowSeconds));
    // The clamp keeps the conversion to 32 bits defined for very large or negative rates.
    return static_cast<std::uint32_t>(std::clamp(frames, 0.0, 4294967295.0));
}

// ---- Voices -----------------------------------------------------------------------------------------------

void Organ::RestartPercussion() noexcept
{
    // Both decays are armed, because the choice between fast and slow is made only when a voice
    // renders. Dropping the valid flag discards what the buffer still holds of the previous
    // percussion.
    percussionDone = false;
    envelopeValid = false;
    envelopeBlock = 0;
    envelopeEnd = 0;
    PrepareDecay(fastDecay, DecayFrames(GetSampleRate(), true));
    PrepareDecay(slowDecay, DecayFrames(GetSampleRate(), false));
}

void Organ::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<OrganState&>(base);
    state.OnFirstRender(context);
    // Tested before this voice is counted, or the count could not be 0. Notes held with percussion
    // off count as well, so a note played over them does not start it.
    if (heldVoices == 0 && state.percussion)
        RestartPercussion();
    CountVoiceHeld();
    // The steps must exist before the first Render. The note is passed with state.pitch included,
    // which is what UpdatePitch subtracts again.
    UpdatePitch(state, context, state.pitch + state.note, GetPitchOffset());
}

void Organ::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float)
{
    auto& state = static_cast<OrganState&>(base);
    const float offset = GetPitchOffset();
    // The pitch as a note number with 60 at the base note. An untransposed base note gives p = 60,
    // so the 8' drawbar has exponent 60 / 12 - 5.75 = -0.75 and, with a 440 Hz reference, sounds
    // at about 261.6 Hz. The passed pitch offset is unused; the element's own is read instead.
    const float p = offset + state.pitch + 60.0f +
                    GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
    const float reference = context.GetReferencePitch() * kOrganReferenceScale;
    const float fs = GetSampleRate();
    // Turns a frequency into radians per sample: 441 Hz at 44100 Hz is 100 samples per period, a
    // step of about 0.0628.
    const auto stepOf = [fs](float hertz) { return kOrganTwoPi / static_cast<double>(fs / hertz); };
    for (std::size_t i = 0; i < OrganState::kDrawbars; ++i)
        state.increment[i] = stepOf(reference * std::exp2(p * kOrganOneTwelfth + kOrganOctaves[i]));
    const auto harmonic =
        static_cast<std::size_t>(std::clamp<std::int32_t>(state.percussionHarmonic, 0, OrganState::kDrawbars - 1));
    // The same formula with the offset added in semitones: at p = 60, harmonic 3 adds 12, giving
    // exponent 0.25 and about 523.3 Hz.
    state.percussionIncrement =
        stepOf(reference * std::exp2((p + static_cast<float>(kOffsets[harmonic])) * kOrganOneTwelfth - 5.75f));
}

const float* Organ::PercussionEnvelope(RenderContext& context, std::uint32_t offset, std::uint32_t frames,
                                       bool fast) noexcept
{
    const std::uint64_t block = context.GetBlockCounter();
    // Once the decay has ended there is nothing to play, except in the block where it ended:
    // there, voices rendered later still need the tail the first one computed.
    if (percussionDone && !(envelopeValid && finishedBlock == block && envelopeBlock == block))
        return nullptr;
    const auto room = static_cast<std::uint64_t>(envelope.size());
    // A range beyond the buffer gets no percussion instead of reading past the end. The sum is
    // made in 64 bits so that it cannot wrap.
    if (offset + static_cast<std::uint64_t>(frames) > room)
        return nullptr;
    if (!envelopeValid || envelopeBlock != block)
    {
        // A block of its own: the first voice to render it starts the envelope at its own first frame.
        envelopeValid = true;
        envelopeBlock = block;
        envelopeEnd = offset;
        std::fill(envelope.begin(), envelope.end(), 0.0f);
    }
    const std::uint64_t end = offset + static_cast<std::uint64_t>(frames);
    // Only frames not yet computed advance the decay, so its speed does not depend on the number
    // of voices. If one voice has covered 0 to 128 and the next asks for 0 to 256, just 128 to 256
    // is added. The voice that extends the envelope also decides between fast and slow.
    if (end > envelopeEnd && !percussionDone)
    {
        CurveSegment& segment = fast ? fastDecay : slowDecay;
        // Frames no voice rendered (a voice starting later in the block) still pass in time.
        if (offset > envelopeEnd)
        {
            percussionDone = segment.Advance(static_cast<std::uint32_t>(offset - envelopeEnd));
            envelopeEnd = offset;
        }
        const auto wanted = static_cast<std::uint32_t>(end - envelopeEnd);
        const std::uint32_t m = std::min(segment.remaining, wanted);
        float* out = envelope.data() + envelopeEnd;
        // When the decay runs out inside the range, m is what was left of it: with 30 remaining
        // and 128 wanted, 30 frames are rendered and 98 zeroed. If the skip above already ended
        // it, Render is not called and the frames keep the zeros filled in earlier.
        percussionDone = percussionDone || segment.Render(out, m) || segment.remaining == 0;
        VecZero(wanted - m, out + m);
        envelopeEnd = end;
        if (percussionDone)
            finishedBlock = block;
    }
    return envelope.data() + offset;
}

std::uint32_t Organ::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                            float* const* channels)
{
    auto& state = static_cast<OrganState&>(base);
    MemoryPool& scratch = context.GetScratchPool();
    // Gives the scratch memory back on every return, so the buffers below live for this call only.
    MemoryPool::ScopedPosition restore(scratch);
    float* buffer = scratch.AllocateArray<float>(frames);
    const std::uint32_t count = GetRenderChannelCount();
    // With a single output channel the right side is mixed into scratch memory and dropped, so the
    // mixing below can count on two channels.
    float* right = count >= 2 ? channels[1] : scratch.AllocateArray<float>(frames);
    if (buffer == nullptr || right == nullptr || count == 0)
        return 0;
    float* outputs[2] = {channels[0], right};
    Bus output(ChannelLayout::Stereo, static_cast<int>(frames), outputs);
    // The mixer adds each sine to what is there, so both sides must start from zero.
    VecZero(frames, outputs[0]);
    VecZero(frames, outputs[1]);
    output.SetSilent(false);
    Bus mono(ChannelLayout::Mono, static_cast<int>(frames), &buffer);
    mono.SetSilent(false);

    PanGainMixer mixer;
    mixer.law = PanGainMixer::kLinearLaw;
    for (std::size_t i = 0; i < OrganState::kDrawbars; ++i)
    {
        if (state.gain[i] != 0.0f)
        {
            RenderSine(buffer, frames, state.phase[i], state.increment[i]);
            mixer.pan = state.pan[i];
            mixer.gain = state.gain[i] * kOrganDrawbarGain;
            mixer.MixInto(mono, output, frames, scratch);
        }
        // The phase moves on even while the drawbar is silent, so one pulled out during a note
        // comes in where it would have been had it sounded all along.
        state.phase[i] += static_cast<double>(frames) * state.increment[i];
    }

    // The sub-block offset finds this voice's frames in the shared envelope, which is indexed from
    // the start of the block. A null envelope means no percussion, and the percussion phase then
    // stays put.
    if (state.percussion)
        if (const float* shape = PercussionEnvelope(context, state.subBlockOffset, frames, state.fastPercussion))
        {
            RenderSine(buffer, frames, state.percussionPhase, state.percussionIncrement);
            VecMulInPlace(frames, shape, buffer);
            mixer.pan = 0.0f;
            mixer.gain = 1.0f;
            mixer.MixInto(mono, output, frames, scratch);
            state.percussionPhase += static_cast<double>(frames) * state.percussionIncrement;
        }
    // The sines have no end of their own, so the full count is returned and it is not Render that
    // ends the voice.
    return frames;
}
} // namespace vyr
