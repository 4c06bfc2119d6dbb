#pragma once

#include "Vyr/Utils/MidiEvent.h"

#include <stdexcept>
#include <vector>

namespace vyr
{
class InputStream;

/** What a MIDI file's header says, both as unsigned 16-bit values. */
struct MidiFileInfo
{
    int32_t division = 0;
    int32_t format = 0;
};

/** Thrown by MidiFileReader for anything it cannot read; its text is always "bad midi file". */
class MidiFileError : public std::runtime_error
{
  public:
    MidiFileError() : std::runtime_error("bad midi file") {}
};

/** Reads standard MIDI files (formats 0, 1 and 2 alike) into lists of channel messages, times in ticks.
    Meta and system-exclusive events are skipped; tempo and meter are not interpreted.

    A track ends at its end-of-track event or where the stream ends between two events; a stream that ends
    inside an event throws. Nothing the file states (track count, lengths) sizes an allocation beyond what
    the bytes present can hold.

    Threads: any thread that owns the stream; the reader keeps no state between calls. */
class MidiFileReader
{
  public:
    explicit MidiFileReader(InputStream& stream) : stream_(stream) {}

    /** True when the first eight bytes are "MThd" and the header length 6; they stay consumed. */
    static bool IsMidiFile(InputStream& stream);

    /** Header, then one chunk per track the header counts (fewer when the stream ends first). The list is
        resized to the track count first, capped at what the rest of a stream of known length can hold;
        tracks without a chunk stay empty. */
    void ReadTracks(std::vector<MidiEventList>& tracks, MidiFileInfo& info);
    /** Header, then every chunk until the stream ends, all appended to one list (each chunk's times start
        at 0 again); the header's track count is not used. */
    void ReadAll(MidiEventList& events, MidiFileInfo& info);
    /** One "MTrk" chunk, its events appended. */
    void ReadTrack(MidiEventList& events);

  private:
    /** Returns the header's track count. */
    int ReadHeader(MidiFileInfo& info);
    uint8_t ReadByte();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    uint32_t ReadVariableLength();
    void ReadChunkId(const char (&expected)[5]);
    void SkipBytes(uint32_t count);
    void ExpectFixedLength(uint8_t length);
    /** Returns true for the end-of-track event. */
    bool SkipMetaEvent();

    InputStream& stream_;
};
} // namespace vyr
