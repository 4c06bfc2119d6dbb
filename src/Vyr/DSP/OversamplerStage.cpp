#include "Vyr/DSP/OversamplerStage.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
/** One path of a half-band: the chain of allpass sections on one input sample. */
inline float RunPath(float in, float& x, float* y, const float* c, std::int32_t sections) noexcept
{
    float previousIn = x;
    x = in;
    for (std::int32_t j = 0; j < sections; ++j)
    {
        const float out = (in - y[j]) * c[j] + previousIn;
        previousIn = y[j];
        y[j] = out;
        in = out;
    }
    return in;
}

/** One down stage with its histories in locals for a section count known at compile time: the recursions then
    run in registers instead of through memory (a store and a reload on every section's chain). */
template <std::int32_t Sections>
struct DownStageInRegisters
{
    explicit DownStageInRegisters(const OversamplerStage::HalfBand& s) noexcept : xA(s.xA), xB(s.xB)
    {
        for (std::int32_t j = 0; j < Sections; ++j)
        {
            const auto k = static_cast<std::size_t>(j);
            yA[j] = s.yA[k];
            yB[j] = s.yB[k];
            cA[j] = s.cA[k];
            cB[j] = s.cB[k];
        }
    }
    void StoreTo(OversamplerStage::HalfBand& s) const noexcept
    {
        s.xA = xA;
        s.xB = xB;
        for (std::int32_t j = 0; j < Sections; ++j)
        {
            s.yA[static_cast<std::size_t>(j)] = yA[j];
            s.yB[static_cast<std::size_t>(j)] = yB[j];
        }
    }
    /** Two inputs in, one output. */
    float Step(float even, float odd) noexcept
    {
        const float b = RunPath(even, xB, yB, cB, Sections);
        const float a = RunPath(odd, xA, yA, cA, Sections);
        return 0.5f * (a + b);
    }

    float xA, xB;
    float yA[Sections], yB[Sections], cA[Sections], cB[Sections];
};

template <std::int32_t Sections>
void DownsampleWithSections(OversamplerStage::HalfBand& s, float* dst, const float* src, std::int32_t n) noexcept
{
    DownStageInRegisters<Sections> stage(s);
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = stage.Step(src[2 * i], src[2 * i + 1]);
    stage.StoreTo(s);
}

/** Two down stages in one loop, n outputs from 4n inputs. Each stage's recursions are a chain of dependent
    steps, so one stage alone waits on them; run together, the two chains overlap. The operations and their
    order per stage are those of two separate passes. */
template <std::int32_t Upper, std::int32_t Lower>
void DownsampleTwoStages(OversamplerStage::HalfBand& upper, OversamplerStage::HalfBand& lower, float* dst,
                         const float* src, std::int32_t n) noexcept
{
    DownStageInRegisters<Upper> first(upper);
    DownStageInRegisters<Lower> second(lower);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const float even = first.Step(src[4 * i], src[4 * i + 1]);
        const float odd = first.Step(src[4 * i + 2], src[4 * i + 3]);
        dst[i] = second.Step(even, odd);
    }
    first.StoreTo(upper);
    second.StoreTo(lower);
}

using TwoStagePass = void (*)(OversamplerStage::HalfBand&, OversamplerStage::HalfBand&, float*, const float*,
                              std::int32_t) noexcept;

/** The two-stage passes by section counts 1 to 4 of the upper and the lower stage. */
template <std::size_t... Index>
constexpr std::array<TwoStagePass, sizeof...(Index)> MakeTwoStagePasses(std::index_sequence<Index...>) noexcept
{
    return {&DownsampleTwoStages<static_cast<std::int32_t>(Index / 4 + 1), static_cast<std::int32_t>(Index % 4 + 1)>...};
}
constexpr auto kTwoStagePasses = MakeTwoStagePasses(std::make_index_sequence<16>());
} // namespace

double OversamplerStage::GuardedEdge(double edgeHz, double sampleRate) noexcept
{
    if (!(sampleRate > 0.0))
        return kWidestEdge;
    return std::min(edgeHz, kWidestEdge * sampleRate) / sampleRate;
}

void OversamplerStage::Clear() noexcept
{
    for (HalfBand& stage : stages)
        stage.sections = 0;
}

void OversamplerStage::Reset() noexcept
{
    for (HalfBand& stage : stages)
    {
        stage.xA = 0.0f;
        stage.xB = 0.0f;
        stage.yA.fill(0.0f);
        stage.yB.fill(0.0f);
    }
}

