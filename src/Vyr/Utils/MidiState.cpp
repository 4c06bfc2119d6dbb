/*
 * Follows the state of one keyboard from a stream of events. ProcessEvent checks and clamps each
 * event, updates the plain records, copies some of them into the atomics of `published`, and then
 * emits signals. The published getters read only those atomics, while HasHeldNotes and the
 * last-note searches read the plain records and must not run alongside the code that feeds events.
 * Whatever changes `notes` has to keep two copies in step: the bitmap of keys with an on time,
 * through MarkOnTime, and the held velocities, through PublishHeld.
 */
#include "Vyr/Utils/MidiState.h"

#include "Vyr/Utils/NoteNames.h"

#include <algorithm>
#include <bit>

namespace vyr
{
namespace
{
constexpr int kPedalDownThreshold = 64;
// Subtracted from the 14-bit wheel value, so that the stored bend runs from -8192 to 8191 with 0
// at rest.
constexpr int kPitchBendCentre = 8192;

bool IsSevenBit(std::int32_t value) noexcept
{
    return value >= 0 && value <= 127;
}

// Data values go into bytes; events made by scripts or by hand may carry anything.
std::uint8_t ClampSevenBit(std::int32_t value) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}
} // namespace

MidiState::MidiState(bool trackingOn) : tracking(trackingOn)
{
    for (int c = 0; c < kControllerCount; ++c)
    {
        // Both copies start from the same defaults, so a published read before the first event
        // agrees with the plain table.
        const auto index = static_cast<std::size_t>(c);
        controllers[index] = GetControllerDefaultValue(static_cast<unsigned>(c));
        published.controllers[index].store(controllers[index], std::memory_order_relaxed);
    }
}

// 0 means the key is not held, and is also the answer for a key outside the table.
std::uint8_t MidiState::GetHeldVelocity(unsigned key) const noexcept
{
    return key < static_cast<unsigned>(kKeyCount) ? published.heldVelocity[key].load(std::memory_order_relaxed) : 0;
}

std::uint8_t MidiState::GetPublishedController(unsigned controller) const noexcept
{
    if (controller >= static_cast<unsigned>(kControllerCount))
        return 0;
    return published.controllers[controller].load(std::memory_order_relaxed);
}

std::int16_t MidiState::GetPublishedPitchBend() const noexcept
{
    return published.pitchBend.load(std::memory_order_relaxed);
}

void MidiState::PublishHeld(unsigned key) noexcept
{
    const NoteRecord& record = notes[key];
    // Since 0 means "not held" in the published table, a held key whose recorded velocity is 0 is
    // shown as 1.
    const std::uint8_t velocity = record.count > 0 ? std::max<std::uint8_t>(record.velocity, 1) : 0;
    published.heldVelocity[key].store(velocity, std::memory_order_relaxed);
}

// The key indexes the table unchecked; ProcessEvent has already dropped numbers outside 0 to 127.
void MidiState::NoteOn(unsigned key, unsigned velocity, std::int64_t time) noexcept
{
    if (!tracking)
        return;
    NoteRecord& record = notes[key];
    // Overlapping note-ons are counted, so two of them need two note-offs. After velocities 100
    // and then 40, the record holds 40 while the published value stays 100.
    ++record.count;
    record.velocity = static_cast<std::uint8_t>(velocity);
    record.pressure = 0;
    record.onTime = time;
    record.sustained = sustainPedal;
    MarkOnTime(key, true);
    // A key put down again stays shown with the velocity it went down with.
    if (record.count == 1)
        PublishHeld(key);
}

// One bit per key, 64 to a word: key 69 is bit 5 of word 1. FindLastNote visits only marked keys,
// so a time set without its bit would never be found.
void MidiState::MarkOnTime(unsigned key, bool set) noexcept
{
    const std::uint64_t bit = std::uint64_t{1} << (key % 64);
    std::uint64_t& word = keysWithOnTime[key / 64];
    word = set ? word | bit : word & ~bit;
}

// Overwrites the whole record, even while tracking is off, and brings the bitmap and the published
// velocity into line with it.
void MidiState::SetNoteRecord(unsigned key, const NoteRecord& record) noexcept
{
    if (key >= static_cast<unsigned>(kKeyCount))
        return;
    notes[key] = record;
    MarkOnTime(key, record.onTime.has_value());
    PublishHeld(key);
}

