/*
 * Simulates a bowed string as a sum of damped, rotating modes driven by friction at one point.
 * ComputeModes turns the string's physical inputs into per-mode coefficients whenever they change.
 * Each sample then rotates the modes without force, measures the speed at the bow, solves the
 * friction force from it and adds that force to the modes. This can be done in separate calls,
 * StepFree, FreeBowVelocity, FrictionForce and ApplyForce in that order, or by ProcessConstant,
 * which postpones the force to the next sample's pass over the modes. Materialize brings a
 * postponed force into the plain states before other code uses them.
 */
#include "Vyr/DSP/ModalResonatorBank.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kPiOver64 = 0.04908738521234052;
// A decay rate of kLn1000 / T lowers an amplitude to a thousandth in T seconds.
constexpr double kLn1000 = 6.907755278982138;
constexpr double kLog2Of200 = 7.643856189774724;
constexpr double kOneOver2Pi3200 = 4.973591971621729e-05;
constexpr double kOneOver2Pi20000 = 7.957747154594767e-06;
constexpr double kOneOver2Pi17000 = 9.362055475993844e-06;
/** The largest sticking force per unit normal force. */
constexpr double kStaticFriction = 0.8;

float HorizontalSum(__m128 v) noexcept
{
    // For (1, 2, 3, 4) the first two lanes become 4 and 6, and their sum is 10.
    const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}
} // namespace

void ModalResonatorBank::Prepare(double rate) noexcept
{
    sampleRate = rate;
    // A rate of 0 or less gives the coefficient 0, with which the smoothers take over their input
    // at once.
    const auto c = rate > 0.0 ? OnePoleFilter::CoefficientFromFrequency(static_cast<float>(100.0 / rate)) : 0.0f;
    forceSmoother.c = c;
    velocitySmoother.c = c;
    forceSmoother.SetState(0.0f);
    velocitySmoother.SetState(0.0f);
    // The whole stride is cleared, not just the modes in use, because the single pass also runs
    // over the unused lanes of its last group. The coefficients stay; a new rate reaches them at
    // the next ComputeModes.
    std::fill(x1, x1 + kStride, 0.0f);
    std::fill(x2, x2 + kStride, 0.0f);
    std::fill(x1Free, x1Free + kStride, 0.0f);
    std::fill(x2Free, x2Free + kStride, 0.0f);
    pendingStep = false;
    pendingForce = 0.0f;
}

ModalResonatorBank::DesignInputs ModalResonatorBank::CurrentInputs() const noexcept
{
    // Holds each value Design reads from the bank's settings. An input added to Design must be
    // added here too, or changing it would not trigger a new design. Friction and output gains are
    // absent because they are read per sample.
    return DesignInputs{density,      tension,     diameter,   youngsModulus, sampleRate,    bowPosition,
                        cubicDamping, rootDamping, decayTime,  frequency,     diameterScale, released};
}

void ModalResonatorBank::ComputeModes() noexcept
{
    const DesignInputs inputs = CurrentInputs();
    if (hasDesign && inputs == designed)
        return;
    designed = inputs;
    hasDesign = true;
    // A pending step is finished with the coefficients that began it.
    Materialize();
    Design();
}

