#pragma once

#include "Vyr/Oscillators/Grain/GrainRandom.h"
#include "Vyr/Oscillators/Grain/GrainRing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vyr
{
/** One source the multi-grain engine reads: interleaved floats, its frame count (read through liveFrames, the
    record's own count unless a caller grows another while a sample streams in), channels and rate. */
struct MultiGrainSource
{
    const float* frames = nullptr;
    std::int32_t frameCount = 0;
    const std::int32_t* liveFrames = nullptr;
    std::int32_t channels = 1;
    double sampleRate = 0.0;
};

/** A count followed by that many sources (the engine's source table). */
template <std::size_t N> struct MultiGrainSourceTable
{
    std::int32_t count = static_cast<std::int32_t>(N);
    std::array<MultiGrainSource, N> sources{};
};

/*  Several grain streams reading one source table, each with its own play position, speed, loop behaviour,
    grain timing and shape, mixed into one output ring. A stream's grains are rendered whole at their onsets
    (RenderGrain, in MultiGrainEngineRender.cpp); each Process drains one block of the ring.

    Memory comes through the allocator callback given to Init (reallocation semantics: null previous block
    allocates, size 0 frees), called only from Init and Prepare; without one the C heap serves. Ring frames
    are cleared on first use, so the memory need not be zeroed. Bad inputs are clamped or ignored.

    Threads: the audio thread that renders the owning voice; Init and Prepare when the voice state is
    prepared. */
class MultiGrainEngine
{
  public:
    static constexpr int kInterpolationEntries = 1024;
    static constexpr int kGuardFrames = 3;
    using Weights = std::array<float, 4>;
    /** (previous block or null, new size in bytes, tag: 0 grain buffer, 1 ring, 2 streams, context). */
    using Allocator = void* (*)(void* previous, std::size_t bytes, int tag, void* context);
    enum Tag : int
    {
        kGrainBufferTag = 0,
        kRingTag = 1,
        kStreamsTag = 2
    };

    struct Stream
    {
        std::int32_t index = 0;
        bool reverse = false;
        bool centered = true;
        const float* attackTable = nullptr;
        const float* releaseTable = nullptr;
        std::int32_t tableBits = 0;
        bool playing = false;
        bool startNow = false;
        bool positionPending = false;
        double pendingPosition = 0.0;
        bool speedPending = false;
        double requestedSpeed = 0.0;
        double rangeStart = 0.0;
        double rangeEnd = 0.0;
        std::int32_t loopMode = 0;
        double periodAbsolute = 0.0;
        double periodRelative = 1.0;
        double periodJitterAbsolute = 0.0;
        double periodJitterRelative = 0.0;
        double minInterval = 2.0;
        double maxInterval = 960000.0;
        std::int32_t maxGrainFrames = 0;
        std::int32_t maxTimeOffset = 0;
        double maxCents = 0.0;
        std::int32_t mode = 0;
        std::int32_t sourceIndex = 0;
        double positionJitter = 0.0;
        double lengthAbsolute = 0.0;
        double lengthRelative = 1.0;
        double lengthJitterAbsolute = 0.0;
        double lengthJitterRelative = 0.0;
        double fadeInAbsolute = 0.0;
        double fadeInRelative = 0.5;
        double fadeOutAbsolute = 0.0;
        double fadeOutRelative = 0.5;
        double ratio = 1.0;
        double transpositionJitter = 0.0;
        double gain = 1.0;
        double timeOffset = 0.0;
        double nextOnset = std::numeric_limits<double>::max();
        double position = 0.0;
        double speed = 0.0;
        double directionSign = 1.0;
    };

    /** The cubic weights for the fractions i / 1024; entry 0 is (0, 1, 0, 0). Built on first use;
        registration touches it before any audio runs. Threads: any. */
    static const std::array<Weights, kInterpolationEntries>& InterpolationTable() noexcept;
    /** The bytes Init and Prepare ask of the allocator for the limits (each block rounded up to 16). */
    static std::size_t MemoryNeeded(int channels, int maxStreams, int maxGrainFrames, int maxTimeOffset,
                                    int maxBlock, double maxRatio) noexcept;

    MultiGrainEngine() = default;
    MultiGrainEngine(const MultiGrainEngine&) = delete;
    MultiGrainEngine& operator=(const MultiGrainEngine&) = delete;
    /** Gives a C-heap engine's blocks back; an allocator's memory stays with its owner. */
    ~MultiGrainEngine();

    /** Clears every field and builds maxStreams streams, all active and stopped; none when the allocation
        fails. The generator starts from seed. */
    void Init(Allocator allocator, void* context, int channels, int maxStreams, std::uint32_t seed) noexcept;
    /** Grain buffer and ring for the limits; each stream's limits no larger than these. */
    void Prepare(int maxGrainFrames, int maxTimeOffset, int maxBlock, double maxRatio, double sampleRate) noexcept;

    /** The count and the records of a source table (both null: no sources). */
    void SetSourceTable(const std::int32_t* count, MultiGrainSource* sources) noexcept;
    template <std::size_t N> void SetSourceTable(MultiGrainSourceTable<N>& table) noexcept
    {
        SetSourceTable(&table.count, table.sources.data());
    }
    void SetSource(int index, const float* frames, const std::int32_t* liveFrames, int frameCount, int channels,
                   double sourceRate) noexcept;
    void SetStreamCount(int count) noexcept;
    /** One block into outputs[0 .. outputCount - 1]; with no ring the outputs are left as they are. */
    void Process(float* const* outputs, int outputCount, int frames) noexcept;

    /** The pending position if one waits, else the current one; stream 0 for an index out of range. */
    double GetPosition(int stream) const noexcept;

    // Per-stream setters: -1 reaches every active stream, 0 .. capacity - 1 that stream, others nothing.
    void SetPlaying(int stream, bool on) noexcept;
    void SetSpeed(int stream, double speed) noexcept;
    void SetPosition(int stream, double frame) noexcept;
    void SetRange(int stream, double start, double end) noexcept;
    void SetLoopMode(int stream, int mode) noexcept;
    void SetMode(int stream, int mode) noexcept;
    void SetSourceIndex(int stream, int source) noexcept;
    void SetReverse(int stream, bool on) noexcept;
    void SetCentered(int stream, bool on) noexcept;
    void SetGrainPeriod(int stream, double absolute, double relative) noexcept;
    void SetPeriodJitter(int stream, double absolute, double relative) noexcept;
    void SetGrainLength(int stream, double absolute, double relative) noexcept;
    void SetLengthJitter(int stream, double absolute, double relative) noexcept;
    void SetPositionJitter(int stream, double frames) noexcept;
    void SetFadeIn(int stream, double absolute, double relative) noexcept;
    void SetFadeOut(int stream, double absolute, double relative) noexcept;
    void SetWindow(int stream, const float* attack, const float* release, int bits) noexcept;
    void SetTransposition(int stream, double cents) noexcept;
    void SetTranspositionJitter(int stream, double cents) noexcept;
    void SetGain(int stream, double gain) noexcept;
    void SetTimeOffset(int stream, double frames) noexcept;

    /** One grain of stream at position x with length L into the ring; returns its length after jitter and
        limits (L itself without a grain buffer or ring). */
    double RenderGrain(Stream& stream, const MultiGrainSource& source, double x, double length) noexcept;
    /** The position advance of a stream over an interval (its speed, range and loop mode). */
    void Advance(Stream& stream, double& position, double frames) noexcept;

    const Stream* GetStream(int index) const noexcept
    {
        return index >= 0 && index < capacity ? &streams[index] : nullptr;
    }
    Stream* GetStream(int index) noexcept { return index >= 0 && index < capacity ? &streams[index] : nullptr; }
    int GetCapacity() const noexcept { return capacity; }
    int GetActiveCount() const noexcept { return active; }
    int GetRequestedCount() const noexcept { return requested; }
    int GetRingLength() const noexcept { return ring.length; }
    int GetChannels() const noexcept { return channelCount; }
    double GetElapsed() const noexcept { return elapsed; }
    double GetOnsetTime() const noexcept { return onsetTime; }
    void SetOnsetTime(double time) noexcept { onsetTime = time; }
    bool HasRing() const noexcept { return ring.IsAttached(); }
    /** Grains written into the ring since Init. */
    std::uint64_t GetGrainCount() const noexcept { return grainsWritten; }
    /** The last grain read: frames, channels, origin fraction, length, data. */
    int GetGrainFrames() const noexcept { return grainFrames; }
    int GetGrainChannelCount() const noexcept { return grainChannels; }
    double GetGrainOrigin() const noexcept { return grainOrigin; }
    double GetGrainLength() const noexcept { return grainLength; }
    const float* GetGrainData() const noexcept { return grain; }
    /** The fade lengths the last grain was shaped with, after shrinking. */
    double GetLastFadeIn() const noexcept { return lastFadeIn; }
    double GetLastFadeOut() const noexcept { return lastFadeOut; }
    GrainRandom& GetRandom() noexcept { return random; }

  private:
    template <class Fn> void ForStreams(int stream, Fn&& apply) noexcept;
    void* Obtain(void* previous, std::size_t bytes, int tag) noexcept;
    void ResetStream(Stream& stream, int index) noexcept;
    void Schedule(Stream& stream, double t0, double t1) noexcept;
    double TriggerGrain(Stream& stream, double x) noexcept;
    void ReadGrain(const MultiGrainSource& source, double x, double length, bool reverse,
                   int maxFrames) noexcept;
    void WriteGrain(const Stream& stream, double ratio) noexcept;
    /** Adds sample(k) x gain for k = 0 .. count - 1 into row from ring frame start, wrapping at the end. */
    template <class Sample>
    void AddFrames(float* row, int start, long long count, double gain, Sample&& sample) const noexcept
    {
        long long k = 0;
        long long w = start;
        while (k < count)
        {
            const long long run = std::min<long long>(count - k, ring.length - w);
            float* out = row + w;
            for (long long m = 0; m < run; ++m)
                out[m] = static_cast<float>(static_cast<double>(out[m]) + static_cast<double>(sample(k + m)) * gain);
            k += run;
            w = 0;
        }
    }

    Allocator allocate = nullptr;
    void* allocatorContext = nullptr;

    float* grainBlock = nullptr;
    float* grain = nullptr;
    int grainFrames = 0;
    int grainChannels = 0;
    /** The last grain's frames read from the source, [grainInside, grainInsideEnd); the rest is silence. */
    long long grainInside = 0;
    long long grainInsideEnd = 0;
    double grainOrigin = 0.0;
    double grainLength = 0.0;
    double lastFadeIn = 0.0;
    double lastFadeOut = 0.0;
    double onsetTime = std::numeric_limits<double>::max();

    GrainRing ring;

    int maxGrainFrames = 0;
    int maxTimeOffset = 0;
    double maxRatio = 1.0;
    double maxCents = 0.0;
    int maxBlock = 0;
    double sampleRate = 0.0;
    int channelCount = 0;

    const std::int32_t* sourceCount = nullptr;
    MultiGrainSource* sources = nullptr;

    Stream* streams = nullptr;
    int capacity = 0;
    int active = 0;
    int requested = 0;

    double elapsed = 0.0;
    std::uint64_t grainsWritten = 0;
    GrainRandom random;
};
} // namespace vyr
