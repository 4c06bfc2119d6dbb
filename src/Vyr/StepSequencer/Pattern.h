#pragma once

#include "Vyr/StepSequencer/Track.h"
#include "Vyr/Utils/MidiEvent.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::stepseq
{
/*  One pattern of the step sequencer: a track per drum track, its nominal length in steps (its length in
    beats and what live recording clears), a name (null while unnamed) and a step length (a note-division
    index, NoteDivision.h). Copies are deep; assigning a pattern of the same shape copies step into step and
    allocates nothing, which is how the sequencer backs a pattern up on the audio thread.

    Threads: no locks; which thread may change a pattern is the step sequencer's business. */
class Pattern
{
  public:
    static constexpr int kDefaultResolution = 2;

    /** No tracks (the sequencer's backup and clipboard before their first copy). */
    Pattern() = default;
    Pattern(std::int32_t numSteps, std::uint32_t trackCount);
    Pattern(const Pattern& other);
    Pattern& operator=(const Pattern& other);

    /** Resets every step; name, lengths and resolution stay. */
    void Clear() noexcept;
    std::uint32_t GetNumTracks() const noexcept { return static_cast<std::uint32_t>(tracks.size()); }
    /** The caller passes an index below GetNumTracks. */
    const std::shared_ptr<Track>& GetTrack(std::uint32_t index) const noexcept { return tracks[index]; }
    std::int32_t GetNumSteps() const noexcept { return numSteps; }
    void SetNumSteps(std::int32_t count) noexcept { numSteps = count; }
    const String& GetName() const noexcept { return name; }
    void SetName(const String& text) { name = text; }
    int GetResolution() const noexcept { return resolution; }
    void SetResolution(int index) noexcept { resolution = index; }
    /** numSteps × 4 / steps per whole note of the resolution. */
    double GetLengthInBeats() const noexcept;
    /** True without tracks or when every track is empty. */
    bool IsEmpty() const noexcept;

    /** The pattern as one MIDI track, times in samples: a note-on and a note-off on channel 0 for every fill
        of every step that plays, placed by the stored time shifts (no groove) and lasting one fill interval;
        velocity = Velocity x 127 rounded. notes holds the note of each track (a track without one is left
        out). Stable in time: equal times keep track and fill order. A note shifted before the start is
        put at 0. */
    MidiEventList MakeMidiEvents(const std::vector<std::uint8_t>& notes, double sampleRate, double tempo) const;

    /** Appends a "Pattern" element with its name, length, resolution and tracks. */
    void SaveXml(tinyxml2::XMLNode& parent) const;
    /** Reads a "Pattern" element into the existing tracks, in order; tracks without an element keep their
        steps. "Track" elements beyond the track count have no player and are skipped. The result is false
        when something was skipped (problem, when given, says the first); everything else is read. */
    bool LoadXml(const tinyxml2::XMLElement& element, String* problem = nullptr);

  private:
    std::vector<std::shared_ptr<Track>> tracks;
    std::int32_t numSteps = 0;
    String name;
    int resolution = kDefaultResolution;
};
} // namespace vyr::stepseq