void ModalResonatorBank::Design() noexcept
{
    ++designs;
    admittance = 0.0;
    bridgeResponse = 0.0;
    modeCount = 0;
    // The inputs must be positive; a design that cannot be made leaves the string silent.
    if (!(density > 0.0 && tension > 0.0 && frequency > 0.0 && sampleRate > 0.0))
        return;
    // The length that gives the wanted fundamental: with tension / density = 40000 the wave speed
    // is 200, and 100 Hz needs a length of 1.
    const double length = std::sqrt(tension / density) / (2.0 * frequency);
    const double scaledDiameter = diameter * diameterScale;
    const double stiffness = scaledDiameter * scaledDiameter * scaledDiameter * scaledDiameter * kPiOver64 * youngsModulus;
    // Counted in periods of the fundamental: sigma2 alone lowers low modes to a thousandth in
    // about tau periods, so 44 after release and 440 for a decayTime of 1.
    const double tau = released ? 44.0 : 440.0 * decayTime;
    const double omegaMax = 2.0 * kPi * std::min(sampleRate / 2.0, 20000.0);
    // Applied before cubing, so a cubicDamping of 1 multiplies this scale by 8 and sigma1 by 512.
    // A rootDamping of 1 multiplies its scale by 200, and sigma3 by about 14, since that one goes
    // through a square root.
    const double cubicScale = std::exp2(3.0 * cubicDamping) * kOneOver2Pi3200;
    const double rootScale = std::exp2(rootDamping * kLog2Of200) * kOneOver2Pi3200;
    const double shapeNorm = std::sqrt(2.0 / length);
    double previousDamped = 0.0;
    modeCount = kMaxModes;
    for (int k = 1; k <= kMaxModes; ++k)
    {
        const double kappa = k * kPi / length;
        // Without stiffness this is k times the fundamental; stiffness pushes the higher modes up
        // progressively.
        const double omega0 = std::sqrt((stiffness * kappa * kappa + tension) * kappa * kappa / density);
        // The frequencies rise with k, so the first mode at or above the limit ends the list. The
        // negated test also ends it on a NaN.
        if (!(omega0 < omegaMax))
        {
            modeCount = k - 1;
            break;
        }
        const double cubic = omega0 * cubicScale;
        const double sigma1 = cubic * cubic * cubic;
        const double sigma2 = (1.0 + omega0 * kOneOver2Pi20000) * frequency * kLn1000 / tau;
        const double sigma3 = std::sqrt(omega0 * rootScale);
        // The cap keeps the square root below real: at 0.99 the damped frequency is still about
        // 0.14 of omega0.
        const double sigma = std::min(0.99 * omega0, sigma1 + sigma2 + sigma3);
        const double damped = std::sqrt(omega0 * omega0 - sigma * sigma);
        // Strong damping of high modes can make the damped frequency fall again. The list ends
        // there, so the kept modes stay in rising order.
        if (!(damped > previousDamped))
        {
            modeCount = k - 1;
            break;
        }
        previousDamped = damped;
        const double rollOff = damped * kOneOver2Pi17000;
        const double r2 = rollOff * rollOff;
        const double r4 = r2 * r2;
        // The roll-off is an eighth power: a mode at 17000 Hz gets half the weight, and one an
        // octave lower loses less than half a percent.
        const double n = shapeNorm / (1.0 + r4 * r4);
        const double h = std::exp(-sigma / sampleRate);
        const double s = std::sin(damped / sampleRate);
        const double c = std::cos(damped / sampleRate);
        const int i = k - 1;
        // One sample shrinks the mode by h and turns it by the damped angle. The single pass loads
        // only r11 and r12 and takes r22 = r11 and r21 = -r12 for granted, so these four must keep
        // that form.
        r11[i] = r22[i] = static_cast<float>(h * c);
        r12[i] = static_cast<float>(-h * s);
        r21[i] = static_cast<float>(h * s);
        const double omega0Squared = omega0 * omega0;
        k1[i] = static_cast<float>((damped * h * s + sigma * (h * c - 1.0)) / omega0Squared);
        k2[i] = static_cast<float>((damped * (1.0 - h * c) - sigma * h * s) / omega0Squared);
        const double sigmaRatio = sigma / damped;
        sigmaOverOmega[i] = static_cast<float>(sigmaRatio);
        // bowPosition is a fraction of the length. At 0.5 the even modes have a node under the bow
        // and get a weight of nearly 0.
        bowWeight[i] = static_cast<float>(std::sin(k * kPi * (bowPosition * length) / length) * n);
        bridgeWeight[i] = static_cast<float>((tension * kappa + stiffness * kappa * kappa * kappa) * n / damped);
        const double weight = static_cast<double>(bowWeight[i]);
        // Sums the change of bow-point velocity that one unit of force causes in ApplyForce.
        // FrictionForce relies on this to predict the string's response before any state is
        // changed, so the two must stay in step.
        admittance += weight * weight * (static_cast<double>(k1[i]) - static_cast<double>(k2[i]) * sigmaRatio) / density;
        const double bridge = static_cast<double>(bridgeWeight[i]);
        const auto k2Weighted = static_cast<double>(k2[i] * bowWeight[i]);
        // Coefficients for states kept times the bridge weight: the drive is multiplied by that
        // weight, and the two read-out weights are divided by it.
        k1Bridged[i] = static_cast<float>(static_cast<double>(k1[i] * bowWeight[i]) * bridge);
        k2Bridged[i] = static_cast<float>(k2Weighted * bridge);
        bowPerBridge[i] = static_cast<float>(weight / bridge);
        sigmaPerBridge[i] = static_cast<float>(static_cast<double>(sigmaOverOmega[i] * bowWeight[i]) / bridge);
        // Per unit of force / density, unlike the admittance, which already includes the division
        // by density.
        bridgeResponse += k2Weighted * bridge;
    }
    // Modes past the count neither move nor sound, so the single pass runs whole eight-mode groups.
    for (float* array : {r11, r12, k1, r21, r22, k2, sigmaOverOmega, x1, x2, x1Free, x2Free, bowWeight, bridgeWeight,
                         k1Bridged, k2Bridged, bowPerBridge, sigmaPerBridge})
        std::fill(array + modeCount, array + kStride, 0.0f);
}

