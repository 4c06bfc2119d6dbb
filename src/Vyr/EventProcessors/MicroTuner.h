#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  "MicroTuner" ("Micro Tuner"): retunes the keyboard key by key. Each of the 128 keys has a pitch in cents
    above note 0, or none (the key is silent). Every note event leaves on the note nearest the key's pitch
    with the rest of the semitone in its tune; notes of silent keys are taken out. The table is the
    element's "Tuning" attribute.

    A note-off always follows its note-on: it takes the note-on's outgoing note and id, whatever the table
    says by then (a tuning loaded between them cannot leave a voice hanging).

    Threads: DoProcessEvents on the audio thread, in place and without heap memory (the held keys have room
    for every channel and key); loading off it, under the owner's lock. */
class MicroTuner : public EventProcessor
{
  public:
    static constexpr int kKeyCount = 128;
    /** Channels -1 ("any") to 15, each with every key. */
    static constexpr std::size_t kActiveNoteCapacity = 17 * kKeyCount;

    struct Pitch
    {
        double cents = 0.0;
        bool hasValue = true;
    };

    explicit MicroTuner(const String& name = String());
    ~MicroTuner() override;

    /** The element's node with "Tuning": 128 blank-separated cents values ('.' as the decimal point
        whatever the locale) or "x" for a silent key. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The element's attributes, then "Tuning" ('.' or ',' as the decimal point): token k sets key k; a
        token that is no number silences it; keys without a token stay; tokens past 128 are ignored. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;

    const std::array<Pitch, kKeyCount>& GetTable() const noexcept { return table; }
    std::size_t GetActiveNoteCount() const noexcept { return active.size(); }

    /** After every load: TuningRead, then TuningLoaded. Threads: the loading thread. */
    SignalN<dummy_mutex, MicroTuner*> TuningRead;
    SignalN<dummy_mutex, MicroTuner*> TuningLoaded;

  private:
    struct ActiveNote
    {
        std::int32_t channel;
        std::int32_t note;
        std::int32_t outNote;
        float tune;
        EventOptional<std::int32_t> noteId;
    };

    /** The outgoing note and tune of key n, false when it is silent or its pitch leaves the keyboard. */
    bool Retune(std::int32_t key, std::int32_t& outNote, float& tune) const noexcept;
    std::vector<ActiveNote>::iterator FindActive(std::int32_t channel, std::int32_t note) noexcept;

    std::array<Pitch, kKeyCount> table;
    /** Sorted by (channel, note), one entry per key held through the tuner. */
    std::vector<ActiveNote> active;
};
} // namespace vyr
