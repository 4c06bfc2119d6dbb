#pragma once

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Keygroups/KeygroupLoopOscillator.h"
#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>

namespace vyr
{
class Bus;
class ElementState;
class OscillatorKeygroupInterface;
class ProcessingElement;
class RenderContext;

/** A steady voice's whole block as one call into its oscillator, chosen when the voice's steady route is
    planned: the oscillator reads the block's frames and mixes them by the route's fused form (its
    SteadyRoute::fused) into `destination` from `offset`, with the very arithmetic the route's kernel would
    apply to the bus the oscillator's render fills, that bus neither allocated nor written. It asks what its
    planned block would ask; false, with nothing read, written or moved, when that does not stand (the
    voice then takes its usual block). The caller has brought the oscillator's modulation up to date (held,
    nothing waiting, not bypassed, no shared sources) and checked that the frames lie inside the
    destination, whose buffers exist. Threads: audio. */
using SteadyMixKernel = bool (*)(ProcessingElement& oscillator, ElementState& state, RenderContext& context,
                                 std::uint32_t frames, const PanGainMixer::SteadyRoute& route, Bus& destination,
                                 std::uint32_t offset) noexcept;
struct VoiceSteadyBlock;
/** What the voice's steady blocks by its record (VoiceSteadyBlock) read and move of the oscillator's state,
    kept on the record's second line while the record is taken up (VoiceSteadyBlock::takenUp): the
    oscillator, where its read stands and how fast it moves, the count to its next boundary, what its kept
    plan stands on, and where its next block reads first. The oscillator's own take-up (SteadyTakeUp) fills
    it from the state and its hand-back (SteadyHandBack) writes what moved into the state again. */
struct alignas(64) SteadyOscillatorProgress
{
    ProcessingElement* oscillator = nullptr;
    double position = 0.0;
    double step = 0.0;
    double countdown = 0.0;
    /** The oscillator's own reference of its kept plan (a sample player's sample). */
    void* planSource = nullptr;
    /** The lowest data line the next block reads (null when unknown), which the layer's loop asks for. */
    const void* nextRead = nullptr;
    std::uint32_t version = 0;
    std::int32_t noteId = 0;
    std::uint32_t planSerial = 0;
    /** The reference pitch the plan was made at, by its bits. */
    std::uint32_t referenceBits = 0;
};
static_assert(sizeof(SteadyOscillatorProgress) == 64, "the progress fills one line");
/** The voice's steady block by its record: SteadyMixKernel's work over the record's own copy of the
    oscillator's progress (VoiceSteadyBlock::progress) and route, the state unread. */
using SteadyRecordKernel = bool (*)(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames,
                                    Bus& destination, std::uint32_t offset) noexcept;
/** Copies the state's progress onto the record (false, nothing kept, where its kernel could not mix from
    it: the caller then takes the voice's usual block). Threads: audio. */
using SteadyTakeUp = bool (*)(VoiceSteadyBlock& record, ElementState& state) noexcept;
/** Writes the record's progress back into the state. Threads: audio. */
using SteadyHandBack = void (*)(const VoiceSteadyBlock& record, ElementState& state) noexcept;

/** An oscillator's answer for a voice's fused route: the kernel, or none now (`never`: none while the voice
    plays the oscillator's present sample and settings, so the keygroup need not ask again); with it the
    record's kernel and how the record takes the oscillator's progress up and hands it back. */
struct SteadyMixChoice
{
    SteadyMixKernel kernel = nullptr;
    bool never = true;
    SteadyRecordKernel record = nullptr;
    SteadyTakeUp takeUp = nullptr;
    SteadyHandBack handBack = nullptr;
};

/** What a lean voice asks of its lone oscillator at every block, as plain functions of the oscillator and
    of its state in the voice: one table per oscillator class, shared by every keygroup that plays one, so
    that a voice's block reads the table's line (in cache) instead of its contract's (KeygroupOscillator).
    Threads: audio. */
struct KeygroupOscillatorCalls
{
    bool (*isReady)(const ProcessingElement& oscillator);
    bool (*isDone)(const ElementState& state) noexcept;
    bool (*canEndVoiceOnStop)(const ProcessingElement& oscillator);
    /** The kernel for the voice's steady route of fused form `form` (Oscillator::FindSteadyMix). */
    SteadyMixChoice (*findSteadyMix)(ProcessingElement& oscillator, const ElementState& state,
                                     std::uint8_t form) noexcept;
};

/*  What a keygroup asks of each of its oscillators. The keygroup lives below the oscillator library, so it
    never names the oscillator class itself: Keygroup::AddOscillator wraps each oscillator in
    KeygroupOscillatorAdapter, made in the caller's code, which does know the class. It stays on the normal
    heap: there the contracts of keygroups made one after another lie side by side, two to a cache line, and
    a pass reads them in that order; on the elements' heap, among each keygroup's own objects, each took a
    line of its own, a miss more every voice's block.

    Threads: IsReady, the stop answers and IsDone on the audio thread; the rest on the message thread or a
    loader holding the keygroup's lock. */
class KeygroupOscillator
{
  public:
    virtual ~KeygroupOscillator() = default;

