#pragma once

// The engine path the effect kit plays effects through: a real layer with a real keygroup whose one
// oscillator plays a table of samples per key. An effect sits in the layer's insert chain (one shared state,
// the live state) or in the keygroup's (one state per voice), and renders there exactly as in a program: the
// layer's intake, voices, sub-blocks, sleeping and ProcessIdle included.

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/ChannelLayout.h"
#include "Vyr/Utils/Event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vyr::test::effects
{
/** Where the effect under test sits. */
enum class Placement
{
    /** In the layer's insert chain: one live state for every voice. */
    Insert,
    /** In the keygroup's insert chain: a state per voice. */
    PerVoice,
};

/** One voice's read position in its key's table. */
class SignalOscillatorState : public OscillatorState
{
  public:
    explicit SignalOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    std::int32_t key = 0;
    std::uint64_t position = 0;
};

/** Plays the table of the voice's key from the voice's start (channel 0 the table, channel 1 the table times
    -0.5, so the channels differ), then silence; in stereo unless told otherwise. Keys without a table play silence. */
class SignalOscillator : public Oscillator
{
  public:
    SignalOscillator();

    void SetTable(std::int32_t key, std::vector<float> samples) { tables[key] = std::move(samples); }
    void SetLooping(bool on) { looping = on; }
    /** The voices' width: a mono signal makes the keygroup render mono voices. */
    void SetChannelCount(int channels) { channelCount = channels; }
    int GetNumChannels() const override { return channelCount; }
    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

  private:
    std::map<std::int32_t, std::vector<float>> tables;
    bool looping = false;
    int channelCount = 2;
};

/** How the kit plays an effect. */
struct KitOptions
{
    /** Largest difference allowed between renderings that should be equal. */
    float tolerance = 1e-5f;
    /** Brings a new effect into the settings the checks play it in (an audible mix, chains for a rack). */
    std::function<void(Element&)> configure;
    /** Makes the effect instead of the element factory, for elements without a factory entry; the kit then
        names the element by the type name it is given only in its messages. */
    std::function<std::shared_ptr<Element>()> make;
    float sampleRate = 48000.0f;
};

/** An event at an absolute sample time of the rendering. */
struct TimedEvent
{
    std::uint64_t time = 0;
    Event event;
};
TimedEvent NoteOnAt(std::uint64_t time, int key, int velocity = 127);
TimedEvent NoteOffAt(std::uint64_t time, int key);

/** Output of a rendering, channel by channel (two for the kit's stereo rig). */
using Rendering = std::vector<std::vector<float>>;

/** A new effect, configured: from the options' maker when it has one, else of the type from the element
    factory. */
std::shared_ptr<Element> MakeEffect(const std::string& typeName, const KitOptions& options);

/** Deterministic test signals. */
std::vector<float> Noise(std::size_t length, std::uint32_t seed, float level = 1.0f);
std::vector<float> Constant(std::size_t length, float value);
std::vector<float> Impulses(std::size_t length, std::size_t spacing);

class EffectRig
{
  public:
    static constexpr std::uint16_t kMaxBlock = 512;
    /** Voices the layer may play at once (the benchmark raises it). */
    static constexpr std::int32_t kVoiceLimit = 16;

    /** The layer plays into a bus of `layout` (stereo for the kit; the benchmarks also play mono). */
    explicit EffectRig(Placement placement, float sampleRate = 48000.0f, float tempo = 120.0f,
                       ChannelLayout layout = ChannelLayout::Stereo);
    ~EffectRig();
    EffectRig(const EffectRig&) = delete;
    EffectRig& operator=(const EffectRig&) = delete;

    /** Puts the effect at the end of the chain of the placement (the chain's owner adopts it). */
    void Insert(const std::shared_ptr<Element>& effect);
    void SetSignal(std::int32_t key, std::vector<float> samples)
    {
        oscillator->SetTable(key, std::move(samples));
    }
    /** Tables start over at their end instead of falling silent (for endless playing). */
    void SetLooping(bool on) { oscillator->SetLooping(on); }

    /** Renders `total` samples in blocks of `block`, each event delivered in the block that holds its time.
     */
    Rendering Render(std::uint64_t total, std::uint32_t block, const std::vector<TimedEvent>& events);
    /** One block with the events (times within the block). */
    void RenderBlock(std::uint32_t frames, const std::vector<Event>& events, Rendering* out = nullptr);

    Layer& GetLayer() { return *layer; }
    Keygroup& GetKeygroup() { return *keygroup; }
    RenderContext& GetContext() { return context; }
    std::size_t GetNumVoices() const;

  private:
    Placement placement;
    RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> output;
    std::shared_ptr<Layer> layer;
    Keygroup* keygroup = nullptr;
    std::shared_ptr<SignalOscillator> oscillator;
};

/** Plays the rig on a thread of its own from construction until Stop, as a host would: the score is played
    again and again, each of its blocks (64 frames with the events it is given) counted, its samples checked
    finite, and followed by `pause` (a host's blocks come at intervals). */
class RigRenderThread
{
  public:
    using Block = std::function<void(const std::vector<Event>&)>;
    using Score = std::function<void(const Block&)>;

    RigRenderThread(EffectRig& rig, std::chrono::microseconds pause, Score score = Striking());
    ~RigRenderThread() { Stop(); }
    RigRenderThread(const RigRenderThread&) = delete;
    RigRenderThread& operator=(const RigRenderThread&) = delete;

    /** Each block strikes a key again (a note-off and a note-on of key 60 + block % 4): voices keep
        starting and ending. */
    static Score Striking();

    /** Waits for the score's current pass to end. */
    void Stop();
    const std::atomic<int>& GetBlocks() const noexcept { return blocks; }
    bool AllFinite() const noexcept { return finite.load(); }

  private:
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    // Last: it starts in the constructor, once every other member is made.
    std::thread thread;
};

/** Edits a chain from this thread while another renders it (`blocks` counts its blocks): `rounds` times,
    each a block after the last and under the chain's lock, an effect from `make` (given the round) enters at
    the front, or the front one leaves, in turn; then waits for one more block. With `keepRemoved` the
    effects that entered are returned alive, so that no removal destroys one while the other thread plays;
    without it the chain holds them alone and each removal destroys its effect (nothing is returned). */
std::vector<std::shared_ptr<ProcessingElement>>
AlternateFrontInserts(HasInsertEffectsInterface& chain, const std::atomic<int>& blocks, int rounds,
                      const std::function<std::shared_ptr<ProcessingElement>(int)>& make,
                      bool keepRemoved = true);
} // namespace vyr::test::effects