void ModalResonatorBank::Materialize() noexcept
{
    // Clearing the flag makes a second call do nothing; otherwise the same force would enter
    // twice.
    if (!pendingStep)
        return;
    pendingStep = false;
    const float g = pendingForce;
    for (int i = 0; i < modeCount; ++i)
    {
        // Adds the postponed force, then divides the bridge weight out again. The weights must
        // still be those the step was made with.
        x1[i] = (x1Free[i] + k1Bridged[i] * g) / bridgeWeight[i];
        x2[i] = (x2Free[i] + k2Bridged[i] * g) / bridgeWeight[i];
    }
}

void ModalResonatorBank::StepFree() noexcept
{
    // The rotation reads x1 and x2, which lack the last force while a step is pending.
    Materialize();
    const int count = modeCount;
    int i = 0;
    // Ten modes take two groups of four here and the last two in the loop below.
    for (; i + 4 <= count; i += 4)
    {
        const __m128 a = _mm_loadu_ps(x1 + i);
        const __m128 b = _mm_loadu_ps(x2 + i);
        _mm_storeu_ps(x1Free + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(r11 + i), a), _mm_mul_ps(_mm_loadu_ps(r12 + i), b)));
        _mm_storeu_ps(x2Free + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(r21 + i), a), _mm_mul_ps(_mm_loadu_ps(r22 + i), b)));
    }
    for (; i < count; ++i)
    {
        x1Free[i] = r11[i] * x1[i] + r12[i] * x2[i];
        x2Free[i] = r21[i] * x1[i] + r22[i] * x2[i];
    }
}

float ModalResonatorBank::FreeBowVelocity() const noexcept
{
    return BowPointVelocity(x1Free, x2Free);
}

float ModalResonatorBank::BowPointVelocity(const float* a, const float* b) const noexcept
{
    const int count = modeCount;
    __m128 sum = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 velocity =
            _mm_sub_ps(_mm_loadu_ps(a + i), _mm_mul_ps(_mm_loadu_ps(sigmaOverOmega + i), _mm_loadu_ps(b + i)));
        sum = _mm_add_ps(sum, _mm_mul_ps(velocity, _mm_loadu_ps(bowWeight + i)));
    }
    float total = HorizontalSum(sum);
    for (; i < count; ++i)
        total += (a[i] - sigmaOverOmega[i] * b[i]) * bowWeight[i];
    return total;
}

