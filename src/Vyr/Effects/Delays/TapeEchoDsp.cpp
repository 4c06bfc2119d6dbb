/*
 * Simulates a tape loop as a ring of samples over which an erase head, a write head and three
 * playback heads move at one shared, wavering speed. For each sample the playback heads are read
 * and summed, the tape ahead is erased, and the filtered playback is fed back with the input and
 * hiss through a saturating record stage. Changing a distance, or the tempo while synced, puts the
 * heads back at their starting places and clears the ring. Tone, reverb and the dry/wet mix follow
 * once the whole block has gone over the tape, so they do not enter the feedback.
 */
#include "Vyr/Effects/Delays/TapeEchoDsp.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr double kPiDouble = 3.14159265358979323846;

// Takes the cutoff as a fraction of the sample rate. Half the rate gives exp(-pi), about 0.043; a
// frequency of zero gives exactly 1.
float OnePoleCoefficient(float normalisedFrequency) noexcept
{
    return std::exp(-kTwoPi * normalisedFrequency);
}

/** The cell after `cell` on a ring of `n`. */
inline std::size_t NextCell(std::size_t cell, std::size_t n) noexcept
{
    return cell + 1 < n ? cell + 1 : 0;
}

/** A position moved by `step` and wrapped into the ring both ways. */
inline float Wrapped(float position, float step, float n) noexcept
{
    float p = position + step;
    if (p >= n)
        p -= n;
    else if (p < 0.0f)
        p += n;
    // Catches what one wrap leaves outside. A tiny negative position plus n can round to n itself,
    // which would index one past the ring, and NaN fails both tests above; each becomes 0. A step
    // must be shorter than the ring.
    return p >= 0.0f && p < n ? p : 0.0f;
}
} // namespace

// The fixed seed makes new kernels produce the same noise sequence. Prepare and Reset do not
// reseed, and a copied kernel goes on from the copied generator.
TapeEchoDsp::TapeEchoDsp() noexcept : generator(42) {}

std::size_t TapeEchoDsp::TapeLength(float rate) noexcept
{
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0.0f))
        return 0;
    // 0.7 seconds of tape and ten spare cells: 33600 + 10 = 33610 at 48000 Hz.
    return static_cast<std::size_t>(std::ceil(0.7 * static_cast<double>(rate))) + 10;
}

const char* TapeEchoDsp::GetModeName(std::int32_t mode) noexcept
{
    static const char* const names[] = {"Head 1",
                                        "Head 2",
                                        "Head 3",
                                        "Head 2 and 3",
                                        "Head 1 with reverb",
                                        "Head 2 with reverb",
                                        "Head 3 with reverb",
                                        "Head 1 and 2 with reverb",
                                        "Head 2 and 3 with reverb",
                                        "Head 1 and 3 with reverb",
                                        "Head 1, 2 & 3 with reverb",
                                        "Reverb only"};
    return mode >= 1 && mode <= 12 ? names[mode - 1] : "Unknown";
}

