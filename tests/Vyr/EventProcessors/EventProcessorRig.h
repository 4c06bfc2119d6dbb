#pragma once
// A program with one event processor under test and a recorder of what it lets through, in an engine, a
// synth and a part, rendered at a host tempo with or without a transport.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace vyr::test::arp
{
/** Engine, synth, part, program with one event processor and a recorder after it, no layers: what the
    processor lets through reaches the recorder. */
struct ProcessorRig
{
    static constexpr std::uint32_t kBlock = 512;
    static constexpr float kRate = 48000.0f;

    explicit ProcessorRig(EventProcessor* processor)
    {
        RegisterArpeggiatorUnits();
        engine = std::make_shared<Engine>();
        auto* synth = new Synth();
        auto* part = new Part(0, 0, false);
        synth->AddPart(part);
        program = new Program();
        part->SetProgram(program);
        program->AddEventProcessor(processor);
        recorder = new ArpEventRecorder();
        program->AddEventProcessor(recorder);
        engine->AddProcessingChild(synth);
        engine->SetHostSync(true);
        context.SetSampleRate(kRate);
        engine->Prepare(kBlock, kRate);
        engine->SetOutputBus(0, main.bus.get());
    }
    ~ProcessorRig() { engine->SetOutputBus(0, nullptr); }

    void Block(const std::vector<Event>& events = {}, std::uint32_t frames = kBlock)
    {
        if (transportPlaying.has_value())
        {
            RenderContext::HostTransport transport;
            transport.playing = *transportPlaying;
            transport.tempo = tempo;
            transport.position = position;
            context.SetHostTransport(transport);
        }
        context.BeginBlock();
        context.tempo = static_cast<float>(tempo);
        main.Begin(static_cast<int>(frames));
        engine->ReceiveEvents(context, events.data(), events.size(), frames);
        engine->RenderBlock(context, frames);
        for (Event event : context.GetHostEvents())
        {
            event.time += static_cast<std::int64_t>(context.GetRunningSampleCount());
            hostSeen.push_back(event);
        }
        context.EndBlock(frames);
        position += frames * tempo / (60.0 * kRate);
    }

    /** `samples` more, the events (times from now) in the blocks they fall in. */
    void Run(std::uint64_t samples, std::vector<Event> events = {})
    {
        std::int64_t start = 0;
        std::size_t next = 0;
        while (samples > 0)
        {
            const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, kBlock));
            std::vector<Event> block;
            for (; next < events.size() && events[next].time < start + frames; ++next)
            {
                block.push_back(events[next]);
                block.back().time -= start;
            }
            Block(block, frames);
            start += frames;
            samples -= frames;
        }
    }

    std::vector<Event> Seen(EventType type) const { return recorder->Seen(type); }
    /** What the recorder saw, for failure messages. */
    std::string Dump() const
    {
        std::string text;
        for (const Event& event : recorder->seen)
            text += std::to_string(static_cast<int>(event.type)) + "@" + std::to_string(event.time) + ":" +
                    std::to_string(event.channel) + "/" + std::to_string(event.data1) + "/" +
                    std::to_string(event.data2) + " ";
        return text;
    }
    /** (time, key) of every note-on. */
    std::vector<std::pair<std::int64_t, int>> Onsets() const
    {
        std::vector<std::pair<std::int64_t, int>> found;
        for (const Event& event : Seen(EventType::NoteOn))
            found.emplace_back(event.time, event.data1);
        return found;
    }

    std::shared_ptr<Engine> engine;
    Program* program = nullptr;
    ArpEventRecorder* recorder = nullptr;
    RenderContext context;
    synth::TestBus main{ChannelLayout::Stereo, "Main Out", kBlock};
    std::optional<bool> transportPlaying;
    double tempo = 120.0;
    double position = 0.0;
    /** What went to the host's MIDI output, with times counted from the first block. */
    std::vector<Event> hostSeen;
};

} // namespace vyr::test::arp
