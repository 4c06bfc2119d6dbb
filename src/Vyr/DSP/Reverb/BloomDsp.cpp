#include "Vyr/DSP/Reverb/BloomDsp.h"

#include "Vyr/DSP/HeldValue.h"
#include "Vyr/DSP/Primes.h"
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kMinRoom = 4.0f;
constexpr float kMaxRoom = 50.0f;
/** Shapes sampled when sizing the lines: a length is smooth in the shape, and the margin covers the steps. */
constexpr int kShapeSteps = 64;
constexpr double kSizingMargin = 1.03;
/** The random modulation moves a line by at most 20 cents half a swing either way. */
constexpr double kModulationRoom = 1.01;
/** The loop's high-pass. At the lowest frequencies the lattice all-passes delay the most and lose the least,
    so a loop mode a few hertz up would ring on for several decay times; 5 Hz takes those modes down while
    leaving the audible bass's decay alone (0.07 dB per round trip at 40 Hz). */
constexpr float kLoopHighPassHz = 5.0f;

// Level corrections (dB) of the three structures, by decay time (and rise).
constexpr float kSingleTable[9] = {0.252705f, 1.31777f, 1.7038f, 1.22626f, 1.2081f,
                                   1.24541f,  1.23945f, 1.26085f, 1.4495f};
constexpr float kParallelTable[11][5] = {
    {7.39595f, 4.01017f, 2.29113f, 1.28878f, 1.16136f},  {7.44689f, 4.20483f, 2.52018f, 1.47341f, 1.5131f},
    {7.70561f, 4.657f, 2.88669f, 1.86318f, 2.19026f},    {8.22585f, 5.30452f, 3.39514f, 2.48631f, 3.15902f},
    {9.0227f, 6.11715f, 4.08495f, 3.34761f, 4.40136f},   {10.0674f, 7.11819f, 5.02228f, 4.50067f, 5.82531f},
    {11.4056f, 8.3589f, 6.2269f, 5.95337f, 7.51531f},    {13.1108f, 9.92759f, 7.79597f, 7.77235f, 9.55011f},
    {15.3282f, 12.0301f, 9.91051f, 10.1293f, 12.093f},   {18.4363f, 15.0046f, 12.9466f, 13.3944f, 15.5066f},
    {23.4567f, 19.8926f, 17.9224f, 18.5899f, 20.8345f}};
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
    const float a = table[r0][c0] * (1.0f - fr) + table[r1][c0] * fr;
    const float b = table[r0][c1] * (1.0f - fr) + table[r1][c1] * fr;
    return a + (b - a) * (c - static_cast<float>(c0));
}

/** The entry a line takes of the sorted lengths, and a tank's main delay. */
std::size_t LineEntry(bool serial, std::size_t set, std::size_t tank, std::size_t line) noexcept
{
    return serial ? 2 * set + 4 * line + tank : 2 * line + tank;
}
std::size_t MainEntry(bool serial, std::size_t set, std::size_t tank) noexcept
{
    return serial ? 2 * set + 28 + tank : 14 + tank;
}

/** The longest each line and each main delay gets at this rate, over every shape and structure. */
struct Capacities
{
    std::uint64_t line[2][2][BloomDsp::kLines]{};
    std::uint64_t main[2][2]{};
    std::uint64_t preDelay = 0;
};

/** Above any gap between primes of the lengths here: a length is at most its raw value plus this. */
constexpr double kPrimeGap = 160.0;

/** The unrounded lengths of a structure, ascending (c^k by repeated products: a voice start runs this). */
std::size_t RawDelayLengths(bool serial, double room, double shapeValue, double sr, double* out) noexcept
{
    const std::size_t n = serial ? 32 : 16;
    const double c = serial ? std::pow(2.0 * std::pow(2.0, 4.0 * shapeValue), -1.0 / 31.0)
                            : std::pow(2.0 * std::pow(2.0, 3.0 * shapeValue), -1.0 / 15.0);
    const double base = room * (serial ? 0.09411764705882353 : 0.047058823529411764) * sr * (1.0 - c);
    const double norm = 1.0 / (1.0 - std::pow(c, static_cast<double>(n + 1)));
    double power = 1.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        out[n - 1 - k] = std::max(2.0, base * power * norm);
        power *= c;
    }
    return n;
}

