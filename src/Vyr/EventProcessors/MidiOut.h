#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr
{
/*  "MidiOut" ("MIDI Out"): sends a copy of every MIDI event passing its place in the event chain to the
    host's MIDI output, on the event's own channel ("As is") or on one forced channel; the events go on
    unchanged.

    Threads: DoProcessEvents on the audio thread; the host list has fixed room (the render context drops
    and counts what does not fit). */
class MidiOut : public EventProcessor
{
  public:
    static constexpr std::int32_t kAsIs = 0;
    static constexpr std::int32_t kMaxChannel = 16;

    /** "MidiChannel", once per process, after the MIDI player's parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetMidiChannelId() noexcept;
    /** "As is" for 0, else the channel's number. */
    static String FormatMidiChannel(ParameterOwner* owner, const std::int32_t& channel);

    explicit MidiOut(const String& name = String());
    ~MidiOut() override;

    ParameterId ResolveParameterId(ParameterId id) const override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;

    std::int32_t GetMidiChannel() const noexcept { return midiChannel; }
    void SetMidiChannel(std::int32_t channel) noexcept { midiChannel = channel; }

  private:
    std::int32_t midiChannel = kAsIs;
};
} // namespace vyr
