/*
 * Turns the reverb's settings into the filters, tap gains and glide targets of two sets of two
 * tanks, in one pass of UpdateDecay. Each tank's lines are walked in order, carrying the level a
 * signal has kept so far; the tap shapes, the loop gain and the input level all rest on that
 * running value. Set 0 is worked out before set 1, which may borrow its tap shape, and the taps
 * are normalised once both are done. Filters and taps are stored at once, while the input, stage
 * and inter-stage gains glide.
 */
#include "Vyr/DSP/Reverb/BloomDsp.h"

#include "Vyr/DSP/Reverb/BloomLimits.h"

#include <algorithm>
#include <cmath>

// The bloom reverb's decay design: per-pass gains of every line and main delay, the tap-out shapes, and the
// level corrections of the three structures.

namespace vyr
{
namespace
{
using bloom::kMaxRoom;
using bloom::kMinRoom;
using bloom::Multiplier;
using bloom::NormFreq;

// Level corrections (dB) of the three structures, by decay time (and rise).
constexpr float kSingleTable[9] = {0.252705f, 1.31777f, 1.7038f, 1.22626f, 1.2081f,
                                   1.24541f,  1.23945f, 1.26085f, 1.4495f};
// Rows are rise in steps of 0.1; columns are log10 of the decay multiplier from -1 to 1 in steps
// of 0.5. A rise of 0.5 with a multiplier of 1 lands exactly on row 5, column 2: 5.02228 dB.
constexpr float kParallelTable[11][5] = {
    {7.39595f, 4.01017f, 2.29113f, 1.28878f, 1.16136f},  {7.44689f, 4.20483f, 2.52018f, 1.47341f, 1.5131f},
    {7.70561f, 4.657f, 2.88669f, 1.86318f, 2.19026f},    {8.22585f, 5.30452f, 3.39514f, 2.48631f, 3.15902f},
    {9.0227f, 6.11715f, 4.08495f, 3.34761f, 4.40136f},   {10.0674f, 7.11819f, 5.02228f, 4.50067f, 5.82531f},
    {11.4056f, 8.3589f, 6.2269f, 5.95337f, 7.51531f},    {13.1108f, 9.92759f, 7.79597f, 7.77235f, 9.55011f},
    {15.3282f, 12.0301f, 9.91051f, 10.1293f, 12.093f},   {18.4363f, 15.0046f, 12.9466f, 13.3944f, 15.5066f},
    {23.4567f, 19.8926f, 17.9224f, 18.5899f, 20.8345f}};
// Rows as in the parallel table, but the columns step by 0.25, so a multiplier of 1 is column 4.
constexpr float kSerialTable[11][9] = {
    {-0.498929f, 0.184967f, 0.369148f, 0.885497f, 1.88377f, 2.52275f, 2.11373f, 1.19308f, 0.612425f},
    {-0.503785f, 0.210446f, 0.779474f, 2.04308f, 2.95464f, 2.53704f, 1.62703f, 0.843591f, 0.283548f},
    {-0.519769f, 0.356415f, 1.60357f, 2.92566f, 3.10478f, 2.26023f, 1.42418f, 0.746106f, 0.163698f},
    {-0.525385f, 0.690059f, 2.41693f, 3.37198f, 2.97911f, 2.04566f, 1.32381f, 0.704258f, -0.0137242f},
    {-0.490305f, 1.10295f, 2.96252f, 3.48848f, 2.79826f, 1.91452f, 1.29097f, 0.688708f, -0.0328174f},
    {-0.424061f, 1.53202f, 3.30144f, 3.52109f, 2.63677f, 1.84293f, 1.27394f, 0.671341f, -0.0900351f},
    {-0.334971f, 1.9397f, 3.52485f, 3.40031f, 2.50204f, 1.7976f, 1.27718f, 0.696889f, -0.0824155f},
    {-0.227814f, 2.28835f, 3.62308f, 3.27316f, 2.40449f, 1.76421f, 1.29768f, 0.716777f, -0.0666204f},
    {-0.101864f, 2.5653f, 3.62465f, 3.14875f, 2.3346f, 1.74583f, 1.28616f, 0.69714f, -0.13373f},
    {0.074374f, 2.79254f, 3.55909f, 3.04909f, 2.26756f, 1.74802f, 1.30259f, 0.730719f, -0.0457641f},
    {0.219574f, 2.96426f, 3.49518f, 2.94924f, 2.21679f, 1.73161f, 1.33073f, 0.719354f, -0.0263645f}};

/** Table rows r0, r1 (weight fr) and columns c0, c1 (weight c - c0), interpolated bilinearly. */
template <std::size_t Columns>
float Bilinear(const float (&table)[11][Columns], int r0, int r1, float fr, float c, int c0, int c1) noexcept
{
    // At the table's edge the callers pass equal indices, and both blends then give the edge value
    // without a read past the end.
    const float a = table[r0][c0] * (1.0f - fr) + table[r1][c0] * fr;
    const float b = table[r0][c1] * (1.0f - fr) + table[r1][c1] * fr;
    return a + (b - a) * (c - static_cast<float>(c0));
}

/** The three-band decay for per-pass exponent k (the mid band's gain is 10^k); answers whether the bands are
    alike, the filter then being the plain gain `flatGain`. */
bool DesignDecayFilter(BiquadState& filter, float& flatGain, double k, double decayLow, double decayHigh, double wL,
                       double wH) noexcept
{
    // Dividing the exponent by a band's multiplier stretches its decay time. With k = -0.15 and
    // decayLow = 2 the low band keeps 10^-0.075 = 0.841 per pass, against 0.708 for the mid band.
    const double gLow = std::pow(10.0, k / decayLow);
    const double gMid = std::pow(10.0, k);
    const double gHigh = std::pow(10.0, k / decayHigh);
    BiquadCoefficients c;
    DesignShelfPairLinear(c, gLow, gMid, gHigh, wL, wH);
    filter.SetCoefficients(c);
    flatGain = static_cast<float>(gMid);
    return decayLow == 1.0 && decayHigh == 1.0;
}
} // namespace

// Works from the current values of the decay, rise and diffusion glides, not their targets, so it
// has to run again while they move for the result to follow. Line and main delay lengths must be
// set beforehand, since they enter the exponents.
void BloomDsp::UpdateDecay() noexcept
{
    if (!prepared)
        return;
    const float room = HeldOr(roomSize, kMinRoom, kMaxRoom, 20.0f);
    const float d = Multiplier(decayTimeGlide.current);
    const float r = HeldOr(riseGlide.current, 0.0f, 1.0f, 0.5f);
    // Seconds for the mid band to fall by 60 dB: a multiplier of 1 in a room of 20 gives 2 s.
    // Freeze uses a time so long that a pass loses almost nothing.
    const double T0 = freeze ? 10000.0 : static_cast<double>(d * 0.1f * room);
    const double low = Multiplier(decayLow);
    const double high = Multiplier(decayHigh);
    // Runs from 0.2 to 0.618. Staying well below 1 keeps the denominator of the level formula
    // further down above zero.
    const float g = 0.418f * HeldOr(diffusionGlide.current, 0.0f, 1.0f, 1.0f) + 0.2f;
    const double g2 = static_cast<double>(g) * g;
    for (TankSet& set : sets)
        for (Tank& tank : set)
            for (Line& line : tank.lines)
                line.coefficient = g;
    const double wL = NormFreq(HeldOr(freqLow, 10.0f, 1000.0f, 250.0f), sampleRate);
    const double wH = NormFreq(HeldOr(freqHigh, 2000.0f, 20000.0f, 12000.0f), sampleRate);
    const float x = 10.0f * r;
    // A rise of 0.53 gives row 5, row 6 and weight 0.3. At a rise of 1 both rows are 10 and the
    // weight is 0.
    const int r0 = std::clamp(static_cast<int>(std::floor(x)), 0, 10);
    const int r1 = std::min(r0 + 1, 10);
    const float fr = x - static_cast<float>(r0);
    const std::int32_t structure = std::clamp(structuralMode, 0, 2);
    const bool serial = structure == kSerial;
    const bool parallel = structure == kParallel;
    const std::int32_t mode = std::clamp(tapoutMode, 0, 4);
    const float amount = HeldOr(tapAmount, 0.0f, 1.0f, 1.0f);
    const double sr = sampleRate;
    // The multiplier is held to 0.1 to 10, so this lies between -1 and 1, the span the table
    // columns cover.
    const float e = std::log10(d);

    // Starting values for the minimum taken over the two tank pairs; the lower gain of the pair
    // wins.
    float inGain = 10000.0f;
    float stage = 10000.0f;
    float interStage = 1.0f;
    for (std::size_t p = 0; p < 2; ++p)
    {
        double cumulative[2][kTaps]{};
        double loopGain[2]{};
        for (std::size_t s = 0; s < 2; ++s)
        {
            Tank& tank = sets[s][p];
            double cumul = 1.0;
            for (std::size_t i = 0; i < kLines; ++i)
            {
                Line& line = tank.lines[i];
                // Rise shortens the decay of the lines in one set only: the first in serial (0.1
                // to 1 times T0), the second in parallel (0.1 to 0.9 times). The main delays keep
                // the full T0.
                double m = 1.0;
                if (s == 0 && serial)
                    m = 0.9 * r + 0.1;
                else if (s == 1 && parallel)
                    m = 0.8 * r + 0.1;
                // Exponent of ten for one pass through the line. 4800 samples at 48 kHz with 2 s
                // give -0.15, or -3 dB; the 20 passes that fit in 2 s add up to -60 dB.
                const double k = -3.0 * static_cast<double>(line.length) / (sr * T0 * m);
                const bool wasFlat = line.flat;
                line.flat = DesignDecayFilter(line.filter, line.flatGain, k, low, high, wL, wH);
                // A filter that comes back into use starts from rest, not from what it held before.
                if (wasFlat && !line.flat)
                    line.filter.ResetState();
                cumulative[s][i] = cumul;
                float tap = 0.0f;
                // In serial the first set is silent at its taps, so the output comes from the
                // second. In parallel the second set copies the first set's shape, which must
                // still be unnormalised at this point.
                if (s == 0 && serial)
                    tap = 0.0f;
                else if (s == 1 && parallel)
                    tap = sets[0][p].taps[i];
                else
                    switch (mode)
                    {
                    case 0:
                        tap = 1.0f;
                        break;
                    case 1:
                        // Normalisation later divides by this same level, so this shape ends up as
                        // equal gains and the output follows the natural decay. The constant shape
                        // of mode 0 ends up rising instead, to offset the loss.
                        tap = static_cast<float>(cumul);
                        break;
                    case 2:
                        tap = 0.0f;
                        break;
                    case 3:
                    {
                        // An exponential ramp from 0 to 1: amount 0 leaves it straight, amount 1
                        // bends tap 3 from 0.43 down to about 0.003. The test for zero avoids
                        // dividing 0 by 0.
                        float t = static_cast<float>(i) / 7.0f;
                        const float q = 10.0f * amount;
                        if (q != 0.0f)
                            t = std::expm1(t * q) / std::expm1(q);
                        tap = t;
                        break;
                    }
                    default:
                        // A triangle one tap wide on each side of position 7 * amount. At amount
                        // 0.5 the centre is 3.5, so taps 3 and 4 each get 0.5 and the others 0.
                        tap = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(i) - 7.0f * amount));
                        break;
                    }
                tank.taps[i] = tap;
                // The slower of the mid and low bands sets the level estimate, so a long low decay
                // is not underestimated.
                const double G = std::max(std::pow(10.0, k), std::pow(10.0, k / low));
                const double G2 = G * G;
                // RMS gain of an allpass whose inner delay loses G per pass: the direct part g2
                // plus the summed energy of the echoes. With G = 1 it is exactly 1; with g = 0.618
                // and G = 0.708 it is about 0.79. It never drops below g, so the later divisions
                // by the running level are sound.
                cumul *= std::sqrt(((1.0 - g2) * (1.0 - g2) * G2) / (1.0 - g2 * G2) + g2);
            }
            const double k = -3.0 * static_cast<double>(tank.baseLength) / (sr * T0);
            const bool mainWasFlat = tank.mainFlat;
            tank.mainFlat = DesignDecayFilter(tank.mainFilter, tank.mainFlatGain, k, low, high, wL, wH);
            if (mainWasFlat && !tank.mainFlat)
                tank.mainFilter.ResetState();
            const double Gm = std::max(std::pow(10.0, k), std::pow(10.0, k / low));
            cumulative[s][kLines] = cumul;
            // Level left after one trip through the tank's lines and its main delay.
            loopGain[s] = Gm * cumul;
            float tap7 = 1.0f;
            if (s == 0 && serial)
                tap7 = 0.0f;
            else if (s == 1 && parallel)
                tap7 = sets[0][p].taps[kLines];
            else if (mode == 1)
                tap7 = static_cast<float>(cumul);
            else if (mode == 4)
                tap7 = std::max(0.0f, 1.0f - std::fabs(7.0f - 7.0f * amount));
            tank.taps[kLines] = tap7;
        }