Capacities ComputeCapacities(float sampleRate)
{
    Capacities caps;
    double lengths[32];
    for (int step = 0; step <= kShapeSteps; ++step)
        for (bool serial : {false, true})
        {
            RawDelayLengths(serial, kMaxRoom, static_cast<double>(step) / kShapeSteps, sampleRate, lengths);
            const auto rounded = [&](std::size_t entry)
            { return static_cast<std::uint64_t>(lengths[entry] + kPrimeGap); };
            for (std::size_t s = 0; s < 2; ++s)
                for (std::size_t p = 0; p < 2; ++p)
                {
                    for (std::size_t i = 0; i < BloomDsp::kLines; ++i)
                        caps.line[s][p][i] = std::max(caps.line[s][p][i], rounded(LineEntry(serial, s, p, i)));
                    caps.main[s][p] = std::max(caps.main[s][p], rounded(MainEntry(serial, s, p)));
                }
        }
    for (auto& set : caps.line)
        for (auto& tank : set)
            for (std::uint64_t& c : tank)
                c = static_cast<std::uint64_t>(std::ceil(static_cast<double>(c) * kSizingMargin * kModulationRoom)) + 4;
    // The main delay swings by at most half its length either way.
    for (auto& set : caps.main)
        for (std::uint64_t& c : set)
            c = static_cast<std::uint64_t>(std::ceil(static_cast<double>(c) * kSizingMargin * 1.5)) +
                2 * BloomDsp::kChunk + 8;
    caps.preDelay = static_cast<std::uint64_t>(0.25f * sampleRate) + 64;
    return caps;
}

/** A decay multiplier where it is used: 0.1 to 10, 1 for a value that is not a number. */
float Multiplier(float v) noexcept
{
    return HeldOr(v, 0.1f, 10.0f, 1.0f);
}

double NormFreq(float hz, float sampleRate) noexcept
{
    return static_cast<double>(std::min(hz, 0.49f * sampleRate) / sampleRate);
}

/** The three-band decay for per-pass exponent k (the mid band's gain is 10^k); answers whether the bands are
    alike, the filter then being the plain gain `flatGain`. */
bool DesignDecayFilter(BiquadState& filter, float& flatGain, double k, double decayLow, double decayHigh, double wL,
                       double wH) noexcept
{
    const double gLow = std::pow(10.0, k / decayLow);
    const double gMid = std::pow(10.0, k);
    const double gHigh = std::pow(10.0, k / decayHigh);
    BiquadCoefficients c;
    DesignShelfPairLinear(c, gLow, gMid, gHigh, wL, wH);
    filter.SetCoefficients(c);
    flatGain = static_cast<float>(gMid);
    return decayLow == 1.0 && decayHigh == 1.0;
}

void HadamardPair(float* a, float* b, std::size_t n) noexcept
{
    float* pair[2] = {a, b};
    VecHadamard(pair, n, 1, true);
}
} // namespace

// ---- Lines ------------------------------------------------------------------------------------------------

void BloomDsp::Line::Clear() noexcept
{
    filter.ResetState();
    delay.Clear();
    lastRandom = 0.0f;
    move.Rest(static_cast<double>(length));
}

