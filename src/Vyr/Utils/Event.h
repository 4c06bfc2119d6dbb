#pragma once

#include <cstdint>
#include <type_traits>

namespace vyr
{
class Element;

/** What an event is: a MIDI channel status with its channel nibble cleared, or one of the engine's own
    codes from 256. None marks an event built from a status the engine does not know. */
enum class EventType : std::int32_t
{
    None = 0,
    NoteOff = 128,
    NoteOn = 144,
    PolyPressure = 160,
    Controller = 176,
    ProgramChange = 192,
    ChannelPressure = 208,
    PitchBend = 224,
    LayerActivation = 256,
    VoiceFade = 257,
    SequenceStart = 258,
    SequenceStop = 259,
    TransportStart = 260,
    TransportStop = 261,
    RecordOn = 262,
    RecordOff = 263,
    Locate = 264,
    LoopWrap = 265,
    SceneChange = 266,
    SetFloatParameter = 267,
    SetIntParameter = 268,
    SetBoolParameter = 269,
    ScriptModulation = 270,
};

/** An optional value stored inside an event. Its padding is explicit and zeroed, so events can be
    compared byte for byte; a plain aggregate, so the event stays trivially copyable. */
template <typename T> struct EventOptional
{
    static_assert(std::is_integral_v<T> && sizeof(T) == alignof(T));

    T value;
    std::uint8_t present;
    std::uint8_t padding[sizeof(T) - 1];

    bool HasValue() const noexcept { return present != 0; }
    T ValueOr(T fallback) const noexcept { return present != 0 ? value : fallback; }
    void Set(T v) noexcept { *this = EventOptional{v, 1, {}}; }
    void Clear() noexcept { *this = EventOptional{}; }
};

// Payloads of the event types. Each has explicit, zeroed padding (checked below) because events compare
// equal by their payload's bytes.

/** Notes and the other MIDI channel messages. */
struct NotePayload
{
    /** The note's identity; a voice started from a note without one takes NextEventId(). */
    EventOptional<std::int32_t> noteId;
    float vol;
    float pan;
    float tune;
    /** When present, only the oscillator with this index plays the note. */
    EventOptional<std::int16_t> oscIndex;
    /** 0 ordinary; 1 and 2 special note-ons (see IsSpecialNoteOn and IsSpecialNoteOn2); 3 slice playback. */
    std::int32_t noteKind;
    /** The slice of a kind-3 note-on. */
    std::int32_t slice;
    /** Carried by a kind-2 note-on: where the sequences it starts begin. */
    double startPosition;
    /** Absent as built; carried unchanged for the producers that set it. */
    EventOptional<std::int32_t> spare;
};

/** LayerActivation: data1 is 1 to activate the layer, 0 to deactivate it. */
struct LayerActivationPayload
{
    Element* layer;
};

/** VoiceFade: layer holds the script's layer - 1. Gains are 0 to 1. */
struct VoiceFadePayload
{
    float startGain;
    bool useStartGain;
    std::uint8_t padding0[3];
    float targetGain;
    std::int32_t voiceId;
    /** Seconds or beats as the producing script gave them. */
    double duration;
    bool killVoice;
    std::uint8_t padding1[3];
    /** Present when the producer knows the voice's note. */
    EventOptional<std::int32_t> key;
    EventOptional<std::int32_t> velocity;
    std::uint8_t padding2[4];
};

/** SetFloatParameter, SetIntParameter, SetBoolParameter: data1 is the parameter id, data2's low byte the
    scope (kParameterOfElement or kParameterOfVoice). The value field of the event's type is used. */
struct ParameterPayload
{
    std::int32_t voiceId;
    bool relative;
    bool immediate;
    std::uint8_t padding0[2];
    /** Null: the element that receives the event. */
    Element* target;
    float floatValue;
    std::int32_t intValue;
    bool boolValue;
    std::uint8_t padding1[7];
};

/** ScriptModulation: data1 is the modulation id, data2 the voice id. */
struct ScriptModulationPayload
{
    bool hasVoice;
    std::uint8_t padding0[3];
    /** -1 to 1. */
    float targetValue;
    /** At least 0. */
    float rampTime;
    /** -1 to 1. */
    float startValue;
    bool hasStartValue;
    std::uint8_t padding1[3];
};

/** SequenceStart, SequenceStop, SceneChange: port and channel carry the scene manager's two settings (for
    SceneChange the channel is the element's slot in the new scene or -1). */
struct SequencePayload
{
    /** SequenceStart only: the manager's position in song mode, else 0. */
    double startPosition;
};

/** Locate: the position to go to. */
struct LocatePayload
{
    double beats;
};

/** Everything that happens at a sample position inside the engine: MIDI channel messages, generated notes,
    transport commands, layer switches, voice fades, script modulation and parameter changes.

    A plain, trivially copyable value of fixed size without ownership, so event lists are copied with
    memcpy, sorted, and kept in pre-reserved vectors and rings on the audio thread. Fields a producer does
    not set stay 0. Any thread. */
struct Event
{
    /** Scopes of a parameter event, in the low byte of data2. */
    static constexpr std::int32_t kParameterOfElement = 0;
    static constexpr std::int32_t kParameterOfVoice = 1;

