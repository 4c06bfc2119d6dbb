#pragma once

#include "Vyr/Utils/MidiEvent.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tinyxml2
{
class XMLDocument;
}

namespace vyr
{
class InputStream;

namespace Scoopex
{
struct SliceSettings;
struct LoopTiming;
} // namespace Scoopex

// The files dropped on the envelope editor, read into what its writers take (EnvelopeImportWriters.h). They
// come from outside: each reader refuses what would reach a playing envelope as a non-finite value or
// index past its tables, with a reason in `error`. Threads: any.

/** A ".shp" shape: 64 curve, time and level values and the number of points that count. */
struct ShapeFile
{
    static constexpr std::size_t kSlots = 64;
    /** Four tables of 64 doubles and the count byte. */
    static constexpr std::size_t kBytes = 4 * kSlots * 8 + 1;

    std::array<double, kSlots> curves{};
    std::array<double, kSlots> times{};
    std::array<double, kSlots> levels{};
    /** At most 63: the closing step reads the slot after the last point. */
    std::uint8_t count = 0;

    /** c_k = 2 h_k - 1, T_k = g_k / 97 beats, L_k = 1 - u_k / 240. */
    double Curve(std::size_t k) const noexcept { return 2.0 * curves[k] - 1.0; }
    double Time(std::size_t k) const noexcept { return times[k] / 97.0; }
    double Level(std::size_t k) const noexcept { return 1.0 - levels[k] / 240.0; }
};

/** The first kBytes of a shape file; the doubles little-endian, or byte-swapped. Refuses a shorter file,
    a count above 63 and any value among the used slots (0 to count) that is not finite. */
std::optional<ShapeFile> ParseShapeFile(const std::uint8_t* bytes, std::size_t size, bool byteSwapped,
                                        String& error);
/** The same from a stream, in the byte order it is set to. */
std::optional<ShapeFile> ReadShapeFile(InputStream& stream, String& error);

/** A point of an ".env" list: time (x 100 beats), level and shape value as the file's single-precision
    numbers, and its shape code. */
struct EnvFilePoint
{
    float time = 0.0f;
    float level = 0.0f;
    float shape = 0.0f;
    std::int32_t code = 0;
};

/** The points of an "ENV" document: its first "p" child and every element after it. Refuses another root
    and a point whose time, level or shape is not finite. */
std::optional<std::vector<EnvFilePoint>> ParseEnvDocument(const tinyxml2::XMLDocument& document, String& error);
/** The same from the document's text (at most kMaxXmlDocumentBytes). */
std::optional<std::vector<EnvFilePoint>> ParseEnvText(const char* text, std::size_t size, String& error);

/** A note of the MIDI and transient imports: start and length in beats, level 0 to 1. */
struct EnvelopeNote
{
    double start = 0.0;
    double length = 0.0;
    double level = 0.0;
};

/** The notes of MIDI messages (times in ticks of `division` a quarter note): by tick, equal ticks in file
    order; each note-off ends the oldest open note of its channel and key. `division` must be above 0. */
std::vector<EnvelopeNote> NotesFromMidi(MidiEventList messages, std::int32_t division);
/** Every note of a standard MIDI file. Refuses a file the MIDI reader rejects and one whose division is 0
    or in SMPTE frames, which give no ticks per quarter note. */
std::optional<std::vector<EnvelopeNote>> ReadMidiNotes(InputStream& stream, String& error);

/** One note per active slice marker of a loop analysis over `frames` frames: starts in beats of the loop's
    musical length, levels relative to the loudest active marker (1 for all when every one is silent), each
    note lasting until the next one or the loop's end. */
std::vector<EnvelopeNote> NotesFromSlices(const Scoopex::SliceSettings& settings, const Scoopex::LoopTiming& timing,
                                          std::uint32_t frames);
} // namespace vyr
