#pragma once

#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class Path;

/*  A band-limited wavetable: frames (wave positions) of single cycles, each stored once per octave. Level 0
    holds the whole band of a cycle of N samples (N a power of two, at least 2048) oversampled sixteen times;
    each further level holds half the harmonics in half the samples, down to the DC term alone. Every level
    carries guard samples (the last cycle sample in front, the first three behind), so a reader interpolates
    across the cycle boundary without wrapping an index.

    Filled once by one loader, then read without locks by any number of readers. Derived from
    enable_shared_from_this so that the handle's control block outlives the last handle until the table itself
    is freed on the message thread (see MipMapFactory): dropping a handle on the audio thread frees nothing.
 */
class MipMap : public std::enable_shared_from_this<MipMap>
{
  public:
    using Level = std::vector<float>;
    using Frame = std::vector<Level>;

    /** Frames a table may hold: 256 frames of 2048 samples are about 64 MB. A source asking for more is not
        a wavetable this system reads. */
    static constexpr std::uint32_t kMaxFrames = 256;
    /** Longest source cycle; 32768 samples make 16 levels, level 0 at half a million samples. */
    static constexpr std::uint32_t kMaxCycleLength = 32768;
    static constexpr std::uint32_t kMinCycleLength = 2048;
    /** Pictures: decoders allocate the whole picture, and a wavetable needs at most 2048 x 128 pixels of
        it. A few times that in each direction is taken and rescaled; more is refused before decoding. */
    static constexpr std::uint32_t kMaxImageSide = 8192;
    static constexpr std::uint64_t kMaxImagePixels = 4096 * 1024;
    static constexpr std::int64_t kMaxImageFileBytes = 64 << 20;
    static constexpr std::uint32_t kOversampling = 16;
    /** Source samples are clamped to this: full scale is 1, and 16 x 32768 times it stays far inside the
        float range through the transforms. */
    static constexpr float kMaxSampleMagnitude = 65536.0f;
    static constexpr std::uint32_t kGuardSamples = 4;

    MipMap() = default;
    MipMap(const MipMap&) = delete;
    MipMap& operator=(const MipMap&) = delete;

    /** Adds one frame from `length` samples of a cycle (stretched to N first when shorter); `append` false
        removes the existing frames first. A length of 0 adds nothing; samples that are not finite count as
        0, and magnitudes above kMaxSampleMagnitude as that. Threads: the loading thread. */
    void AddFrame(const float* data, int length, bool append);
    /** Once, after the last frame or placed level. */
    void AddGuardSamples();

    std::uint32_t GetNumFrames() const noexcept { return static_cast<std::uint32_t>(frames.size()); }
    std::uint32_t GetNumLevels() const noexcept
    {
        return frames.empty() ? 0u : static_cast<std::uint32_t>(frames[0].size());
    }
    /** Level first, then frame; no bounds checks. Guard samples included. */
    const Level& GetLevel(std::uint32_t level, std::uint32_t frame) const noexcept
    {
        return frames[frame][level];
    }
    /** 16 / n_0 for level 0 of frame 0 (1 / N for a table built from frames); 0 for an empty table. */
    double GetInverseCycleLength() const noexcept;

    /** Reads the table named `name` (a path on the virtual file system or a built-in cycle). False when
        nothing usable came of it. In WavetableFiles.cpp. Threads: the factory, under its lock. */
    bool Load(const String& name);

    String name;
    std::vector<Frame> frames;
    /** The factory's list of released tables awaiting the message thread. */
    std::atomic<MipMap*> nextReleased{nullptr};

  private:
    bool LoadSampleFile(const Path& path);
    /** One frame whose levels come from the folder's files "<name>_0.wav", "<name>_1.wav", ... (one cycle per
        octave), the missing levels rebuilt from the nearest wider file level. In WavetableFolder.cpp. */
    bool LoadFolder(const Path& folder);
    bool LoadHarmonicWt(const Path& path);
    bool LoadVawtWt(const Path& path);
    bool LoadPcm16Wt(const Path& path);
    /** Rows of a PNG or JPEG picture from the bottom up, each stretched to 2048 samples (at most 128 rows,
        more are squeezed): pixel alpha times brightness, less the mean, over the largest deviation. In
        WavetableImage.cpp. */
    bool LoadImage(const Path& path);
    /** Adds `count` frames of `size` samples each, laid out one after another. */
    void AddFrames(const float* data, std::uint32_t size, std::uint32_t count);
};

/** Stretches a cycle in place to `length` samples by periodic Catmull-Rom interpolation (lengths at most the
    current one leave it unchanged). */
void ResampleCycle(std::vector<float>& cycle, std::uint32_t length);

/** The spectrum of a cycle of a power-of-two length N: N + 2 floats, CCS order, unscaled. */
std::vector<float> CycleSpectrum(const std::vector<float>& cycle);

/** Level `level` of a cycle of N samples from its spectrum (N + 2 floats, CCS): the DC term and the harmonics
    below N / 2^(level+1), at 16 N / 2^level samples, each kept component at its amplitude in the cycle. */
void MakeBandLimitedLevel(std::vector<float>& out, const float* spectrum, std::uint32_t cycleLength,
                          std::uint32_t level);
} // namespace vyr