void MidiState::SetNoteOnTime(unsigned key, std::optional<std::int64_t> time) noexcept
{
    if (key >= static_cast<unsigned>(kKeyCount))
        return;
    // Count and velocity stay as they are, so only the bitmap has to follow.
    notes[key].onTime = time;
    MarkOnTime(key, time.has_value());
}

void MidiState::NoteOff(unsigned key, unsigned velocity, std::int64_t time) noexcept
{
    if (!tracking)
        return;
    NoteRecord& record = notes[key];
    // A note-off without a matching note-on must not take the count below 0; its release velocity
    // and time are recorded all the same. The on time stays, which lets the last-note search find
    // released keys.
    if (record.count > 0)
        --record.count;
    record.releaseVelocity = static_cast<std::uint8_t>(velocity);
    record.offTime = time;
    if (record.count == 0)
        PublishHeld(key);
}

void MidiState::SetController(unsigned controller, unsigned value) noexcept
{
    if (!tracking)
        return;
    controllers[controller] = static_cast<std::uint8_t>(value);
    published.controllers[controller].store(controllers[controller], std::memory_order_relaxed);
    if (controller == kSustainPedal)
    {
        // Pressing the pedal marks only the keys that are down at that moment, and NoteOn marks
        // those played while it is held. Letting it up clears the mark on every key.
        sustainPedal = value >= kPedalDownThreshold;
        for (NoteRecord& record : notes)
        {
            if (!sustainPedal)
                record.sustained = false;
            else if (record.count != 0)
                record.sustained = true;
        }
    }
    else if (controller == kAllSoundsOff || controller == kAllNotesOff)
    {
        // Clears the note records only; the controller value stored above stays.
        Reset();
    }
}

