/*
 * Builds a small engine path, one layer with one keygroup and one oscillator that plays prepared
 * tables, and renders it block by block with an effect in the layer's or the keygroup's insert
 * chain. Render places timed events into blocks and passes them to RenderBlock, which does the
 * engine calls and collects the output. The signal makers and note helpers supply the input. For
 * threading tests, RigRenderThread keeps rendering on its own thread, and its block counter lets
 * AlternateFrontInserts pace its chain edits against it.
 */
#include "support/EffectKit/EffectRig.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

namespace vyr::test::effects
{
SignalOscillator::SignalOscillator() : Oscillator("SignalOscillator", "Signal")
{
    SetStates(new SignalOscillatorState(this), new SignalOscillatorState(this));
}

void SignalOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    Oscillator::InitVoiceState(base, context);
    auto& state = static_cast<SignalOscillatorState&>(base);
    // Each note plays its table from the start. The key is kept in the state because Render looks
    // its table up by it; without a current voice it falls back to 0.
    state.position = 0;
    state.key = context.GetCurrentVoice() != nullptr ? context.GetCurrentVoice()->GetKey() : 0;
}

std::uint32_t SignalOscillator::Render(RenderContext&, OscillatorState& base, std::uint32_t frames,
                                       float* const* channels)
{
    auto& state = static_cast<SignalOscillatorState&>(base);
    const std::uint32_t channelCount = GetRenderChannelCount();
    const auto found = tables.find(state.key);
    std::uint32_t done = 0;
    // Whole runs of the table, wrapped only where a run ends: the feed costs little beside the effect that
    // the benchmarks time over it, and adds no per-sample work that the effect's own could hide.
    if (channelCount > 0 && found != tables.end() && !found->second.empty())
    {
        const std::vector<float>& table = found->second;
        // Without looping, a position past the table's end skips the loop, and the block is filled
        // with zeros below.
        std::uint64_t at = looping ? state.position % table.size() : state.position;
        while (done < frames && at < table.size())
        {
            // With a looping table of 100 samples, 64 frames from position 64 copy 36 samples to
            // the end and then 28 from the start.
            const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - done, table.size() - at));
            const float* from = table.data() + at;
            VecCopy(run, from, channels[0] + done);
            // The other channels carry the signal inverted at half level, so swapped or merged
            // channels change the result.
            for (std::uint32_t c = 1; c < channelCount; ++c)
                VecScale(run, from, channels[c] + done, -0.5f);
            done += run;
            at = looping ? 0 : at + run;
        }
    }
    // Clears whatever the table did not fill: the rest after its end, or the whole block for a key
    // without a table.
    for (std::uint32_t c = 0; c < channelCount; ++c)
        VecZero(frames - done, channels[c] + done);
    // Advances by the full block even through silence and is never wrapped here; the modulo above
    // does that on reading.
    state.position += frames;
    return frames;
}

// Registers the types itself, so it works before any rig exists. The result is null when the maker
// or factory yields nothing, and configure is then skipped.
std::shared_ptr<Element> MakeEffect(const std::string& typeName, const KitOptions& options)
{
    RegisterEffectElementTypes();
    std::shared_ptr<Element> effect =
        options.make ? options.make() : ElementFactory::Instance().Create(String(typeName.c_str()));
    if (effect != nullptr && options.configure)
        options.configure(*effect);
    return effect;
}

// One seed gives the same samples on every call, which comparisons between renderings rely on. The
// C++ standard fixes the generator's sequence but not the distribution's mapping, which matters
// when golden values move to another standard library.
std::vector<float> Noise(std::size_t length, std::uint32_t seed, float level)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    std::vector<float> samples(length);
    for (float& sample : samples)
        sample = uniform(generator);
    return samples;
}

std::vector<float> Constant(std::size_t length, float value)
{
    return std::vector<float>(length, value);
}

