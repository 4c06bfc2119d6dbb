// The sample player's streamed voices: each reads through a cursor built in its voice's arena.

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr std::uint32_t kMaxStreamChannels = 64;

/** A sample wider than the bus: the channels the bus has no room for are read into scratch and dropped. Out
    of line, so that the usual read sets up no room for the pointers. Null from read when scratch runs out. */
template <class Read>
__attribute__((noinline)) std::uint32_t ReadThroughScratch(MemoryPool& scratch, std::uint32_t sampleChannels,
                                                           std::uint32_t given, float* const* channels,
                                                           std::uint32_t frames, Read&& read)
{
    MemoryPool::ScopedPosition restore(scratch);
    float* out[kMaxStreamChannels];
    for (std::uint32_t c = 0; c < sampleChannels; ++c)
    {
        out[c] = c < given ? channels[c] : scratch.AllocateArray<float>(frames);
        if (out[c] == nullptr)
            return read(nullptr);
    }
    return read(out);
}
} // namespace

void SamplePlayer::BuildCursor(RenderContext& context, SamplePlayerState& state)
{
    state.DestroyCursor();
    if (preload == nullptr || context.GetCurrentVoice() == nullptr)
    {
        state.SetDoneFlag();
        return;
    }
    MemoryPool& arena = context.GetVoiceArena();
    // Realtime renders never wait for the disk; an offline render may.
    state.cursor = arena.New<StreamedSampleCursor>(&arena, preload->GetSample(), &streamOptions,
                                                   preload->GetRequests(), true, context.offline);
    if (state.cursor == nullptr || !state.cursor->IsValid())
    {
        if (StreamingEngine* engine = StreamingEngine::Get())
            engine->AddLateBlock();
        state.SetDoneFlag();
    }
}

std::uint32_t SamplePlayer::RenderFromDisk(RenderContext& context, SamplePlayerState& state, std::uint32_t frames,
                                           float* const* channels)
{
    const std::uint32_t sampleChannels = std::min(facts.channels, kMaxStreamChannels);
    if (state.cursor == nullptr || sampleChannels == 0)
    {
        state.SetDoneFlag();
        return 0;
    }
    const std::int32_t type = std::clamp(GetInterpolationMode(), 0, 2);
    const std::uint32_t given = GetRenderChannelCount();
    auto read = [&](float* const* out) -> std::uint32_t
    {
        if (out == nullptr)
        {
            state.SetDoneFlag();
            return 0;
        }
        const auto produced = static_cast<std::uint32_t>(
            state.cursor->Read(out, state.position, frames, state.step, context.offline, type));
        state.NameNextRead(state.cursor->GetFrameInFront(state.position));
        if (produced < frames)
            state.SetDoneFlag();
        return produced;
    };
    // The bus has room for every channel of the sample (the usual case): no scratch to take and give back.
    if (sampleChannels <= given)
        return read(channels);
    return ReadThroughScratch(context.GetScratchPool(), sampleChannels, given, channels, frames, read);
}
} // namespace vyr
