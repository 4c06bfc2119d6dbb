#pragma once

// A program with a sequencer in its event chain (and the arpeggiator tests' recorder after it), a layer and a
// keygroup of noise, rendered block by block at a host transport the test sets: playing, position, tempo
// and loop.

#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/EventProcessors/SequencerBase.h"

#include <memory>
#include <optional>
#include <vector>

namespace vyr::test::seq
{
using arp::ArpEventRecorder;

struct SequencerRig : arp::RigPlayback<SequencerRig>
{
    static constexpr std::uint32_t kBlock = 512;
    static constexpr float kRate = 48000.0f;

    /** The rig owns the processors from here on (as the program does). */
    explicit SequencerRig(SequencerBase* sequencerToUse, int lowKey = 0, int highKey = 127)
        : SequencerRig(std::vector<EventProcessor*>{sequencerToUse}, lowKey, highKey)
    {
        sequencer = sequencerToUse;
    }

    /** The processors in this order in the program's chain, the recorder after them. */
    explicit SequencerRig(const std::vector<EventProcessor*>& chain, int lowKey = 0, int highKey = 127)
    {
        arp::RegisterArpeggiatorUnits();
        engine = std::make_shared<Engine>();
        synth = new Synth();
        part = new Part(0, 0, false);
        synth->AddPart(part);
        program = new Program();
        part->SetProgram(program);
        layer = new Layer(String("Layer 1"));
        program->AddLayer(layer);
        keygroup = new Keygroup(String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        keygroup->SetParameter(Keygroup::GetLowKeyId(), static_cast<std::int32_t>(lowKey));
        keygroup->SetParameter(Keygroup::GetHighKeyId(), static_cast<std::int32_t>(highKey));
        keygroup->AddOscillator(std::make_shared<NoiseOscillator>(String("Noise")));
        for (EventProcessor* processor : chain)
            program->AddEventProcessor(processor);
        recorder = new ArpEventRecorder();
        program->AddEventProcessor(recorder);
        engine->AddProcessingChild(synth);
        engine->SetHostSync(true);
        context.SetSampleRate(kRate);
        engine->Prepare(kBlock, kRate);
        engine->SetOutputBus(0, main.bus.get());
        audio.reserve(std::size_t{1} << 20);
        right.reserve(std::size_t{1} << 20);
    }

    ~SequencerRig() { engine->SetOutputBus(0, nullptr); }

    SequencerRig(const SequencerRig&) = delete;
    SequencerRig& operator=(const SequencerRig&) = delete;

    /** A groove element in the program, found by the sequencer at "../Groove". */
    Groove& AddGroove()
    {
        auto element = std::make_shared<Groove>();
        groove = element.get();
        program->InsertOwnedChild(element);
        sequencer->SetParameter(SequencerBase::GetParameterIds().groovePath, String("../Groove"));
        sequencer->PostLoad();
        return *groove;
    }

    /** One block; the host's position moves on while it plays (wrapping in its loop). */
    void Block(const std::vector<Event>& events = {}, std::uint32_t frames = kBlock)
    {
        RenderContext::HostTransport transport;
        transport.playing = playing;
        transport.tempo = tempo;
        transport.position = position;
        transport.looping = looping;
        transport.loopStart = loopStart;
        transport.loopEnd = loopEnd;
        context.SetHostTransport(transport);
        context.BeginBlock();
        if (forcedTempo)
            context.tempo = *forcedTempo;
        main.Begin(static_cast<int>(frames));
        engine->ReceiveEvents(context, events.data(), events.size(), frames);
        engine->RenderBlock(context, frames);
        for (std::uint32_t frame = 0; frame < frames && audio.size() < audio.capacity(); ++frame)
        {
            audio.push_back(main.At(0, static_cast<int>(frame)));
            right.push_back(main.At(1, static_cast<int>(frame)));
        }
        context.EndBlock(frames);
        if (playing)
        {
            position += frames * tempo / (60.0 * kRate);
            if (looping && loopEnd > loopStart && position >= loopEnd)
                position = loopStart + (position - loopEnd);
        }
    }

    SequencerBase* sequencer = nullptr;
    RenderContext context;
    synth::TestBus main{ChannelLayout::Stereo, "Main Out", kBlock};
    std::shared_ptr<Engine> engine;
    Synth* synth = nullptr;
    Part* part = nullptr;
    Program* program = nullptr;
    Layer* layer = nullptr;
    Keygroup* keygroup = nullptr;
    Groove* groove = nullptr;
    ArpEventRecorder* recorder = nullptr;
    bool playing = true;
    double tempo = 120.0;
    double position = 0.0;
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    std::optional<float> forcedTempo;
    /** The main output's left channel, and its right. */
    std::vector<float> audio;
    std::vector<float> right;
};
} // namespace vyr::test::seq
