/*
 * Connects the tape-echo kernel to the element framework. Parameters registered once per process
 * are bound to accessors that write into a state's kernel settings, and Process hands the audio to
 * that kernel with the tempo, the sync flag and a reverb callback. The reverb is either an engine
 * owned by the state or, for a voice's clone, a convolver running on the element's published voice
 * kernel. Both start from one cached spring response, rebuilt when the rate changes. A state needs
 * Prepare to get its tape; until then its kernel leaves the audio as it came.
 */
#include "Vyr/Effects/Delays/TapeEcho.h"

#include "Vyr/DSP/Convolution/ImpulsePreparation.h"
#include "Vyr/Effects/Delays/TapeEchoSpring.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Indexes both kTapeNames and tapeIds, so the order must match the name table. The three delays
// must stay consecutive because they are reached as kTapeDelay1 + h, and the generic id table
// relies on noise level and stop being the last two.
enum TapeEchoParameter : std::uint16_t
{
    kTapeSpeed,
    kTapeFeedback,
    kTapeMode,
    kTapeBass,
    kTapeTreble,
    kTapeDelay1,
    kTapeDelay2,
    kTapeDelay3,
    kTapeMix,
    kTapeReverbGain,
    kTapeNoiseLevel,
    kTapeStop,
    kTapeParameterCount
};
constexpr std::array<const char*, kTapeParameterCount> kTapeNames = {
    "Speed",  "Feedback", "Mode", "Bass",       "Treble",     "Delay1",
    "Delay2", "Delay3",   "Mix",  "ReverbGain", "NoiseLevel", "TapeStop"};
// Filled once under tapeRegistered and only read afterwards. Until then the entries are zero, the
// value GetIdByName also gives for an unknown name.
std::array<ParameterId, kTapeParameterCount> tapeIds{};
std::once_flag tapeRegistered;

// Adapts the engine to the kernel's plain callback: one channel, with input and output in the same
// buffer. The cast is unchecked, so the owner must be the engine that Process pairs with this
// function.
void RunEngine(void* owner, float* io, std::uint32_t n)
{
    float* pointers[1] = {io};
    static_cast<ConvolutionEngine*>(owner)->Process(pointers, pointers, n);
}

// The counterpart for a voice's clone, whose owner must be a VoiceConvolver. The "ReverbGain"
// parameter is not applied here: the kernel scales the returned buffer itself.
void RunVoiceReverb(void* owner, float* io, std::uint32_t n)
{
    float* pointers[1] = {io};
    static_cast<VoiceConvolver*>(owner)->Mix(n, pointers, 1, 0.0f, 1.0f, 0.0f);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

TapeEchoState::TapeEchoState(const TapeEchoState& other) noexcept
    : ProcessingElementState(other), kernel(other.kernel)
{
    // The copied kernel still points at the source's tape. Preparing it with nothing drops that
    // pointer and zeroes the length and rate, so the clone cannot write to another state's tape;
    // settings, filters and generator stay as copied.
    kernel.Prepare(nullptr, 0, 0.0f);
}

TapeEchoState::~TapeEchoState() = default;

ElementState* TapeEchoState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void TapeEchoState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<TapeEcho*>(GetOwner());
    // The prototype only carries values, so it gets neither tape nor reverb.
    if (owner == nullptr || owner->GetPrototypeState() == this)
        return;
    // Settings, sync and tempo go in before the kernel is prepared, because that step places the
    // heads from them. Set afterwards, they could make the first block find the heads out of date
    // and clear the tape again.
    kernel.settings = static_cast<TapeEchoState*>(owner->GetPrototypeState())->kernel.settings;
    kernel.settings.sync = owner->GetSyncToHost();
    kernel.settings.tempo = owner->GetLastTempo();
    const std::size_t cells = TapeEchoDsp::TapeLength(sampleRate);
    // A rate that is not positive gives no cells. That, or a Take that returns null, leaves the
    // kernel without a tape, and the reverb below is then not set up.
    float* tape = cells > 0 ? memory.Take(cells) : nullptr;
    kernel.Prepare(tape, tape != nullptr ? cells : 0, sampleRate);
    if (!kernel.IsPrepared())
        return;
    if (memory.IsVoice())
    {
        // At note-on: the element's voice kernel, with memory the voice pool reserved for it.
        voiceReverb.Start(owner->GetVoiceKernels(), *memory.GetVoicePool(), maxBlockSize);
        return;
    }
    // One channel of filter, since the kernel sends a mono signal to the reverb. An empty response
    // leaves engine null and the echo plays on without reverb; a block size of zero is raised to
    // one.
    const std::vector<float>& spring = owner->PreparedSpring(sampleRate);
    const float* filters[1] = {spring.data()};
    engine = spring.empty() ? nullptr
                            : MakeConvolverEngine(1, static_cast<std::uint32_t>(spring.size()), filters,
                                                  std::max<std::uint32_t>(maxBlockSize, 1), false);
}