void BloomDsp::Line::Process(float* x, std::size_t n) noexcept
{
    alignas(16) float read[kChunk];
    alignas(16) float work[kChunk];
    const float g = coefficient;
    const float h = std::sqrt(std::max(0.0f, 1.0f - g * g));
    for (std::size_t done = 0; done < n;)
    {
        std::size_t len = n - done;
        if (move.IsResting() && depth > 0.0f)
        {
            // A fresh random detune every period: the delay follows length x 2^(-depth r / 1200).
            const float r = -0.5f + static_cast<float>(random()) * 2.3283064e-10f;
            const auto current = static_cast<float>(move.to);
            const float target = current * std::exp2(depth * -0.00083333335f * (r - lastRandom));
            lastRandom = r;
            move.from = move.to;
            move.to = target;
            move.elapsed = 0;
            move.period = target != current ? static_cast<std::uint64_t>(target) : 0;
        }
        if (!move.IsResting())
            len = std::min<std::size_t>(len, move.period - move.elapsed);
        // Read before write: a chunk never reaches samples it has yet to write.
        const auto shortest = static_cast<std::size_t>(std::min(move.Current(), move.to));
        len = std::max<std::size_t>(1, std::min(len, shortest));
        const double start = move.Current();
        const double end = move.At(move.elapsed + len);
        move.elapsed = std::min(move.elapsed + len, move.period);
        float* chunk = x + done;
        delay.Read(read, len, start, end);
        VecScale(len, chunk, work, h);
        VecAddScaled(work, read, len, -g);
        if (flat)
            VecScaleInPlace(len, work, flatGain);
        else
            filter.Process(work, len);
        delay.Write(work, len);
        delay.Advance(len);
        VecScaleInPlace(len, chunk, g);
        VecAddScaled(chunk, read, len, h);
        done += len;
    }
}

// ---- Kernel -----------------------------------------------------------------------------------------------

BloomDsp::BloomDsp(const BloomDsp& o) noexcept
    : modDepth(o.modDepth), modRate(o.modRate), roomSize(o.roomSize), decayTime(o.decayTime), decayLow(o.decayLow),
      decayMid(o.decayMid), decayHigh(o.decayHigh), freqLow(o.freqLow), freqHigh(o.freqHigh), rise(o.rise),
      mix(o.mix), shape(o.shape), freeze(o.freeze), diffusion(o.diffusion), width(o.width), rolloff(o.rolloff),
      preDelay(o.preDelay), tapAmount(o.tapAmount), reverbGain(o.reverbGain), tapoutMode(o.tapoutMode),
      structuralMode(o.structuralMode)
{
}

void BloomDsp::StoreGliding(float& field, float value, Glide& glide) noexcept
{
    if (field == value)
        return;
    field = value;
    glide.SetTarget(value, static_cast<std::uint64_t>(sampleRate * 0.2f));
    dirty |= kDecay;
}

std::size_t BloomDsp::ComputeDelayLengths(bool serial, double room, double shapeValue, double sr,
                                          std::uint32_t* out)
{
    const std::size_t n = serial ? 32 : 16;
    const double c = serial ? std::pow(2.0 * std::pow(2.0, 4.0 * shapeValue), -1.0 / 31.0)
                            : std::pow(2.0 * std::pow(2.0, 3.0 * shapeValue), -1.0 / 15.0);
    const double base = room * (serial ? 0.09411764705882353 : 0.047058823529411764) * sr * (1.0 - c);
    const double norm = 1.0 / (1.0 - std::pow(c, static_cast<double>(n + 1)));
    for (std::size_t k = 0; k < n; ++k)
    {
        const double raw = std::max(2.0, base * std::pow(c, static_cast<double>(k)) * norm);
        out[k] = static_cast<std::uint32_t>(NextPrime(static_cast<std::uint64_t>(raw)));
    }
    std::sort(out, out + n);
    return n;
}

std::size_t BloomDsp::MemoryFloats(float sr)
{
    if (!(sr > 0.0f))
        return 0;
    const Capacities caps = ComputeCapacities(sr);
    std::size_t floats = 2 * dsp::PhantomDelay::FloatsFor(kChunk, caps.preDelay);
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t p = 0; p < 2; ++p)
        {
            floats += dsp::PhantomDelay::FloatsFor(kChunk, caps.main[s][p]);
            for (std::uint64_t c : caps.line[s][p])
                floats += dsp::PhantomDelay::FloatsFor(kChunk, c);
        }
    return floats;
}

