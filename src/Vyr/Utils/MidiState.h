#pragma once

#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/Signal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

namespace vyr
{
/** The keyboard state of one event stream: held keys (how often, with what velocity, since when), the keys
    the sustain pedal holds, the last value of every controller, pitch bend, channel pressure and program.
    Note-ons, note-offs, controller changes and every processed event are announced by signals.

    A state built without tracking keeps its initial values (only a transport stop clears its records) and
    is used for its signals alone. The feeding thread reads the members directly; other threads read the
    copies of the held keys, controllers and pitch bend it publishes as atomics.

    Threads: the thread that feeds it, as a rule the audio thread; the signals are emitted synchronously
    inside ProcessEvent, so their slots run there and must not block. Processing allocates nothing. */
class MidiState
{
  public:
    static constexpr int kKeyCount = 128;
    static constexpr int kControllerCount = 128;
    static constexpr int kSustainPedal = 64;
    static constexpr int kAllSoundsOff = 120;
    static constexpr int kAllNotesOff = 123;

    /** (state, key, velocity): note-on velocity, or release velocity for NoteOffSignal. */
    using NoteSignalType = SignalN<dummy_mutex, const MidiState&, unsigned, unsigned>;
    /** (state, controller, value). */
    using ControllerSignalType = SignalN<dummy_mutex, const MidiState&, unsigned, unsigned>;
    using ChangedSignalType = SignalN<dummy_mutex, const MidiState&>;

    struct NoteRecord
    {
        /** Note-ons of this key not yet matched by a note-off; never below 0. */
        std::int32_t count = 0;
        /** The key was played, or was down, while the sustain pedal was pressed. */
        bool sustained = false;
        std::uint8_t velocity = 0;
        std::uint8_t releaseVelocity = 0;
        /** Last poly pressure; cleared by each note-on. */
        std::uint8_t pressure = 0;
        /** Absolute sample time of the last note-on. */
        std::optional<std::int64_t> onTime;
        /** Absolute sample time of the last note-off. */
        std::optional<std::int64_t> offTime;
    };

    NoteSignalType NoteOnSignal;
    NoteSignalType NoteOffSignal;
    ControllerSignalType ControllerSignal;
    /** After every event that was processed (not after a note for a key outside 0 to 127). */
    ChangedSignalType ChangedSignal;

    /*  What another thread may read while the feeder runs, which the members below it may not: a view polls
        these instead of connecting to the signals, which would have to be done under the feeder's lock.
        The feeder keeps them beside the members; the values it stored before the count it stored last are
        seen by whoever read that count. Threads: any. */

    /** How many events were processed (as ChangedSignal counts them), wrapping. */
    std::uint32_t GetProcessedCount() const noexcept { return processedCount.load(std::memory_order_acquire); }
    /** The velocity of the note-on that put the key down while it is held, 0 while it is up (and for keys
        outside 0 to 127). */
    std::uint8_t GetHeldVelocity(unsigned key) const noexcept;
    /** As controllers[controller] (0 for numbers outside 0 to 127). */
    std::uint8_t GetPublishedController(unsigned controller) const noexcept;
    /** As pitchBend. */
    std::int16_t GetPublishedPitchBend() const noexcept;
    /** Changes with every note-on (also of an untracked state): its low seven bits are the key of the latest
        one, the rest counts them, wrapping. 0 before the first. */
    std::uint32_t GetNoteOnStamp() const noexcept { return published.noteOnStamp.load(std::memory_order_relaxed); }

    /** -8192 to 8191. */
    std::int16_t pitchBend = 0;
    std::uint8_t channelPressure = 0;
    std::uint8_t program = 0;
    /** Each from GetControllerDefaultValue at construction. */
    std::array<std::uint8_t, kControllerCount> controllers{};
    /** Read freely; written by the events, or through SetNoteRecord and SetNoteOnTime, which keep the
        latest-note search's key set. */
    std::array<NoteRecord, kKeyCount> notes{};
    bool sustainPedal = false;
    const bool tracking;

    explicit MidiState(bool tracking);

    /** Updates the state from one event and emits the signals. blockTime is the absolute sample time of
        the event list's time origin (the render context's running sample count plus its sub-block
        offset); blockTime + event.time is the event's absolute time. Data values outside 0 to 127 are
        clamped (pitch bend bytes likewise), keys and controller numbers outside it are ignored. */
    void ProcessEvent(std::uint64_t blockTime, const Event& event);
    /** ProcessEvent for each event in list order. */
    void ProcessEvents(std::uint64_t blockTime, std::span<const Event> events);

    /** Clears every key record. Controllers, bend, pressure, program and the pedal stay. */
    void Reset() noexcept;

    bool HasHeldNotes() const noexcept;
    /** The held key with the latest note-on, or with anyRecorded the latest note-on of any key, also a
        released one; among equal times the higher key. -1 when there is none. */
    int GetLastNote(bool anyRecorded) const noexcept;
    /** As GetLastNote, among note-ons before time only. */
    int GetLastNoteBefore(std::uint64_t time, bool anyRecorded) const noexcept;

    /** Replaces one key's record (keys outside 0 to 127 are ignored). */
    void SetNoteRecord(unsigned key, const NoteRecord& record) noexcept;
    /** Sets or clears one key's note-on time (keys outside 0 to 127 are ignored). */
    void SetNoteOnTime(unsigned key, std::optional<std::int64_t> time) noexcept;

  private:
    void NoteOn(unsigned key, unsigned velocity, std::int64_t time) noexcept;
    void NoteOff(unsigned key, unsigned velocity, std::int64_t time) noexcept;
    void SetController(unsigned controller, unsigned value) noexcept;
    int FindLastNote(std::optional<std::uint64_t> before, bool anyRecorded) const noexcept;
    void MarkOnTime(unsigned key, bool set) noexcept;

    /** The keys whose record holds a note-on time, one bit each: the latest-note search visits only these
        instead of every record. */
    std::array<std::uint64_t, kKeyCount / 64> keysWithOnTime{};
    void PublishHeld(unsigned key) noexcept;

    /** Written by the feeding thread alone, each with a plain store. */
    struct Published
    {
        std::array<std::atomic<std::uint8_t>, kKeyCount> heldVelocity{};
        std::array<std::atomic<std::uint8_t>, kControllerCount> controllers{};
        std::atomic<std::int16_t> pitchBend{0};
        std::atomic<std::uint32_t> noteOnStamp{0};
    };
    Published published;
    std::atomic<std::uint32_t> processedCount{0};
};

} // namespace vyr