// The gains of the active heads add up to 1, so modes with more heads are not louder by design.
// Mode 12 and unknown modes silence all heads, which also leaves nothing to feed back.
std::array<float, 3> TapeEchoDsp::HeadGains(std::int32_t mode) noexcept
{
    switch (mode)
    {
    case 1:
    case 5:
        return {1.0f, 0.0f, 0.0f};
    case 2:
    case 6:
        return {0.0f, 1.0f, 0.0f};
    case 3:
    case 7:
        return {0.0f, 0.0f, 1.0f};
    case 4:
    case 9:
        return {0.0f, 0.5f, 0.5f};
    case 8:
        return {0.5f, 0.5f, 0.0f};
    case 10:
        return {0.5f, 0.0f, 0.5f};
    case 11:
        return {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

void TapeEchoDsp::Prepare(float* memory, std::size_t cells, float rate) noexcept
{
    // The write head starts five cells before the end, so a very short buffer is treated as no
    // tape at all.
    tape = cells > 8 ? memory : nullptr;
    length = tape != nullptr ? cells : 0;
    sampleRate = tape != nullptr ? rate : 0.0f;
    if (tape == nullptr)
        return;
    wow.SetSampleRate(rate);
    flutter.SetSampleRate(rate);
    // The two shelves mirror each other: about +10 dB above 2500 Hz before the saturation and -10
    // dB on playback, so together they cancel for a signal too quiet to saturate.
    preEmphasis = FirstOrderSection::DesignShelf(2500.0 / rate, 1.0, 3.1622776985168457);
    deEmphasis = FirstOrderSection::DesignShelf(2500.0 / rate, 1.0, 0.31622776389122009);
    recordLowPass.c = OnePoleCoefficient(0.5f);
    low5k.c = OnePoleCoefficient(5000.0f / rate);
    // Held below half the sample rate: at 22050 Hz the ratio would be 0.63 and becomes 0.49.
    low14k.c = OnePoleCoefficient(std::min(14000.0f / rate, 0.49f));
    low400.c = OnePoleCoefficient(400.0f / rate);
    // A time constant of about 0.24 seconds, which is how gradually the tape changes speed or
    // stops.
    speedGlide.c = OnePoleCoefficient(0.6666667f / rate);
    RestartTape();
    Reset();
}

float TapeEchoDsp::EffectiveDistance(std::size_t head) const noexcept
{
    float d = settings.distance[head];
    // While synced the distance is in beats: 0.5 beats at 120 per minute are 0.25 seconds. Without
    // a positive tempo the value is used as it stands.
    if (settings.sync && settings.tempo > 0.0f)
        d = d * TempoSync::kSecondsPerMinute / settings.tempo;
    return HeldInRange(d, kMinDistance, kMaxDistance);
}

void TapeEchoDsp::RestartTape() noexcept
{
    // Remembers what the heads were placed for, the values HeadsOutOfDate compares against.
    placedDistance = settings.distance;
    placedSync = settings.sync;
    placedTempo = settings.tempo;
    if (tape == nullptr)
        return;
    VecZero(length, tape);
    // The erase head starts at cell 0, five cells ahead of the write head on the ring. Both move
    // by the same step, so the write head, which adds to the tape, reaches cells already cleared.
    erasePos = 0.0f;
    lastErased = 0;
    writePos = static_cast<float>(length - 5);
    lastWritten = length - 5;
    lastValue = 0.0f;
    // At 48000 Hz the write head starts at 33605, and 0.165 seconds places a head 7920 cells
    // behind it, at 25685. At speed 2 that gap passes in half the time.
    for (std::size_t h = 0; h < 3; ++h)
        heads[h] = writePos - EffectiveDistance(h) * sampleRate;
}

void TapeEchoDsp::Reset() noexcept
{
    if (tape != nullptr)
        VecZero(length, tape);
    tone.ResetState();
    preEmphasis.ResetState();
    deEmphasis.ResetState();
    low5k.s = 0.0f;
    low14k.s = 0.0f;
    low400.s = 0.0f;
    // Starts at the set speed, so the tape does not have to spin up after a reset.
    speedGlide.s = HeldInRange(settings.speed, 0.0f, kMaxSpeed);
}

bool TapeEchoDsp::HeadsOutOfDate() const noexcept
{
    // The tempo counts only while synced; otherwise a tempo change would clear the tape for
    // nothing.
    return placedDistance != settings.distance || placedSync != settings.sync ||
           (settings.sync && placedTempo != settings.tempo);
}

std::int32_t TapeEchoDsp::GetTailLength() const noexcept
{
    const float feedback = settings.feedback;
    if (!(feedback < 1.0f) || !(sampleRate > 0.0f))
        return -1;
    const float longest = std::max({EffectiveDistance(0), EffectiveDistance(1), EffectiveDistance(2)});
    // Counts the passes until the feedback has shrunk the echo to 0.00001, or -100 dB. A feedback
    // of 0.5 needs 16.6 passes; at 0.487 seconds each that is 8.1 seconds, and one more second is
    // added below.
    const double decay = feedback > 0.0f ? -5.0 * sampleRate * longest / std::log10(feedback) : 0.0;
    const double total = decay + static_cast<double>(sampleRate);
    // A feedback just below 1 gives a decay past what a sample count holds: endless, as for the other delays.
    if (!(total >= 0.0) || total >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return -1;
    return static_cast<std::int32_t>(sampleRate) + static_cast<std::int32_t>(decay);
}

void TapeEchoDsp::Process(float* const* channels, std::uint32_t count, std::uint32_t frames,
                          MemoryPool& scratch, const TapeEchoReverb& reverb) noexcept
{
    if (tape == nullptr || count == 0 || frames == 0)
        return;
    if (HeadsOutOfDate())
        RestartTape();
    const MemoryPool::ScopedPosition scope(scratch);
    float* input = scratch.AllocateArray<float>(frames);
    float* wet = scratch.AllocateArray<float>(frames);
    float* reverbIo = scratch.AllocateArray<float>(frames);
    // The channels are not written until the very end, so returning here passes the input through
    // unchanged.
    if (input == nullptr || wet == nullptr || reverbIo == nullptr)
        return;

    // Values held where they are used: modulation can carry them anywhere.
    const float speed = HeldInRange(settings.speed, 0.0f, kMaxSpeed);
    const float feedback = HeldInRange(settings.feedback, 0.0f, 2.0f);
    const float noise = HeldInRange(settings.noiseLevel, 0.0f, 0.001f);
    const float mix = HeldInRange(settings.mix, 0.0f, 1.0f);
    const float reverbGain = HeldInRange(settings.reverbGain, 0.0f, 1.0f);
    const double bass = HeldInRange(settings.bass, -10.0f, 10.0f);
    const double treble = HeldInRange(settings.treble, -10.0f, 10.0f);

    BiquadCoefficients toneCoefficients;
    CombineFirstOrderSections(
        toneCoefficients,
        FirstOrderSection::DesignShelf(100.0 / sampleRate, std::pow(10.0, bass / 20.0), 1.0),
        FirstOrderSection::DesignShelf(5000.0 / sampleRate, 1.0, std::pow(10.0, treble / 20.0)));
    tone.SetCoefficients(toneCoefficients);
    wow.SetFrequency(1.7f * speed);
    flutter.SetFrequency(9.4f * speed);
    // A slow tape records fewer highs: at speed 0.5 the cutoff falls to a quarter of the sample
    // rate, and from speed 1 upwards it stays at half. Updated once per block from the gliding
    // speed.
    recordLowPass.c = OnePoleCoefficient(std::min(0.5f * speedGlide.s, 0.5f));
    const std::array<float, 3> gains = HeadGains(settings.mode);

    VecCopy(frames, channels[0], input);
    if (count >= 2)
    {
        for (std::uint32_t c = 1; c < count; ++c)
            for (std::uint32_t j = 0; j < frames; ++j)
                input[j] += channels[c][j];
        // Keeps the power of unrelated channels steady; for stereo the factor is 0.707.
        const float scale = 1.0f / std::sqrt(static_cast<float>(count));
        for (std::uint32_t j = 0; j < frames; ++j)
            input[j] *= scale;
    }

    const float n = static_cast<float>(length);
    const float target = settings.tapeStop ? 0.0f : speed;
    for (std::uint32_t j = 0; j < frames; ++j)
    {
        const float x = input[j];
        const std::uint32_t r1 = generator();
        const std::uint32_t r2 = generator();
        const float l1 = wow.Next();
        const float l2 = flutter.Next();
        // A full 32-bit draw adds 0 to 0.2, and the -0.1 centres it. With both oscillators within
        // 1, jitter stays within 1.1, which bends the speed by at most 0.55 percent.
        const float jitter = (0.8f * l1 + l2) * 0.5555556f - 0.1f + static_cast<float>(r2) * 4.65661294e-11f;
        const float level = 1.0f + 0.004f * (l1 + 0.25f * l2);
        speedGlide.Step(target);
        // A stopping tape comes to rest instead of crawling through denormal speeds.
        if (target == 0.0f && speedGlide.s < 1e-7f)
            speedGlide.s = 0.0f;
        const float v = speedGlide.s * (1.0f + 0.005f * jitter);

        float sum = 0.0f;
        for (std::size_t h = 0; h < 3; ++h)
        {
            const float p = heads[h];
            // Every position is kept from 0 to below n, so the cast gives a valid cell and
            // NextCell supplies the neighbour across the seam.
            const auto k = static_cast<std::size_t>(p);
            const float a = tape[k];
            const float b = tape[NextCell(k, length)];
            sum += gains[h] * (a + (b - a) * (p - static_cast<float>(k)));
            heads[h] = Wrapped(p, v, n);
        }

        // Clears the cells passed since the last sample. With lastErased 10 and the head at 12.4,
        // cells 11 and 12 are cleared; if the head is still in cell 10, start equals end and
        // nothing happens.
        const std::size_t eraseTo = NextCell(static_cast<std::size_t>(erasePos), length);
        for (std::size_t cell = NextCell(lastErased, length); cell != eraseTo; cell = NextCell(cell, length))
        {
            tape[cell] = 0.0f;
            lastErased = cell;
        }
        erasePos = Wrapped(erasePos, v, n);

        const float y1 = low5k.Step(sum);
        const float y2 = low14k.Step(y1);
        // Subtracting the 400 Hz low-pass leaves the band above it, so low rumble does not build
        // up in the feedback.
        const float y3 = low400.Step(y2);
        const float playback = Shelf(deEmphasis, y2 - y3);

        // Maps the 32-bit draw to the range from -noise to +noise.
        const float hiss = static_cast<float>(r1) * noise * 4.65661287e-10f - noise;
        const float record = level * (x + hiss) + feedback * playback;
        // The saturation bounds what goes on the tape to 1 either way, so a feedback above 1
        // sustains the echo without growing endlessly.
        const float saturated = std::tanh(Shelf(preEmphasis, record));
        const float m = recordLowPass.Step(saturated);

        const std::size_t writeTo = NextCell(static_cast<std::size_t>(writePos), length);
        for (std::size_t cell = NextCell(lastWritten, length); cell != writeTo; cell = NextCell(cell, length))
        {
            float distance = writePos - static_cast<float>(cell);
            if (distance < 0.0f)
                distance += n;
            // Interpolates between the previous record value and this one. At v = 2 with the head
            // at 100.5, cells 99 and 100 lie 1.5 and 0.5 behind and get blends of 0.25 and 0.75.
            const float blend = HeldInRange(1.0f - distance / v, 0.0f, 1.0f);
            tape[cell] += lastValue + (m - lastValue) * blend;
            lastWritten = cell;
        }
        writePos = Wrapped(writePos, v, n);
        lastValue = m;
        wet[j] = playback;
    }

    tone.Process(wet, frames);
    // Equal power: at mix 0.5 both gains are 0.707, and their squares add up to 1 at each setting.
    const float dryGain = std::sqrt(1.0f - mix);
    const float wetGain = std::sqrt(mix);
    const bool withReverb = ModeHasReverb(settings.mode) && reverb.run != nullptr;
    if (withReverb)
    {
        for (std::uint32_t j = 0; j < frames; ++j)
            reverbIo[j] = input[j] + wet[j];
        reverb.run(reverb.owner, reverbIo, frames);
    }
    // Follows the wet gain, so a mix of 0 silences the reverb as well. At mix 0.5 and full reverb
    // gain the level is about 0.21.
    const float reverbLevel = 0.3f * reverbGain * wetGain;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float* io = channels[c];
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            float out = io[j] * dryGain + wet[j] * wetGain;
            if (withReverb)
                out += reverbIo[j] * reverbLevel;
            io[j] = out;
        }
    }
}
} // namespace vyr