        // Normalisation: the taps' sum, and the structure's level correction by decay time (and rise).
        Tank& a = sets[0][p];
        Tank& b = sets[1][p];
        // A loop of gain lg builds noise-like energy up to 1 / (1 - lg^2); this input factor
        // cancels that. A loop gain of 0.8 gives 0.6, and freeze brings it close to 0.
        const auto headroom = [](double lg) { return std::sqrt(std::max(0.0, 1.0 - lg * lg)); };
        // The factor that brings the taps' norm of the given exponent to 1. Two taps of 0.5 with
        // exponent 1.2 give about 1.12. Silent taps give 0 rather than a division by zero.
        const auto power = [](const Tank& tank, float exponent)
        {
            double sum = 0.0;
            for (float t : tank.taps)
                sum += std::pow(static_cast<double>(t), static_cast<double>(exponent));
            return sum > 0.0 ? std::pow(sum, -1.0 / static_cast<double>(exponent)) : 0.0;
        };
        float inGainP = 10000.0f;
        float stageP = 10000.0f;
        if (structure == kSingle)
        {
            const float u = std::clamp(0.5f * e + 0.5f, 0.0f, 1.0f) * 8.0f;
            const int u0 = static_cast<int>(std::floor(u));
            const int u1 = std::min(u0 + 1, 8);
            const float v = kSingleTable[u0] + (kSingleTable[u1] - kSingleTable[u0]) * (u - static_cast<float>(u0));
            const double norm = power(a, 1.1f) * std::pow(10.0, v / 20.0);
            // Dividing by the level at each tap point undoes what the lines before it have lost.
            // Here the table's correction sits in the taps; the other two structures put it in the
            // input gain.
            for (std::size_t i = 0; i < kTaps; ++i)
                a.taps[i] = static_cast<float>(a.taps[i] * norm / cumulative[0][i]);
            inGainP = static_cast<float>(std::min(headroom(loopGain[0]), 10000.0));
        }
        else if (structure == kParallel)
        {
            const float c = std::clamp(2.0f * e + 2.0f, 0.0f, 4.0f);
            const int c0 = static_cast<int>(std::floor(c));
            const int c1 = std::min(c0 + 1, 4);
            const float v = Bilinear(kParallelTable, r0, r1, fr, c, c0, c1);
            inGainP = static_cast<float>(std::min(headroom(loopGain[0]) * std::pow(10.0, v / 20.0), 10000.0));
            // One factor serves both sets, because their raw taps are equal in this structure.
            const double norm = power(a, 1.2f);
            for (std::size_t i = 0; i < kTaps; ++i)
            {
                a.taps[i] = static_cast<float>(a.taps[i] * norm / cumulative[0][i]);
                b.taps[i] = static_cast<float>(b.taps[i] * norm / cumulative[0][i]);
            }
        }
        else
        {
            const float c = std::clamp(4.0f * e + 4.0f, 0.0f, 8.0f);
            const int c0 = static_cast<int>(std::floor(c));
            const int c1 = std::min(c0 + 1, 8);
            const float v = Bilinear(kSerialTable, r0, r1, fr, c, c0, c1);
            // Makes up the first stage's loop loss, with the floor limiting the boost to 10000.
            interStage = static_cast<float>(1.0 / std::max(loopGain[0], 1e-4));
            inGainP = static_cast<float>(std::min(headroom(loopGain[0]) * std::pow(10.0, v / 20.0), 10000.0));
            stageP = static_cast<float>(std::min(headroom(loopGain[1]), 10000.0));
            const double norm = power(b, 1.2f);
            for (std::size_t i = 0; i < kTaps; ++i)
                b.taps[i] = static_cast<float>(b.taps[i] * norm / cumulative[1][i]);
        }
        inGain = std::min(inGain, inGainP);
        stage = std::min(stage, stageP);
    }
    if (serial)
    {
        // A rise takes a second and a fall a millisecond: 48000 against 48 samples at 48 kHz.
        const bool rising = interStage > interStageGlide.current;
        interStageGlide.SetTarget(interStage, static_cast<std::uint64_t>(sampleRate * (rising ? 1.0f : 0.001f)));
    }
    // Gains fall quickly but rise over about the decay time, so the tail already in the network is
    // not joined by a sudden jump in input. The time comes from the settings and not T0, which
    // keeps freeze from asking for 10000 s.
    const auto glideFor = [&](const Glide& glide, float target)
    {
        if (!(target > glide.current))
            return static_cast<std::uint64_t>(sampleRate * 0.001f);
        return static_cast<std::uint64_t>(std::clamp(d * 0.1f * room, 0.1f, 10.0f) * sampleRate);
    };
    inputGainGlide.SetTarget(inGain, glideFor(inputGainGlide, inGain));
    stageGainGlide.SetTarget(stage, glideFor(stageGainGlide, stage));
}
} // namespace vyr
