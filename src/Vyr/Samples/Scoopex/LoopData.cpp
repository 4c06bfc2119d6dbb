/*
 * Turns the three loop records into a packed little-endian block and back, and derives a loop's
 * natural tempo from them. Writer and reader walk the fields in the same order, with no tags or
 * padding, so a change to one side needs the same change on the other and in the byte counts
 * below. The reader settles magic, version, declared size and total length before it sizes the
 * marker list, then reads straight through. The writer emits the newest version, while the reader
 * also takes the shorter tail of older ones. Field values are not range-checked, so code using the
 * records must cope with odd numbers.
 */
#include "Vyr/Samples/Scoopex/Loop.h"

#include <cstring>
#include <iterator>
#include <new>

namespace vyr::Scoopex
{
namespace
{
constexpr uint8_t kMagic[4] = {'Y', 'C', 'l', 0x01};
constexpr uint32_t kNewestVersion = 2;
constexpr uint32_t kMaxMarkers = 1000000;
// Magic 4, version 4, payload size 4, sensitivity 4, three switches 3, marker count 4.
constexpr uint64_t kHeaderBytes = 23;
// Three 4-byte integers, three 1-byte flags and a 4-byte strength: 12 + 3 + 4.
constexpr uint64_t kMarkerBytes = 19;
// Bytes after the markers: 67 in version 2, 62 in versions 0 and 1 (no sustain, no envelope switch).
constexpr uint64_t kTailBytesV2 = 67;
constexpr uint64_t kTailBytesOld = 62;

/** Appends little-endian fields to a block. */
class BlockWriter
{
  public:
    explicit BlockWriter(std::vector<uint8_t>& block) : bytes_(block) {}

    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    // Stores the bit pattern rather than a converted number, so 0.5 goes out as 0x3F000000 and
    // comes back exact.
    void F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        U32(bits);
    }
    void Flag(bool value) { bytes_.push_back(value ? 1 : 0); }

  private:
    std::vector<uint8_t>& bytes_;
};

/** Little-endian cursor over the block; the length checks come first, so reads never run past the end. */
class BlockCursor
{
  public:
    explicit BlockCursor(const std::vector<uint8_t>& block) : bytes_(block) {}

    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    /** Written as 0 or 1; read as true for 1 to 127. */
    bool Flag() { return static_cast<int8_t>(Byte()) > 0; }

  private:
    // Past the end it yields 0 and stays put, so a block of 4 to 7 bytes reads the missing part of
    // its version as zeros.
    uint8_t Byte() { return position_ < bytes_.size() ? bytes_[position_++] : 0; }

    const std::vector<uint8_t>& bytes_;
    std::size_t position_ = 0;
};
} // namespace

bool Loop::ReadLoopData(const std::vector<uint8_t>& bytes, SliceSettings& settings, LoopTiming& timing,
                        SlicePlayback& playback)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0)
        return false;
    BlockCursor in(bytes);
    in.U32();
    const uint32_t version = in.U32();
    if (version > kNewestVersion)
        return false;
    // With fewer than 8 bytes the unsigned subtraction in the next size check would wrap to a huge
    // limit.
    if (bytes.size() < 9)
        return false;
    // The declared size counts what follows the first 8 bytes, its own 4 included. Only its upper
    // limit is checked; the length really needed comes from the marker count below.
    const int32_t payloadSize = in.I32();
    if (payloadSize < 0 || static_cast<uint64_t>(payloadSize) > bytes.size() - 8)
        return false;

    settings.sensitivity = in.F32();
    settings.useSampleSlices = in.Flag();
    settings.useTransients = in.Flag();
    settings.useOtherMarkers = in.Flag();
    const uint32_t markerCount = in.U32();
    if (markerCount > kMaxMarkers)
        return false;
    // A short block may claim a million markers: refuse it before the list is sized by that claim.
    const uint64_t tailBytes = version >= 2 ? kTailBytesV2 : kTailBytesOld;
    // Computed in 64 bits. A version 2 block with two markers needs 23 + 38 + 67 = 128 bytes;
    // extra bytes at the end are ignored.
    if (bytes.size() < kHeaderBytes + kMarkerBytes * markerCount + tailBytes)
        return false;

    try
    {
        settings.markers.resize(markerCount);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    for (SliceMarker& marker : settings.markers)
    {
        // Any number is accepted as a kind; IsMarkerActive treats unknown ones as never cutting.
        marker.kind = in.I32();
        marker.detectedPosition = in.U32();
        marker.position = in.U32();
        marker.forced = in.Flag();
        marker.hidden = in.Flag();
        marker.disabled = in.Flag();
        marker.strength = in.F32();
    }
    settings.regionStart = in.U32();
    settings.regionEnd = in.U32();
    timing.bars = in.U32();
    timing.beats = in.U32();
    timing.beatsPerBar = in.U32();
    timing.beatUnit = in.U32();
    timing.tempo = in.F32();
    playback.attack = in.F32();
    playback.hold = in.F32();
    playback.decay = in.F32();
    if (version >= 2)
    {
        playback.sustain = in.F32();
        playback.envelopeEnabled = in.Flag();
    }
    else
    {
        // Older blocks lack these two fields, so they are reset here instead of keeping what the
        // caller's record held.
        playback.sustain = 0.0f;
        playback.envelopeEnabled = false;
    }
    playback.sliceExtension = in.F32();
    playback.extensionTime = in.F32();
    playback.autoSliceExtension = in.Flag();
    playback.transpose = in.F32();
    playback.fineTune = in.F32();
    playback.gain = in.F32();
    timing.timingFlag = in.Flag();
    return true;
}

