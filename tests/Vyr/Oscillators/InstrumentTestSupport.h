#pragma once

// A whole instrument as the product builds one: an engine with a synth, a part, a program, a layer and a
// keygroup playing real oscillators (a sine defined here, registered like the library's oscillators),
// rendered block by block into a stereo bus, and a measure of a rendered sine's frequency.

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"
#include "support/SignalMeasures.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vyr::test::instrument
{
inline constexpr float kSampleRate = 48000.0f;
inline constexpr std::uint16_t kBlockSize = 256;
inline constexpr const char* kSineType = "TestSineOscillator";

/** A voice of the sine: its phase and phase step. */
class SineOscillatorState : public OscillatorState
{
  public:
    using OscillatorState::OscillatorState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    double phase = 0.0;
    double step = 0.0;
};

/** A sine at the voice's pitch: reference x 2^((note + "Pitch" + tuning - 69) / 12) Hz, mono, or the same
    on each of `channels` channels. With `endsOnStop` false it answers as a one-shot sample does: the
    note-off must not end its voice. */
class SineOscillator : public Oscillator
{
  public:
    explicit SineOscillator(int channels = 1) : Oscillator(kSineType, String()), channels(channels)
    {
        SetStates(new SineOscillatorState(this), new SineOscillatorState(this));
    }

    int GetNumChannels() const override { return channels; }
    bool CanEndVoiceOnStop() const override { return endsOnStop; }

    void UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                     float pitchOffset) override
    {
        auto& state = static_cast<SineOscillatorState&>(base);
        const double hertz =
            context.GetReferencePitch() * std::exp2((notePitch + pitchOffset - 69.0f) / 12.0);
        state.step = hertz / static_cast<double>(GetSampleRate());
    }

    std::uint32_t Render(RenderContext&, OscillatorState& base, std::uint32_t frames,
                         float* const* channels) override
    {
        auto& state = static_cast<SineOscillatorState&>(base);
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const auto value = static_cast<float>(0.5 * std::sin(2.0 * M_PI * state.phase));
            for (std::uint32_t c = 0; c < GetRenderChannelCount(); ++c)
                channels[c][n] = value;
            state.phase += state.step;
            state.phase -= std::floor(state.phase);
        }
        return frames;
    }

    bool endsOnStop = true;

  private:
    int channels;
};

/** The engine's types and the sine's creator, once per process, as the product registers its own. */
inline void RegisterInstrumentTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Engine::RegisterParameters();
                       RegisterOscillatorElementTypes();
                       RegisterSynthElementTypes();
                       ElementFactory::Instance().Register(
                           ElementTypeInfo(String(kSineType),
                                           [](const String&) { return std::make_shared<SineOscillator>(); }));
                   });
}

inline Event KeyDown(int key, std::int64_t time = 0, int velocity = 100)
{
    return Event(time, static_cast<int>(EventType::NoteOn), 0, 0, key, velocity);
}
inline Event KeyUp(int key, std::int64_t time = 0)
{
    return Event(time, static_cast<int>(EventType::NoteOff), 0, 0, key, 0);
}

/** engine / synth / part / program / layer / keygroup, prepared, rendering into a stereo bus. */
class Instrument
{
  public:
    /** Prepared for blocks of up to maxBlock frames. */
    explicit Instrument(std::uint16_t maxBlock = kBlockSize)
    {
        RegisterInstrumentTypes();
        engine = std::make_shared<Engine>();
        synth = std::make_shared<Synth>();
        part = std::make_shared<Part>(0, 0, true);
        synth->AddPart(part.get());
        engine->AddProcessingChild(synth.get());
        program = MakeProgram(&layer, &keygroup);
        // A mono oscillator is panned into the stereo output by the keygroup's pan law; hard left, it reaches
        // the first channel (the one recorded) at unity, as a stereo oscillator's left channel does.
        keygroup->SetParameter(Keygroup::GetPanId(), -1.0f);
        part->SetProgram(program.get());
        engine->Prepare(maxBlock, kSampleRate);
        context.SetSampleRate(kSampleRate);
        for (auto& channel : storage)
            channel.assign(maxBlock, 0.0f);
        pointers = {storage[0].data(), storage[1].data()};
        bus = std::make_unique<Bus>(ChannelLayout::Stereo, maxBlock, pointers.data());
        engine->SetOutputBus(0, bus.get());
    }

    ~Instrument() { engine->SetOutputBus(0, nullptr); }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    /** A program with one layer holding one keygroup, not yet in a part. */
    static std::shared_ptr<Program> MakeProgram(Layer** layerOut, Keygroup** keygroupOut)
    {
        RegisterInstrumentTypes();
        auto made = std::make_shared<Program>();
        auto* newLayer = new Layer();
        made->AddLayer(newLayer);
        auto* newKeygroup = new Keygroup(String());
        newLayer->AddKeygroup(newKeygroup);
        *layerOut = newLayer;
        *keygroupOut = newKeygroup;
        return made;
    }

    /** A sine of that many channels added to the keygroup. */
    static SineOscillator& AddSine(Keygroup& into, int channels = 1)
    {
        auto sine = std::make_shared<SineOscillator>(channels);
        into.AddOscillator(sine);
        return *sine;
    }

    SineOscillator& AddSine(int channels = 1) { return AddSine(*keygroup, channels); }

    /** One block with these events; its first channel is appended to `out`. */
    void Block(const std::vector<Event>& events = {}, std::uint32_t frames = kBlockSize)
    {
        context.BeginBlock();
        for (auto& channel : storage)
            std::fill(channel.begin(), channel.end(), 0.0f);
        bus->Allocate(nullptr, static_cast<int>(frames));
        engine->ReceiveEvents(context, events.data(), events.size(), frames);
        engine->RenderBlock(context, frames);
        for (std::uint32_t n = 0; n < frames; ++n)
            out.push_back(bus->IsSilent() ? 0.0f : storage[0][n]);
        context.EndBlock(frames);
    }

    /** Renders `seconds` more without events. */
    void Run(double seconds)
    {
        const auto blocks = static_cast<int>(std::ceil(seconds * kSampleRate / kBlockSize));
        for (int b = 0; b < blocks; ++b)
            Block();
    }

    std::size_t Rendered() const { return out.size(); }
    /** A frame of the last block's channel 0 or 1. */
    float LastBlock(int channel, std::uint32_t frame) const { return storage[channel][frame]; }

    std::shared_ptr<Engine> engine;
    std::shared_ptr<Synth> synth;
    std::shared_ptr<Part> part;
    std::shared_ptr<Program> program;
    Layer* layer = nullptr;
    Keygroup* keygroup = nullptr;
    RenderContext context;
    std::vector<float> out;

  private:
    std::array<std::vector<float>, 2> storage;
    std::array<float*, 2> pointers{};
    std::unique_ptr<Bus> bus;
};

/** The frequency of the sine in out[from, from + length) (see ZeroCrossingHertz). */
inline std::optional<double> MeasureFrequency(const std::vector<float>& out, std::size_t from,
                                              std::size_t length)
{
    return ZeroCrossingHertz(out, from, length, kSampleRate);
}

/** The frequency of a MIDI key at 440 Hz. */
inline double KeyHertz(int key)
{
    return 440.0 * std::exp2((key - 69) / 12.0);
}

/** The peak of out[from, end). */
inline float Peak(const std::vector<float>& out, std::size_t from)
{
    float peak = 0.0f;
    for (std::size_t n = from; n < out.size(); ++n)
        peak = std::max(peak, std::abs(out[n]));
    return peak;
}
} // namespace vyr::test::instrument