void BloomDsp::Prepare(std::uint32_t, std::size_t channels, float sr, MemoryPool* pool)
{
    prepared = false;
    numChannels = std::min<std::size_t>(channels, 2);
    sampleRate = sr;
    if (!(sr > 0.0f))
        return;
    const std::size_t floats = MemoryFloats(sr);
    float* memory = kernelMemory.Take(pool, floats);
    if (memory == nullptr)
        return;

    const Capacities caps = ComputeCapacities(sr);
    const float dcPole = OnePoleFilter::CoefficientFromFrequency(kLoopHighPassHz / sr);
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t p = 0; p < 2; ++p)
        {
            Tank& tank = sets[s][p];
            tank.lfo = dsp::LFOHelper();
            tank.lfo.SetSampleRate(sr);
            tank.lfo.phase = p == 0 ? 0u : 0x80000000u;
            tank.preDelayLine.interpolation = 1;
            if (s == 0)
            {
                tank.preDelayLine.Attach(memory, kChunk, caps.preDelay);
                memory += dsp::PhantomDelay::FloatsFor(kChunk, caps.preDelay);
            }
            tank.mainDelay.interpolation = 1;
            tank.mainMemory = memory;
            tank.mainCapacity = caps.main[s][p];
            memory += dsp::PhantomDelay::FloatsFor(kChunk, caps.main[s][p]);
            for (std::size_t i = 0; i < kLines; ++i)
            {
                Line& line = tank.lines[i];
                line.memory = memory;
                line.capacity = caps.line[s][p][i];
                line.delay.interpolation = 1;
                memory += dsp::PhantomDelay::FloatsFor(kChunk, line.capacity);
            }
            tank.rolloff.s = 0.0f;
            tank.dcBlock.c = dcPole;
            tank.dcBlock.s = 0.0f;
            tank.mainFilter.ResetState();
        }
    prepared = true;
    stepPosition = 0;
    preDelayGlide.SetTarget(HeldOr(preDelay, 0.0f, kMaxPreDelayMs, 0.0f) * 0.001f * sr, 0);
    interStageGlide.SetTarget(1.0f, 0);
    decayTimeGlide.SetTarget(decayTime, 0);
    riseGlide.SetTarget(rise, 0);
    diffusionGlide.SetTarget(diffusion, 0);
    UpdateStructure();
    UpdateRolloff();
    ClearNetwork();
    // A new network has no earlier gains to glide from: a voice's first notes must not be faded in.
    inputGainGlide.SetTarget(inputGainGlide.target, 0);
    stageGainGlide.SetTarget(stageGainGlide.target, 0);
    interStageGlide.SetTarget(interStageGlide.target, 0);
    dirty = 0;
}

void BloomDsp::ClearNetwork() noexcept
{
    for (TankSet& set : sets)
        for (Tank& tank : set)
        {
            for (Line& line : tank.lines)
                line.Clear();
            tank.rolloff.s = 0.0f;
            tank.dcBlock.s = 0.0f;
            tank.mainFilter.ResetState();
            tank.mainDelay.Clear();
            tank.preDelayLine.Clear();
        }
}

void BloomDsp::Reset() noexcept
{
    if (prepared)
        ClearNetwork();
}

std::int32_t BloomDsp::GetTailLength() const noexcept
{
    if (freeze || !prepared)
        return -1;
    const float longest = std::max({Multiplier(decayLow), 1.0f, Multiplier(decayHigh)});
    const float seconds = HeldOr(preDelay, 0.0f, kMaxPreDelayMs, 0.0f) * 0.001f +
                          longest * 0.2f * Multiplier(decayTime) * HeldOr(roomSize, kMinRoom, kMaxRoom, 20.0f);
    return static_cast<std::int32_t>(seconds * sampleRate);
}

void BloomDsp::UpdateStructure() noexcept
{
    if (!prepared)
        return;
    std::uint32_t lengths[32];
    const bool serial = structuralMode == kSerial;
    ComputeDelayLengths(serial, HeldOr(roomSize, kMinRoom, kMaxRoom, 20.0f), HeldOr(shape, 0.0f, 1.0f, 0.3f), sampleRate,
                        lengths);
    AssignDelayLengths(lengths, serial);
    UpdateDecay();
    UpdateModulation();
}

