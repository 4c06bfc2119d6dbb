/*
 * Computes, for one rotor position, the delay and gain of the direct path and its wall
 * reflections. ComputeReflectionTaps walks a prefix of one shared image list, mirrors the source
 * and its rotation centre for each entry, finds where the path crosses the front face, and
 * multiplies wall, directivity, bend and spreading factors into the gain. The directivity comes
 * from coefficients that Update stores, so Update has to run before Gain when the distance
 * changes.
 */
#include "Vyr/Effects/Spatial/RotaryReflections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace vyr
{
namespace
{
constexpr double kRrSpeedOfSound = 340.0;

// Entry k is the distance of row k in kRrHornRows. Update interpolates between neighbours by
// ratio, so the distances must rise and the coefficients stay above 0.
constexpr std::array<double, 4> kRrDistances = {0.1, 0.5, 1.0, 2.0};
constexpr std::array<std::array<double, 6>, 4> kRrHornRows = {{
    {0.372095871171, 0.191532941563, 0.165766359404, 0.105304359477, 0.0751426604964, 0.090157807888},
    {0.570181785749, 0.12340453883, 0.109951669889, 0.0533562045875, 0.0798774686519, 0.063228332292},
    {0.615474136871, 0.111645765949, 0.110752011672, 0.0463069095304, 0.0745786628663, 0.0412425131118},
    {0.677489733705, 0.107903494372, 0.0847600971995, 0.0216718061533, 0.0780406391952, 0.0301342293742},
}};

/** Decibels per unit of reflection coefficient, by order. */
constexpr std::array<double, 4> kRrHornOrderGain = {1.0, -6.0, -11.0, -13.0};
constexpr std::array<double, 4> kRrDrumOrderGain = {1.0, -2.0, 0.0, 0.0};

constexpr std::array<double, 11> kRrHornLength = {0.929698, -0.017375, 0.012602, 0.019914,  0.005217, 0.01586,
                                                  0.004065, -0.002939, 0.002464, -0.008955, -0.001131};

// Levels 0 to 3 hold 1 + 5 + 13 + 25 = 44 triples, which fill the array exactly; a higher
// kRotaryMaxOrder would write past its end unless kRotaryMaxPaths grows too.
std::array<std::array<std::int32_t, 3>, kRotaryMaxPaths> RrImageList{};
std::once_flag RrImageListBuilt;

double RrChebyshev(const double* c, std::size_t count, double x) noexcept
{
    double previous = 1.0;
    double current = x;
    double sum = c[0] + (count > 1 ? c[1] * x : 0.0);
    for (std::size_t k = 2; k < count; ++k)
    {
        const double next = 2.0 * x * current - previous;
        sum += c[k] * next;
        previous = current;
        current = next;
    }
    return sum;
}

double RrDot(const RotaryVector& a, const RotaryVector& b) noexcept
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double RrLength(const RotaryVector& a) noexcept
{
    return std::sqrt(RrDot(a, a));
}
RotaryVector RrMinus(const RotaryVector& a, const RotaryVector& b) noexcept
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
/** a . b / (|a| |b|), 0 when the product is 0. */
double RrCosine(const RotaryVector& a, const RotaryVector& b) noexcept
{
    const double dot = RrDot(a, b);
    const double norms = RrLength(a) * RrLength(b);
    return dot == 0.0 || norms == 0.0 ? 0.0 : dot / norms;
}
// Position of image k on one axis, in metres, for walls at -extent/2 and +extent/2; an odd k flips
// the sign. With extent 2, coordinate 0.5 lies at 0.5 and its image 1 at (-0.5 + 2) * 2 * 0.5 =
// 1.5, the mirror in the wall at 1.
double RrMirror(std::int32_t k, double coordinate, double extent) noexcept
{
    const double sign = (k & 1) == 0 ? 1.0 : -1.0;
    return (sign * coordinate + 2.0 * k) * extent * 0.5;
}
} // namespace

RotaryDirectivity::RotaryDirectivity() noexcept : a(kRrHornRows[2]) {}

void RotaryDirectivity::Update(std::int32_t newPattern, double distance) noexcept
{
    pattern = newPattern;
    if (newPattern != 0)
        return;
    // Written as a negation so that a NaN distance also takes the nearest row.
    if (!(distance >= kRrDistances.front()))
    {
        a = kRrHornRows.front();
        return;
    }
    if (distance >= kRrDistances.back())
    {
        a = kRrHornRows.back();
        return;
    }
    // At 0.75 m, j is 1 and t is 0.5, so a[0] becomes the geometric mean of 0.570 and 0.615, about
    // 0.592.
    const std::size_t j = distance < 0.5 ? 0 : distance < 1.0 ? 1 : 2;
    const double t = (distance - kRrDistances[j]) / (kRrDistances[j + 1] - kRrDistances[j]);
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = kRrHornRows[j][k] * std::pow(kRrHornRows[j + 1][k] / kRrHornRows[j][k], t);
}

double RotaryDirectivity::Gain(double x) const noexcept
{
    // The fixed curves all reach 1 at x = 1; some turn negative behind the rotor (pattern 4 gives
    // -1 at x = -1), which inverts the tap.
    switch (pattern)
    {
    case 1:
        return 1.0;
    case 2:
        return 0.5 * x + 0.5;
    case 3:
        return static_cast<double>(0.45f * static_cast<float>(x) + 0.55f);
    case 4:
        return x;
    case 5:
        return (13.0 / 23.0) * x + 10.0 / 23.0;
    case 6:
    {
        const double positive = std::max(x, 0.0);
        return (2.0 / 3.0) * positive * positive + 1.0 / 3.0;
    }
    case 7:
        return (2.0 / 3.0) * x + 1.0 / 3.0;
    case 8:
        return 0.75 * x + 0.25;
    default:
        return RrChebyshev(a.data(), a.size(), x);
    }
}

const std::array<std::int32_t, 3>* RotaryImageList() noexcept
{
    std::call_once(RrImageListBuilt,
                   []
                   {
                       // The outer loop on the sum puts the direct path {0, 0, 0} first and lets a
                       // lower order use a prefix.
                       std::size_t count = 0;
                       constexpr std::int32_t n = kRotaryMaxOrder;
                       for (std::int32_t sum = 0; sum <= n; ++sum)
                           for (std::int32_t c = 0; c <= sum; ++c)
                               for (std::int32_t a = -n; a <= n; ++a)
                                   for (std::int32_t b = -n; b <= n; ++b)
                                       if (std::abs(a) + std::abs(b) + c == sum)
                                           RrImageList[count++] = {a, b, c};
                   });
    return RrImageList.data();
}

std::int32_t ComputeReflectionTaps(const RotaryVector& s, const RotaryVector& m, const RotaryVector& c,
                                   const RotaryVector& box, RotaryTap* taps,
                                   const RotaryPathSettings& settings) noexcept
{
    const std::int32_t order = std::clamp(settings.order, 0, kRotaryMaxOrder);
    const auto& orderGains = settings.isDrum ? kRrDrumOrderGain : kRrHornOrderGain;
    const double reflection = settings.reflection;
    // One factor for all paths, whatever their own reflection count: a horn at order 2 with
    // reflection 0.9 gets 0.9 * -11 = -9.9 dB, about 0.32.
    const double orderGain = std::pow(10.0, reflection * orderGains[static_cast<std::size_t>(order)] / 20.0);
    const double halfX = box.x * 0.5;
    const double halfY = box.y * 0.5;
    const double front = -box.z * 0.5;
    const double perMetre = settings.sampleRate / kRrSpeedOfSound;
    const std::array<std::int32_t, 3>* list = RotaryImageList();
    const std::int32_t count = kRotaryPathCounts[static_cast<std::size_t>(order)];
    // The wall losses by reflection count, and the spreading's exponent at its usual ends without a power.
    const std::array<double, kRotaryMaxOrder + 1> losses = {1.0, reflection, reflection * reflection,
                                                            reflection * reflection * reflection};
    const double damp = settings.sphericalDamp;
    double direct = 0.0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto& [a, b, k] = list[i];
        RotaryVector image{RrMirror(a, s.x, box.x), RrMirror(b, s.y, box.y), RrMirror(k, s.z, box.z)};
        const RotaryVector centre{RrMirror(a, c.x, box.x), RrMirror(b, c.y, box.y), RrMirror(k, c.z, box.z)};
        // Where the path leaves the cabinet through its front face.
        const RotaryVector v = RrMinus(image, m);
        // An image level with the microphone never crosses the front plane, so the point straight
        // ahead of the microphone stands in.
        RotaryVector exit{m.x, m.y, front};
        if (v.z != 0.0)
        {
            const double t = (front - m.z) / v.z;
            exit.x = m.x + t * v.x;
            exit.y = m.y + t * v.y;
        }
        // A crossing outside the opening moves to its edge, and the path then bends there.
        exit.x = std::clamp(exit.x, -halfX, halfX);
        exit.y = std::clamp(exit.y, -halfY, halfY);
        const RotaryVector axis = RrMinus(image, centre);
        const double facing = RrCosine(axis, RrMinus(exit, centre));
        const double directivity = settings.directivity != nullptr ? settings.directivity->Gain(facing) : 1.0;
        // Slides the image along its axis after facing is known, so directivity uses the unmoved
        // position. At facing 1 and a mod of 1, the horn's distance from the centre shrinks to
        // about 0.959 of itself.
        if (settings.hornLengthMod > 0.0)
        {
            const double h = settings.isDrum
                                 ? 10.0 / 23.0 - (13.0 / 23.0) * facing
                                 : RrChebyshev(kRrHornLength.data(), kRrHornLength.size(), facing);
            const double f = (1.0 - settings.hornLengthMod) + settings.hornLengthMod * h;
            image = {centre.x + axis.x * f, centre.y + axis.y * f, centre.z + axis.z * f};
        }
        // Entry 0 is the direct path, so its straight length is known before a reflection is
        // compared with it.
        if (i == 0)
            direct = RrLength(RrMinus(image, m));
        const RotaryVector inside = RrMinus(image, exit);
        const RotaryVector outside = RrMinus(exit, m);
        const double path = RrLength(inside) + RrLength(outside);
        const double bend = RrCosine(inside, outside);
        const int reflections = std::abs(a) + std::abs(b) + k;
        // A path no longer than the direct one gets 1, which also keeps a zero length out of the
        // division.
        const double spreading = path > direct ? direct / path : 1.0;
        const double loss = damp == 1.0 ? spreading : damp == 0.0 ? 1.0 : std::pow(spreading, damp);
        // The bend factor runs from 1 for a straight path through 0.505 at a right angle to 0.01
        // for a full reversal.
        const double gain = losses[static_cast<std::size_t>(std::min(reflections, kRotaryMaxOrder))] *
                            orderGain * directivity * (0.495 * bend + 0.505) * loss;
        // At 44,100 Hz a 1.5 m path is 1.5 * 129.7 = 194.6 samples; a compensation of 100 leaves
        // 94.6.
        taps[i].delay = static_cast<float>(std::max(0.0, path * perMetre - settings.delayCompensation));
        taps[i].gain = static_cast<float>(gain);
    }
    return count;
}
} // namespace vyr
