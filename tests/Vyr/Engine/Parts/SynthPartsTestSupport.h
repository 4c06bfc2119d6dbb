#pragma once

// Test kit of the synth, parts and programs: a stand-in layer that records what its program hands it and what
// reaches it, the registration of its type with the factory, makers of "@" sources for the tests that need
// MIDI or voice sources, and a rig that renders a synth into a stereo bus.

#include "Vyr/Engine/Runtime/EngineTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/ProgramLayerInterface.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::test::parts
{
/** The factory type of the stand-in layer (the real layer class fills "Layer"). */
inline constexpr const char* kTestLayerType = "TestLayer";

/** A layer as far as its program sees it: records the settings it is given and the events that reach it,
    and, while it holds a note, adds a constant into its output bus as a voice would. */
class TestLayer : public BasicSynthElement, public ProgramLayerInterface
{
  public:
    explicit TestLayer(const String& elementName = String(), float dcValue = 0.25f)
        : BasicSynthElement(kTestLayerType, elementName), value(dcValue)
    {
        BindCommonParameters(SynthElementParameter::gain | SynthElementParameter::displayName);
        // Reserved up front: recording must not allocate on the audio thread.
        events.reserve(4096);
    }

    void SetProgram(Program* newProgram) override { program = newProgram; }
    void SetStreaming(bool on) override { streaming = on; }
    void SetVoiceLimit(std::int32_t limit) override { voiceLimit = limit; }
    void SetNoteVoiceLimit(std::int32_t limit) override { noteVoiceLimit = limit; }
    void SetLayerIndex(std::int32_t index) override { layerIndex = index; }
    void KillAllVoices() override { ++kills; }

    void HandleEvent(RenderContext& context, const Event& event) override
    {
        BasicSynthElement::HandleEvent(context, event);
        if (events.size() < events.capacity())
            events.push_back(event);
        if (event.IsNoteOn())
            ++held;
        else if (event.IsNoteOff() && held > 0)
            --held;
    }

    void Render(RenderContext&, std::uint32_t frames, ProcessingElementState&) override
    {
        ++renders;
        Bus* bus = GetOutputBus(0);
        if (bus == nullptr || held == 0)
            return;
        const bool wasSilent = bus->IsSilent();
        float* const* channels = bus->GetWritePointers();
        if (channels == nullptr)
            return;
        for (int k = 0; k < bus->GetNumChannels(); ++k)
            for (std::uint32_t i = 0; i < frames && static_cast<int>(i) < bus->GetNumFrames(); ++i)
                channels[k][i] = (wasSilent ? 0.0f : channels[k][i]) + value;
    }

    /** The keys of the note events that reached the layer, note-offs negated (-1 - key). */
    std::vector<int> NoteKeys() const
    {
        std::vector<int> keys;
        for (const Event& event : events)
            if (event.IsNote())
                keys.push_back(event.IsNoteOn() ? event.data1 : -1 - event.data1);
        return keys;
    }

    float value;
    Program* program = nullptr;
    bool streaming = false;
    std::int32_t voiceLimit = -1;
    std::int32_t noteVoiceLimit = -1;
    std::int32_t layerIndex = -1;
    int kills = 0;
    int held = 0;
    int renders = 0;
    std::vector<Event> events;
};

/** The synth units and the stand-in layer's factory type, once per test process. */
inline void RegisterSynthParts()
{
    static const bool done = []
    {
        synth::RegisterSynthElementUnits();
        RegisterEngineTestParameters();
        RegisterSynthElementTypes();
        ElementFactory::Instance().Register(ElementTypeInfo(String(kTestLayerType), [](const String&)
                                                            { return std::make_shared<TestLayer>(); }));
        return true;
    }();
    (void)done;
}

template <class T, class... Args> std::shared_ptr<T> Make(Args&&... args)
{
    RegisterSynthParts();
    return std::make_shared<T>(std::forward<Args>(args)...);
}

/** A program holding one stand-in layer, not yet in a part. */
inline std::shared_ptr<Program> MakeProgramWithLayer(TestLayer** layerOut = nullptr, float dcValue = 0.25f)
{
    auto program = Make<Program>();
    auto* layer = new TestLayer(String(), dcValue);
    program->AddLayer(layer);
    if (layerOut != nullptr)
        *layerOut = layer;
    return program;
}

/** Installs makers of "@" sources for the test's length: each known name gives a table source of that name,
    constant `value`. The guard puts back the makers it found. */
class SourceMakers
{
  public:
    explicit SourceMakers(float constantValue = 1.0f)
        : midiBefore(
              (RegisterSynthParts(), SynthBuiltInSources::GetMaker(SynthBuiltInSources::Family::Midi))),
          voiceBefore(SynthBuiltInSources::GetMaker(SynthBuiltInSources::Family::Voice))
    {
        const float value = constantValue;
        SynthBuiltInSources::SetMaker(SynthBuiltInSources::Family::Midi,
                                      [value](const String& name) -> ControlSignalSource*
                                      {
                                          if (!name.StartsWith(String("@MIDI CC ")) && name != "@PitchBend" &&
                                              name != "@ChanAfterTouch")
                                              return nullptr;
                                          auto* source = new TableSource(name);
                                          source->constant = value;
                                          return source;
                                      });
        SynthBuiltInSources::SetMaker(SynthBuiltInSources::Family::Voice,
                                      [value](const String& name) -> ControlSignalSource*
                                      {
                                          if (name != "@Random" && !name.StartsWith(String("@VoiceParam")))
                                              return nullptr;
                                          auto* source = new TableSource(name);
                                          source->constant = value;
                                          return source;
                                      });
    }
    ~SourceMakers()
    {
        SynthBuiltInSources::SetMaker(SynthBuiltInSources::Family::Midi, midiBefore);
        SynthBuiltInSources::SetMaker(SynthBuiltInSources::Family::Voice, voiceBefore);
    }
    SourceMakers(const SourceMakers&) = delete;
    SourceMakers& operator=(const SourceMakers&) = delete;

  private:
    SynthBuiltInSources::Maker midiBefore;
    SynthBuiltInSources::Maker voiceBefore;
};

/** A note event on a port and channel. */
inline Event Note(bool on, int key, int velocity = 100, int port = 0, int channel = 0, std::int64_t time = 0)
{
    return Event(time, on ? 144 : 128, port, channel, key, on ? velocity : 0);
}

inline Event Controller(int number, int value, int port = 0, int channel = 0)
{
    return Event(0, 176, port, channel, number, value);
}

/** A synth with parts rendered into a stereo bus: events in, one block out. */
struct PartsRig
{
    explicit PartsRig(std::shared_ptr<Synth> top) : synth(top), rig(top) {}

    void Block(const std::vector<Event>& events = {}, std::uint32_t frames = 64)
    {
        rig.context.BeginBlock();
        synth->ReceiveEvents(rig.context, events.data(), events.size(), frames);
        rig.main.Begin(static_cast<int>(frames));
        synth->Process(rig.context, frames);
        rig.context.EndBlock(frames);
    }

    float Out(int frame = 0) const { return rig.main.At(0, frame); }

    std::shared_ptr<Synth> synth;
    synth::SynthRig rig;
};
} // namespace vyr::test::parts