void BloomDsp::AssignDelayLengths(const std::uint32_t* lengths, bool serial) noexcept
{
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t p = 0; p < 2; ++p)
        {
            Tank& tank = sets[s][p];
            for (std::size_t i = 0; i < kLines; ++i)
            {
                Line& line = tank.lines[i];
                const std::uint64_t room =
                    static_cast<std::uint64_t>(std::floor(static_cast<double>(line.capacity) / kModulationRoom)) - 2;
                line.length = std::min<std::uint64_t>(lengths[LineEntry(serial, s, p, i)], room);
                // Only the span the line uses is taken, so that a change clears no more than it needs.
                const auto span = std::min<std::uint64_t>(
                    line.capacity,
                    static_cast<std::uint64_t>(std::ceil(static_cast<double>(line.length) * kModulationRoom)) + 4);
                line.delay.Attach(line.memory, kChunk, span);
                line.random.seed(static_cast<std::uint32_t>(i));
                line.Clear();
            }
            const std::uint64_t mainRoom = (tank.mainCapacity - 2 * kChunk - 8) * 2 / 3;
            tank.baseLength = static_cast<float>(std::min<std::uint64_t>(lengths[MainEntry(serial, s, p)], mainRoom));
            const auto mainSpan = std::min<std::uint64_t>(
                tank.mainCapacity, static_cast<std::uint64_t>(std::ceil(tank.baseLength * 1.5)) + 2 * kChunk + 8);
            tank.mainDelay.Attach(tank.mainMemory, kChunk, mainSpan);
            tank.currentLength = tank.baseLength;
            tank.stepStart = tank.baseLength;
            tank.stepDelta = 0.0;
        }
}

void BloomDsp::UpdateModulation() noexcept
{
    if (!prepared)
        return;
    const float depth = HeldOr(modDepth, 0.0f, 20.0f, 0.0f);
    const float rate = HeldOr(modRate, 0.1f, 10.0f, 1.0f);
    const bool parallel = structuralMode == kParallel;
    for (TankSet& set : sets)
        for (Tank& tank : set)
        {
            float a = (sampleRate * 0.6931472f * depth) / (7539.8228f * rate * tank.baseLength);
            a = std::min(a, 0.5f);
            tank.modAmplitude = parallel ? 0.0f : a * tank.baseLength;
            tank.lfo.SetFrequency(rate);
            for (Line& line : tank.lines)
                line.depth = parallel ? 0.0f : depth;
        }
}

void BloomDsp::UpdateRolloff() noexcept
{
    if (!prepared)
        return;
    const float pole = static_cast<float>(
        OnePoleFilter::CoefficientFromFrequency(NormFreq(HeldOr(rolloff, 2000.0f, 20000.0f, 20000.0f), sampleRate)));
    for (TankSet& set : sets)
        for (Tank& tank : set)
            tank.rolloff.c = pole;
}

