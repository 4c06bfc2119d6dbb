// One "Amp. Env" (the default DAHDSR, with audible attack, decay and release times) per voice, for 1 to 512
// voices at 48 kHz in blocks of 128. Voices cycle through note-on, sustain, note-off and release, staggered,
// so every kind of step is rendered. Times one block of all voices; "voice_sample" is the cost of one voice
// for one sample. Run: ./vyr_bench --benchmark_filter=Envelope
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr float kEnvelopeRate = 48000.0f;
constexpr std::uint32_t kEnvelopeBlock = 128;
// Blocks of one voice's cycle (0.4 s): note-on at 0, note-off at kNoteOffBlock, silent well before the end.
constexpr int kCycleBlocks = 150;
constexpr int kNoteOffBlock = 60;

vyr::ParameterId EnvelopeBenchTarget()
{
    static const vyr::ParameterId id = []
    {
        vyr::RegisterModulationElementTypes();
        vyr::ParameterDescription<float> gain("EnvelopeBenchGain", vyr::ParameterRange{0.0f, 1.0f},
                                              vyr::ParameterUnit::Generic, nullptr, 1.0f);
        return vyr::ParameterRegistry::Instance().Register(gain);
    }();
    return id;
}

struct TargetState : vyr::ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    vyr::ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    float gain = 1.0f;
};

/** The envelope's destination: without a connection a source is never rendered. */
class EnvelopeTarget : public vyr::ProcessingElement
{
  public:
    EnvelopeTarget() : ProcessingElement((EnvelopeBenchTarget(), "EnvelopeTarget"), "Target")
    {
        SetStates(new TargetState(this), new TargetState(this));
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            EnvelopeBenchTarget(), this, &EnvelopeTarget::GetGain, &EnvelopeTarget::SetGain));
        AddParameterInfos(std::move(infos));
    }

  private:
    float GetGain(TargetState* state) const { return state->gain; }
    void SetGain(TargetState* state, float value) { state->gain = value; }
};

class EnvelopeHolder : public vyr::ProcessingElement
{
  public:
    EnvelopeHolder() : ProcessingElement((EnvelopeBenchTarget(), "EnvelopeHolder"), "Holder") {}
};

void BM_EnvelopePerVoice(benchmark::State& state)
{
    const auto voiceCount = static_cast<int>(state.range(0));
    EnvelopeHolder holder;
    auto made = vyr::DAHDSR::CreateDefault("Amp. Env");
    const auto& ids = vyr::DAHDSR::GetParameterIds();
    made->SetParameter(ids.attackTime, 0.01f);
    made->SetParameter(ids.decayTime, 0.1f);
    made->SetParameter(ids.sustainLevel, 0.5f);
    made->SetParameter(ids.releaseTime, 0.2f);
    vyr::DAHDSR* envelope = made.get();
    holder.AddControlSignalSource(made.release());
    auto* target = new EnvelopeTarget();
    holder.AdoptChild(target);
    vyr::ModulationRequest request;
    request.parameterId = EnvelopeBenchTarget();
    request.source = "../Amp. Env";
    target->AddConnection(request, false);
    holder.Prepare(kEnvelopeBlock, kEnvelopeRate);
    envelope->Prepare(kEnvelopeBlock, kEnvelopeRate);
    target->Prepare(kEnvelopeBlock, kEnvelopeRate);

    vyr::RenderContext context;
    context.SetSampleRate(kEnvelopeRate);
    std::vector<std::unique_ptr<vyr::VoiceContext>> voices;
    for (int v = 0; v < voiceCount; ++v)
        voices.push_back(std::make_unique<vyr::VoiceContext>());
    const vyr::Event noteOff(0, 128, 0, 0, 60, 0);

    int block = 0;
    const auto renderBlock = [&]
    {
        context.BeginBlock();
        for (int v = 0; v < voiceCount; ++v)
        {
            vyr::VoiceContext* voice = voices[static_cast<std::size_t>(v)].get();
            context.SetCurrentVoice(voice);
            const int phase = (block + v * 7) % kCycleBlocks;
            if (phase == 0)
            {
                voice->Reset();
                const vyr::Event noteOn(0, 144, 0, 0, 36 + v % 64, 40 + v % 80);
                voice->Init(context, noteOn, nullptr);
                voice->Start(context);
                envelope->StartVoice(context, noteOn, 0);
            }
            else if (phase == kNoteOffBlock)
            {
                envelope->NoteOff(context, noteOff);
            }
            context.GetArena().Rewind();
            envelope->EnsureOutput(context, kEnvelopeBlock, context.GetElementState(*envelope));
        }
        context.SetCurrentVoice(nullptr);
        context.EndBlock(kEnvelopeBlock);
        ++block;
    };
    // Warm-up: every voice started and every pool at its working size.
    for (int k = 0; k < kCycleBlocks; ++k)
        renderBlock();

    for (auto _ : state)
        renderBlock();

    for (auto& voice : voices)
        voice->Reset();
    state.counters["voice_sample"] =
        benchmark::Counter(static_cast<double>(voiceCount) * kEnvelopeBlock,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_EnvelopePerVoice)->RangeMultiplier(2)->Range(1, 512);