double ModalResonatorBank::FrictionForce(double dv, double normalForce) const noexcept
{
    const double y = admittance;
    const double mu = dynamicFriction;
    const double limit = kStaticFriction * normalForce;
    // Without a string to move (no modes) there is no force to find.
    if (!(y > 0.0))
        return 0.0;
    // The force that would bring the string exactly to the bow's speed. If it is below the static
    // limit, the bow sticks.
    const double sticking = dv / y;
    if (std::abs(sticking) < limit)
        return sticking;
    // Sliding forward at v, the force N (mu v + 0.8) / (v + 1) must also satisfy v = dv - y *
    // force, which gives a quadratic in v; its larger root is taken. With y = N = 1, mu = 0.2 and
    // dv = 2, h is -0.8, the discriminant 5.44, v about 1.566 and the force about 0.434, and 2 -
    // 0.434 is v again.
    const double h = 1.0 - dv + y * normalForce * mu;
    const double forwardDisc = 4.0 * (dv - kStaticFriction * y * normalForce) + h * h;
    if (forwardDisc >= 0.0)
    {
        const double v = (std::sqrt(forwardDisc) - h) / 2.0;
        if (v > 0.0)
            return static_cast<float>(normalForce * (mu * v + kStaticFriction) / (v + 1.0));
    }
    // The mirrored case, the bow slower than the string: v and the force are negative.
    const double m = 1.0 + dv + y * normalForce * mu;
    const double backwardDisc = 4.0 * (-kStaticFriction * y * normalForce - dv) + m * m;
    if (backwardDisc >= 0.0)
    {
        const double v = (m - std::sqrt(backwardDisc)) / 2.0;
        if (v < 0.0)
            return static_cast<float>(-normalForce * (mu * std::abs(v) + kStaticFriction) / (std::abs(v) + 1.0));
    }
    // Reached when neither direction has a sliding speed of its own sign. With y = N = 1, mu = 0.2
    // and dv = 0.8 the forward root is 0, and the force is the limit, 0.8.
    return std::clamp(sticking, -limit, limit);
}

void ModalResonatorBank::ApplyForce(float force) noexcept
{
    // The states are rebuilt from the free ones that StepFree left, which are not scaled by the
    // bridge weight. After StepWithPendingForce the same arrays hold scaled values, so this must
    // not follow it directly.
    pendingStep = false;
    const float g = static_cast<float>(static_cast<double>(force) / density);
    const int count = modeCount;
    const __m128 gv = _mm_set1_ps(g);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 drive = _mm_mul_ps(_mm_loadu_ps(bowWeight + i), gv);
        _mm_storeu_ps(x1 + i, _mm_add_ps(_mm_loadu_ps(x1Free + i), _mm_mul_ps(_mm_loadu_ps(k1 + i), drive)));
        _mm_storeu_ps(x2 + i, _mm_add_ps(_mm_loadu_ps(x2Free + i), _mm_mul_ps(_mm_loadu_ps(k2 + i), drive)));
    }
    for (; i < count; ++i)
    {
        const float drive = bowWeight[i] * g;
        x1[i] = x1Free[i] + k1[i] * drive;
        x2[i] = x2Free[i] + k2[i] * drive;
    }
}

float ModalResonatorBank::BowVelocity() const noexcept
{
    // Reads the states as last written by ApplyForce or Materialize; a pending force is not
    // included.
    return BowPointVelocity(x1, x2);
}

float ModalResonatorBank::BridgeForce() const noexcept
{
    const int count = modeCount;
    __m128 sum = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= count; i += 4)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(x2 + i), _mm_loadu_ps(bridgeWeight + i)));
    float total = HorizontalSum(sum);
    for (; i < count; ++i)
        total += x2[i] * bridgeWeight[i];
    return total;
}

// The voice's single pass: the per-sample work is bound by loads and multiplies, so each mode's values are
// loaded once a sample. r22 equals r11 and r21 equals -r12 by design, which saves two loads; the states are kept
// times the bridge weight, which saves a third and makes the bridge force a plain sum.