void OversamplerStage::Design(double passbandEdge, double stopbandDb)
{
    const double a =
        std::isnan(passbandEdge) ? kMaxPassbandEdge : std::clamp(passbandEdge, 1e-4, kMaxPassbandEdge);
    double t = std::pow(10.0, -stopbandDb / 20.0);
    t = t * t / (1.0 - t * t);
    const double L = std::log(t * t / 16.0);
    for (std::int32_t s = 0; s < kStages; ++s)
    {
        const double tangent = std::tan(std::numbers::pi * a / std::exp2(s + 1));
        const double k = tangent * tangent;
        const double m = std::pow(1.0 - k * k, 0.25);
        const double e = (0.5 - 0.5 * m) / (1.0 + m);
        const double e4 = e * e * e * e;
        const double q = e + e * e4 * (2.0 + e4 * (15.0 + 150.0 * e4));
        const double estimate = std::ceil(L / (2.0 * std::log(q)) - 0.5);
        auto g = static_cast<std::uint32_t>(std::max(estimate, 1.0));
        std::uint32_t count = (g % 2 == 0) ? g : g + 1;
        // Steeper than four sections per path does not fit; the callers' settings never ask for it.
        count = std::min<std::uint32_t>(count, 2 * kMaxSections);
        const double order = 2.0 * count + 1.0;
        double coef[2 * kMaxSections] = {};
        for (std::uint32_t c = 1; c <= count; ++c)
        {
            const double x = c * std::numbers::pi / order;
            const double num = std::sin(x) - std::pow(q, 2) * std::sin(3 * x) +
                               std::pow(q, 6) * std::sin(5 * x) - std::pow(q, 12) * std::sin(7 * x);
            const double den =
                -q * std::cos(2 * x) + std::pow(q, 4) * std::cos(4 * x) - std::pow(q, 9) * std::cos(6 * x);
            const double w = num * 2.0 * std::pow(q, 0.25) / (2.0 * den + 1.0);
            const double w2 = w * w;
            const double r = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
            coef[c - 1] = static_cast<float>((1.0 - r) / (1.0 + r));
        }
        HalfBand& stage = stages[static_cast<std::size_t>(s)];
        stage.sections = static_cast<std::int32_t>(count / 2);
        for (std::int32_t j = 0; j < stage.sections; ++j)
        {
            stage.cA[static_cast<std::size_t>(j)] = static_cast<float>(coef[2 * j]);
            stage.cB[static_cast<std::size_t>(j)] = static_cast<float>(coef[2 * j + 1]);
        }
    }
    Reset();
}

std::array<float, 2 * OversamplerStage::kMaxSections>
OversamplerStage::GetCoefficients(std::int32_t stage, std::int32_t& count) const noexcept
{
    std::array<float, 2 * kMaxSections> out{};
    const HalfBand& band = stages[static_cast<std::size_t>(stage)];
    count = 2 * band.sections;
    for (std::int32_t j = 0; j < band.sections; ++j)
    {
        out[static_cast<std::size_t>(2 * j)] = band.cA[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(2 * j + 1)] = band.cB[static_cast<std::size_t>(j)];
    }
    return out;
}

void OversamplerStage::UpsampleOneStage(std::int32_t index, float* dst, const float* src,
                                        std::int32_t n) noexcept
{
    HalfBand& s = stages[static_cast<std::size_t>(index)];
    if (s.sections == 0)
        return;
    // In place at the end of a buffer (Upsample): each output pair lands at or before the input it came
    // from, which has been read by then, so writing never overtakes reading.
    for (std::int32_t i = 0; i < n; ++i)
    {
        const float v = src[i];
        const float a = RunPath(v, s.xA, s.yA.data(), s.cA.data(), s.sections);
        const float b = RunPath(v, s.xB, s.yB.data(), s.cB.data(), s.sections);
        dst[2 * i] = a;
        dst[2 * i + 1] = b;
    }
}

void OversamplerStage::DownsampleOneStage(std::int32_t index, float* dst, const float* src,
                                          std::int32_t n) noexcept
{
    HalfBand& s = stages[static_cast<std::size_t>(index)];
    static_assert(kMaxSections == 4);
    switch (s.sections)
    {
    case 1: DownsampleWithSections<1>(s, dst, src, n); break;
    case 2: DownsampleWithSections<2>(s, dst, src, n); break;
    case 3: DownsampleWithSections<3>(s, dst, src, n); break;
    case 4: DownsampleWithSections<4>(s, dst, src, n); break;
    default: break;
    }
}

void OversamplerStage::Upsample(float* dst, const float* src, std::int32_t n, std::int32_t octaves) noexcept
{
    if (octaves <= 0)
        return;
    octaves = std::min(octaves, kStages);
    const std::int32_t total = n << octaves;
    for (std::int32_t s = 0; s < octaves; ++s)
    {
        const std::int32_t inCount = n << s;
        const float* in = s == 0 ? src : dst + (total - inCount);
        UpsampleOneStage(s, dst + (total - 2 * inCount), in, inCount);
    }
}

void OversamplerStage::Downsample(float* dst, float* src, std::int32_t n, std::int32_t octaves) noexcept
{
    if (octaves <= 0)
        return;
    static_assert(kMaxSections == 4);
    octaves = std::min(octaves, kStages);
    // From the highest stage down, two at a time where both are designed; stage s leaves n << s samples, the
    // last one in dst.
    for (std::int32_t stage = octaves - 1; stage >= 0;)
    {
        const HalfBand& upper = stages[static_cast<std::size_t>(stage)];
        if (stage >= 1)
        {
            HalfBand& lower = stages[static_cast<std::size_t>(stage - 1)];
            if (upper.sections >= 1 && lower.sections >= 1)
            {
                const auto pass = static_cast<std::size_t>((upper.sections - 1) * 4 + lower.sections - 1);
                kTwoStagePasses[pass](stages[static_cast<std::size_t>(stage)], lower, stage == 1 ? dst : src, src,
                                      n << (stage - 1));
                stage -= 2;
                continue;
            }
        }
        DownsampleOneStage(stage, stage == 0 ? dst : src, src, n << stage);
        --stage;
    }
}
} // namespace vyr
