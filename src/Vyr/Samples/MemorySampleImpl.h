#pragma once

#include "Vyr/Samples/MemorySample.h"

#include <vector>

namespace vyr
{
/** A memory sample of 16-bit (short) or float values. Instantiated for those two types only.

    The buffer holds channels x (frames + 3) values: it is malloc'ed by whoever builds the sample, resized
    with realloc by insertions and removals and freed by the destructor. */
template <typename T> class MemorySampleImpl final : public MemorySample
{
  public:
    /** Takes ownership of data (frames already in place after the leading guard frame) and refreshes the
        guard frames. */
    MemorySampleImpl(const SampleInfo& description, T* data);
    ~MemorySampleImpl() override;

    float GetMemorySizeMB() override;
    void Accept(SampleVisitor& visitor) override;
    void GetValue(uint32_t frame, uint32_t channel, float& out) const override;
    void ReadChannel(uint32_t frame, uint32_t channel, float* out, uint32_t count) const override;
    void SetValue(uint32_t frame, uint32_t channel, float value) override;
    void WriteChannel(uint32_t frame, uint32_t channel, const float* in, uint32_t count) override;
    void ReadFrame(uint32_t frame, float* out) const override;
    void GetPeaks(uint32_t frame, float* maxima, float* minima) override;
    void ReadFrames(uint32_t frame, float* out, uint32_t count) const override;
    void WriteFrame(uint32_t frame, const float* in) override;
    void WriteFrames(uint32_t frame, const float* in, uint32_t count) override;
    void WriteFrame16(uint32_t frame, const int16_t* in) override;
    void WriteFrames16(uint32_t frame, const int16_t* in, uint32_t count) override;
    void Cut(uint32_t start, uint32_t end, float* out) override;
    void CutToSample(uint32_t start, uint32_t end, MemorySample*& out) override;
    void Copy(uint32_t start, uint32_t end, float* out) const override;
    void CopyToSample(uint32_t start, uint32_t end, MemorySample*& out) override;
    void CopyToSampleReusing(uint32_t start, uint32_t end, std::unique_ptr<MemorySample>& storage) override;
    void Insert(uint32_t position, const float* in, uint32_t count) override;
    void InsertSample(uint32_t position, const MemorySample& other) override;
    void InsertSilence(uint32_t position, uint32_t count) override;
    void Remove(uint32_t start, uint32_t end) override;
    std::weak_ptr<Scoopex::Loop> GetLoopAnalysis() override { return loopAnalysis_; }
    void SetLoopAnalysis(const std::shared_ptr<Scoopex::Loop>& analysis) override
    {
        loopAnalysis_ = analysis;
    }
    std::weak_ptr<dIZadez::SampleInfo> GetStretchAnalysis() override { return stretchAnalysis_; }
    void SetStretchAnalysis(const std::shared_ptr<dIZadez::SampleInfo>& analysis) override
    {
        stretchAnalysis_ = analysis;
    }
    const void* GetRawData() const noexcept override { return data_; }

    /** Makes `storage` a sample of this value type sized for a copy of frames [start, end), reusing its
        buffer when it has one (as CopyToSampleReusing), fresh otherwise; its frames are left for the caller
        to fill (then RefreshGuardFrames). For an edit that writes the undo copy as it goes, one pass over
        memory instead of two. */
    MemorySampleImpl<T>& ReserveCopy(uint32_t start, uint32_t end, std::unique_ptr<MemorySample>& storage) const;

    /** Swaps frames [start, start + frames) with those of `buffer`, malloc'ed and laid out as a sample's
        (channels x (frames + 3) values, the frames after one guard frame), and returns the buffer, now
        holding the old frames, as a new sample that owns it (loop off): a range replaced and its old frames
        kept for undo in one pass, without a second buffer. */
    MemorySampleImpl<T>* ExchangeRange(uint32_t start, uint32_t frames, T* buffer);

    /** Rewrites the guard frames from the data and the loop, and drops the peak cache. Call after filling
        the buffer directly. */
    void RefreshGuardFrames();

    T* GetData() noexcept { return data_; }
    const T* GetData() const noexcept { return data_; }

  private:
    std::size_t IndexOf(uint32_t frame, uint32_t channel) const noexcept;
    void BuildPeaks();
    /** A new sample of frames [start, end) with the loop switched off. */
    MemorySampleImpl<T>* MakeCopy(uint32_t start, uint32_t end) const;
    /** The description of such a copy. */
    SampleInfo CopyDescription(uint32_t start, uint32_t end) const;
    void EmitResize(uint32_t start, uint32_t count, bool inserted);

    T* data_;
    std::vector<std::vector<float>> peakMaxima_;
    std::vector<std::vector<float>> peakMinima_;
    std::weak_ptr<Scoopex::Loop> loopAnalysis_;
    std::weak_ptr<dIZadez::SampleInfo> stretchAnalysis_;
};

extern template class MemorySampleImpl<short>;
extern template class MemorySampleImpl<float>;
} // namespace vyr