namespace
{
__attribute__((target("avx"))) float Sum8(__m256 v) noexcept
{
    return HorizontalSum(_mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
}

/** Chosen once: AVX2 with FMA for the single-pass step. */
const bool kModesWithFma =
    (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0);

/** The arrays of the single-pass step: members of the bank, so one base register reaches them all. */
struct PendingStepArrays
{
    explicit PendingStepArrays(ModalResonatorBank& b) noexcept
        : x1Free(b.x1Free), x2Free(b.x2Free), r11(b.r11), r12(b.r12), k1(b.k1Bridged), k2(b.k2Bridged),
          bow(b.bowPerBridge), sigma(b.sigmaPerBridge)
    {
    }
    // These hold states times the bridge weight during the single pass, so they must be paired
    // with the bridged coefficients below and not with the plain k1 and k2.
    float* x1Free;
    float* x2Free;
    const float* r11;
    const float* r12;
    const float* k1;
    const float* k2;
    const float* bow;
    const float* sigma;
};

/** Eight modes of the single-pass step: x = free + k g, then free' = R x, adding free''s bow-point velocity
    and bridge force to the sums. */
__attribute__((target("avx2,fma"))) inline void StepEightFma(const PendingStepArrays& m, int i, __m256 g,
                                                              __m256& speeds, __m256& drags,
                                                              __m256& bridges) noexcept
{
    // Last sample's force goes in before the rotation, which completes that sample; the rotated
    // result is this sample's state without force.
    const __m256 a = _mm256_fmadd_ps(_mm256_loadu_ps(m.k1 + i), g, _mm256_loadu_ps(m.x1Free + i));
    const __m256 b = _mm256_fmadd_ps(_mm256_loadu_ps(m.k2 + i), g, _mm256_loadu_ps(m.x2Free + i));
    __m256 rotation = _mm256_loadu_ps(m.r11 + i);
    __m256 cross = _mm256_loadu_ps(m.r12 + i);
    // Each used twice: held in registers (the compiler would otherwise fold each use into a load of its own,
    // and loads bound this loop).
    __asm__("" : "+x"(rotation), "+x"(cross));
    const __m256 freeA = _mm256_fmadd_ps(rotation, a, _mm256_mul_ps(cross, b));
    // The second row of the rotation, r21 a + r22 b, written with r11 and -r12.
    const __m256 freeB = _mm256_fmsub_ps(rotation, b, _mm256_mul_ps(cross, a));
    _mm256_storeu_ps(m.x1Free + i, freeA);
    _mm256_storeu_ps(m.x2Free + i, freeB);
    speeds = _mm256_fmadd_ps(freeA, _mm256_loadu_ps(m.bow + i), speeds);
    drags = _mm256_fmadd_ps(freeB, _mm256_loadu_ps(m.sigma + i), drags);
    // The scaled second state already is the mode's bridge force, so no weight is loaded.
    bridges = _mm256_add_ps(bridges, freeB);
}

/** The single-pass step over whole eight-mode groups, sixteen modes at a time in two independent halves, the
    speed's bow and drag parts summed apart (the sums' dependency chains bound it otherwise). */
__attribute__((target("avx2,fma"))) void StepPendingFma(ModalResonatorBank& bank, int count, float g,
                                                        float& speedSum, float& bridgeSum) noexcept
{
    // A local record whose address never escapes: its pointers stay in registers across the stores.
    const PendingStepArrays m(bank);
    const __m256 gv = _mm256_set1_ps(g);
    __m256 speeds0 = _mm256_setzero_ps();
    __m256 speeds1 = _mm256_setzero_ps();
    __m256 drags0 = _mm256_setzero_ps();
    __m256 drags1 = _mm256_setzero_ps();
    __m256 bridges0 = _mm256_setzero_ps();
    __m256 bridges1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        StepEightFma(m, i, gv, speeds0, drags0, bridges0);
        StepEightFma(m, i + 8, gv, speeds1, drags1, bridges1);
    }
    // The count is a multiple of eight, so at most one group is left: 40 modes make two rounds of
    // sixteen and this one.
    if (i < count)
        StepEightFma(m, i, gv, speeds0, drags0, bridges0);
    speedSum = Sum8(_mm256_sub_ps(_mm256_add_ps(speeds0, speeds1), _mm256_add_ps(drags0, drags1)));
    bridgeSum = Sum8(_mm256_add_ps(bridges0, bridges1));
}

void StepPendingSse(ModalResonatorBank& bank, int count, float g, float& speedSum, float& bridgeSum) noexcept
{
    const PendingStepArrays m(bank);
    const __m128 gv = _mm_set1_ps(g);
    __m128 speeds = _mm_setzero_ps();
    __m128 bridges = _mm_setzero_ps();
    // No remainder loop is needed, as the count is a multiple of eight. Results can differ from
    // the other path in the last bits, because FMA rounds once where this rounds twice.
    for (int i = 0; i < count; i += 4)
    {
        const __m128 a = _mm_add_ps(_mm_loadu_ps(m.x1Free + i), _mm_mul_ps(_mm_loadu_ps(m.k1 + i), gv));
        const __m128 b = _mm_add_ps(_mm_loadu_ps(m.x2Free + i), _mm_mul_ps(_mm_loadu_ps(m.k2 + i), gv));
        const __m128 rotation = _mm_loadu_ps(m.r11 + i);
        const __m128 cross = _mm_loadu_ps(m.r12 + i);
        const __m128 freeA = _mm_add_ps(_mm_mul_ps(rotation, a), _mm_mul_ps(cross, b));
        const __m128 freeB = _mm_sub_ps(_mm_mul_ps(rotation, b), _mm_mul_ps(cross, a));
        _mm_storeu_ps(m.x1Free + i, freeA);
        _mm_storeu_ps(m.x2Free + i, freeB);
        speeds = _mm_add_ps(speeds, _mm_sub_ps(_mm_mul_ps(freeA, _mm_loadu_ps(m.bow + i)),
                                               _mm_mul_ps(freeB, _mm_loadu_ps(m.sigma + i))));
        bridges = _mm_add_ps(bridges, freeB);
    }
    speedSum = HorizontalSum(speeds);
    bridgeSum = HorizontalSum(bridges);
}
} // namespace