void BloomDsp::UpdateDecay() noexcept
{
    if (!prepared)
        return;
    const float room = HeldOr(roomSize, kMinRoom, kMaxRoom, 20.0f);
    const float d = Multiplier(decayTimeGlide.current);
    const float r = HeldOr(riseGlide.current, 0.0f, 1.0f, 0.5f);
    const double T0 = freeze ? 10000.0 : static_cast<double>(d * 0.1f * room);
    const double low = Multiplier(decayLow);
    const double high = Multiplier(decayHigh);
    const float g = 0.418f * HeldOr(diffusionGlide.current, 0.0f, 1.0f, 1.0f) + 0.2f;
    const double g2 = static_cast<double>(g) * g;
    for (TankSet& set : sets)
        for (Tank& tank : set)
            for (Line& line : tank.lines)
                line.coefficient = g;
    const double wL = NormFreq(HeldOr(freqLow, 10.0f, 1000.0f, 250.0f), sampleRate);
    const double wH = NormFreq(HeldOr(freqHigh, 2000.0f, 20000.0f, 12000.0f), sampleRate);
    const float x = 10.0f * r;
    const int r0 = std::clamp(static_cast<int>(std::floor(x)), 0, 10);
    const int r1 = std::min(r0 + 1, 10);
    const float fr = x - static_cast<float>(r0);
    const std::int32_t structure = std::clamp(structuralMode, 0, 2);
    const bool serial = structure == kSerial;
    const bool parallel = structure == kParallel;
    const std::int32_t mode = std::clamp(tapoutMode, 0, 4);
    const float amount = HeldOr(tapAmount, 0.0f, 1.0f, 1.0f);
    const double sr = sampleRate;
    const float e = std::log10(d);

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
                double m = 1.0;
                if (s == 0 && serial)
                    m = 0.9 * r + 0.1;
                else if (s == 1 && parallel)
                    m = 0.8 * r + 0.1;
                const double k = -3.0 * static_cast<double>(line.length) / (sr * T0 * m);
                const bool wasFlat = line.flat;
                line.flat = DesignDecayFilter(line.filter, line.flatGain, k, low, high, wL, wH);
                // A filter that comes back into use starts from rest, not from what it held before.
                if (wasFlat && !line.flat)
                    line.filter.ResetState();
                cumulative[s][i] = cumul;
                float tap = 0.0f;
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
                        tap = static_cast<float>(cumul);
                        break;
                    case 2:
                        tap = 0.0f;
                        break;
                    case 3:
                    {
                        float t = static_cast<float>(i) / 7.0f;
                        const float q = 10.0f * amount;
                        if (q != 0.0f)
                            t = std::expm1(t * q) / std::expm1(q);
                        tap = t;
                        break;
                    }
                    default:
                        tap = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(i) - 7.0f * amount));
                        break;
                    }
                tank.taps[i] = tap;
                const double G = std::max(std::pow(10.0, k), std::pow(10.0, k / low));
                const double G2 = G * G;
                cumul *= std::sqrt(((1.0 - g2) * (1.0 - g2) * G2) / (1.0 - g2 * G2) + g2);
            }
            const double k = -3.0 * static_cast<double>(tank.baseLength) / (sr * T0);
            const bool mainWasFlat = tank.mainFlat;
            tank.mainFlat = DesignDecayFilter(tank.mainFilter, tank.mainFlatGain, k, low, high, wL, wH);
            if (mainWasFlat && !tank.mainFlat)
                tank.mainFilter.ResetState();
            const double Gm = std::max(std::pow(10.0, k), std::pow(10.0, k / low));
            cumulative[s][kLines] = cumul;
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
        const auto headroom = [](double lg) { return std::sqrt(std::max(0.0, 1.0 - lg * lg)); };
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
        const bool rising = interStage > interStageGlide.current;
        interStageGlide.SetTarget(interStage, static_cast<std::uint64_t>(sampleRate * (rising ? 1.0f : 0.001f)));
    }
    const auto glideFor = [&](const Glide& glide, float target)
    {
        if (!(target > glide.current))
            return static_cast<std::uint64_t>(sampleRate * 0.001f);
        return static_cast<std::uint64_t>(std::clamp(d * 0.1f * room, 0.1f, 10.0f) * sampleRate);
    };
    inputGainGlide.SetTarget(inGain, glideFor(inputGainGlide, inGain));
    stageGainGlide.SetTarget(stage, glideFor(stageGainGlide, stage));
}

void BloomDsp::ApplyPendingChanges() noexcept
{
    if (dirty == 0)
        return;
    const std::uint8_t handled = dirty;
    dirty = 0;
    if ((handled & kRolloff) != 0)
        UpdateRolloff();
    if ((handled & kStructure) != 0)
        UpdateStructure();
    else
    {
        if ((handled & kDecay) != 0)
            UpdateDecay();
        if ((handled & kModulation) != 0)
            UpdateModulation();
    }
    if ((handled & kPreDelay) != 0)
    {
        const float target = HeldOr(preDelay, 0.0f, kMaxPreDelayMs, 0.0f) * 0.001f * sampleRate;
        // Half a sample per sample: the pre-delay moves without a jump.
        const auto samples = static_cast<std::uint64_t>(2.0f * std::fabs(target - preDelayGlide.current));
        preDelayGlide.SetTarget(target, samples);
    }
    if ((handled & kStructure) != 0)
        ClearNetwork();
}

