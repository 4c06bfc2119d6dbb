// The Stretch oscillator's voices: player start, pitch, tempo and render on the audio thread, and the offline
// render to a WAV file on the message thread.

#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/Stretch/OmegaEngine.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"

#include "Vyr/Utils/MemoryPool.h"
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace vyr
{
namespace
{
/** 1/440: the reference pitch's ratio to A. */
constexpr float kOmegaOneOver440 = 0.0022727272f;
// Host tempo and reference pitch used by RenderToSample when the root is not an Engine, for
// example for an oscillator that stands alone.
constexpr float kOfflineHostTempo = 120.0f;
constexpr float kOfflineReference = 440.0f;
/** Offline renders are capped (an hour at 48 kHz): the result is one buffer in memory. */
constexpr std::uint64_t kMaxOfflineFrames = 48000ull * 3600ull;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

OmegaOscillatorState::OmegaOscillatorState(const OmegaOscillatorState& other) noexcept
    : OscillatorState(other), lastStretch(1.0f), sampleStart(other.sampleStart),
      sampleStartMs(other.sampleStartMs), tempoMultiplier(other.tempoMultiplier),
      fineTempoMultiplier(other.fineTempoMultiplier)
{
}

OmegaOscillatorState::~OmegaOscillatorState()
{
    // Only voice states are counted, and voices end before their oscillator: the element's own states are
    // destroyed by the element base, when the oscillator is no longer one.
    if (counted)
    {
        // The oscillator frees the player as well as taking the voice out of its count. A state
        // that was never counted frees its own player in the branch below.
        if (auto* oscillator = static_cast<OmegaOscillator*>(GetOwner()))
            oscillator->ReleaseVoice(*this);
    }
    else if (engine != nullptr)
        engine->FreePlayer(player);
}

void OmegaOscillatorState::OnFirstRender(RenderContext& context)
{
    if (auto* oscillator = static_cast<OmegaOscillator*>(GetOwner()))
        oscillator->StartPlayer(*this, context);
}

void OmegaOscillatorState::OnStop(RenderContext& context, const Event& event)
{
    // Stopping takes the voice out of the active count but keeps its player. The player is freed
    // later, by ReleaseVoice or by a new StartPlayer.
    OscillatorState::OnStop(context, event);
    if (auto* oscillator = static_cast<OmegaOscillator*>(GetOwner()))
        oscillator->StopVoice(*this);
}

void OmegaOscillator::StartPlayer(OmegaOscillatorState& state, RenderContext& context)
{
    // A state can come here still holding a player from an earlier start, perhaps on another
    // engine, so it is freed through the engine recorded beside it and not through the one bound
    // now.
    if (state.engine != nullptr)
        state.engine->FreePlayer(state.player);
    state.player = nullptr;
    state.engine = nullptr;
    if (engine != nullptr && analysis != nullptr)
    {
        // The voice's arena was sized for a player when the engine was bound or the element prepared.
        engine->CreatePlayer(&state.player, analysis.get(), GetSampleRate(), &context.GetVoiceArena());
        // The engine is recorded only together with a player. A null state.engine therefore means
        // there is nothing to free, and Render can tell a player of an earlier engine from one of
        // the current engine.
        if (state.player != nullptr)
            state.engine = engine;
    }
    // SetStretch has not been called on the new player, so 1 is taken as its stretch. Render sends
    // a value only once it differs from this.
    state.lastStretch = 1.0f;
    state.stopped = false;
    if (!state.counted)
    {
        // A voice is counted even when no player could be made, and InitVoiceState then marks it
        // done. With no other voice active the legato position is cleared, so the first note of a
        // phrase begins at its own start point.
        state.counted = true;
        if (activeVoices == 0)
            legatoPosition = 0;
        ++activeVoices;
    }
}

void OmegaOscillator::StopVoice(OmegaOscillatorState& state) noexcept
{
    // The stopped flag makes the decrement happen once per start: a second stop, or the
    // ReleaseVoice that follows, finds it set and leaves activeVoices alone.
    if (state.counted && !state.stopped)
        --activeVoices;
    state.stopped = true;
}

void OmegaOscillator::ReleaseVoice(OmegaOscillatorState& state) noexcept
{
    // Both pointers are cleared after the free and counted is reset, so releasing the state again
    // changes nothing.
    if (state.engine != nullptr)
        state.engine->FreePlayer(state.player);
    state.player = nullptr;
    state.engine = nullptr;
    if (state.counted && !state.stopped)
        --activeVoices;
    state.counted = false;
}

// ---- Voices -----------------------------------------------------------------------------------------------

float OmegaOscillator::ComputeStretch(float hostTempo, float multiplier, float fine) const noexcept
{
    // A tempo of 0 means the sample has none to sync to, so the host is ignored. With sync on, a
    // 140 BPM sample at host tempo 120, multiplier 1 and fine 0 gives 140 / 120 = 1.167. Without
    // sync, multiplier 2 gives 0.5.
    const float t = GetTempo();
    if (GetSyncToHost() && t != 0.0f)
        return t / (hostTempo * multiplier * (1.0f + fine));
    return 1.0f / (multiplier * (1.0f + fine));
}

void OmegaOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    Oscillator::InitVoiceState(base, context);
    auto& state = static_cast<OmegaOscillatorState&>(base);
    // StartPlayer may have left no player, when there is no engine or analysis or when creation
    // failed. The engine calls below need one, so the voice ends here.
    if (state.player == nullptr)
    {
        state.SetDoneFlag();
        return;
    }
    const SamplePlaybackOptions& options = playbackOptions;
    const std::uint32_t start = options.start;
    const auto stop = static_cast<std::uint32_t>(std::max(options.stop, 0));
    const std::uint32_t span = stop - start;
    // The start point is a fraction of the played span plus a time in milliseconds, each cut to
    // whole frames. With start 1000, stop 49000, sampleStart 0.5 and 10 ms at 48 kHz it is 1000 +
    // 24000 + 480 = 25480. The clamp keeps modulated values inside the sample.
    float s = static_cast<float>(start) + std::trunc(static_cast<float>(span) * state.sampleStart);
    s = std::trunc(s + state.sampleStartMs * 0.001f * sampleRate);
    auto position = static_cast<std::uint32_t>(std::clamp(s, 0.0f, static_cast<float>(sampleFrames)));
    // A legato note takes over where the voice rendered last began its latest block. Position 0
    // counts as nothing to take over.
    if (GetLegato() && legatoPosition != 0)
        position = legatoPosition;
    engine->Reset(state.player, position, true);
    dIZadez::Region region;
    if (options.loopEnabled && options.loop.type != SampleLoop::OneShot)
        region = {position, options.loop.start, options.loop.end};
    else
        region = {position, stop + 1, stop};
    engine->SetRegion(state.player, region);
}

void OmegaOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                  float pitchOffset)
{
    auto& state = static_cast<OmegaOscillatorState&>(base);
    if (state.player == nullptr)
        return;
    // state.pitch is subtracted here and added again in the sum below, so at full tracking it
    // cancels against itself, and at tracking 0 the note has no influence.
    const float tracked =
        GetNoteTracking() * (notePitch - (static_cast<float>(Oscillator::GetBaseNote()) + state.pitch));
    // The reference pitch as semitones from A: 440 Hz gives about 0, 432 Hz about -0.32.
    const float reference = 12.0f * std::log2(context.GetReferencePitch() * kOmegaOneOver440);
    engine->SetPitch(state.player, pitchOffset + state.pitch + tracked + reference);
}