// Finishes the previous sample and starts the next in one pass over the modes. Returns the
// bow-point speed before this sample's force and sets bridgeFree to the matching bridge force. The
// caller must then store the new force and set pendingStep, or the next call restarts from x1 and
// x2.
float ModalResonatorBank::StepWithPendingForce(float& bridgeFree) noexcept
{
    // Whole eight-mode groups: the ones past the count are zero and stay so.
    const int count = (modeCount + 7) & ~7;
    // The first step after the states were written elsewhere starts from them, with no force pending.
    const float g = pendingStep ? pendingForce : 0.0f;
    if (!pendingStep)
        for (int i = 0; i < count; ++i)
        {
            // Changes to the scaled form the pass works in. Unused lanes have a bridge weight of 0
            // and so start at 0.
            x1Free[i] = x1[i] * bridgeWeight[i];
            x2Free[i] = x2[i] * bridgeWeight[i];
        }
    float speed = 0.0f;
    if (kModesWithFma)
        StepPendingFma(*this, count, g, speed, bridgeFree);
    else
        StepPendingSse(*this, count, g, speed, bridgeFree);
    return speed;
}

void ModalResonatorBank::ProcessConstant(float* out, std::uint32_t n, float forceIn, float speedIn) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float speedGain = 1.0f - velocitySmoother.c;
        const float forceGain = 1.0f - forceSmoother.c;
        // Moves a fixed share of the remaining distance: with c = 0.9, a step from 0 to 1 gives
        // 0.1, then 0.19.
        velocitySmoother.s = (speedIn - velocitySmoother.s) * speedGain + velocitySmoother.s;
        forceSmoother.s = (forceIn - forceSmoother.s) * forceGain + forceSmoother.s;
        float bridgeFree = 0.0f;
        const float freeSpeed = StepWithPendingForce(bridgeFree);
        // Solved from the speed without force, so the friction acts within the same sample.
        const auto force = static_cast<float>(
            FrictionForce(static_cast<double>(velocitySmoother.s - freeSpeed), static_cast<double>(forceSmoother.s)));
        // After the force, by the responses of the design (the states take it at the next step).
        pendingForce = density > 0.0 ? static_cast<float>(static_cast<double>(force) / density) : 0.0f;
        pendingStep = true;
        // Each mode responds linearly to the force, so these two products give the speed and
        // bridge force after it without another pass over the modes.
        const double bowSpeed = static_cast<double>(freeSpeed) + admittance * static_cast<double>(force);
        const double bridge = static_cast<double>(bridgeFree) + bridgeResponse * static_cast<double>(pendingForce);
        out[i] = static_cast<float>(bridge * bridgeGain * admittance + bowSpeed * velocityGain);
    }
}

void ModalResonatorBank::Process(float* out, const float* forceIn, const float* speedIn, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        ProcessConstant(out + i, 1, forceIn[i], speedIn[i]);
}
} // namespace vyr
