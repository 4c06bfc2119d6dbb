#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Modulation/ControllerSmoothing.h"

#include <cstdint>

namespace vyr
{
/** Where a controller source's output is and where it glides to. */
class MidiEventModulationState : public ControlSignalSourceState
{
  public:
    explicit MidiEventModulationState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    MidiEventModulationState(const MidiEventModulationState& other) noexcept = default;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** A voice begins at the start value, and a message at its very first frame is taken without a glide. */
    void Start(const Event& event, int startArgument) override;

    /** The mapped value of the latest message taken. */
    float target = 0.0f;
    /** The smoothed output at the end of the last render. */
    float current = 0.0f;
    float startValue = 0.0f;
    bool fresh = false;
};

/*  A MIDI message kind as a modulation source: one channel controller, channel aftertouch, pitch bend or
    polyphonic aftertouch. Made by the containers of the sound tree on first use of "@MIDI CC %1",
    "@PitchBend", "@ChanAfterTouch" or "@PolyAfterTouch", built in (never saved). Its output glides towards
    the latest message's value with the shared controller smoothing; polyphonic aftertouch keeps one value
    per voice, from the messages for the voice's own note.

    Threads: construction, CreateFromName and the setters on the thread that builds or edits the tree;
    HandleEvents and rendering on the audio thread, where the only memory taken is the block's copy of the
    events, from the render context's pool. */
class MidiEventModulation : public ControlSignalSource
{
  public:
    static constexpr std::int32_t kPolyAfterTouch = 160;
    static constexpr std::int32_t kController = 176;
    static constexpr std::int32_t kChannelAfterTouch = 208;
    static constexpr std::int32_t kPitchBend = 224;

    struct ParameterIds
    {
        ParameterId type = 0;
        ParameterId subType = 0;
    };

    /** Registers "Type" and "SubType" once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** A new source for one of the names above ("@Midi CC " is taken as "@MIDI CC "); null for any other.
        The controller is the low eight bits of the number after the prefix (text that is no number gives
        controller 0). Threads: not the audio thread. */
    static MidiEventModulation* CreateFromName(const String& name);
    /** The element name for a status and data: "@MIDI CC %1" for controllers, the fixed names for the
        others, the null string for any other status. */
    static String MakeName(std::int32_t status, std::int32_t data);
    /** The text "Type" shows: "PolyAfterTouch", "MIDI CC", "ChanAfterTouch", "PitchBend", else null. */
    static String FormatType(std::int32_t status);

    MidiEventModulation(std::int32_t status, std::int32_t data);

    std::int32_t GetType() const noexcept { return type; }
    std::int32_t GetSubType() const noexcept { return subType; }
    /** Changes what the source follows: polarity, per-voice operation (polyphonic aftertouch only) and,
        once prepared, the glide. The name stays. Threads: while the audio thread does not render it. */
    void SetType(std::int32_t status);
    void SetSubType(std::int32_t data);

    /** The value a message gives, before the glide: 0..1, or -1..1 for the bipolar pitch bend. */
    float MapEvent(const Event& event) const noexcept;
    const ControllerSmoothing& GetSmoothing() const noexcept { return smoothing; }

    void PrepareSecondState() override;
    /** Only polyphonic aftertouch runs per voice; the other kinds have no voice state. */
    ElementState* CloneState(MemoryPool& pool) override;
    /** The parameter events of the base, then a copy of the block's events for the renders of this block. */
    void HandleEvents(RenderContext& context, const EventList& events) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    /** Whether the event moves this source in the voice being rendered. */
    bool Takes(const RenderContext& context, const Event& event) const noexcept;
    void UpdatePolarity() noexcept;
    void UpdateSmoothing() noexcept;

    std::int32_t GetTypeValue() const { return type; }
    void SetTypeValue(std::int32_t value) { SetType(value); }
    std::int32_t GetSubTypeValue() const { return subType; }
    void SetSubTypeValue(std::int32_t value) { SetSubType(value); }

    std::int32_t type;
    std::int32_t subType;
    ControllerSmoothing smoothing;
    // This block's events, in the render context's pool. Valid only for the block it was taken in: a block
    // whose intake was skipped (its container's lock was busy) must not read a rewound pool.
    const Event* events = nullptr;
    std::uint32_t eventCount = 0;
    std::uint64_t eventsBlock = 0;
    bool hasEvents = false;
};
} // namespace vyr
