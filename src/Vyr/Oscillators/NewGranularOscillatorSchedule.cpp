// When a Grains stream starts its next grain and what the grain sounds like.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/NewGranularOscillator.h"

#include <boost/random/exponential_distribution.hpp>

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** log2 1000: the band centres span 20 Hz to 20 kHz. */
constexpr double kGrainBandDecades = 9.965784284662087;
// Half the span above, in octaves: how far a band of BandWidth 1 reaches to either side of its
// centre.
constexpr double kGrainBandHalfDecades = 4.9828921423310435;
/** The band's centre stays below half the rate, where a band-pass's poles would reach the unit circle. */
constexpr double kGrainHighestCentre = 0.45;

/** U(a, b) from one 32-bit output, redrawn when it is not below b (Boost.Random's uniform real). */
double GrainUniform(boost::random::mt19937& generator, double a, double b) noexcept
{
    // b must be above a, otherwise no draw can pass the test and the loop never ends. Dividing by
    // 2^32 gives u from 0 up to but not including 1.
    for (;;)
    {
        const double u = static_cast<double>(generator()) / 4294967296.0;
        const double value = u * (b - a) + a;
        if (value < b)
            return value;
    }
}

/** Draws t on [a, b] with its mode at the fraction `centre` of the interval. */
double GrainTriangular(boost::random::mt19937& generator, double a, double b, double centre) noexcept
{
    // One uniform draw is turned into a triangular one. Above the mode u - centre stands where the
    // usual inverse has 1 - u; both are uniform over the same range, so the distribution is the
    // same. On 0 to 1 with centre 0.5, u = 0.125 gives 0.25 and u = 0.625 gives 0.75.
    const double u = GrainUniform(generator, 0.0, 1.0);
    const double m = a + centre * (b - a);
    if (u <= centre)
        return a + (b - a) * std::sqrt(centre * u);
    return b - std::sqrt(std::max(0.0, (b - m) * ((b - a) * u - centre * (b - a))));
}

float GrainSeconds(float value, const NewGranularOscillatorState& state, const RenderContext& context) noexcept
{
    // A tempo that is not positive is replaced by 120, so synced values are never divided by zero.
    const float tempo = context.tempo > 0.0f ? context.tempo : 120.0f;
    return state.syncToHost ? value * NewGranularOscillator::kBeatsToSeconds / tempo : value;
}

std::int32_t GrainStreamCount(const NewGranularOscillatorState& state) noexcept
{
    // At least 1, because ScheduleGrain divides by the count, and at most the number of streams
    // that exist.
    return std::clamp(state.Number(GrainInt::NumVoices), 1, static_cast<std::int32_t>(state.streams.size()));
}

// Carries what ScheduleGrain has drawn for one grain to StartGrain, so that a slot is filled in
// one place.
struct GrainStart
{
    double position;
    // In sample frames, as is the length.
    double phase;
    double length;
    double transposition;
    double gain;
    double pan;
    // In output samples, counted down before the first frame is read.
    std::int32_t delay;
    bool reversed;
};

// Sets up a slot that may have held another grain, so everything left from that grain must be
// overwritten here, including its mix levels, window carry and filter memory.
void StartGrain(NewGranularOscillatorState& state, const RenderContext& context, Grain& grain,
                const GrainStart& start) noexcept
{
    grain.phase = start.phase;
    grain.length = start.length;
    grain.gain = start.gain;
    grain.pan = start.pan;
    grain.delay = start.delay;
    grain.done = false;
    grain.mixReady = false;
    grain.window = GrainWindowCarry();
    grain.bandLimited = state.Flag(GrainBool::BandLimitGrains);
    grain.step = std::exp2(start.transposition / 12.0);
    grain.position = start.position;
    if (start.reversed)
    {
        // Ends at the start position: the frames a forward grain covers, read backwards.
        grain.step = -grain.step;
        // With start 1000, length 200 and phase 50, it reads from 1150 down towards 1000.
        grain.position = start.position - start.phase + start.length;
    }
    BiquadCoefficients coefficients;
    if (grain.bandLimited)
    {
        const double w = state.Value(GrainFloat::BandWidth);
        const double a = 0.5 * w;
        const double b = 1.0 - a;
        // The centre is drawn half a band away from each end, which keeps the whole band within 20
        // Hz to 20 kHz. From BandWidth 1 upwards there is no room left, so the centre is fixed at
        // the middle, about 632 Hz.
        const double t = a >= b ? 0.5 : GrainTriangular(state.random[7], a, b, state.Value(GrainFloat::BandCenter));
        const double centre = 20.0 * std::exp2(t * kGrainBandDecades);
        const double rate = context.GetSampleRate() > 0.0f ? context.GetSampleRate() : 44100.0;
        double lower = centre * std::exp2(-kGrainBandHalfDecades * w) / rate;
        double upper = centre * std::exp2(kGrainBandHalfDecades * w) / rate;
        // The two half-widths cancel, so this is the centre as a fraction of the sample rate. A 20
        // kHz centre at 44.1 kHz gives 0.4535, which is above the limit; scaling both edges by the
        // same factor lowers the centre to 0.45 and keeps the width in octaves.
        const double geometric = std::sqrt(lower * upper);
        if (geometric > kGrainHighestCentre)
        {
            lower *= kGrainHighestCentre / geometric;
            upper *= kGrainHighestCentre / geometric;
        }
        coefficients = DesignBandPassByEdges(lower, upper);
    }
    for (std::uint32_t c = 0; c < state.sampleChannels; ++c)
    {
        grain.filters[c].SetCoefficients(coefficients);
        // A filter left with the previous grain's state would ring into this one.
        grain.filters[c].ResetState();
    }
}