// The first impulse is at sample 0; a length of 6000 with spacing 997 gives seven, the last at
// 5982. The spacing must be above 0, or the loop never ends.
std::vector<float> Impulses(std::size_t length, std::size_t spacing)
{
    std::vector<float> samples(length, 0.0f);
    for (std::size_t n = 0; n < length; n += spacing)
        samples[n] = 1.0f;
    return samples;
}

// The event's own time stays 0 here; Render replaces it with the offset inside the block.
TimedEvent NoteOnAt(std::uint64_t time, int key, int velocity)
{
    return {time, Event(0, static_cast<int>(EventType::NoteOn), 0, 0, key, velocity)};
}

TimedEvent NoteOffAt(std::uint64_t time, int key)
{
    return {time, Event(0, static_cast<int>(EventType::NoteOff), 0, 0, key, 0)};
}

EffectRig::EffectRig(Placement where, float sampleRate, float tempo, ChannelLayout layout)
    : placement(where),
      storage(static_cast<std::size_t>(Bus::GetNumChannels(layout)), std::vector<float>(kMaxBlock, 0.0f))
{
    Engine::RegisterParameters();
    Layer::RegisterParameters();
    Keygroup::RegisterParameters();
    RegisterOscillatorElementTypes();
    RegisterEffectElementTypes();
    for (auto& channel : storage)
        pointers.push_back(channel.data());
    output = std::make_unique<Bus>(layout, kMaxBlock, pointers.data());
    layer = std::make_shared<Layer>(String("Layer 0"));
    context.SetSampleRate(sampleRate);
    context.tempo = tempo;
    keygroup = new Keygroup(String("Keygroup 1"));
    layer->AddKeygroup(keygroup);
    oscillator = std::make_shared<SignalOscillator>();
    oscillator->SetChannelCount(Bus::GetNumChannels(layout));
    keygroup->AddOscillator(oscillator);
    // Called on the layer once the keygroup and oscillator are in place; the bus follows after it.
    layer->Prepare(kMaxBlock, sampleRate);
    layer->SetOutputBus(0, output.get());
    layer->SetVoiceLimit(kVoiceLimit);
}

EffectRig::~EffectRig()
{
    // Detaches the bus before the rig's members are destroyed.
    layer->SetOutputBus(0, nullptr);
}

void EffectRig::Insert(const std::shared_ptr<Element>& effect)
{
    // The cast is unchecked, so the caller must pass a ProcessingElement.
    auto* processing = static_cast<ProcessingElement*>(effect.get());
    if (placement == Placement::Insert)
        layer->AddInsertEffect(processing);
    else
        keygroup->AddInsertEffect(processing);
}

std::size_t EffectRig::GetNumVoices() const
{
    std::size_t count = 0;
    for (const auto& node : layer->GetVoices().InOrder())
    {
        (void)node;
        ++count;
    }
    return count;
}

void EffectRig::RenderBlock(std::uint32_t frames, const std::vector<Event>& events, Rendering* out)
{
    // As the plug-in renders: denormals flushed for the block.
    ScopedFlushToZero denormalsOff;
    // The order matters: the bus is readied for this block's length first, then the layer gets the
    // events, so that Process can act on them in the same block. Event times count from the
    // block's start, and `frames` must not exceed kMaxBlock, the length of the storage.
    context.BeginBlock();
    for (auto& channel : storage)
        std::fill(channel.begin(), channel.end(), 0.0f);
    output->Allocate(nullptr, static_cast<int>(frames));
    layer->ReceiveEvents(context, events.data(), events.size(), frames);
    layer->Process(context, frames);
    context.EndBlock(frames);
    if (out == nullptr)
        return;
    // Adds missing channels but keeps samples already there, so successive calls append to one
    // continuous rendering.
    out->resize(storage.size());
    for (std::size_t c = 0; c < storage.size(); ++c)
        for (std::uint32_t n = 0; n < frames; ++n)
            (*out)[c].push_back(output->IsSilent() ? 0.0f : storage[c][n]);
}