    virtual ProcessingElement& GetElement() const noexcept = 0;
    /** Whether it can play (a sample oscillator: a sample is loaded). */
    virtual bool IsReady() const = 0;
    /** Channels it produces. */
    virtual int GetNumChannels() const = 0;
    /** Whether a note-off may end the voice while it still sounds. */
    virtual bool CanEndVoiceOnStop() const = 0;
    /** Whether it goes on sounding after the note-off. */
    virtual bool KeepsSoundingAfterStop() const = 0;
    /** Whether its sound has ended in the voice whose state this is. */
    virtual bool IsDone(const ElementState& state) const noexcept = 0;
    /** Hands it its keygroup, or null when the keygroup lets it go. */
    virtual void SetKeygroup(OscillatorKeygroupInterface* keygroup) noexcept = 0;
    /** Moves its plan count (Oscillator::MovePlanSerial), as the keygroup moves its tuning count: a voice's
        kept block plan then falls by the plan count alone. Audio thread. */
    virtual void MovePlanCount() noexcept = 0;
    /** The layer changed its streaming setting (its voices are gone already). */
    virtual void OnStreamingChanged() = 0;
    /** The id of the oscillators' "Pitch", which a note's tune and per-voice pitch events set. Threads: any. */
    virtual ParameterId GetPitchId() const noexcept = 0;
    /** Its "NoteTracking": the ratio of the keygroup's portamento connection to "Pitch". */
    virtual float GetNoteTracking() const noexcept = 0;
    /** Sets its "DisplayName" (a keygroup names the oscillators that arrive unnamed). */
    virtual void SetDisplayName(const String& name) = 0;
    /** The oscillator as a loop player, or null when it plays no loop of its own. Threads: any. */
    virtual KeygroupLoopOscillator* GetLoopOscillator() const noexcept { return nullptr; }