/** A free slot of the grain block, or null when it is full. */
Grain* TakeGrainSlot(NewGranularOscillatorState& state) noexcept
{
    // Slots are taken from the end of the free list, and the order list grows at its end, which is
    // what keeps rendering in start order. The caller must pass the slot to StartGrain before it
    // is rendered.
    if (state.freeCount == 0 || state.grains == nullptr)
        return nullptr;
    const std::uint16_t slot = state.freeSlots[--state.freeCount];
    state.order[state.grainCount++] = slot;
    return &state.grains[slot];
}
} // namespace

// Spreads m streams evenly over -1 to 1 for detune, position and pan. Four streams get 0.5, -0.5,
// 1, -1; five get 0, 0.5, -0.5, 1, -1. A single stream gets 0, so the spreads leave it alone.
double NewGranularOscillator::StreamFactor(std::size_t k, std::int32_t m) noexcept
{
    const auto index = static_cast<std::int32_t>(k);
    if (m <= 1)
        return 0.0;
    if (m % 2 == 0)
    {
        const double magnitude = static_cast<double>(index / 2 + 1) / (m / 2);
        return index % 2 == 1 ? -magnitude : magnitude;
    }
    if (index == 0)
        return 0.0;
    const double magnitude = static_cast<double>((index - 1) / 2 + 1) / ((m - 1) / 2);
    return index % 2 == 1 ? magnitude : -magnitude;
}

// The time between two starts of a stream in output samples, where x is the grain's own pitch
// deviation in semitones.
double NewGranularOscillator::GetGrainPeriod(const NewGranularOscillatorState& state, const RenderContext& context,
                                             double x) noexcept
{
    const double rate = context.GetSampleRate();
    // In mode 2 the grain rate is itself the pitch: note 69 gives 69 / 12 - 5.75 = 0, so 440 Hz,
    // or about 109 samples at 48 kHz.
    if (state.Number(GrainInt::SchedulingMode) == 2)
        return rate / (440.0 * std::exp2((state.absoluteNote + x) / 12.0 - 5.75));
    const float size = GrainSeconds(state.Value(GrainFloat::GrainSize), state, context);
    const float period = GrainSeconds(state.Value(GrainFloat::Period), state, context);
    const float base = state.Flag(GrainBool::AutoPeriod) ? size * 0.5f : period;
    // With a size of 0.1 s, AutoPeriod on, Density 2 and 48 kHz, this is 48000 x 0.05 / 2 = 1200
    // samples.
    const float perGrain = static_cast<float>(rate) * base / state.Value(GrainFloat::Density);
    switch (state.Number(GrainInt::PitchCompMode))
    {
    case 0:
    case 1:
        return perGrain;
    case 2:
        // An octave up halves the period. GetGrainLength leaves the length unscaled by pitch in
        // this mode, so the grain also plays in half the time and the overlap stays the same.
        return perGrain * std::exp2(-(x + state.transposition) / 12.0);
    default:
        return 0.0;
    }
}

// The length is in sample frames, the unit of a grain's phase, so how long it sounds is this
// length divided by its step. That is why the rate offset appears in each case.
double NewGranularOscillator::GetGrainLength(const NewGranularOscillatorState& state, const RenderContext& context,
                                             double x) noexcept
{
    if (state.Number(GrainInt::SchedulingMode) == 2)
        return state.Value(GrainFloat::Density) * GetGrainPeriod(state, context, x) *
               std::exp2((state.Value(GrainFloat::FormantShift) + state.rateOffset) / 12.0f);
    const float size = GrainSeconds(state.Value(GrainFloat::GrainSize), state, context);
    const float frames = static_cast<float>(context.GetSampleRate()) * size;
    switch (state.Number(GrainInt::PitchCompMode))
    {
    case 0:
    case 2:
        return frames * std::exp2(state.rateOffset / 12.0);
    case 1:
        // The length grows with the same pitch that sets the read step, so the two cancel and the
        // grain sounds for its set size at every note.
        return frames * std::exp2((x + state.rateOffset + state.transposition) / 12.0);
    default:
        return 0.0;
    }
}

