#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"

#include <atomic>
#include <memory>

namespace vyr
{
class Bus;

/** The send level. */
class BusRouterState : public ProcessingElementState
{
  public:
    explicit BusRouterState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** "Send Level": silent until set. */
    float gain = 0.0f;
};

/*  A send: its owner (a synth element) fills its bus 0 with the owner's signal, pre- or post-fader, and the
    router mixes that at its send level into a bus it names by a relative path and a bus name ("../../Aux0"),
    or, in older documents, by a bare bus name that it looks for up the tree and then rewrites as a path.

    The destination is looked up when the router gets its bus and after loading, never while rendering. A
    destination that belongs to a synth element is held shared, so it stays valid until the next lookup
    even if its owner lets it go.

    Threads: lookups and settings on the message thread (or a loader holding the owner's lock); IsSilent
    and Render on the audio thread. */
class BusRouter : public ProcessingElement
{
  public:
    /** Registers "Gain", "Destination" and "PreFader" and the factory's creator of "BusRouter", once per
        process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetGainId() noexcept;
    static ParameterId GetDestinationId() noexcept;
    static ParameterId GetPreFaderId() noexcept;

    explicit BusRouter(const String& elementName = String());
    ~BusRouter() override;

    /** Stores the text (a path and a bus name); the send moves at the next lookup. */
    void SetDestination(const String& text);
    String GetDestination() const { return destinationText; }
    bool IsPreFader() const noexcept { return preFader.load(std::memory_order_relaxed); }
    void SetPreFader(bool on) noexcept { preFader.store(on, std::memory_order_relaxed); }
    /** The destination is still a bare bus name from an older document. */
    bool HasLegacyDestination() const noexcept { return legacyDestination; }
    Bus* GetDestinationBus() const noexcept { return destination; }

    /** Applies pending values; true when the send level is 0 (or not a number): the owner skips the send.
        Threads: audio. */
    bool IsSilent();
    /** A process-wide count that moves whenever a send's level may have changed (a value set or queued, a
        state's level crossing 0) or a send was added or taken off: an owner that keeps the answer of its
        sends' IsSilent may use it while the count stands, instead of visiting every send each block.
        Threads: any. */
    static std::uint32_t SendLevelEpoch() noexcept { return sendLevelEpoch.load(std::memory_order_acquire); }
    static void MoveSendLevelEpoch() noexcept { sendLevelEpoch.fetch_add(1, std::memory_order_acq_rel); }
    /** Moves the send-level count after the base behaviour: a queued value's flags are raised by then.
        Threads: any. */
    void NotifyParameterChanged(ParameterId id, bool markModified) override;
    /** Looks the destination up again (a legacy bare name is searched up the tree and rewritten). */
    void ResolveDestination();

    /** The base behaviour, then the destination is looked up again. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    /** Bus 0 into the destination at the send level, the whole block at once. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;

    void PostLoad() override;
    /** Format version 1. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** Legacy documents: "DstBus" and "Volume"; documents before version 1 hold a bare bus name. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetGainValue(BusRouterState* state) const { return state->gain; }
    void SetGainValue(BusRouterState* state, float gain);
    bool GetPreFaderValue() const { return IsPreFader(); }
    void SetPreFaderValue(bool on) { SetPreFader(on); }
    void SetDestinationBus(Bus* bus, std::shared_ptr<Bus> keeper);
    void ResolveLegacyDestination();

    ParameterInfo<float>* gainInfo = nullptr;
    Bus* destination = nullptr;
    std::shared_ptr<Bus> destinationKeeper;
    String destinationText;
    std::atomic<bool> preFader{false};
    /** Whether the prototype's send level is 0 (or not a number), kept by its setter: IsSilent answers from
        here instead of the prototype state, a line fewer per send for every keygroup that sounds. */
    std::atomic<bool> prototypeSilent{true};
    bool legacyDestination = false;
    static inline std::atomic<std::uint32_t> sendLevelEpoch{1};
};
} // namespace vyr
