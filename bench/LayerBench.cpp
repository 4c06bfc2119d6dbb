// A layer's voice engine with a voice source that costs next to nothing (it writes a constant into the voice
// bus): what the layer itself spends on taking, stealing, starting, releasing and freeing voices.
//   - Steal storm: voice limit 32, 1,000 note-ons in one block of 512 samples (nearly every note steals).
//   - Note intake: 32, 128 or 256 voices sounding (32 held keys, 1, 4 or 8 voices per note), 8 keys released
//     and 8 struck in every block of 512 samples.

#include "LayerBenchRig.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Utils/Bus.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr std::uint16_t kLayerBlock = 512;
constexpr float kLayerSampleRate = 48000.0f;

/** Starts voices on note-ons, releases them on note-offs, and ends a released voice at its next render. */
class BenchVoiceSource : public vyr::VoiceSource
{
  public:
    BenchVoiceSource() : VoiceSource("BenchVoiceSource", vyr::String()) { BindCommonParameters(0); }

    std::int32_t GetLowKey() const override { return 0; }
    std::int32_t GetHighKey() const override { return 127; }
    std::int32_t GetLowVelocity() const override { return 1; }
    std::int32_t GetHighVelocity() const override { return 127; }
    std::int32_t GetTriggerMode() const override { return kTriggerOn; }
    void UpdateStreaming(bool) override {}

    void HandleLayerEvent(vyr::RenderContext& context, const vyr::Event& event) override
    {
        if (event.type == vyr::EventType::NoteOn)
            GetLayer()->StartVoices(context, event, *this);
        else if (event.type == vyr::EventType::NoteOff)
            GetLayer()->ReleaseVoices(context, event, *this);
    }
    bool IsPlayable(vyr::RenderContext&, const vyr::Event&) override { return true; }
    void BeginVoice(vyr::RenderContext&, vyr::VoiceContext&) override {}
    void RetargetVoice(vyr::RenderContext&, vyr::VoiceContext&, const vyr::Event&) override {}
    void ReleaseVoice(vyr::RenderContext&, vyr::VoiceContext&, const vyr::Event&) override {}
    void ApplyVoiceEvent(vyr::RenderContext&, vyr::VoiceContext&, const vyr::Event&) override {}

    void RenderVoice(vyr::RenderContext& context, vyr::VoiceContext& voice, std::uint32_t frames) override
    {
        if (voice.GetState() == vyr::VoiceContext::State::Released || voice.AdvanceStealFade(frames))
        {
            GetLayer()->StopCurrentVoice(context);
            return;
        }
        vyr::Bus* bus = GetOutputBus(0);
        const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
        float* const* channels = bus->GetWritePointers();
        for (int c = 0; c < bus->GetNumChannels(); ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][offset + i] += 0.01f;
    }
};

void BM_LayerStealStorm(benchmark::State& state)
{
    constexpr int kNotes = 1000;
    LayerBenchRig rig(kLayerBlock, kLayerSampleRate);
    rig.layer->AddKeygroup(new BenchVoiceSource());
    rig.Start(32);
    std::vector<vyr::Event> events;
    for (int i = 0; i < kNotes; ++i)
        events.push_back(Note(true, static_cast<std::int64_t>(i) * kLayerBlock / kNotes, i % 128));
    for (int warm = 0; warm < 4; ++warm)
        rig.Render(events);
    for (auto _ : state)
        rig.Render(events);
    state.SetItemsProcessed(state.iterations() * kNotes);
    state.counters["voices"] = static_cast<double>(rig.layer->GetVoiceCount());
}
BENCHMARK(BM_LayerStealStorm);

void BM_LayerNoteIntake(benchmark::State& state)
{
    constexpr int kHeldKeys = 32;
    constexpr int kChangesPerBlock = 8;
    const auto voices = static_cast<std::int32_t>(state.range(0));
    LayerBenchRig rig(kLayerBlock, kLayerSampleRate);
    rig.layer->AddKeygroup(new BenchVoiceSource());
    rig.Start(voices, voices / kHeldKeys);

    // A window of 32 held keys moves up the keyboard: each block releases its lowest 8 keys and strikes 8
    // above.
    int lowest = 0;
    std::vector<vyr::Event> events;
    for (int k = 0; k < kHeldKeys; ++k)
        events.push_back(Note(true, 0, k));
    rig.Render(events);
    std::vector<std::vector<vyr::Event>> blocks;
    for (int b = 0; b < 128 / kChangesPerBlock; ++b)
    {
        std::vector<vyr::Event> block;
        for (int j = 0; j < kChangesPerBlock; ++j)
        {
            const auto time = static_cast<std::int64_t>(j * kLayerBlock / kChangesPerBlock);
            block.push_back(Note(false, time, (lowest + j) % 128));
            block.push_back(Note(true, time, (lowest + kHeldKeys + j) % 128));
        }
        lowest = (lowest + kChangesPerBlock) % 128;
        blocks.push_back(std::move(block));
    }
    std::size_t next = 0;
    for (int warm = 0; warm < 32; ++warm, next = (next + 1) % blocks.size())
        rig.Render(blocks[next]);
    for (auto _ : state)
    {
        rig.Render(blocks[next]);
        next = (next + 1) % blocks.size();
    }
    state.SetItemsProcessed(state.iterations() * kChangesPerBlock * 2);
    state.counters["voices"] = static_cast<double>(rig.layer->GetVoiceCount());
}
BENCHMARK(BM_LayerNoteIntake)->Arg(32)->Arg(128)->Arg(256);
} // namespace
