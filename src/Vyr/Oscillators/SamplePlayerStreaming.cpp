// The sample player's streamed voices: each reads through a cursor built in its voice's arena (the reads are
// in SamplePlayerRender.cpp, inline in the block's render).

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

namespace vyr
{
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
} // namespace vyr
