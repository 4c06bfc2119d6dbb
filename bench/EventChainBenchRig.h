#pragma once

// An engine, a synth, a part and its program with no layers, so that only a program's event path is timed:
// the rig of the event processors' benchmarks. Stereo output; one block size and rate for its life.

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/Utils/Bus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vyr::bench
{
class EventChainBenchRig
{
  public:
    /** The program holds `processor` (when given) in its event chain. With a host tempo the engine follows
       the host, whose transport plays from 0 at that tempo. */
    EventChainBenchRig(std::uint16_t blockSize, float sampleRate, EventProcessor* processor,
                       std::optional<double> hostTempo = std::nullopt)
        : EventChainBenchRig(blockSize, sampleRate,
                             processor != nullptr ? std::vector<EventProcessor*>{processor}
                                                  : std::vector<EventProcessor*>{},
                             hostTempo)
    {
    }
    /** The chain holds the processors in this order. */
    EventChainBenchRig(std::uint16_t blockSize, float sampleRate, const std::vector<EventProcessor*>& processors,
                       std::optional<double> hostTempo = std::nullopt)
        : block(blockSize), rate(sampleRate), tempo(hostTempo),
          storage(2, std::vector<float>(blockSize, 0.0f))
    {
        Engine::RegisterParameters();
        RegisterSynthElementTypes();
        RegisterEventProcessorElementTypes();
        engine = std::make_shared<Engine>();
        auto* synth = new Synth();
        auto* part = new Part(0, 0, false);
        synth->AddPart(part);
        program = new Program();
        part->SetProgram(program);
        for (EventProcessor* processor : processors)
            program->AddEventProcessor(processor);
        engine->AddProcessingChild(synth);
        engine->SetHostSync(tempo.has_value());
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<Bus>(ChannelLayout::Stereo, block, pointers.data());
        context.SetSampleRate(rate);
        engine->Prepare(block, rate);
        engine->SetOutputBus(0, output.get());
    }
    ~EventChainBenchRig() { engine->SetOutputBus(0, nullptr); }
    EventChainBenchRig(const EventChainBenchRig&) = delete;
    EventChainBenchRig& operator=(const EventChainBenchRig&) = delete;

    /** One block with `events` (their times within it). */
    void Render(const std::vector<Event>& events)
    {
        if (tempo.has_value())
        {
            RenderContext::HostTransport transport;
            transport.playing = true;
            transport.tempo = *tempo;
            transport.position = position;
            context.SetHostTransport(transport);
        }
        context.BeginBlock();
        output->Allocate(nullptr, block);
        engine->ReceiveEvents(context, events.data(), events.size(), block);
        engine->RenderBlock(context, block);
        context.EndBlock(block);
        if (tempo.has_value())
            position += block * *tempo / (60.0 * rate);
    }

    Program* program = nullptr;
    RenderContext context;

  private:
    std::uint16_t block;
    float rate;
    std::optional<double> tempo;
    double position = 0.0;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> output;
    std::shared_ptr<Engine> engine;
};
} // namespace vyr::bench