// Draws one grain for stream k, unless the stream is beyond the voice count or the Skip draw drops
// it, and in either case moves the stream's clock on. Each kind of variation draws from its own
// generator, so turning on random pan, for example, does not change the sequence of positions.
void NewGranularOscillator::ScheduleGrain(NewGranularOscillatorState& state, const RenderContext& context,
                                          bool firstGrain, std::size_t k, double onset) noexcept
{
    const std::int32_t m = GrainStreamCount(state);
    const std::int32_t mode = state.Number(GrainInt::SchedulingMode);
    GrainStream& stream = state.streams[k];
    const double c = GrainUniform(state.random[0], -1.0, 1.0) * state.Value(GrainFloat::PitchVariation);
    double f = c;
    if (static_cast<std::int32_t>(k) < m)
    {
        const double e = GrainUniform(state.random[1], 0.0, 1.0);
        const double factor = StreamFactor(k, m);
        const double d = state.Value(GrainFloat::Detune) * 0.01 * factor;
        f = c + d;
        if (e > state.Value(GrainFloat::Skip))
        {
            GrainStart start{};
            start.transposition = mode == 2 ? state.rateOffset + state.Value(GrainFloat::FormantShift)
                                            : state.rateOffset + state.transposition + c + d;
            // Level falls with the square root of the expected overlap: 4 streams at Density 4
            // give 1 / sqrt 16 = 0.25. Sparse settings are held at 1 and are not boosted.
            start.gain = std::min(1.0f, 1.0f / std::sqrt(static_cast<float>(m) * state.Value(GrainFloat::Density)));
            start.reversed = GrainUniform(state.random[3], 0.0, 1.0) <= state.Value(GrainFloat::Reverse);
            const double rate = state.sampleRate;
            // The variation and spread are in seconds of the sample, hence its own rate here and
            // not the engine's.
            start.position = stream.position +
                             GrainUniform(state.random[4], 0.0, 1.0) * state.Value(GrainFloat::PositionVariation) * rate +
                             factor * state.Value(GrainFloat::PositionSpread) * rate;
            const double spread = state.Value(GrainFloat::PanSpread);
            if (state.Flag(GrainBool::RandomPan))
            {
                // Only the distance is random; the side alternates from grain to grain.
                const double v = GrainUniform(state.random[2], 0.0, 1.0) * spread;
                start.pan = stream.panSide ? v : -v;
                stream.panSide = !stream.panSide;
            }
            else
                start.pan = spread * (factor > 0.0 ? 1.0 : factor < 0.0 ? -1.0 : 0.0);
            // Staggers the streams within one period: with 4 streams, TimeSpread 1 and a period of
            // 1000, stream 2 waits 500 samples. The clamp keeps the conversion to a 32-bit integer
            // in range.
            const double delay = GetGrainPeriod(state, context, 0.0) * state.Value(GrainFloat::TimeSpread) *
                                 (static_cast<double>(k) / m);
            start.delay = static_cast<std::int32_t>(std::clamp(delay, 0.0, 2147483647.0));
            const double nominal = GetGrainLength(state, context, f);
            start.length = nominal - state.Value(GrainFloat::DurationVariation) *
                                         GrainUniform(state.random[5], 0.0, 1.0) * nominal;
            // A first grain starts at the middle of its length. The onset is zero or a negative
            // fraction of a sample, for a grain due slightly after the frame it starts on.
            start.phase = static_cast<float>((firstGrain ? 0.5 * start.length : 0.0) + onset);
            stream.grainStart = start.position;
            stream.grainLength = start.length;
            if (Grain* grain = TakeGrainSlot(state))
                StartGrain(state, context, *grain, start);
            else
                ++state.skippedGrains;
        }
    }
    // Mode 1 multiplies the period by an exponential draw with mean 1, so starts fall at random
    // but keep the average rate. Mode 2 uses the exact period, since it sets the pitch, and other
    // modes spread it by up to Jitter either way.
    double interval = 0.0;
    if (mode == 1)
        interval = GetGrainPeriod(state, context, f) * boost::random::exponential_distribution<double>(1.0)(
                                                           stream.generator);
    else if (mode == 2)
        interval = GetGrainPeriod(state, context, f);
    else
        interval = GetGrainPeriod(state, context, f) *
                   (1.0 + state.Value(GrainFloat::Jitter) * GrainUniform(state.random[6], -1.0, 1.0));
    // Every clock moves on by at least one output sample, so the render always gets on: a period shrunk
    // towards 0 (a pitch pushed high, a stored mode out of range) would otherwise schedule for ever.
    stream.countdown += std::isfinite(interval) ? std::max(1.0, interval) : 1.0;
}
} // namespace vyr