    /** The keygroup's voice pass begins (VoiceSource::BeginVoicePass): true when the oscillator holds
        something for the pass's voices until EndVoicePass, which the pass's end then calls. Audio thread. */
    virtual bool BeginVoicePass() noexcept = 0;
    virtual void EndVoicePass() noexcept = 0;
    /** Lines a voice's block reads past its state's first line (VoiceSource::NameVoiceLines): hints only,
        unused entries null. Audio thread. */
    using VoiceReadLines = std::array<const void*, 3>;
    virtual VoiceReadLines GetVoiceReadLines(const ElementState& state) const noexcept = 0;
    /** The line of the oscillator's fields its planned blocks' checks read (Oscillator::GetPlanLine). */
    virtual const void* GetPlanLine() const noexcept = 0;
    /** Where the voice keeps the address of its next block's first data line (Oscillator::GetNextRead). */
    virtual const void* const* GetNextRead(const ElementState& state) const noexcept = 0;
    /** IsReady, IsDone and CanEndVoiceOnStop of the oscillator's class, for GetElement() and its states. */
    virtual const KeygroupOscillatorCalls& GetVoiceCalls() const noexcept = 0;
    /** Whether the voice's blocks by its record read the oscillator's state (Oscillator::
        SteadyRecordReadsState). Audio thread. */
    virtual bool SteadyRecordReadsState() const noexcept = 0;
};

/** The contract for an oscillator class T (vyr::Oscillator or one derived from it) whose voice states are
    State (vyr::OscillatorState) records. */
template <class T, class State> class KeygroupOscillatorAdapter final : public KeygroupOscillator
{
  public:
    /** Looks the loop side up once, here on the message thread, so that events never cast. */
    explicit KeygroupOscillatorAdapter(T& wrapped) noexcept
        : oscillator(wrapped), loop(dynamic_cast<KeygroupLoopOscillator*>(&wrapped))
    {
    }

    ProcessingElement& GetElement() const noexcept override { return oscillator; }
    bool IsReady() const override { return oscillator.IsReady(); }
    int GetNumChannels() const override { return oscillator.GetNumChannels(); }
    bool CanEndVoiceOnStop() const override { return oscillator.CanEndVoiceOnStop(); }
    bool KeepsSoundingAfterStop() const override { return oscillator.KeepsSoundingAfterStop(); }
    bool IsDone(const ElementState& state) const noexcept override
    {
        return static_cast<const State&>(state).done;
    }
    void SetKeygroup(OscillatorKeygroupInterface* keygroup) noexcept override
    {
        oscillator.SetKeygroup(keygroup);
    }
    void MovePlanCount() noexcept override { oscillator.MovePlanSerial(); }
    void OnStreamingChanged() override { oscillator.OnStreamingChanged(); }
    ParameterId GetPitchId() const noexcept override { return T::GetPitchId(); }
    float GetNoteTracking() const noexcept override { return oscillator.GetNoteTracking(); }
    void SetDisplayName(const String& name) override { oscillator.SetDisplayName(name); }
    KeygroupLoopOscillator* GetLoopOscillator() const noexcept override { return loop; }
    bool BeginVoicePass() noexcept override { return oscillator.BeginVoicePass(); }
    void EndVoicePass() noexcept override { oscillator.EndVoicePass(); }
    VoiceReadLines GetVoiceReadLines(const ElementState& state) const noexcept override
    {
        return oscillator.GetVoiceReadLines(static_cast<const State&>(state));
    }
    const void* GetPlanLine() const noexcept override { return oscillator.GetPlanLine(); }
    const void* const* GetNextRead(const ElementState& state) const noexcept override
    {
        return oscillator.GetNextRead(static_cast<const State&>(state));
    }
    const KeygroupOscillatorCalls& GetVoiceCalls() const noexcept override { return kVoiceCalls; }
    bool SteadyRecordReadsState() const noexcept override { return oscillator.SteadyRecordReadsState(); }

  private:
    // The oscillator's own answers (virtual: a loaded oscillator's class is more derived than T).
    static constexpr KeygroupOscillatorCalls kVoiceCalls{
        [](const ProcessingElement& element) { return static_cast<const T&>(element).IsReady(); },
        [](const ElementState& state) noexcept { return static_cast<const State&>(state).done; },
        [](const ProcessingElement& element) { return static_cast<const T&>(element).CanEndVoiceOnStop(); },
        [](ProcessingElement& element, const ElementState& state, std::uint8_t form) noexcept
        { return static_cast<T&>(element).FindSteadyMix(static_cast<const State&>(state), form); },
    };

    T& oscillator;
    KeygroupLoopOscillator* loop;
};
} // namespace vyr