void Loop::WriteLoopData(const SliceSettings& settings, const LoopTiming& timing, const SlicePlayback& playback,
                         std::vector<uint8_t>& bytes)
{
    try
    {
        std::vector<uint8_t> block;
        block.reserve(kHeaderBytes + kMarkerBytes * settings.markers.size() + kTailBytesV2);
        BlockWriter out(block);
        block.insert(block.end(), std::begin(kMagic), std::end(kMagic));
        out.U32(kNewestVersion);
        // Holds the place of the payload size, which is known and patched in at offset 8 once all
        // fields are written.
        out.I32(0);
        out.F32(settings.sensitivity);
        out.Flag(settings.useSampleSlices);
        out.Flag(settings.useTransients);
        out.Flag(settings.useOtherMarkers);
        out.U32(static_cast<uint32_t>(settings.markers.size()));
        for (const SliceMarker& marker : settings.markers)
        {
            out.I32(marker.kind);
            out.U32(marker.detectedPosition);
            out.U32(marker.position);
            out.Flag(marker.forced);
            out.Flag(marker.hidden);
            out.Flag(marker.disabled);
            out.F32(marker.strength);
        }
        out.U32(settings.regionStart);
        out.U32(settings.regionEnd);
        out.U32(timing.bars);
        out.U32(timing.beats);
        out.U32(timing.beatsPerBar);
        out.U32(timing.beatUnit);
        out.F32(timing.tempo);
        out.F32(playback.attack);
        out.F32(playback.hold);
        out.F32(playback.decay);
        out.F32(playback.sustain);
        out.Flag(playback.envelopeEnabled);
        out.F32(playback.sliceExtension);
        out.F32(playback.extensionTime);
        out.Flag(playback.autoSliceExtension);
        out.F32(playback.transpose);
        out.F32(playback.fineTune);
        out.F32(playback.gain);
        out.Flag(timing.timingFlag);
        const auto payload = static_cast<uint32_t>(block.size() - 8);
        for (int i = 0; i < 4; ++i)
            block[8 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(payload >> (8 * i));
        // The caller's vector is touched only now, when nothing can throw any more.
        bytes.swap(block);
    }
    catch (const std::bad_alloc&)
    {
    }
}

// One bar of four beats over 88,200 frames at 44,100 gives 4 x 44,100 x 60 / 88,200 = 120. The
// region test also keeps the unsigned subtraction from wrapping when the end lies before the
// start.
double ComputeTempo(uint32_t sampleRate, const SliceSettings& settings, const LoopTiming& timing)
{
    const uint64_t beats = uint64_t{timing.bars} * timing.beatsPerBar + timing.beats;
    if (sampleRate == 0 || beats == 0 || settings.regionEnd <= settings.regionStart)
        return 0.0;
    const double regionFrames = static_cast<double>(settings.regionEnd - settings.regionStart);
    return static_cast<double>(beats) * static_cast<double>(sampleRate) / (regionFrames * (1.0 / 60.0));
}
} // namespace vyr::Scoopex