void TapeEchoState::Reset()
{
    kernel.Reset();
    // Null on a voice's clone, and wherever the spring response came out empty.
    if (engine != nullptr)
        engine->Reset();
    voiceReverb.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void TapeEcho::RegisterParameters()
{
    std::call_once(
        tapeRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            const char* owner = "TapeEcho";
            tapeIds[kTapeSpeed] = RegisterDelayFloat(owner, "Speed", "Repeat Rate", {1.0f, 3.0f}, 2.0f,
                                                     ParameterUnit::PercentNormalized);
            tapeIds[kTapeFeedback] = RegisterDelayFloat(owner, "Feedback", "Intensity", {0.0f, 2.0f}, 0.5f,
                                                        ParameterUnit::PercentNormalized);
            // Modes count from 1 to 12, the range GetModeName and HeadGains switch on.
            ParameterDescription<std::int32_t> mode("Mode", 1, IntParameterRange{1, 12});
            mode.ownerType = owner;
            mode.valueToText = [](ParameterOwner*, const std::int32_t& value)
            { return String(TapeEchoDsp::GetModeName(value)); };
            tapeIds[kTapeMode] = ParameterRegistry::Instance().Register(mode);
            tapeIds[kTapeBass] =
                RegisterDelayFloat(owner, "Bass", "Bass", {-10.0f, 10.0f}, 0.0f, ParameterUnit::Generic);
            tapeIds[kTapeTreble] =
                RegisterDelayFloat(owner, "Treble", "Treble", {-10.0f, 10.0f}, 0.0f, ParameterUnit::Generic);
            const float defaults[3] = {0.165f, 0.324f, 0.487f};
            const char* displays[3] = {"Delay 1", "Delay 2", "Delay 3"};
            for (int h = 0; h < 3; ++h)
            {
                const ParameterRange range{TapeEchoDsp::kMinDistance, TapeEchoDsp::kMaxDistance};
                ParameterDescription<float> delay(kTapeNames[kTapeDelay1 + h], range,
                                                  ParameterUnit::SyncSeconds,
                                                  std::make_shared<SyncLogMapper>(range, 0.0f), defaults[h]);
                delay.displayName = displays[h];
                delay.ownerType = owner;
                // Unsmoothed because each new distance the kernel sees restarts the tape: a ramp
                // of in-between values would clear the echoes again and again.
                delay.smoothed = false;
                tapeIds[kTapeDelay1 + h] = ParameterRegistry::Instance().Register(delay);
            }
            tapeIds[kTapeMix] =
                RegisterDelayFloat(owner, "Mix", "Mix", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized);
            tapeIds[kTapeReverbGain] = RegisterDelayFloat(owner, "ReverbGain", "ReverbGain", {0.0f, 1.0f},
                                                          1.0f, ParameterUnit::PercentNormalized);
            tapeIds[kTapeNoiseLevel] = RegisterDelayFloat(owner, "NoiseLevel", "Noise floor", {0.0f, 0.001f},
                                                          0.0001f, ParameterUnit::LinearGain);
            ParameterDescription<bool> stop("TapeStop", false);
            stop.displayName = "Tape Stop";
            stop.ownerType = owner;
            tapeIds[kTapeStop] = ParameterRegistry::Instance().Register(stop);
        });
}

// A linear search with strcmp, so the name must not be null and its case must match.
ParameterId TapeEcho::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < kTapeParameterCount; ++i)
        if (std::strcmp(kTapeNames[i], name) == 0)
            return tapeIds[i];
    return 0;
}