Rendering EffectRig::Render(std::uint64_t total, std::uint32_t block, const std::vector<TimedEvent>& events)
{
    Rendering out(storage.size());
    for (auto& channel : out)
        channel.reserve(static_cast<std::size_t>(total));
    std::vector<Event> inBlock;
    inBlock.reserve(events.size());
    for (std::uint64_t done = 0; done < total;)
    {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, total - done));
        inBlock.clear();
        // An event belongs to the block where done <= time < done + frames: in blocks of 64, time
        // 130 goes to the third block at offset 2. Events at or after `total` are never delivered,
        // and those sharing a block keep the list's order.
        for (const TimedEvent& timed : events)
            if (timed.time >= done && timed.time < done + frames)
            {
                Event event = timed.event;
                event.time = static_cast<std::int64_t>(timed.time - done);
                inBlock.push_back(event);
            }
        RenderBlock(frames, inBlock, &out);
        done += frames;
    }
    return out;
}

// The thread starts inside the constructor and holds references to this object and the rig, so the
// rig must outlive it and the members it uses must be initialized before `thread`.
RigRenderThread::RigRenderThread(EffectRig& rig, std::chrono::microseconds pause, Score score)
    : thread(
          [this, &rig, pause, score = std::move(score)]
          {
              Rendering out(2);
              const Block block = [&](const std::vector<Event>& events)
              {
                  rig.RenderBlock(64, events, &out);
                  for (const auto& channel : out)
                      for (const float sample : channel)
                          if (!std::isfinite(sample))
                              finite = false;
                  // Emptied after each block, which keeps memory level over a long run and means
                  // that only new samples are examined.
                  for (auto& channel : out)
                      channel.clear();
                  // Counted last, so whoever sees the number change knows that a block has been
                  // rendered and examined.
                  blocks.fetch_add(1);
                  if (pause.count() > 0)
                      std::this_thread::sleep_for(pause);
              };
              // The flag is read between score calls only, so a stop takes effect once the current
              // call has played all its blocks.
              while (running.load())
                  score(block);
          })
{
}

RigRenderThread::Score RigRenderThread::Striking()
{
    return [struck = 0](const Block& block) mutable
    {
        // Cycles through keys 60 to 63, so the fifth call strikes 60 again. The note-off one
        // sample earlier releases that key's previous note.
        const int key = 60 + struck++ % 4;
        block({NoteOffAt(0, key).event, NoteOnAt(1, key).event});
    };
}

void RigRenderThread::Stop()
{
    // The flag must fall before the join, or the join would wait forever. The joinable test makes
    // a second call harmless.
    running.store(false);
    if (thread.joinable())
        thread.join();
}

std::vector<std::shared_ptr<ProcessingElement>>
AlternateFrontInserts(HasInsertEffectsInterface& chain, const std::atomic<int>& blocks, int rounds,
                      const std::function<std::shared_ptr<ProcessingElement>(int)>& make, bool keepRemoved)
{
    const auto awaitBlock = [&]
    {
        // Needs a render thread that is still running; otherwise the count never changes and this
        // spins forever.
        const int before = blocks.load();
        while (blocks.load() == before)
            std::this_thread::yield();
    };
    std::vector<std::shared_ptr<ProcessingElement>> added;
    for (int round = 0; round < rounds; ++round)
    {
        // Waits before taking the lock, because holding it could keep the render thread from
        // finishing the very block awaited.
        awaitBlock();
        const ScopedRecursiveLock lock(chain.GetInsertChainLock());
        // Even rounds insert at the front and odd rounds take that effect out again, so an even
        // number of rounds leaves the chain as it was and an odd number leaves one effect in it.
        if (round % 2 == 0)
        {
            const std::shared_ptr<ProcessingElement> effect = make(round);
            chain.AddInsertEffectAt(effect.get(), 0);
            // The returned references keep removed effects alive until the caller drops them.
            if (keepRemoved)
                added.push_back(effect);
        }
        else
            chain.RemoveInsertEffectAt(0);
    }
    // Lets one more block finish after the last edit before the caller goes on.
    awaitBlock();
    return added;
}
} // namespace vyr::test::effects
