#pragma once

#include "Vyr/Utils/MidiEvent.h"

#include <cstdint>
#include <vector>

namespace vyr
{
class OutputStream;

/** Writes standard MIDI files of format 1: channel messages only, no running status, optionally after a
    conductor track of meter and tempo, optionally converting sample times into ticks.

    The stream's byte order is set to big-endian at construction and left so. Every write returns false
    when a stream write failed (the file may then be partly written) or when the settings cannot make a
    valid file; settings are checked before anything is written.

    Threads: any thread that owns the stream. */
class MidiFileWriter
{
  public:
    /** Largest number a four-byte variable-length number holds; longer deltas are cut to it. */
    static constexpr uint32_t kMaxVariableLength = (1u << 28) - 1;

    /** Division 480, 4/4 at 120 beats per minute, sample rate 1, no conductor track, no conversion. */
    explicit MidiFileWriter(OutputStream& stream);
    /** Division 480, conductor track and conversion of sample times on. */
    MidiFileWriter(OutputStream& stream, int numerator, int denominator, float sampleRate, float tempo);

    /** Header for one event track, then that track (after the conductor track when enabled). */
    bool Write(const MidiEventList& events);
    /** Header for that many tracks, then each in order (after the conductor track when enabled). */
    bool WriteTracks(const std::vector<MidiEventList>& tracks);

    /** The header chunk counting numberOfTracks event tracks, followed by the conductor track when
        enabled. False for a count the header cannot hold. */
    bool WriteHeader(int numberOfTracks);
    /** One "MTrk" chunk; its length is patched in afterwards by seeking back. Messages whose status is not
        a channel message (0x80 to 0xEF) are left out: they would not read back. A gap longer than the
        longest delta is bridged by empty text events (up to about 2^40 ticks; a longer one is cut). */
    bool WriteTrack(const MidiEventList& events);
    /** Values above kMaxVariableLength are cut to it. */
    bool WriteVariableLength(uint32_t value);

    /** A tempo that is not a positive finite number, a sample rate below 1 or a division outside 1 to
        65,535 cannot be written. */
    bool HasValidSettings() const;

    int division = 480;
    int numerator = 4;
    int denominator = 4;
    float sampleRate = 1.0f;
    /** Beats per minute. */
    float tempo = 120.0f;
    bool writeConductorTrack = false;
    /** Event times are sample positions, converted into ticks at the tempo and sample rate. */
    bool convertTimes = false;

  private:
    bool WriteConductorTrack();
    bool WriteBytes(const void* data, int size);
    int64_t ToTicks(int64_t time) const;

    OutputStream& stream_;
};
} // namespace vyr
