#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  "MidiPlayer" ("MIDI Player"): plays a short phrase stored in the program (notes with lengths,
    controllers, pitch bend, channel pressure, timed in beats). Key-triggered, a note-on starts it (any key,
    transposed by its distance from the base note, with Transpose; only the base note without) and its
    note-off stops it; with AutoPlay it follows the host's transport instead and lets the incoming events
    pass. With Loop it repeats every "Length" beats. Each of the 16 channels of the phrase can be muted.

    The clock counts integer ticks (a beat is 6000 x fs ticks, a sample 100 x tempo ticks), so positions
    and note-off times are exact sums and long loops do not drift.

    Threads: DoProcessEvents on the audio thread, without heap memory (held notes reserved at construction,
    the block's output from the render context's scratch pool); loading and parameters off it. */
class MidiPlayer : public EventProcessor
{
  public:
    static constexpr std::int32_t kChannelCount = 16;
    /** Notes held at once; when full, the note that ends first is released to make room. */
    static constexpr std::size_t kHeldNoteCapacity = 1024;
    /** Events the player emits in one block at most; more are dropped. */
    static constexpr std::size_t kMaxOutputEvents = 2048;
    static constexpr double kDefaultLength = 4.0;

    struct ParameterIds
    {
        ParameterId sequenceName = 0;
        ParameterId baseNote = 0;
        ParameterId loop = 0;
        ParameterId transpose = 0;
        ParameterId autoPlay = 0;
        std::array<ParameterId, kChannelCount> channelBypass{};
    };

    /** One entry of the phrase. */
    struct Entry
    {
        enum Kind : std::int32_t
        {
            kNote = 0,
            kController = 1,
            kPitchBend = 2,
            kChannelPressure = 3,
        };
        double time = 0.0;
        /** The document's low byte; played on its low four bits. */
        std::uint8_t channel = 0;
        std::int32_t kind = kNote;
        /** Note or controller number, pressure: 0..127. */
        std::int8_t data1 = 0;
        /** Velocity or controller value: 0..127. */
        std::int8_t data2 = 0;
        /** The 14-bit bend value, centre 8192. */
        std::int32_t bend = 8192;
        /** Beats, notes only. */
        double length = 0.0;
    };

    /** Once per process, after the arpeggiator's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit MidiPlayer(const String& name = String());
    ~MidiPlayer() override;

    /** The element's node with a "Sequence" child holding the length and the entries. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The element's attributes, then the phrase. Times and lengths that are not finite or lie beyond the
        clock's exact range load as their defaults. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** It keeps playing while bypassed; its output is dropped. */
    bool ProcessesWhenBypassed() const override { return true; }
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    void OnBypassChanged(EventProcessorState& state) override;

    String GetSequenceName() const { return sequenceName; }
    void SetSequenceName(const String& text) { sequenceName = text; }
    std::int32_t GetBaseNote() const noexcept { return baseNote; }
    void SetBaseNote(std::int32_t note) noexcept { baseNote = note; }
    bool GetLoop() const noexcept { return loop; }
    void SetLoop(bool on) noexcept { loop = on; }
    bool GetTranspose() const noexcept { return transpose; }
    /** Off also drops the transposition in force at once. */
    void SetTranspose(bool on) noexcept;
    bool GetAutoPlay() const noexcept { return autoPlay; }
    void SetAutoPlay(bool on) noexcept { autoPlay = on; }
    bool GetChannelBypass(std::uint32_t channel) const noexcept { return channelBypass[channel & 0x0F]; }
    void SetChannelBypass(std::uint32_t channel, bool on) noexcept { channelBypass[channel & 0x0F] = on; }

    const std::vector<Entry>& GetSequence() const noexcept { return sequence; }
    double GetLength() const noexcept { return length; }
    bool IsPlaying() const noexcept { return playing; }
    std::size_t GetHeldNoteCount() const noexcept { return held.size(); }

  private:
    struct HeldNote
    {
        /** On the note clock. */
        std::int64_t offTick;
        std::uint8_t channel;
        std::int8_t note;
    };

    std::int64_t Ticks(double beats) const noexcept;
    std::int64_t TicksPerSample() const noexcept;
    /** The length in ticks; 0 for no length (also one below a sample's worth of ticks). */
    std::int64_t LengthTicks() const noexcept;
    void Start(std::int64_t startTick) noexcept;
    /** Back into the loop in one step, however far past its end the position stands. */
    void FoldIntoLoop(std::int64_t lengthTicks) noexcept;
    void Advance(RenderContext& context, std::int64_t start, std::int64_t count, EventList& out) noexcept;
    void HandleInputEvent(const Event& event, EventList& out) noexcept;
    void PlayEntry(const Entry& entry, std::int64_t time, EventList& out) noexcept;
    void Hold(const HeldNote& note, std::int64_t time, EventList& out) noexcept;
    void ReleaseAll(std::int64_t time, EventList& out) noexcept;
    static void Emit(EventList& out, const Event& event) noexcept;
    Event NoteOff(const HeldNote& note, std::int64_t time) const noexcept;

    String sequenceName;
    std::int32_t baseNote = 60;
    bool playing = false;
    bool loop = false;
    bool transpose = true;
    bool autoPlay = false;
    std::array<bool, kChannelCount> channelBypass{};
    std::vector<Entry> sequence;
    std::int64_t position = 0;
    std::int64_t noteClock = 0;
    std::size_t nextEntry = 0;
    std::vector<HeldNote> held;
    float tempo = 120.0f;
    double sampleRate = 44100.0;
    std::int32_t transposition = 0;
    bool bypassChanged = false;
    bool sustainSent = false;
    bool bendMoved = false;
    double length = 0.0;
};
} // namespace vyr