    EventType type = EventType::None;
    /** Samples from the start of the current block (engine queues may rebase it). */
    std::int64_t time = 0;
    /** Always 0 as produced; carried unchanged. */
    std::int32_t reserved = 0;
    /** MIDI input port: 0 for the host's MIDI input, -1 for "any" (events posted by scripts). */
    std::int32_t port = 0;
    /** 0 to 15, -1 for "any". */
    std::int32_t channel = 0;
    /** Target layer inside a program, -1 for all layers. */
    std::int32_t layer = 0;
    /** Note, controller or program number, pressure value (pitch bend: the low 7 bits). */
    std::int32_t data1 = 0;
    /** Velocity, controller value, poly-pressure value (pitch bend: the high 7 bits). */
    std::int32_t data2 = 0;

    static constexpr std::size_t kPayloadSize = 48;

    union
    {
        std::uint8_t payloadBytes[kPayloadSize] = {};
        NotePayload note;
        LayerActivationPayload layerActivation;
        VoiceFadePayload voiceFade;
        ParameterPayload parameter;
        ScriptModulationPayload scriptModulation;
        SequencePayload sequence;
        LocatePayload locate;
    };

    /** type None, everything 0. */
    Event() = default;

    /** From a MIDI status whose channel nibble is already cleared (the channel comes separately). A status
        that is not a channel message (or still carries its channel) gives type None and every field 0.
        A note-on with a velocity of 0 or less becomes a note-off; program change and channel pressure keep
        no data2. Notes start with vol 1, no noteId and layer -1 (all layers). */
    Event(std::int64_t time, int status, int port, int channel, int data1, int data2);

    /** An event of the engine's own types with the given time and every other field 0; the producer fills
        in what its type needs. */
    static Event Make(EventType type, std::int64_t time);
    static Event MakeLayerActivation(std::int64_t time, Element* layer, bool activate);
    static Event MakeLocate(std::int64_t time, double beats);

    /** The types that leave an element: MIDI channel messages, voice fades and parameter events. The
        plug-in forwards exactly these to the host's MIDI output. */
    static bool IsSupportedType(EventType type) noexcept;
    bool IsSupportedType() const noexcept { return IsSupportedType(type); }

    bool IsNote() const noexcept { return type == EventType::NoteOff || type == EventType::NoteOn; }
    bool IsNoteOn() const noexcept { return type == EventType::NoteOn && data2 != 0; }
    bool IsNoteOff() const noexcept
    {
        return type == EventType::NoteOff || (type == EventType::NoteOn && data2 == 0);
    }
    bool IsSpecialNoteOn() const noexcept { return type == EventType::NoteOn && note.noteKind == 1; }
    bool IsSpecialNoteOn2() const noexcept { return type == EventType::NoteOn && note.noteKind == 2; }

    /** Equal when type, time, every common field and every payload byte are equal (so -0.0 and 0.0 differ,
        and a NaN equals the same NaN). */
    bool operator==(const Event& other) const noexcept;
    bool operator!=(const Event& other) const noexcept { return !(*this == other); }
};

static_assert(sizeof(EventOptional<std::int32_t>) == 8 && sizeof(EventOptional<std::int16_t>) == 4);
static_assert(sizeof(NotePayload) == 48);
static_assert(sizeof(LayerActivationPayload) == 8);
static_assert(sizeof(VoiceFadePayload) == 48);
static_assert(sizeof(ParameterPayload) == 32);
static_assert(sizeof(ScriptModulationPayload) == 20);
static_assert(sizeof(SequencePayload) == 8 && sizeof(LocatePayload) == 8);
static_assert(std::is_trivially_copyable_v<Event>, "event lists are moved with memcpy");
static_assert(std::is_standard_layout_v<Event>);

/** Sorts events by time stamp, keeping the order of equal times (insertion sort: the lists arrive nearly
    sorted and must not allocate). */
void SortEventsByTime(Event* events, std::size_t count) noexcept;

/** The next number of the process-wide note and voice id counter: 1, 2, 3, ... (0 is never handed out, so
    it can never be taken for a real id). Any thread, lock-free: every instance renders on its own thread. */
std::int32_t NextEventId() noexcept;

} // namespace vyr
