#pragma once

#include "Vyr/Samples/SampleReader.h"

#include <memory>
#include <vector>

namespace vyr
{
/** A split sample: one file per channel (or per channel pair), presented as one multichannel sample.
    Its name lists the part files, each after a '*' ("*a.L.wav*a.R.wav"), all in the folder the name lies
    in. Three surround sets are composed from their parts: stereo pairs (two stereo files named L and R),
    LCRS (four mono files named L, R, C and S, presented as six channels) and B-format (W, X, Y, Z).

    Every part must be read with the same value type: a set whose parts fall on both sides of 16 bits is
    refused, since their frames could not share the buffers.

    Threads: one thread at a time; the part readers are used only through this one. */
class MultiFileSampleReader final : public SampleReader
{
  public:
    /** Opens every part through its path; throws SampleException "Could not found file in splitted sample"
        for a part that cannot be opened and the messages of ReadInfo for a set it cannot present. */
    MultiFileSampleReader(const Path& name, const std::vector<Path>& partPaths, bool ownsStream);
    ~MultiFileSampleReader() override;

    /** The first part's description with the presented channel count and format 8. Throws "Splitted files
        are not mono" for non-mono parts outside a stereo-pair set. */
    SampleInfo ReadInfo() override;
    void Seek(uint64_t frame) override;
    /** Interleaved frames of every presented channel; the largest count any part delivered. */
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override;
    /** Part i into channel i, for sets of mono parts; composed sets deliver 0 frames. */
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override;

    bool IsStereoPairSet() const noexcept { return stereoPair_; }
    bool IsLcrsSet() const noexcept { return lcrs_; }
    bool IsBFormatSet() const noexcept { return bFormat_; }

  private:
    template <typename T> uint32_t ReadComposed(T* destination, uint32_t frameCount, int64_t reserved);

    std::vector<std::shared_ptr<SampleReader>> parts_;
    bool bFormat_ = false;
    bool lcrs_ = false;
    bool stereoPair_ = false;
    uint32_t bitsPerSample_ = 0;
    uint32_t channels_ = 0;
};

/** The reader of a split name in a folder, or null: a name that does not begin with '*', a piece that is
    not a plain file name ('/', "." or ".."), no pieces at all, or a set that cannot be read. folder is the
    path the part names are joined to. */
std::unique_ptr<SampleReader> CreateSplitSampleReader(const Path& folder, const String& fileName);
} // namespace vyr