void BloomDsp::Process(float* const* channels, std::size_t channelCount, std::size_t n) noexcept
{
    if (!prepared)
        return;
    const std::size_t used = std::min(channelCount, numChannels);
    if (used == 0)
        return;
    for (std::size_t offset = 0; offset < n;)
    {
        const std::size_t m = std::min(kChunk - stepPosition, n - offset);
        // While the decay time, rise or diffusion glides, the decay is designed anew every chunk.
        const bool gliding = !decayTimeGlide.IsResting() || !riseGlide.IsResting() || !diffusionGlide.IsResting();
        if (gliding)
            dirty |= kDecay;
        ApplyPendingChanges();
        ProcessChunk(channels, used, offset, m);
        if (gliding)
        {
            decayTimeGlide.Advance(m);
            riseGlide.Advance(m);
            diffusionGlide.Advance(m);
            // The glides' final values reach the decay in the next chunk.
            dirty |= kDecay;
        }
        offset += m;
    }
}

void BloomDsp::RunTank(Tank& tank, std::size_t m, float* fb) noexcept
{
    const bool parallel = structuralMode == kParallel;
    if (stepPosition == 0)
    {
        tank.lfo.phase += tank.lfo.increment * static_cast<std::uint32_t>(kChunk);
        const double a = parallel ? 0.0 : static_cast<double>(tank.modAmplitude);
        const double value = tank.lfo.Value();
        const auto step = static_cast<double>(kChunk);
        const double delta = std::clamp((tank.baseLength - tank.currentLength) + value * a, -step, step);
        const auto longest = static_cast<double>(tank.mainDelay.GetMaxDelay() - 4);
        const double shortest = step + 4.0;
        tank.stepStart = std::clamp(tank.currentLength, shortest, longest);
        tank.stepDelta = std::clamp(tank.stepStart + delta, shortest, longest) - tank.stepStart;
    }
    const auto step = static_cast<double>(kChunk);
    const double from = tank.stepStart + tank.stepDelta * static_cast<double>(stepPosition) / step;
    const double to = tank.stepStart + tank.stepDelta * static_cast<double>(stepPosition + m) / step;
    tank.mainDelay.Read(fb, m, from, to);
    tank.currentLength = to;
    if (tank.mainFlat)
        VecScaleInPlace(m, fb, tank.mainFlatGain);
    else
        tank.mainFilter.Process(fb, m);
}