TapeEcho::TapeEcho(const String& elementName) : DelayElement("TapeEcho", elementName)
{
    // Comes first: the parameter infos and the generic table below read tapeIds.
    RegisterParameters();
    SetDisplayType("Tape Echo");
    SetStates(new TapeEchoState(this), new TapeEchoState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto addFloat = [&](TapeEchoParameter which, float (TapeEcho::*get)(TapeEchoState*) const,
                        void (TapeEcho::*set)(TapeEchoState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(tapeIds[which], this, get, set)); };
    addFloat(kTapeSpeed, &TapeEcho::GetSpeed, &TapeEcho::SetSpeed);
    addFloat(kTapeFeedback, &TapeEcho::GetFeedback, &TapeEcho::SetFeedback);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(tapeIds[kTapeMode], this,
                                                                  &TapeEcho::GetMode, &TapeEcho::SetMode));
    addFloat(kTapeBass, &TapeEcho::GetBass, &TapeEcho::SetBass);
    addFloat(kTapeTreble, &TapeEcho::GetTreble, &TapeEcho::SetTreble);
    addFloat(kTapeDelay1, &TapeEcho::GetDelay1, &TapeEcho::SetDelay1);
    addFloat(kTapeDelay2, &TapeEcho::GetDelay2, &TapeEcho::SetDelay2);
    addFloat(kTapeDelay3, &TapeEcho::GetDelay3, &TapeEcho::SetDelay3);
    addFloat(kTapeMix, &TapeEcho::GetMix, &TapeEcho::SetMix);
    addFloat(kTapeReverbGain, &TapeEcho::GetReverbGain, &TapeEcho::SetReverbGain);
    addFloat(kTapeNoiseLevel, &TapeEcho::GetNoiseLevel, &TapeEcho::SetNoiseLevel);
    infos.push_back(std::make_unique<ParameterInfo<bool>>(tapeIds[kTapeStop], this, &TapeEcho::GetTapeStop,
                                                          &TapeEcho::SetTapeStop));
    // Sync belongs to the element rather than to a state, so these accessors take no state
    // pointer.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ProcessingElement::GetSyncToHostId(), this, &TapeEcho::GetSyncToHost, &TapeEcho::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // Copies the ten ids from "Speed" to "ReverbGain" as Param0 to Param9, then appends the last
    // two swapped: Param10 is "TapeStop" and Param11 is "NoiseLevel".
    std::vector<ParameterId> generic(tapeIds.begin(), tapeIds.begin() + kTapeNoiseLevel);
    generic.push_back(tapeIds[kTapeStop]);
    generic.push_back(tapeIds[kTapeNoiseLevel]);
    SetGenericIdTable(std::move(generic));
}

TapeEcho::~TapeEcho() = default;

void TapeEcho::SetSpeed(TapeEchoState* s, float v)
{
    s->kernel.settings.speed = v;
    InvalidateTail();
}
void TapeEcho::SetFeedback(TapeEchoState* s, float v)
{
    s->kernel.settings.feedback = v;
    // The tail is computed from the feedback, so a cached length no longer holds.
    InvalidateTail();
}
// A new distance moves the heads and clears the tape at the kernel's next block.
void TapeEcho::SetDelay1(TapeEchoState* s, float v)
{
    s->kernel.settings.distance[0] = v;
    // The tail also depends on the longest of the three distances, whichever head that is.
    InvalidateTail();
}
void TapeEcho::SetDelay2(TapeEchoState* s, float v)
{
    s->kernel.settings.distance[1] = v;
    InvalidateTail();
}
void TapeEcho::SetDelay3(TapeEchoState* s, float v)
{
    s->kernel.settings.distance[2] = v;
    InvalidateTail();
}
void TapeEcho::SetNoiseLevel(TapeEchoState* s, float v)
{
    // Zero and negative levels are stored as 1e-10, so the hiss becomes inaudible without its
    // level reaching zero.
    s->kernel.settings.noiseLevel = std::max(v, 1e-10f);
}

void TapeEcho::SetSyncToHost(bool on)
{
    // Needed for correctness, not just speed: a repeated call with the same flag would convert
    // distances that are already in the new unit.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<TapeEchoState*>(GetPrototypeState());
    TapeEchoSettings& settings = prototype->kernel.settings;
    settings.sync = on;
    for (std::size_t h = 0; h < 3; ++h)
    {
        // The same field holds seconds or beats depending on the flag, so all three must be
        // converted together with it. Going back to seconds also applies the head limits.
        const float d = settings.distance[h];
        const float converted =
            on ? tempo.SecondsToDivisionBeats(d)
               : tempo.BeatsToSeconds(d, TapeEchoDsp::kMinDistance, TapeEchoDsp::kMaxDistance);
        WriteConvertedValue(*this, tapeIds[kTapeDelay1 + h], settings.distance[h], converted);
    }
    InvalidateTail();
}

