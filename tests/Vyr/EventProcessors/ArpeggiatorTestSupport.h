#pragma once

// The road an arpeggio takes in the engine: host events into an engine, its synth, a part, the part's program
// with the arpeggiator (and, after it, a recorder of what the arpeggiator lets through), a layer and a
// keygroup of noise, rendered into a stereo bus at a host tempo.

#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::test::arp
{
inline void RegisterArpeggiatorUnits()
{
    static const bool done = []
    {
        Engine::RegisterParameters();
        RegisterModulationElementTypes();
        RegisterOscillatorElementTypes();
        RegisterSynthElementTypes();
        RegisterEventProcessorElementTypes();
        return true;
    }();
    (void)done;
}

/** What reaches the program's layers after the arpeggiator, with times counted from the first block. */
class ArpEventRecorder : public EventProcessor
{
  public:
    ArpEventRecorder() : EventProcessor(String("ArpRecorder"), String("ArpRecorder"))
    {
        seen.reserve(1 << 16);
    }

    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t) override
    {
        for (const Event& event : events)
        {
            if (seen.size() == seen.capacity())
                break;
            Event copy = event;
            copy.time += static_cast<std::int64_t>(context.GetRunningSampleCount());
            seen.push_back(copy);
        }
    }

    /** The recorded events of one type, in order. */
    std::vector<Event> Seen(EventType type) const
    {
        std::vector<Event> found;
        for (const Event& event : seen)
            if (event.type == type)
                found.push_back(event);
        return found;
    }

    std::vector<Event> seen;
};

/** Samples at which the audio leaves a stretch of at least `gap` silent samples. */
inline std::vector<std::size_t> OnsetsOf(const std::vector<float>& audio, std::size_t gap)
{
    std::vector<std::size_t> onsets;
    std::size_t silent = gap;
    for (std::size_t i = 0; i < audio.size(); ++i)
    {
        if (std::abs(audio[i]) > 1e-6f)
        {
            if (silent >= gap)
                onsets.push_back(i);
            silent = 0;
        }
        else
        {
            ++silent;
        }
    }
    return onsets;
}

inline Event ArpNote(bool on, int key, int velocity = 100, std::int64_t time = 0)
{
    return Event(time, on ? 0x90 : 0x80, 0, 0, key, on ? velocity : 0);
}

inline Event ArpController(int number, int value, std::int64_t time = 0)
{
    return Event(time, 0xB0, 0, 0, number, value);
}

/** What every event-processor rig offers over its Block, recorder and audio: runs of blocks, the events
    the recorder saw and the onsets heard. */
template <typename Rig> struct RigPlayback
{
    /** Blocks until `samples` more have been rendered; the events go into the first one. */
    void Run(std::uint64_t samples, const std::vector<Event>& events = {})
    {
        bool first = true;
        while (samples > 0)
        {
            const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, Rig::kBlock));
            Self().Block(first ? events : std::vector<Event>{}, frames);
            first = false;
            samples -= frames;
        }
    }

    std::vector<Event> Seen(EventType type) const
    {
        std::vector<Event> found;
        for (const Event& event : Self().recorder->seen)
            if (event.type == type)
                found.push_back(event);
        return found;
    }
    std::vector<Event> NoteOns() const { return Seen(EventType::NoteOn); }
    std::vector<Event> NoteOffs() const { return Seen(EventType::NoteOff); }

    /** Samples at which the output leaves a stretch of at least `gap` silent samples. */
    std::vector<std::size_t> Onsets(std::size_t gap = 256) const { return OnsetsOf(Self().audio, gap); }

  private:
    Rig& Self() { return static_cast<Rig&>(*this); }
    const Rig& Self() const { return static_cast<const Rig&>(*this); }
};

struct ArpRig : RigPlayback<ArpRig>
{
    static constexpr std::uint32_t kBlock = 512;
    static constexpr float kRate = 48000.0f;

    /** The keygroup answers lowKey..highKey. */
    explicit ArpRig(int lowKey = 0, int highKey = 127)
    {
        RegisterArpeggiatorUnits();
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
        arp = new Arpeggiator(String("Arpeggiator"));
        arp->SetRandomSeed(1234);
        program->AddEventProcessor(arp);
        recorder = new ArpEventRecorder();
        program->AddEventProcessor(recorder);
        engine->AddProcessingChild(synth);
        engine->SetHostSync(true);
        context.SetSampleRate(kRate);
        engine->Prepare(kBlock, kRate);
        engine->SetOutputBus(0, main.bus.get());
        // Kept off the heap while blocks render, so render-path tests can count allocations.
        audio.reserve(std::size_t{1} << 19);
    }

    ~ArpRig() { engine->SetOutputBus(0, nullptr); }

    ArpRig(const ArpRig&) = delete;
    ArpRig& operator=(const ArpRig&) = delete;

    const Arpeggiator::ParameterIds& Ids() const { return Arpeggiator::GetParameterIds(); }

    /** One block at the rig's host tempo; event times are within the block. */
    void Block(const std::vector<Event>& events = {}, std::uint32_t frames = kBlock)
    {
        RenderContext::HostTransport transport;
        transport.playing = true;
        transport.tempo = tempo;
        transport.position = position;
        context.SetHostTransport(transport);
        context.BeginBlock();
        if (forcedTempo)
            context.tempo = *forcedTempo;
        main.Begin(static_cast<int>(frames));
        engine->ReceiveEvents(context, events.data(), events.size(), frames);
        engine->RenderBlock(context, frames);
        for (std::uint32_t frame = 0; frame < frames && audio.size() < audio.capacity(); ++frame)
            audio.push_back(main.At(0, static_cast<int>(frame)));
        context.EndBlock(frames);
        position += frames * tempo / (60.0 * kRate);
    }


    /** Pitches of the note-ons in order. */
    std::vector<int> Pitches() const
    {
        std::vector<int> pitches;
        for (const Event& event : NoteOns())
            pitches.push_back(event.data1);
        return pitches;
    }

    /** Samples at which the rendered output leaves a stretch of at least `gap` silent samples. */

    RenderContext context;
    synth::TestBus main{ChannelLayout::Stereo, "Main Out", kBlock};
    std::shared_ptr<Engine> engine;
    Synth* synth = nullptr;
    Part* part = nullptr;
    Program* program = nullptr;
    Layer* layer = nullptr;
    Keygroup* keygroup = nullptr;
    Arpeggiator* arp = nullptr;
    ArpEventRecorder* recorder = nullptr;
    double tempo = 120.0;
    double position = 0.0;
    std::optional<float> forcedTempo;
    std::vector<float> audio;
};
} // namespace vyr::test::arp
