#include "Vyr/DSP/PolyphaseResampler.h"

#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vyr
{
namespace
{
/** Enough taps for a steep cut-off at every ratio of common rates; more only for ratios whose terms exceed it. */
constexpr std::uint32_t kResamplerTaps = 1600;
/** Taps per phase at the least: with fewer the sinc spans too few input samples and the pass band loses its
    gain (44.1 to 192 kHz, 640 phases, came out 2.6 dB loud on 2.5 taps a phase). */
constexpr std::int64_t kMinTapsPerPhase = 8;
} // namespace

void ResampleWithPolyphaseFir(std::int32_t fromRate, std::int32_t toRate, std::uint32_t n, const float* src,
                              std::vector<float>& dst)
{
    if (fromRate <= 0 || toRate <= 0)
    {
        dst.assign(src, src + n);
        return;
    }
    const std::int64_t g = std::gcd(fromRate, toRate);
    const std::int64_t up = toRate / g;
    const std::int64_t down = fromRate / g;
    const std::int64_t o = std::max(up, down);
    const std::int64_t taps = std::max<std::int64_t>(o >= 1601 ? o : kResamplerTaps, kMinTapsPerPhase * up);

    std::vector<float> h(static_cast<std::size_t>(taps), 0.0f);
    const float step = static_cast<float>(M_PI) / static_cast<float>(o);
    for (std::int64_t i = 0; i + 1 < taps; ++i)
    {
        const float x = static_cast<float>(i + 1 - taps / 2) * step;
        h[static_cast<std::size_t>(i)] = x == 0.0f ? 1.0f : std::sin(x) / x;
    }
    ApplyKaiserWindow(h, 2, 12.0);
    double sum = 0.0;
    for (float v : h)
        sum += v;
    const float gain = static_cast<float>(static_cast<double>(up) / sum);
    for (float& v : h)
        v *= gain;

    // Zero-stuffed by up, filtered, decimated by down: output m sums taps i whose upsampled input index
    // m x down - i falls on a real sample.
    const std::int64_t pad = taps / (2 * up);
    const std::int64_t inputs = static_cast<std::int64_t>(n) + pad;
    const std::int64_t outputs = inputs * up / down;
    const std::int64_t trim = taps / (2 * down);
    const std::int64_t kept = trim > 0 && outputs > trim ? outputs - trim : outputs;
    const std::int64_t skip = outputs - kept;
    dst.assign(static_cast<std::size_t>(kept), 0.0f);
    for (std::int64_t m = skip; m < outputs; ++m)
    {
        const std::int64_t p = m * down;
        float acc = 0.0f;
        for (std::int64_t i = p % up; i < taps && i <= p; i += up)
        {
            const std::int64_t k = (p - i) / up;
            if (k < static_cast<std::int64_t>(n))
                acc += h[static_cast<std::size_t>(i)] * src[k];
        }
        dst[static_cast<std::size_t>(m - skip)] = acc;
    }
}
} // namespace vyr
