/*
 * Runs several grain streams that share one grain buffer and one output ring. Init sets up the
 * streams and Prepare sizes the buffers and limits; the setters then change one stream or all
 * active ones. Process schedules each active stream over the block, then drains the ring into the
 * outputs. Scheduling triggers a grain at each onset, takes the distance to the next onset from it
 * and moves the play position by that distance, looping or stopping at the range's edges. Speed,
 * position and stream count changes wait for the next block.
 */
#include "Vyr/Oscillators/Grain/MultiGrainEngine.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Oscillators/Grain/GrainConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace vyr
{
namespace
{
using namespace grain;
// Stands for "no onset": it lies beyond the end of any block, so a stopped stream never enters the
// trigger loop.
constexpr double kNone = std::numeric_limits<double>::max();
/** Reflections of one advance, past which the position is folded at once (a fast speed over a tiny range). */
constexpr int kMaxReflections = 64;

// Next multiple of 16: 20 becomes 32, while 16 stays 16.
std::size_t Rounded(std::size_t bytes) noexcept
{
    return (bytes + 15) & ~std::size_t{15};
}

// Guard frames are added on both sides of the longest grain; Prepare fills them with zeros.
std::size_t GrainBufferBytes(int channels, int maxGrainFrames) noexcept
{
    return sizeof(float) * static_cast<std::size_t>(channels)
           * (static_cast<std::size_t>(maxGrainFrames) + 2 * MultiGrainEngine::kGuardFrames);
}

/** A grain's exact onset may lie up to maxRatio frames past its first whole frame, and the fast path at ratio 1
    writes three frames of head and tail: a few frames more keep the longest grain off the frames being read. */
constexpr int kRingSlack = 32;

// Room for a whole block plus the longest grain stretched by the highest ratio and started at the
// latest offset. Block 512, grain 1000, ratio 2 and offset 0 give 2512 + 32 = 2544 frames.
int RingFrames(int maxBlock, int maxGrainFrames, double maxRatio, int maxTimeOffset) noexcept
{
    return static_cast<int>(std::ceil(static_cast<double>(maxBlock) + static_cast<double>(maxGrainFrames) * maxRatio
                                      + static_cast<double>(maxTimeOffset)))
           + kRingSlack;
}
} // namespace

// Sums the three blocks that Init and Prepare request, each rounded to 16 bytes, so a caller can
// reserve one area in advance. It must follow any change to those requests. Ratios below 1 count
// as 1, as in Prepare.
std::size_t MultiGrainEngine::MemoryNeeded(int channels, int maxStreams, int maxGrainFrames, int maxTimeOffset,
                                           int maxBlock, double maxRatio) noexcept
{
    const double ratio = maxRatio > 1.0 ? maxRatio : 1.0;
    return Rounded(sizeof(Stream) * static_cast<std::size_t>(std::max(maxStreams, 0)))
           + Rounded(GrainBufferBytes(channels, maxGrainFrames))
           + Rounded(sizeof(float) * static_cast<std::size_t>(channels)
                     * static_cast<std::size_t>(RingFrames(maxBlock, maxGrainFrames, ratio, maxTimeOffset)));
}

MultiGrainEngine::~MultiGrainEngine()
{
    // Blocks from a caller's allocator belong to the caller. On the heap it is grainBlock that is
    // freed, since grain points past the guard frames inside it.
    if (allocate != nullptr)
        return;
    std::free(grainBlock);
    std::free(ring.data);
    std::free(streams);
}

void* MultiGrainEngine::Obtain(void* previous, std::size_t bytes, int tag) noexcept
{
    // The caller's allocator gets the previous block and a tag naming the use, and decides itself
    // whether to reuse it.
    if (allocate != nullptr)
        return allocate(previous, bytes, tag, allocatorContext);
    // Handled apart because realloc with a size of zero does not behave the same everywhere.
    if (bytes == 0)
    {
        std::free(previous);
        return nullptr;
    }
    return std::realloc(previous, bytes);
}

void MultiGrainEngine::Init(Allocator allocator, void* context, int channels, int maxStreams,
                            std::uint32_t seed) noexcept
{
    // The heap blocks of an earlier Init go back; a caller's allocator sees its previous blocks again.
    void* oldStreams = streams;
    void* oldGrain = grainBlock;
    void* oldRing = ring.data;
    const Allocator oldAllocator = allocate;
    // Freed while the old allocator is still known: only blocks obtained from the heap may go to
    // free. The pointers are cleared so that Obtain does not see them again.
    if (oldAllocator == nullptr)
    {
        std::free(oldStreams);
        std::free(oldGrain);
        std::free(oldRing);
        oldStreams = oldGrain = oldRing = nullptr;
    }
    allocate = allocator;
    allocatorContext = allocator != nullptr ? context : nullptr;
    // From here until Prepare the engine has no grain buffer and no ring, and Process produces
    // nothing.
    grainBlock = grain = nullptr;
    ring = GrainRing();
    grainFrames = grainChannels = 0;
    grainOrigin = grainLength = lastFadeIn = lastFadeOut = 0.0;
    onsetTime = kNone;
    maxGrainFrames = maxTimeOffset = maxBlock = 0;
    maxRatio = 1.0;
    maxCents = 0.0;
    sampleRate = 0.0;
    channelCount = std::max(channels, 0);
    sourceCount = nullptr;
    sources = nullptr;
    elapsed = 0.0;
    grainsWritten = 0;
    random.Seed(seed);
    capacity = active = requested = 0;
    const int count = std::max(maxStreams, 0);
    streams = count > 0 ? static_cast<Stream*>(Obtain(oldStreams, sizeof(Stream) * static_cast<std::size_t>(count),
                                                      kStreamsTag))
                        : nullptr;
    // Capacity is still 0 here, so without streams the setters and the block loop find nothing to
    // work on.
    if (streams == nullptr)
        return;
    // The allocator returns raw memory, so each stream has to be constructed in place before use.
    for (int i = 0; i < count; ++i)
    {
        ::new (static_cast<void*>(streams + i)) Stream();
        streams[i].index = i;
    }
    // All streams start out active; SetStreamCount can lower the number afterwards.
    capacity = active = requested = count;
    // Blocks of the previous Prepare that a pool allocator handed out stay with the pool.
    (void)oldGrain;
    (void)oldRing;
}

// Needs the channel count and streams from Init. It may run again with other limits: the present
// blocks are then passed back to Obtain to be resized.
void MultiGrainEngine::Prepare(int grainLimit, int timeOffsetLimit, int blockLimit, double ratioLimit,
                               double rate) noexcept
{
    maxGrainFrames = std::max(grainLimit, 0);
    maxTimeOffset = std::max(timeOffsetLimit, 0);
    maxBlock = std::max(blockLimit, 0);
    sampleRate = rate;
    // Without room for upward transposition the cents limit is 0, which pins each stream's ratio
    // at 1. A limit of 2 gives 1200 cents.
    if (ratioLimit <= 1.0)
    {
        maxRatio = 1.0;
        maxCents = 0.0;
    }
    else
    {
        maxRatio = ratioLimit;
        maxCents = std::log(maxRatio) * kLogToCents;
    }
    grainBlock = static_cast<float*>(Obtain(grainBlock, GrainBufferBytes(channelCount, maxGrainFrames), kGrainBufferTag));
    grain = nullptr;
    if (grainBlock != nullptr && channelCount > 0)
    {
        // The usable grain starts after the leading guard. Zeros on both sides mean that a read
        // slightly outside the longest grain finds silence.
        grain = grainBlock + static_cast<std::size_t>(kGuardFrames) * static_cast<std::size_t>(channelCount);
        VecZero(static_cast<std::size_t>(kGuardFrames) * static_cast<std::size_t>(channelCount), grainBlock);
        VecZero(static_cast<std::size_t>(kGuardFrames) * static_cast<std::size_t>(channelCount),
                grain + static_cast<std::size_t>(maxGrainFrames) * static_cast<std::size_t>(channelCount));
    }
    const int frames = RingFrames(maxBlock, maxGrainFrames, maxRatio, maxTimeOffset);
    float* rows = channelCount > 0 && frames > 0
                      ? static_cast<float*>(Obtain(ring.data, sizeof(float) * static_cast<std::size_t>(channelCount)
                                                                  * static_cast<std::size_t>(frames),
                                                   kRingTag))
                      : nullptr;
    ring.Attach(rows, frames, channelCount);
    onsetTime = kNone;
    for (int i = 0; i < capacity; ++i)
    {
        // A stream keeps its own limit if that is tighter than the engine's; one that is unset
        // (zero or less) or too large takes the engine's. With a new limit of 4000 frames, 2000
        // stays and 6000 becomes 4000. The buffers are only sized for the engine's limits.
        Stream& s = streams[i];
        if (s.maxGrainFrames <= 0 || s.maxGrainFrames > maxGrainFrames)
            s.maxGrainFrames = maxGrainFrames;
        if (s.maxTimeOffset <= 0 || s.maxTimeOffset > maxTimeOffset)
            s.maxTimeOffset = maxTimeOffset;
        if (s.maxCents <= 0.0 || s.maxCents > maxCents)
            s.maxCents = maxCents;
    }
}

void MultiGrainEngine::SetSourceTable(const std::int32_t* count, MultiGrainSource* table) noexcept
{
    // Count and table are taken together or not at all. Both stay the caller's and must outlive
    // their use here; the count is read again in each block, so it may change in between.
    sourceCount = table != nullptr ? count : nullptr;
    sources = count != nullptr ? table : nullptr;
}

void MultiGrainEngine::SetSource(int index, const float* frames, const std::int32_t* liveFrames, int frameCount,
                                 int channels, double sourceRate) noexcept
{
    // Without a table, or with an index outside the current count, the call has no effect.
    if (sourceCount == nullptr || index < 0 || index >= *sourceCount)
        return;
    MultiGrainSource& s = sources[index];
    s.frames = frames;
    s.frameCount = std::max(frameCount, 0);
    // With no live counter given, the pointer refers to the entry's own frame count. Such an entry
    // must stay where it is: a copy would still point at the original.
    s.liveFrames = liveFrames != nullptr ? liveFrames : &s.frameCount;
    s.channels = std::max(channels, 1);
    s.sampleRate = sourceRate;
}

void MultiGrainEngine::SetStreamCount(int count) noexcept
{
    // Only noted here; Process makes the change at the start of its next block. A request beyond
    // the capacity is cut to it.
    requested = std::clamp(count, 0, capacity);
}

double MultiGrainEngine::GetPosition(int stream) const noexcept
{
    if (capacity <= 0)
        return 0.0;
    // An index out of range reads stream 0. A position that was set but not yet taken over is
    // reported at once, so the caller reads back what it just set.
    const Stream& s = streams[stream >= 0 && stream < capacity ? stream : 0];
    return s.positionPending ? s.pendingPosition : s.position;
}

// ---- Setters ----------------------------------------------------------------------------------------------------

template <class Fn> void MultiGrainEngine::ForStreams(int stream, Fn&& apply) noexcept
{
    // -1 means the active streams only, while an explicit index also reaches an inactive one,
    // which can thus be set up ahead. Any other index is ignored.
    if (stream == -1)
    {
        for (int i = 0; i < active; ++i)
            apply(streams[i]);
    }
    else if (stream >= 0 && stream < capacity)
        apply(streams[stream]);
}

void MultiGrainEngine::SetPlaying(int stream, bool on) noexcept
{
    ForStreams(stream,
               [on](Stream& s)
               {
                   // Only the change from off to on asks for an immediate grain; repeating "on"
                   // leaves the running schedule alone. Switching off withdraws a start that has
                   // not happened yet.
                   if (on && !s.playing && !s.startNow)
                       s.startNow = true;
                   if (!on)
                       s.startNow = false;
                   s.playing = on;
               });
}

void MultiGrainEngine::SetSpeed(int stream, double speed) noexcept
{
    ForStreams(stream,
               [speed](Stream& s)
               {
                   // Kept apart from the running speed because Schedule still has to apply the
                   // direction left by a forward-backward loop. Of several calls before a block,
                   // the last one counts.
                   s.requestedSpeed = speed;
                   s.speedPending = true;
               });
}

void MultiGrainEngine::SetPosition(int stream, double frame) noexcept
{
    ForStreams(stream,
               [frame](Stream& s)
               {
                   s.pendingPosition = frame;
                   s.positionPending = true;
               });
}

void MultiGrainEngine::SetRange(int stream, double start, double end) noexcept
{
    ForStreams(stream,
               [start, end](Stream& s)
               {
                   s.rangeStart = start;
                   // A reversed range collapses to an empty one at start; Advance then holds the
                   // position there and stops the movement.
                   s.rangeEnd = end < start ? start : end;
               });
}

void MultiGrainEngine::SetLoopMode(int stream, int mode) noexcept
{
    ForStreams(stream, [mode](Stream& s) { s.loopMode = mode; });
}

void MultiGrainEngine::SetMode(int stream, int mode) noexcept
{
    ForStreams(stream, [mode](Stream& s) { s.mode = mode; });
}

void MultiGrainEngine::SetSourceIndex(int stream, int source) noexcept
{
    ForStreams(stream, [source](Stream& s) { s.sourceIndex = source; });
}

void MultiGrainEngine::SetReverse(int stream, bool on) noexcept
{
    ForStreams(stream, [on](Stream& s) { s.reverse = on; });
}

void MultiGrainEngine::SetCentered(int stream, bool on) noexcept
{
    ForStreams(stream, [on](Stream& s) { s.centered = on; });
}

void MultiGrainEngine::SetGrainPeriod(int stream, double absolute, double relative) noexcept
{
    ForStreams(stream,
               [=](Stream& s)
               {
                   // The two parts are added in TriggerGrain: the absolute one is in frames, the
                   // relative one scales the length of the grain just rendered.
                   s.periodAbsolute = absolute;
                   s.periodRelative = relative;
               });
}

void MultiGrainEngine::SetPeriodJitter(int stream, double absolute, double relative) noexcept
{
    ForStreams(stream,
               [=](Stream& s)
               {
                   s.periodJitterAbsolute = absolute;
                   s.periodJitterRelative = relative;
               });
}

void MultiGrainEngine::SetGrainLength(int stream, double absolute, double relative) noexcept
{
    ForStreams(stream,
               [=](Stream& s)
               {
                   // Here the relative part scales the absolute period, not the interval actually
                   // used, so period jitter does not alter the length.
                   s.lengthAbsolute = absolute;
                   s.lengthRelative = relative;
               });
}

void MultiGrainEngine::SetLengthJitter(int stream, double absolute, double relative) noexcept
{
    ForStreams(stream,
               [=](Stream& s)
               {
                   s.lengthJitterAbsolute = absolute;
                   s.lengthJitterRelative = relative;
               });
}

void MultiGrainEngine::SetPositionJitter(int stream, double frames) noexcept
{
    // Only the size of the spread is kept: -20 is stored as 20.
    ForStreams(stream, [frames](Stream& s) { s.positionJitter = std::abs(frames); });
}

void MultiGrainEngine::SetFadeIn(int stream, double absolute, double relative) noexcept
{
    ForStreams(stream,
               [=](Stream& s)
               {
                   s.fadeInAbsolute = absolute;
                   s.fadeInRelative = relative;
               });
}

void MultiGrainEngine::SetFadeOut(int stream, double absolute, double relative) noexcept
{
    ForStreams(stream,
               [=](Stream& s)
               {
                   s.fadeOutAbsolute = absolute;
                   s.fadeOutRelative = relative;
               });
}

void MultiGrainEngine::SetWindow(int stream, const float* attack, const float* release, int bits) noexcept
{
    // A stream has both tables or none, so one null pointer switches both off. The tables are not
    // copied and must stay valid while the stream uses them.
    const bool tables = attack != nullptr && release != nullptr;
    ForStreams(stream,
               [=](Stream& s)
               {
                   s.attackTable = tables ? attack : nullptr;
                   s.releaseTable = tables ? release : nullptr;
                   s.tableBits = tables ? std::clamp(bits, 1, 24) : 0;
               });
}

void MultiGrainEngine::SetTransposition(int stream, double cents) noexcept
{
    // The clamp keeps the ratio within what the ring was sized for: 1200 cents give a ratio of 2
    // if the limit allows it. The limit comes from Prepare, so transposition belongs after it.
    ForStreams(stream,
               [cents](Stream& s) { s.ratio = std::exp(std::clamp(cents, -s.maxCents, s.maxCents) * kCentsToLog); });
}

void MultiGrainEngine::SetTranspositionJitter(int stream, double cents) noexcept
{
    ForStreams(stream, [cents](Stream& s) { s.transpositionJitter = std::clamp(cents, -s.maxCents, s.maxCents); });
}

void MultiGrainEngine::SetGain(int stream, double gain) noexcept
{
    ForStreams(stream, [gain](Stream& s) { s.gain = gain; });
}

void MultiGrainEngine::SetTimeOffset(int stream, double frames) noexcept
{
    // The ring holds room for this much delay and no more, and a negative offset would ask for a
    // grain in the past.
    ForStreams(stream,
               [frames](Stream& s) { s.timeOffset = std::clamp(frames, 0.0, static_cast<double>(s.maxTimeOffset)); });
}

// ---- Block ------------------------------------------------------------------------------------------------------

void MultiGrainEngine::ResetStream(Stream& s, int) noexcept
{
    // Clears what drives the schedule, so a stream that becomes active waits for SetPlaying.
    // Range, window, length and other settings made while it was inactive remain.
    s.playing = false;
    s.startNow = false;
    s.positionPending = false;
    s.speedPending = false;
    s.requestedSpeed = 0.0;
    s.nextOnset = kNone;
}

void MultiGrainEngine::Process(float* const* outputs, int outputCount, int frames) noexcept
{
    if (frames <= 0)
        return;
    // Done ahead of the ring test, so a new count takes effect even without buffers. Streams that
    // drop out are simply no longer scheduled; they are reset if they come back.
    if (requested != active)
    {
        for (int i = active; i < requested; ++i)
            ResetStream(streams[i], i);
        active = requested;
    }
    if (!ring.IsAttached())
        return;
    // Onsets are counted in frames since Init, not from the start of the block. All streams see
    // the same t0, because elapsed moves on only after the loop.
    const double t0 = elapsed;
    const double t1 = t0 + frames;
    const bool hasSource = sourceCount != nullptr && *sourceCount > 0;
    for (int i = 0; i < active; ++i)
    {
        Stream& s = streams[i];
        // Without a source the next onset moves along with the block. Left behind, it would lie in
        // the past once a source appears, and the trigger loop would fire a burst of grains to
        // catch up.
        if (hasSource)
            Schedule(s, t0, t1);
        else if (s.nextOnset != kNone)
            s.nextOnset += frames;
    }
    elapsed += frames;
    // Comes after all streams have been scheduled, since their grains are mixed in the ring and
    // part of them may sound in this very block.
    ring.Drain(outputs, outputCount, frames);
}

void MultiGrainEngine::Schedule(Stream& s, double t0, double t1) noexcept
{
    double h;
    // A stopped stream loses its onset here, so playing again depends on the start flag, which
    // places the first grain at the start of the block.
    if (!s.playing)
        h = kNone;
    else if (s.startNow)
    {
        s.startNow = false;
        h = t0;
    }
    else
        h = s.nextOnset;
    if (s.speedPending)
    {
        // After an odd number of reflections the sign is -1, so a new speed continues in the
        // direction the stream is travelling instead of turning it round.
        s.speed = s.requestedSpeed * s.directionSign;
        s.speedPending = false;
    }
    if (s.positionPending)
    {
        s.position = s.pendingPosition;
        s.positionPending = false;
    }
    double at = s.position;
    // An onset exactly at t1 belongs to the next block. With an interval of 300 and a block from 0
    // to 512, grains start at 0 and 300, and 600 is kept for later. The loop ends only because
    // each interval is at least minInterval, which must therefore stay above zero.
    while (h < t1)
    {
        onsetTime = h;
        double d = TriggerGrain(s, at);
        // The spread is taken from the unjittered interval, and the random value moves the onset
        // either way within it.
        const double v = s.periodJitterRelative * d + s.periodJitterAbsolute;
        if (v > 0.0)
            d += random.NextBipolar() * v;
        d = std::clamp(d, s.minInterval, s.maxInterval);
        // Written as a negation to catch NaN, which passes through the clamp. It would make the
        // onset NaN as well, and the stream would never trigger again.
        if (!(d >= s.minInterval))
            d = s.minInterval;
        h += d;
        onsetTime = h;
        // Runs after the grain, so the first one sounds at the position that was set, not one
        // interval further on.
        Advance(s, at, d);
    }
    s.position = at;
    s.nextOnset = h;
}

void MultiGrainEngine::Advance(Stream& s, double& at, double frames) noexcept
{
    const double v = s.speed;
    if (v == 0.0)
        return;
    const double a = s.rangeStart;
    const double b = s.rangeEnd;
    // Also true if an edge is NaN. An empty range has no span to wrap or reflect in, so the
    // position rests at its start.
    if (!(a < b))
    {
        at = a;
        s.speed = 0.0;
        return;
    }
    double p = at + frames * v;
    // The range includes its start but not its end: moving forwards, reaching b counts as leaving,
    // while moving backwards a itself is still inside.
    if (!((v > 0.0 && p >= b) || (v < 0.0 && p < a)))
    {
        at = p;
        return;
    }
    switch (s.loopMode)
    {
    case 0:
        // The position rests at the edge and only the movement stops; a playing stream goes on
        // triggering grains there until a new speed arrives.
        at = v > 0.0 ? b : a;
        s.speed = 0.0;
        break;
    case 1:
    {
        const double span = b - a;
        // In a range of 100 to 200, 250 wraps to 150 going forwards and 70 to 170 going backwards.
        // A backward overshoot by whole spans gives exactly b, which is outside the range, so the
        // next test turns it into a.
        double wrapped = v > 0.0 ? a + std::fmod(p - a, span) : b - std::fmod(b - p, span);
        if (wrapped >= b || wrapped < a)
            wrapped = a;
        at = wrapped;
        break;
    }
    case 2:
    {
        bool forwards = v > 0.0;
        int reflections = 0;
        // Each pass mirrors the position at the edge it crossed. In a range of 100 to 200, 450
        // becomes -50, then 250, then 150, and the stream now moves backwards.
        while ((forwards && p >= b) || (!forwards && p < a))
        {
            if (++reflections > kMaxReflections)
            {
                // The largest value below b keeps the position inside the half-open range.
                p = std::clamp(p, a, std::nextafter(b, a));
                break;
            }
            p = forwards ? 2.0 * b - p : 2.0 * a - p;
            forwards = !forwards;
            // Both signs turn together: the speed for the blocks to come, directionSign for the
            // next speed the caller sets.
            s.speed = -s.speed;
            s.directionSign = -s.directionSign;
        }
        at = p;
        break;
    }
    // Any other mode lets the position run out of the range without a limit.
    default:
        at = p;
        break;
    }
}

double MultiGrainEngine::TriggerGrain(Stream& s, double x) noexcept
{
    // Needs at least one source, which Process checks before scheduling; a count of 0 would give
    // the clamp an upper bound below its lower one. An index past the end takes the last source: 5
    // of 3 becomes 2.
    const int count = *sourceCount;
    const MultiGrainSource& source = sources[std::clamp(s.sourceIndex, 0, count - 1)];
    // With an absolute part of 0, a relative part of 2 and a period of 500, the grain is 1000
    // frames long.
    const double length = s.lengthAbsolute + s.lengthRelative * s.periodAbsolute;
    const double rendered = RenderGrain(s, source, x, length);
    // The interval follows the length that RenderGrain reports, not the requested one: a relative
    // period of 0.5 and a reported 800 put the next onset 400 frames on, plus the absolute part.
    return s.periodAbsolute + s.periodRelative * rendered;
}

} // namespace vyr