void BloomDsp::ProcessChunk(float* const* channels, std::size_t channelCount, std::size_t offset,
                            std::size_t m) noexcept
{
    alignas(16) float inL[kChunk], inR[kChunk];
    alignas(16) float xL[kChunk], xR[kChunk];
    alignas(16) float tL[kChunk], tR[kChunk];
    alignas(16) float fbL[kChunk], fbR[kChunk];
    alignas(16) float out[2][2][kChunk];
    alignas(16) float ramp[kChunk];
    float* const left = channels[0] + offset;
    float* const right = channelCount > 1 ? channels[1] + offset : left;

    // 1. Pre-delay (write before read: a pre-delay of 0 passes the chunk itself).
    const double start = preDelayGlide.current;
    preDelayGlide.Advance(m);
    const double end = preDelayGlide.current;
    VecCopy(m, left, inL);
    VecCopy(m, right, inR);
    for (std::size_t p = 0; p < 2; ++p)
    {
        dsp::PhantomDelay& line = sets[0][p].preDelayLine;
        float* in = p == 0 ? inL : inR;
        line.Write(in, m);
        line.Read(in, m, start, end);
        line.Advance(m);
    }

    // 2. Input gain.
    if (inputGainGlide.IsResting())
    {
        VecScaleInPlace(m, inL, inputGainGlide.current);
        VecScaleInPlace(m, inR, inputGainGlide.current);
    }
    else
    {
        inputGainGlide.Render(ramp, m);
        VecMulInPlace(m, ramp, inL);
        VecMulInPlace(m, ramp, inR);
    }

    // 3. Passes: set A, and set B outside "Single".
    const std::int32_t structure = std::clamp(structuralMode, 0, 2);
    const std::size_t passes = structure == kSingle ? 1 : 2;
    for (std::size_t pass = 0; pass < passes; ++pass)
    {
        TankSet& set = sets[pass];
        float* outL = out[pass][0];
        float* outR = out[pass][1];
        VecZero(m, outL);
        VecZero(m, outR);
        if (structure == kSerial && pass == 1)
        {
            VecCopy(m, fbL, inL);
            VecCopy(m, fbR, inR);
            for (Glide* glide : {&interStageGlide, &stageGainGlide})
            {
                if (glide->IsResting())
                {
                    VecScaleInPlace(m, inL, glide->current);
                    VecScaleInPlace(m, inR, glide->current);
                }
                else
                {
                    glide->Render(ramp, m);
                    VecMulInPlace(m, ramp, inL);
                    VecMulInPlace(m, ramp, inR);
                }
            }
        }
        RunTank(set[0], m, fbL);
        RunTank(set[1], m, fbR);
        VecAdd(m, inL, fbL, xL);
        VecAdd(m, inR, fbR, xR);
        set[0].dcBlock.ProcessHighPass(xL, xL, m);
        set[0].rolloff.ProcessLowPass(xL, xL, m);
        set[1].dcBlock.ProcessHighPass(xR, xR, m);
        set[1].rolloff.ProcessLowPass(xR, xR, m);
        for (std::size_t i = 0; i < kLines; ++i)
        {
            HadamardPair(xL, xR, m);
            const float tapL = set[0].taps[i];
            const float tapR = set[1].taps[i];
            const bool tapped = tapL != 0.0f || tapR != 0.0f;
            if (tapped)
                VecCopy(m, xL, tL);
            set[0].lines[i].Process(xL, m);
            if (tapped)
                VecCopy(m, xR, tR);
            set[1].lines[i].Process(xR, m);
            if (tapped)
            {
                if (i % 2 == 0)
                    HadamardPair(tL, tR, m);
                VecAddScaled(outL, tL, m, tapL);
                VecAddScaled(outR, tR, m, tapR);
            }
        }
        HadamardPair(xL, xR, m);
        for (std::size_t p = 0; p < 2; ++p)
        {
            set[p].mainDelay.Write(p == 0 ? xL : xR, m);
            set[p].mainDelay.Advance(m);
        }
        VecAddScaled(outL, xL, m, set[0].taps[kLines]);
        VecAddScaled(outR, xR, m, set[1].taps[kLines]);
    }

    // 4. Combine the passes.
    float* wetL = out[0][0];
    float* wetR = out[0][1];
    if (structure == kParallel)
    {
        VecSubInPlace(m, out[1][0], wetL);
        VecSubInPlace(m, out[1][1], wetR);
    }
    else if (structure == kSerial)
    {
        wetL = out[1][0];
        wetR = out[1][1];
    }

    // 5, 6. Width, then dry and wet at equal power.
    const float theta = 0.7853982f - HeldOr(width, 0.0f, 1.0f, 1.0f) * 0.7853982f;
    const float cosine = std::cos(theta);
    const float sine = std::sin(theta);
    const float amount = HeldOr(mix, 0.0f, 1.0f, 0.5f);
    const float dry = std::sqrt(1.0f - amount);
    const float wet = std::sqrt(amount) * std::pow(10.0f, HeldOr(reverbGain, -20.0f, 20.0f, 0.0f) / 20.0f);
    if (channelCount > 1)
    {
        for (std::size_t j = 0; j < m; ++j)
        {
            const float l = wetL[j] * cosine + wetR[j] * sine;
            const float r = wetR[j] * cosine + wetL[j] * sine;
            left[j] = left[j] * dry + l * wet;
            right[j] = right[j] * dry + r * wet;
        }
    }
    else
    {
        const float both = (cosine + sine) * 0.5f * wet;
        for (std::size_t j = 0; j < m; ++j)
            left[j] = left[j] * dry + (wetL[j] + wetR[j]) * both;
    }
    stepPosition = (stepPosition + m) % kChunk;
}
} // namespace vyr