void MidiState::ProcessEvent(std::uint64_t blockTime, const Event& event)
{
    // Event times are offsets from the block's start; the records hold absolute times.
    const std::int64_t time = static_cast<std::int64_t>(blockTime) + event.time;

    switch (event.type)
    {
    case EventType::NoteOn:
    case EventType::NoteOff:
    {
        // A key that does not exist is no event of this keyboard: nothing changes and nobody is told.
        if (!IsSevenBit(event.data1))
            return;
        const auto key = static_cast<unsigned>(event.data1);
        const unsigned velocity = ClampSevenBit(event.data2);
        // The raw velocity decides, before clamping: a note-on with a negative value also takes
        // the note-off path.
        if (event.type == EventType::NoteOn && event.data2 > 0)
        {
            NoteOn(key, velocity, time);
            const std::uint32_t stamp = published.noteOnStamp.load(std::memory_order_relaxed);
            // The low 7 bits hold the key and the rest a counter, so repeating a key still changes
            // the stamp. Starting from 0, key 60 gives 188, and key 60 again gives 316. The stamp
            // and the signal do not depend on tracking.
            published.noteOnStamp.store(((stamp >> 7) + 1) << 7 | key, std::memory_order_relaxed);
            NoteOnSignal.Emit(*this, key, velocity);
        }
        else
        {
            // A note-on of velocity 0 is a note-off with release velocity 0.
            const unsigned release = event.type == EventType::NoteOn ? 0u : velocity;
            NoteOff(key, release, time);
            NoteOffSignal.Emit(*this, key, release);
        }
        break;
    }
    case EventType::PolyPressure:
        if (tracking && IsSevenBit(event.data1))
            notes[static_cast<std::size_t>(event.data1)].pressure = ClampSevenBit(event.data2);
        break;
    case EventType::Controller:
        // Slots index tables by controller number, so numbers outside the table are not announced either.
        if (IsSevenBit(event.data1))
        {
            const auto controller = static_cast<unsigned>(event.data1);
            const unsigned value = ClampSevenBit(event.data2);
            SetController(controller, value);
            ControllerSignal.Emit(*this, controller, value);
        }
        break;
    case EventType::ProgramChange:
        if (tracking)
            program = ClampSevenBit(event.data1);
        break;
    case EventType::ChannelPressure:
        if (tracking)
            channelPressure = ClampSevenBit(event.data1);
        break;
    case EventType::PitchBend:
        if (tracking)
        {
            // The second data byte carries the high 7 bits: bytes 0 and 64 give 0, and 127 and 127
            // give 8191.
            pitchBend = static_cast<std::int16_t>(ClampSevenBit(event.data2) * 128 +
                                                  ClampSevenBit(event.data1) - kPitchBendCentre);
            published.pitchBend.store(pitchBend, std::memory_order_relaxed);
        }
        break;
    case EventType::VoiceFade:
    {
        // A script that kills a voice whose note it knows releases that key.
        const VoiceFadePayload& fade = event.voiceFade;
        // Other fades change no key, but still count as processed and reach ChangedSignal below.
        if (fade.killVoice && fade.key.HasValue())
        {
            if (!IsSevenBit(fade.key.value))
                return;
            const auto key = static_cast<unsigned>(fade.key.value);
            // A fade that names no velocity releases the key with 0.
            const unsigned release = ClampSevenBit(fade.velocity.ValueOr(0));
            NoteOff(key, release, time);
            NoteOffSignal.Emit(*this, key, release);
        }
        break;
    }
    case EventType::TransportStop:
        // Also without tracking: a stopped transport leaves no key down.
        Reset();
        break;
    default:
        break;
    }
    // One feeder: a load and a store, no read-modify-write.
    processedCount.store(processedCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // The count was stored with release order after the event's changes, so a thread that loads
    // the new count with acquire order also sees the values published before it. The early returns
    // above skip both the count and this signal.
    ChangedSignal.Emit(*this);
}

void MidiState::ProcessEvents(std::uint64_t blockTime, std::span<const Event> events)
{
    for (const Event& event : events)
        ProcessEvent(blockTime, event);
}

// Forgets held keys, times and pressures together. Controllers, program, pitch bend and the pedal
// state survive, so with the pedal still down the next note-on is marked sustained at once.
void MidiState::Reset() noexcept
{
    notes.fill(NoteRecord{});
    keysWithOnTime.fill(0);
    for (auto& velocity : published.heldVelocity)
        velocity.store(0, std::memory_order_relaxed);
}

bool MidiState::HasHeldNotes() const noexcept
{
    // Counts keys physically down; a released key that only the pedal sustains is not included.
    return std::any_of(notes.begin(), notes.end(), [](const NoteRecord& r) { return r.count != 0; });
}

// Returns the key with the latest on time, or -1 when none qualifies. With anyRecorded, released
// keys take part too; otherwise only held ones do.
int MidiState::FindLastNote(std::optional<std::uint64_t> before, bool anyRecorded) const noexcept
{
    int lastKey = -1;
    std::uint64_t lastTime = 0;
    // In rising key order, as a scan of every record would visit them.
    for (std::size_t w = 0; w < keysWithOnTime.size(); ++w)
        for (std::uint64_t bits = keysWithOnTime[w]; bits != 0; bits &= bits - 1)
        {
            // The lowest set bit gives the key, and the loop's `bits &= bits - 1` then clears it:
            // bit 5 of word 1 is key 69.
            const int key = static_cast<int>(64 * w) + std::countr_zero(bits);
            const NoteRecord& record = notes[static_cast<std::size_t>(key)];
            if (!record.onTime.has_value() || (!anyRecorded && record.count == 0))
                continue;
            // Times compare as unsigned numbers; the later key wins a tie.
            const auto onTime = static_cast<std::uint64_t>(*record.onTime);
            // The limit is exclusive: a note that began exactly at `before` is left out.
            if (before.has_value() && onTime >= *before)
                continue;
            // The test for -1 admits the first candidate whatever its time. With keys 60 and 64
            // both at time 1000, `>=` lets 64 replace 60.
            if (lastKey < 0 || onTime >= lastTime)
            {
                lastKey = key;
                lastTime = onTime;
            }
        }
    return lastKey;
}

int MidiState::GetLastNote(bool anyRecorded) const noexcept
{
    return FindLastNote(std::nullopt, anyRecorded);
}

int MidiState::GetLastNoteBefore(std::uint64_t time, bool anyRecorded) const noexcept
{
    return FindLastNote(time, anyRecorded);
}

} // namespace vyr