std::uint32_t OmegaOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                      float* const* channels)
{
    auto& state = static_cast<OmegaOscillatorState&>(base);
    // The player belongs to the engine that made it. Once another engine is bound, the voice ends
    // instead of handing its player to the wrong one.
    if (state.player == nullptr || state.engine != engine)
    {
        FinishVoice(context, state);
        return 0;
    }
    const float stretch = ComputeStretch(context.tempo, state.tempoMultiplier, state.fineTempoMultiplier);
    if (stretch != state.lastStretch)
    {
        engine->SetStretch(state.player, stretch);
        state.lastStretch = stretch;
    }
    // Read before Process, so it is the position at the start of this block. Voices overwrite each
    // other's value and the last one rendered counts.
    legatoPosition = engine->GetPosition(state.player);
    std::uint32_t count = frames;
    if (OptionsEndAtStop())
        count = std::min(frames, engine->GetRemaining(state.player));
    engine->Process(state.player, analysis.get(), count, channels, GetRenderChannelCount(), 0);
    PublishPlayPosition(context, static_cast<double>(engine->GetPosition(state.player)));
    // Fewer frames than asked means the end was reached. The 0 has to follow the position
    // published above, or the display would stay at the end.
    if (count < frames)
    {
        FinishVoice(context, state);
        PublishPlayPosition(context, 0.0);
    }
    return count;
}

// ---- Offline render ---------------------------------------------------------------------------------------