const std::vector<float>& TapeEcho::PreparedSpring(float sampleRate)
{
    const std::lock_guard<std::mutex> guard(springLock);
    // A rate that is not positive skips the rebuild and returns whatever is held, which is empty
    // before the first build. The returned reference shows the new response once a call with
    // another rate replaces it.
    if (springRate != sampleRate && sampleRate > 0.0f)
    {
        const std::vector<float>& source = TapeEchoSpringImpulse();
        const float* channels[1] = {source.data()};
        dsp::ImpulseOptions options;
        options.targetRate = sampleRate;
        // Source rate over target rate: a spring recorded at half the target rate would give 0.5.
        options.rateRatio = kTapeEchoSpringRate / sampleRate;
        std::vector<std::vector<float>> prepared;
        dsp::PrepareImpulse(channels, 1, source.size(), options, prepared, sampleRate);
        spring = prepared.empty() ? std::vector<float>() : std::move(prepared[0]);
        // Stored even when the result is empty, so the same rate is not tried again on every call.
        springRate = sampleRate;
    }
    return spring;
}

void TapeEcho::PublishKernel()
{
    // The keygroup is passed on before the early returns below. Moving between two keygroups at
    // the same rate and block size changes none of the compared values, yet the arena request must
    // still learn the new one.
    const Element* keygroup = FindAncestorOfType(String("Keygroup"));
    voiceKernels.GetArenaRequest().SetKeygroup(keygroup);
    const bool inKeygroup = keygroup != nullptr;
    if (!IsPrepared())
        return;
    // Called on each change of parent and each preparation, so the kernel is rebuilt only if the
    // rate, the block size or being inside a keygroup has changed.
    if (published && inKeygroup == publishedForVoices && publishedRate == GetSampleRate() &&
        publishedBlock == GetMaxBlockSize())
        return;
    published = true;
    publishedForVoices = inKeygroup;
    publishedRate = GetSampleRate();
    publishedBlock = GetMaxBlockSize();
    const std::vector<float>& prepared = PreparedSpring(GetSampleRate());
    const float* filters[1] = {prepared.data()};
    PublishVoiceKernel(voiceKernels, inKeygroup, 1, static_cast<std::uint32_t>(prepared.size()), filters,
                       false, GetMaxBlockSize());
}

void TapeEcho::PrepareSecondState()
{
    // The kernel first: a live state prepared below reuses the response prepared for it.
    PublishKernel();
    DelayElement::PrepareSecondState();
}

void TapeEcho::SetParent(Element* newParent)
{
    // The base call goes first because PublishKernel searches the ancestors, which depend on the
    // new parent.
    DelayElement::SetParent(newParent);
    PublishKernel();
}

std::size_t TapeEcho::VoiceBytes() const
{
    // Must cover the tape that Prepare takes from the arena, so both use TapeLength. At 48000 Hz
    // that is 33610 cells of 4 bytes plus 64, or 134504 bytes.
    return TapeEchoDsp::TapeLength(GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t TapeEcho::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<TapeEchoState*>(context.GetElementState(*this));
    // The kernel uses -1 for an endless tail too, so a missing state counts as one that does not
    // end.
    return state != nullptr ? state->kernel.GetTailLength() : -1;
}

void TapeEcho::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                       float* const* channels, bool&)
{
    auto& state = static_cast<TapeEchoState&>(base);
    // Kept on the element so that a state prepared later starts from the current tempo.
    tempo.lastTempo = context.tempo;
    // Each kernel compares the tempo with its own: every synced voice follows a change, not only the first.
    state.kernel.settings.tempo = context.tempo;
    state.kernel.settings.sync = tempo.sync;
    // A state has at most one of the two sources in use. With neither, no callback is set here and
    // the kernel mixes only dry signal and echoes.
    TapeEchoReverb reverb;
    if (state.engine != nullptr)
        reverb = TapeEchoReverb{state.engine.get(), &RunEngine};
    else if (state.voiceReverb.IsRunning())
        reverb = TapeEchoReverb{&state.voiceReverb, &RunVoiceReverb};
    state.kernel.Process(channels, GetChannelCount(), frames, context.GetScratchPool(), reverb);
}
} // namespace vyr
