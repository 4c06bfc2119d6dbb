/*
 * Turns shape files, XML point lists, MIDI files and slice markers into plain points and notes,
 * without touching an envelope. The stream and text readers fetch or parse their input and pass it
 * to the function that checks or converts the contents. Readers that can refuse input return an
 * empty optional and put the reason in error. MIDI and slices both end as EnvelopeNote values in
 * beats, so one writer can serve the two.
 */
#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"

#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/MidiFileReader.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <utility>

namespace vyr
{
namespace
{
double ReadDouble(const std::uint8_t* bytes, bool byteSwapped)
{
    std::uint64_t bits = 0;
    // Builds the number by shifts, which gives the same result on any host byte order. When
    // swapped, byte 7 supplies the lowest eight bits, as in big-endian data.
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t{bytes[byteSwapped ? 7 - i : i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

/** The single-precision number whose bits an attribute holds as hexadecimal text (other bytes skipped, the
    last eight digits counting); 0 when the attribute is missing. The bytes are read as they stand: the file's
    text need not be valid UTF-8, and juce::String::fromUTF8 writes past its buffer on some invalid
    sequences. */
float HexFloat(const tinyxml2::XMLElement& point, const char* name)
{
    const char* text = point.Attribute(name);
    if (text == nullptr)
        return 0.0f;
    std::uint32_t bits = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(static_cast<unsigned char>(*c));
        if (digit >= 0)
            bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    return std::bit_cast<float>(bits);
}
/** The leading decimal number of an attribute's text (0 without one), read from its bytes as HexFloat is. */
int ShapeCode(const char* text)
{
    // strtol yields 0 when no digits lead the text and saturates on overflow. The clamp matters
    // where long is wider than int.
    const long code = std::strtol(text, nullptr, 10);
    return static_cast<int>(
        std::clamp<long>(code, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

std::optional<ShapeFile> ParseShapeFile(const std::uint8_t* bytes, std::size_t size, bool byteSwapped,
                                        String& error)
{
    // Comes before any byte is read, because the count sits in the last of the 2049 bytes.
    if (size < ShapeFile::kBytes)
    {
        error = String("the shape file holds %1 bytes, fewer than 2049").Arg(String::FromInt(static_cast<int>(size)));
        return std::nullopt;
    }
    ShapeFile shape;
    shape.count = bytes[ShapeFile::kBytes - 1];
    // 63 is the highest count allowed because slot count itself is read as well, and slot 63 is
    // the last of the 64.
    if (shape.count >= ShapeFile::kSlots)
    {
        error = String("the shape file counts %1 points, more than 63").Arg(String::FromInt(shape.count));
        return std::nullopt;
    }
    for (std::size_t k = 0; k < ShapeFile::kSlots; ++k)
    {
        // The tables lie end to end, 512 bytes each: for k = 2 the curve is at byte 16, the time
        // at 528 and the level at 1040.
        shape.curves[k] = ReadDouble(bytes + 8 * k, byteSwapped);
        shape.times[k] = ReadDouble(bytes + 8 * (ShapeFile::kSlots + k), byteSwapped);
        shape.levels[k] = ReadDouble(bytes + 8 * (2 * ShapeFile::kSlots + k), byteSwapped);
        // Slots 0 to count are used (the closing step reads slot count).
        if (k <= shape.count &&
            !(std::isfinite(shape.curves[k]) && std::isfinite(shape.times[k]) && std::isfinite(shape.levels[k])))
        {
            error = String("point %1 of the shape file is not a finite number").Arg(String::FromInt(static_cast<int>(k)));
            return std::nullopt;
        }
    }
    return shape;
}

std::optional<ShapeFile> ReadShapeFile(InputStream& stream, String& error)
{
    std::array<std::uint8_t, ShapeFile::kBytes> bytes{};
    std::size_t got = 0;
    // A single Read may deliver fewer bytes than asked for, so it is repeated until the buffer is
    // full or the stream gives nothing more.
    while (got < bytes.size())
    {
        const int read = stream.Read(bytes.data() + got, static_cast<int>(bytes.size() - got));
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    // Passes the bytes actually received, so a short stream is refused there with its true size in
    // the message.
    return ParseShapeFile(bytes.data(), got, stream.GetByteOrder() != InputStream::kLittleEndian, error);
}

std::optional<std::vector<EnvFilePoint>> ParseEnvDocument(const tinyxml2::XMLDocument& document, String& error)
{
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), "ENV") != 0)
    {
        error = String("the point list has no \"ENV\" element");
        return std::nullopt;
    }
    std::vector<EnvFilePoint> points;
    for (const tinyxml2::XMLElement* point = root->FirstChildElement("p"); point != nullptr;
         point = point->NextSiblingElement())
    {
        EnvFilePoint read;
        read.time = HexFloat(*point, "t");
        read.level = HexFloat(*point, "l");
        read.shape = HexFloat(*point, "c");
        const char* code = point->Attribute("s");
        read.code = code != nullptr ? ShapeCode(code) : 0;
        if (!(std::isfinite(read.time) && std::isfinite(read.level) && std::isfinite(read.shape)))
        {
            // The refused point has not been added yet, so the size of the list is its zero-based
            // index.
            error = String("point %1 of the point list is not a finite number")
                        .Arg(String::FromInt(static_cast<int>(points.size())));
            return std::nullopt;
        }
        points.push_back(read);
    }
    return points;
}

std::optional<std::vector<EnvFilePoint>> ParseEnvText(const char* text, std::size_t size, String& error)
{
    tinyxml2::XMLDocument document;
    // The size is tested first, so text over the limit is never parsed.
    if (size > static_cast<std::size_t>(kMaxXmlDocumentBytes) || document.Parse(text, size) != tinyxml2::XML_SUCCESS)
    {
        error = String("the point list is not an XML document");
        return std::nullopt;
    }
    return ParseEnvDocument(document, error);
}

std::vector<EnvelopeNote> NotesFromMidi(MidiEventList messages, std::int32_t division)
{
    // The sort must be stable: a note-off and a note-on of the same key at the same tick would
    // otherwise be able to swap, and the wrong note would be closed.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.timestamp < b.timestamp; });
    std::vector<EnvelopeNote> notes;
    // Holds, for each channel and key, the indices of notes still sounding, oldest first. Indices
    // stay valid when the notes vector grows, where pointers would not.
    std::map<std::pair<int, int>, std::deque<std::size_t>> open;
    const auto beats = static_cast<double>(std::max(division, 1));
    for (const MidiEvent& message : messages)
    {
        const int kind = message.status & 0xF0;
        const std::pair<int, int> key{message.status & 0x0F, message.byte1};
        const double at = static_cast<double>(message.timestamp) / beats;
        // In MIDI a note-on with velocity 0 means note-off, so it falls through to the branch
        // below.
        if (kind == 0x90 && message.byte2 > 0)
        {
            open[key].push_back(notes.size());
            notes.push_back({at, 0.0, message.byte2 / 127.0});
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            // A note-off with no open note of its channel and key is ignored.
            auto found = open.find(key);
            if (found == open.end() || found->second.empty())
                continue;
            // With 480 ticks a beat, one key struck at 0 and 240 and released at 480 and 960 gives
            // lengths of 1 and 1.5 beats. A note that is never released keeps length 0.
            EnvelopeNote& note = notes[found->second.front()];
            found->second.pop_front();
            if (at - note.start > 0.0)
                note.length = at - note.start;
        }
    }
    return notes;
}

std::optional<std::vector<EnvelopeNote>> ReadMidiNotes(InputStream& stream, String& error)
{
    MidiEventList messages;
    MidiFileInfo info;
    // The MIDI reader reports failure by exception; it is turned into the error string here, like
    // the other readers' refusals.
    try
    {
        MidiFileReader(stream).ReadAll(messages, info);
    }
    catch (const MidiFileError& failure)
    {
        error = String(failure.what());
        return std::nullopt;
    }
    // The header's division is unsigned 16 bits; the top bit marks SMPTE frames, not ticks a quarter note.
    if (info.division <= 0 || (info.division & 0x8000) != 0)
    {
        error = String("the MIDI file's division %1 gives no ticks per quarter note")
                    .Arg(String::FromInt(info.division));
        return std::nullopt;
    }
    return NotesFromMidi(std::move(messages), info.division);
}

std::vector<EnvelopeNote> NotesFromSlices(const Scoopex::SliceSettings& settings, const Scoopex::LoopTiming& timing,
                                          std::uint32_t frames)
{
    std::vector<EnvelopeNote> notes;
    if (frames == 0)
        return notes;
    // The loop's musical length in beats: 2 bars of 4 beats and 1 extra beat make 9.
    const double total = static_cast<double>(timing.bars) * timing.beatsPerBar + timing.beats;
    float loudest = 0.0f;
    for (std::size_t i = 0; i < settings.markers.size(); ++i)
        if (Scoopex::IsMarkerActive(settings, i, false))
            loudest = std::max(loudest, settings.markers[i].strength);
    // Every active marker silent: no loudest level to divide by.
    const double scale = loudest > 0.0f && std::isfinite(loudest) ? 1.0 / loudest : 0.0;
    for (std::size_t i = 0; i < settings.markers.size(); ++i)
    {
        if (!Scoopex::IsMarkerActive(settings, i, false))
            continue;
        const Scoopex::SliceMarker& marker = settings.markers[i];
        // Maps a frame position to beats: frame 22050 of 88200 in an 8-beat loop starts at beat 2.
        const double start = static_cast<double>(marker.position) * total / frames;
        // A note's length is known only once the next active marker is met. This needs the markers
        // in order of position, or a length would come out negative.
        if (!notes.empty())
            notes.back().length = start - notes.back().start;
        const double relative = marker.strength * scale;
        // With a loudest strength of 0.5, a marker of 0.25 gets level 0.5. A scale of 0 means no
        // usable loudest level, and each note then gets 1.
        const double level = scale > 0.0 ? (std::isfinite(relative) ? std::clamp(relative, 0.0, 1.0) : 0.0) : 1.0;
        notes.push_back({start, 0.0, level});
    }
    // No marker follows the last note, so it runs to the end of the loop.
    if (!notes.empty())
        notes.back().length = total - notes.back().start;
    return notes;
}
} // namespace vyr