bool OmegaOscillator::RenderToSample(const Path& path)
{
    ApplyPendingParameters();
    float hostTempo = kOfflineHostTempo;
    float reference = kOfflineReference;
    if (auto* root = dynamic_cast<Engine*>(GetRoot()))
    {
        hostTempo = root->GetTempo();
        reference = root->GetReferencePitch();
    }
    // This copy keeps the analysis alive for the whole render, even if the oscillator lets go of
    // its own.
    std::shared_ptr<dIZadez::SampleInfo> played = analysis;
    if (played == nullptr || sample == nullptr || sample->GetMemorySample() == nullptr || sampleRate <= 0.0f)
        return false;
    const auto* prototype = static_cast<const OmegaOscillatorState*>(GetPrototypeState());
    const float stretch =
        ComputeStretch(hostTempo, prototype->tempoMultiplier, prototype->fineTempoMultiplier);

    dIZadez::OmegaEngine* offline = nullptr;
    dIZadez::CreateEngine(&offline, kEngineBlockSize, sampleRate, 0.0f);
    if (offline == nullptr)
        return false;
    // The render has its own engine and player, apart from those the voices use. The player is
    // freed on each path before this pointer deletes the engine.
    std::unique_ptr<dIZadez::OmegaEngine, void (*)(dIZadez::OmegaEngine*)> own(offline,
                                                                               &dIZadez::DeleteEngine);
    dIZadez::Player* player = nullptr;
    offline->CreatePlayer(&player, played.get(), sampleRate);
    if (player == nullptr)
        return false;
    const std::uint32_t frames = played->description.frames;
    // The whole sample is rendered without a loop; the start, stop and loop options are not
    // consulted.
    offline->SetRegion(player, {0, frames + 1, frames});
    offline->SetStretch(player, stretch);
    offline->SetPitch(player,
                      GetPitchOffset() + prototype->pitch + 12.0f * std::log2(reference * kOmegaOneOver440));
    // Taken after region, stretch and pitch are set, because this length sizes the buffers and the
    // file. The cap also keeps it within the 32 bits that Process and info.frames take.
    const std::uint64_t n = offline->GetRemaining(player);
    const std::uint32_t channels = played->description.channels;
    if (n == 0 || n > kMaxOfflineFrames || channels == 0)
    {
        offline->FreePlayer(player);
        return false;
    }
    std::vector<std::vector<float>> planar(channels, std::vector<float>(n, 0.0f));
    std::vector<float*> pointers(channels);
    for (std::uint32_t c = 0; c < channels; ++c)
        pointers[c] = planar[c].data();
    offline->Process(player, played.get(), static_cast<std::uint32_t>(n), pointers.data(), channels, 0);
    offline->FreePlayer(player);
    // The 16-bit conversion below relies on values within -1 to 1; anything larger would not fit a
    // short.
    for (auto& channel : planar)
        VecClip(channel.size(), channel.data(), -1.0f, 1.0f);

    // The source's format is kept, but what described its length, loop or musical position no
    // longer fits the stretched audio and is reset.
    SampleInfo info = sample->GetInfo();
    info.frames = static_cast<std::uint32_t>(n);
    info.playbackOptions.start = 0;
    info.playbackOptions.stop = static_cast<std::int32_t>(n);
    info.playbackOptions.loopEnabled = false;
    info.bars = info.beats = info.beatsPerBar = info.beatUnit = 0;
    info.zaviChunk.clear();
    info.lupexChunk.clear();
    std::unique_ptr<MemorySample> stretched;
    // One silent frame goes before the audio and two after it, zeroed by calloc. In stereo with n
    // = 100 that is 206 values: the audio fills indices 2 to 201.
    const std::size_t values = static_cast<std::size_t>(n + 3) * channels;
    if (info.bitsPerSample == 16)
    {
        auto* data = static_cast<short*>(std::calloc(values, sizeof(short)));
        if (data == nullptr)
            return false;
        for (std::uint64_t f = 0; f < n; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                const float v = planar[c][f];
                // The two scales map 1.0 to 32767 and -1.0 to -32768, the exact limits of a short.
                data[(f + 1) * channels + c] = static_cast<short>(v > 0.0f ? v * 32767.0f : v * 32768.0f);
            }
        stretched = std::make_unique<MemorySampleImpl<short>>(info, data);
    }
    else
    {
        auto* data = static_cast<float*>(std::calloc(values, sizeof(float)));
        if (data == nullptr)
            return false;
        for (std::uint64_t f = 0; f < n; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                data[(f + 1) * channels + c] = planar[c][f];
        stretched = std::make_unique<MemorySampleImpl<float>>(info, data);
    }
    // Written aside and moved over the target, on the native disk only.
    return SaveSampleFile(path, *stretched, SampleFileFormat::Wav);
}
} // namespace vyr
