#include "Vyr/Samples/MemorySampleImpl.h"

#include "Vyr/Samples/SampleLimits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <immintrin.h>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

namespace vyr
{
namespace
{
constexpr uint32_t kPeakBlockFrames = 128;
constexpr float kInt16ToFloat = 1.0f / 32768.0f;

inline float ToFloat(short value) noexcept
{
    return static_cast<float>(value) * kInt16ToFloat;
}
inline float ToFloat(float value) noexcept
{
    return value;
}

template <typename T> T FromFloat(float value) noexcept;

// Truncation toward zero; values outside -1..1 saturate rather than wrap.
template <> short FromFloat<short>(float value) noexcept
{
    const float scaled = value * 32768.0f;
    if (!(scaled > -32768.0f))
        return scaled != scaled ? 0 : -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<short>(scaled);
}
template <> float FromFloat<float>(float value) noexcept
{
    return value;
}

template <typename T> T FromInt16(int16_t value) noexcept;
template <> short FromInt16<short>(int16_t value) noexcept
{
    return value;
}
template <> float FromInt16<float>(int16_t value) noexcept
{
    return static_cast<float>(value) * kInt16ToFloat;
}

/** Never 0: realloc to 0 bytes may free the buffer and answer null. */
struct FreeDeleter
{
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

std::size_t BufferValues(uint32_t channels, uint64_t frames)
{
    return std::max<std::size_t>(
        static_cast<std::size_t>(uint64_t{channels} * (frames + SampleLimits::kGuardFrames)), 1);
}
} // namespace

template <typename T>
MemorySampleImpl<T>::MemorySampleImpl(const SampleInfo& description, T* data)
    : MemorySample(description), data_(data)
{
    RefreshGuardFrames();
}

template <typename T> MemorySampleImpl<T>::~MemorySampleImpl()
{
    std::free(data_);
}

template <typename T>
std::size_t MemorySampleImpl<T>::IndexOf(uint32_t frame, uint32_t channel) const noexcept
{
    return static_cast<std::size_t>(info_.channels) * (std::size_t{frame} + 1) + channel;
}

template <typename T> float MemorySampleImpl<T>::GetMemorySizeMB()
{
    const uint64_t bytes = uint64_t{info_.channels} * info_.frames * sizeof(T);
    return static_cast<float>(bytes) * (1.0f / 1048576.0f);
}

template <typename T> void MemorySampleImpl<T>::Accept(SampleVisitor& visitor)
{
    visitor.Visit(*this);
    RefreshGuardFrames();
    modified.Emit(this, SampleModification{});
}

template <typename T> void MemorySampleImpl<T>::GetValue(uint32_t frame, uint32_t channel, float& out) const
{
    out = ToFloat(data_[IndexOf(frame, channel)]);
}

template <typename T>
void MemorySampleImpl<T>::ReadChannel(uint32_t frame, uint32_t channel, float* out, uint32_t count) const
{
    const T* source = data_ + IndexOf(frame, channel);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = ToFloat(source[std::size_t{i} * info_.channels]);
}

template <typename T> void MemorySampleImpl<T>::SetValue(uint32_t frame, uint32_t channel, float value)
{
    data_[IndexOf(frame, channel)] = FromFloat<T>(value);
    RefreshGuardFrames();
}

template <typename T>
void MemorySampleImpl<T>::WriteChannel(uint32_t frame, uint32_t channel, const float* in, uint32_t count)
{
    T* target = data_ + IndexOf(frame, channel);
    for (uint32_t i = 0; i < count; ++i)
        target[std::size_t{i} * info_.channels] = FromFloat<T>(in[i]);
    RefreshGuardFrames();
}

template <typename T> void MemorySampleImpl<T>::ReadFrame(uint32_t frame, float* out) const
{
    ReadFrames(frame, out, 1);
}

template <typename T> void MemorySampleImpl<T>::ReadFrames(uint32_t frame, float* out, uint32_t count) const
{
    const T* source = data_ + IndexOf(frame, 0);
    const std::size_t values = std::size_t{count} * info_.channels;
    if constexpr (std::is_same_v<T, float>)
    {
        if (values != 0)
            std::memcpy(out, source, values * sizeof(float));
    }
    else
    {
        for (std::size_t i = 0; i < values; ++i)
            out[i] = ToFloat(source[i]);
    }
}

template <typename T> void MemorySampleImpl<T>::WriteFrame(uint32_t frame, const float* in)
{
    WriteFrames(frame, in, 1);
}

template <typename T> void MemorySampleImpl<T>::WriteFrames(uint32_t frame, const float* in, uint32_t count)
{
    T* target = data_ + IndexOf(frame, 0);
    const std::size_t values = std::size_t{count} * info_.channels;
    for (std::size_t i = 0; i < values; ++i)
        target[i] = FromFloat<T>(in[i]);
    RefreshGuardFrames();
}

template <typename T> void MemorySampleImpl<T>::WriteFrame16(uint32_t frame, const int16_t* in)
{
    WriteFrames16(frame, in, 1);
}

template <typename T>
void MemorySampleImpl<T>::WriteFrames16(uint32_t frame, const int16_t* in, uint32_t count)
{
    T* target = data_ + IndexOf(frame, 0);
    const std::size_t values = std::size_t{count} * info_.channels;
    for (std::size_t i = 0; i < values; ++i)
        target[i] = FromInt16<T>(in[i]);
    RefreshGuardFrames();
}

template <typename T> void MemorySampleImpl<T>::Cut(uint32_t start, uint32_t end, float* out)
{
    if (out != nullptr)
        ReadFrames(start, out, end - start);
    Remove(start, end);
}

namespace
{
/** A large copy is touched once, page by page, right after it is allocated: asking for huge pages first
    turns hundreds of thousands of page faults into a few hundred (an undoable edit of a long sample copies
    the whole range). Only a hint; nothing changes where the system declines. */
void PreferHugePages(void* buffer, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (bytes < 4 * kHugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
} // namespace

template <typename T> SampleInfo MemorySampleImpl<T>::CopyDescription(uint32_t start, uint32_t end) const
{
    SampleInfo description = info_;
    description.frames = end - start;
    description.playbackOptions.loopEnabled = false;
    return description;
}

template <typename T> MemorySampleImpl<T>* MemorySampleImpl<T>::MakeCopy(uint32_t start, uint32_t end) const
{
    const SampleInfo description = CopyDescription(start, end);
    std::unique_ptr<T, FreeDeleter> copy(
        static_cast<T*>(std::malloc(BufferValues(info_.channels, end - start) * sizeof(T))));
    if (copy == nullptr)
        throw std::bad_alloc();
    PreferHugePages(copy.get(), BufferValues(info_.channels, end - start) * sizeof(T));
    const std::size_t frameValues = std::size_t{end - start} * info_.channels;
    if (frameValues != 0)
        std::memcpy(copy.get() + info_.channels, data_ + IndexOf(start, 0), frameValues * sizeof(T));
    auto* sample = new MemorySampleImpl<T>(description, copy.get());
    copy.release();
    return sample;
}

template <typename T> void MemorySampleImpl<T>::CutToSample(uint32_t start, uint32_t end, MemorySample*& out)
{
    out = MakeCopy(start, end);
    Remove(start, end);
}

template <typename T> void MemorySampleImpl<T>::Copy(uint32_t start, uint32_t end, float* out) const
{
    ReadFrames(start, out, end - start);
}

template <typename T> void MemorySampleImpl<T>::CopyToSample(uint32_t start, uint32_t end, MemorySample*& out)
{
    MemorySampleImpl<T>* sample = MakeCopy(start, end);
    sample->RefreshGuardFrames();
    out = sample;
}

template <typename T>
MemorySampleImpl<T>& MemorySampleImpl<T>::ReserveCopy(uint32_t start, uint32_t end,
                                                      std::unique_ptr<MemorySample>& storage) const
{
    const std::size_t bytes = BufferValues(info_.channels, end - start) * sizeof(T);
    auto* target = dynamic_cast<MemorySampleImpl<T>*>(storage.get());
    if (target == nullptr)
    {
        storage.reset();
        std::unique_ptr<T, FreeDeleter> buffer(static_cast<T*>(std::malloc(bytes)));
        if (buffer == nullptr)
            throw std::bad_alloc();
        PreferHugePages(buffer.get(), bytes);
        // The copy's description switches the loop off, so building it reads no frame.
        storage = std::make_unique<MemorySampleImpl<T>>(CopyDescription(start, end), buffer.get());
        buffer.release();
        return static_cast<MemorySampleImpl<T>&>(*storage);
    }
    // realloc keeps the pages the buffer already has (a large buffer is remapped, not copied).
    T* resized = static_cast<T*>(std::realloc(target->data_, bytes));
    if (resized == nullptr)
    {
        storage.reset();
        throw std::bad_alloc();
    }
    target->data_ = resized;
    target->info_ = CopyDescription(start, end);
    target->loopAnalysis_.reset();
    target->stretchAnalysis_.reset();
    target->peakMaxima_.clear();
    target->peakMinima_.clear();
    return *target;
}

template <typename T>
void MemorySampleImpl<T>::CopyToSampleReusing(uint32_t start, uint32_t end, std::unique_ptr<MemorySample>& storage)
{
    MemorySampleImpl<T>& target = ReserveCopy(start, end, storage);
    const std::size_t frameValues = std::size_t{end - start} * info_.channels;
    if (frameValues != 0)
        std::memcpy(target.data_ + info_.channels, data_ + IndexOf(start, 0), frameValues * sizeof(T));
    target.RefreshGuardFrames();
}

template <typename T>
MemorySampleImpl<T>* MemorySampleImpl<T>::ExchangeRange(uint32_t start, uint32_t frames, T* buffer)
{
    // The holder first: nothing can fail once frames have moved.
    std::unique_ptr<T, FreeDeleter> owned(buffer);
    auto sample = std::make_unique<MemorySampleImpl<T>>(CopyDescription(start, start + frames), buffer);
    owned.release();
    T* ours = data_ + IndexOf(start, 0);
    T* theirs = buffer + info_.channels;
    const std::size_t values = std::size_t{frames} * info_.channels;
    std::size_t i = 0;
    if constexpr (std::is_same_v<T, float>)
        for (; i + 4 <= values; i += 4)
        {
            const __m128 a = _mm_loadu_ps(ours + i);
            _mm_storeu_ps(ours + i, _mm_loadu_ps(theirs + i));
            _mm_storeu_ps(theirs + i, a);
        }
    for (; i < values; ++i)
        std::swap(ours[i], theirs[i]);
    RefreshGuardFrames();
    sample->RefreshGuardFrames();
    return sample.release();
}

template <typename T> void MemorySampleImpl<T>::Insert(uint32_t position, const float* in, uint32_t count)
{
    const uint32_t oldFrames = info_.frames;
    const uint32_t channels = info_.channels;
    const uint64_t newFrames = uint64_t{oldFrames} + count;
    if (newFrames > SampleLimits::kMaxFrames)
        throw std::bad_alloc();
    T* grown = static_cast<T*>(std::realloc(data_, BufferValues(channels, newFrames) * sizeof(T)));
    if (grown == nullptr)
        throw std::bad_alloc();
    data_ = grown;
    if (position < oldFrames)
        std::memmove(data_ + IndexOf(position + count, 0), data_ + IndexOf(position, 0),
                     std::size_t{oldFrames - position} * channels * sizeof(T));
    T* target = data_ + IndexOf(position, 0);
    const std::size_t values = std::size_t{count} * channels;
    for (std::size_t i = 0; i < values; ++i)
        target[i] = FromFloat<T>(in[i]);
    info_.frames = static_cast<uint32_t>(newFrames);
    info_.playbackOptions.AdjustForEdit(position, count, true, info_.frames);
    RefreshGuardFrames();
    EmitResize(position, count, true);
}

template <typename T> void MemorySampleImpl<T>::InsertSample(uint32_t position, const MemorySample& other)
{
    const SampleInfo& source = other.GetInfo();
    const uint32_t frames = source.frames;
    std::vector<float> buffer(std::size_t{frames} * source.channels);
    other.ReadFrames(0, buffer.data(), frames);
    if (source.channels == info_.channels)
    {
        Insert(position, buffer.data(), frames);
        return;
    }
    std::vector<float> mapped(std::size_t{frames} * info_.channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < info_.channels; ++c)
        {
            const uint32_t from = source.channels == 0 ? 0 : std::min(c, source.channels - 1);
            mapped[std::size_t{f} * info_.channels + c] =
                source.channels == 0 ? 0.0f : buffer[std::size_t{f} * source.channels + from];
        }
    Insert(position, mapped.data(), frames);
}

template <typename T> void MemorySampleImpl<T>::InsertSilence(uint32_t position, uint32_t count)
{
    std::vector<float> silence(std::size_t{count} * info_.channels, 0.0f);
    Insert(position, silence.data(), count);
}

template <typename T> void MemorySampleImpl<T>::Remove(uint32_t start, uint32_t end)
{
    const uint32_t oldFrames = info_.frames;
    const uint32_t channels = info_.channels;
    if (end < oldFrames)
        std::memmove(data_ + IndexOf(start, 0), data_ + IndexOf(end, 0),
                     std::size_t{oldFrames - end} * channels * sizeof(T));
    const uint32_t removed = end - start;
    const uint32_t newFrames = oldFrames - removed;
    T* shrunk = static_cast<T*>(std::realloc(data_, BufferValues(channels, newFrames) * sizeof(T)));
    if (shrunk != nullptr)
        data_ = shrunk;
    info_.frames = newFrames;
    info_.playbackOptions.AdjustForEdit(start, removed, false, newFrames);
    RefreshGuardFrames();
    EmitResize(start, removed, false);
}

template <typename T> void MemorySampleImpl<T>::EmitResize(uint32_t start, uint32_t count, bool inserted)
{
    SampleModification change;
    change.kind = 1;
    change.start = start;
    change.count = count;
    change.frameCount = info_.frames;
    change.inserted = inserted;
    modified.Emit(this, change);
}

template <typename T> void MemorySampleImpl<T>::RefreshGuardFrames()
{
    const uint32_t frames = info_.frames;
    const uint32_t channels = info_.channels;
    if (frames == 0 || data_ == nullptr)
        return;
    const SamplePlaybackOptions& options = info_.playbackOptions;
    const SampleLoop& loop = options.loop;
    T* guard = data_ + IndexOf(frames, 0);
    const bool loopsIntoGuard = options.loopEnabled && loop.type != SampleLoop::OneShot &&
                                options.playRelease == 1 && loop.end == frames;
    if (loopsIntoGuard && loop.type == SampleLoop::Forward && loop.start < frames)
    {
        // A loop start at the very last frame has no second frame to copy: the next one wraps to it again.
        const uint32_t second = loop.start + 1 < frames ? loop.start + 1 : loop.start;
        for (uint32_t c = 0; c < channels; ++c)
        {
            guard[c] = data_[IndexOf(loop.start, c)];
            guard[channels + c] = data_[IndexOf(second, c)];
        }
    }
    else if (loopsIntoGuard && loop.type == SampleLoop::Alternate)
    {
        const uint32_t beforeLast = frames >= 2 ? frames - 2 : frames - 1;
        for (uint32_t c = 0; c < channels; ++c)
        {
            guard[c] = data_[IndexOf(frames - 1, c)];
            guard[channels + c] = data_[IndexOf(beforeLast, c)];
        }
    }
    else
    {
        std::fill(guard, guard + 2 * std::size_t{channels}, T{});
    }
    std::fill(data_, data_ + channels, T{});
    peakMaxima_.clear();
    peakMinima_.clear();
}

template <typename T> void MemorySampleImpl<T>::BuildPeaks()
{
    const uint32_t channels = info_.channels;
    const uint32_t frames = info_.frames;
    const std::size_t entries = (std::size_t{frames} + kPeakBlockFrames - 1) / kPeakBlockFrames + 1;
    peakMaxima_.assign(channels, std::vector<float>(entries, 0.0f));
    peakMinima_.assign(channels, std::vector<float>(entries, 0.0f));
    std::vector<float> runningMax(channels, -1.0f);
    std::vector<float> runningMin(channels, 1.0f);
    std::vector<float> frameValues(channels);
    std::size_t block = 0;
    for (uint32_t f = 0; f < frames; ++f)
    {
        ReadFrame(f, frameValues.data());
        for (uint32_t c = 0; c < channels; ++c)
        {
            runningMax[c] = std::max(runningMax[c], frameValues[c]);
            runningMin[c] = std::min(runningMin[c], frameValues[c]);
        }
        if ((f + 1) % kPeakBlockFrames == 0)
        {
            for (uint32_t c = 0; c < channels; ++c)
            {
                peakMaxima_[c][block] = runningMax[c];
                peakMinima_[c][block] = runningMin[c];
                runningMax[c] = 0.0f;
                runningMin[c] = 0.0f;
            }
            ++block;
        }
    }
}

template <typename T> void MemorySampleImpl<T>::GetPeaks(uint32_t frame, float* maxima, float* minima)
{
    if (peakMaxima_.empty())
        BuildPeaks();
    if (peakMaxima_.empty())
        return;
    const std::size_t k = frame / kPeakBlockFrames;
    const float w = static_cast<float>(frame % kPeakBlockFrames) / static_cast<float>(kPeakBlockFrames);
    const std::size_t last = peakMaxima_[0].size() - 1;
    const std::size_t k0 = std::min(k, last);
    const std::size_t k1 = std::min(k + 1, last);
    for (uint32_t c = 0; c < info_.channels; ++c)
    {
        maxima[c] = peakMaxima_[c][k0] * (1.0f - w) + peakMaxima_[c][k1] * w;
        minima[c] = peakMinima_[c][k0] * (1.0f - w) + peakMinima_[c][k1] * w;
    }
}

template class MemorySampleImpl<short>;
template class MemorySampleImpl<float>;
} // namespace vyr
