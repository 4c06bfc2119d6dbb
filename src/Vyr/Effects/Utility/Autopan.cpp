/*
 * Moves a stereo signal between its sides with a sine LFO, by one of four pan laws; a bus of any
 * other width gets a tremolo instead. Process sets the LFO rate from tempo and stored speed, holds
 * the depth to 0..1 and picks a kernel by law and processor. The kernel lets the LFO feed a sink,
 * whose Group treats four or eight frames at once and whose One treats the rest. Scalar and lane
 * forms of a law have to stay in step, since both can serve one block. ProcessIdle only moves the
 * phase on.
 */
#include "Vyr/Effects/Utility/Autopan.h"

#include "Vyr/DSP/LfoBlockRender.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct AutopanIds
{
    ParameterId depth = 0;
    ParameterId speed = 0;
    ParameterId mode = 0;
};
AutopanIds autopanIds;
std::once_flag autopanRegistered;
// The index is the stored mode value, so the order has to agree with the law constants and the
// 0..3 range of "Mode".
constexpr std::array<const char*, 4> kAutopanLawLabels{"Linear", "Equal-power", "Balance", "Rotate"};
} // namespace

AutopanState::AutopanState(Element* owner) noexcept : ProcessingElementState(owner)
{
    lfo.SetFrequency(speed);
}

void AutopanState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    lfo.SetSampleRate(sampleRate);
}

void Autopan::RegisterParameters()
{
    std::call_once(autopanRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       ParameterDescription<float> depth("Depth", {0.0f, 1.0f},
                                                         ParameterUnit::PercentNormalized, nullptr, 1.0f);
                       depth.modulationType = std::make_shared<MultiplicativeParameterModulation>();
                       depth.multiplicative = 1;
                       depth.ownerType = "Autopan";
                       autopanIds.depth = registry.Register(depth);
                       const ParameterRange rate{0.0f, kMaxRate};
                       // The sync-linear main mapper of the tempo unit; controls move logarithmically, 21^n -
                       // 1, synced or not.
                       ParameterDescription<float> speed("Speed", rate, ParameterUnit::SyncHertz, nullptr,
                                                         3.0f);
                       // A control at half travel gives 21^0.5 - 1 = 3.58 Hz instead of 10, so
                       // slow rates get more of the travel.
                       speed.normalisingMapper = std::make_shared<LogMapper>(rate, 1.0f);
                       speed.ownerType = "Autopan";
                       autopanIds.speed = registry.Register(speed);
                       // The default 2 is "Balance" by its place in the labels.
                       ParameterDescription<std::int32_t> mode("Mode", 2, IntParameterRange{0, 3});
                       MakeEnumEntries(mode, kAutopanLawLabels.data(),
                                       static_cast<std::int32_t>(kAutopanLawLabels.size()));
                       mode.ownerType = "Autopan";
                       autopanIds.mode = registry.Register(mode);
                   });
}

ParameterId Autopan::GetDepthId() noexcept
{
    return autopanIds.depth;
}
ParameterId Autopan::GetSpeedId() noexcept
{
    return autopanIds.speed;
}
ParameterId Autopan::GetModeId() noexcept
{
    return autopanIds.mode;
}

Autopan::Autopan(const String& elementName) : BasicProcessingElement("Autopan", elementName)
{
    RegisterParameters();
    InitSineTables();
    SetStates(new AutopanState(this), new AutopanState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(autopanIds.speed, this, &Autopan::GetSpeed,
                                                           &Autopan::SetSpeed));
    infos.push_back(std::make_unique<ParameterInfo<float>>(autopanIds.depth, this, &Autopan::GetDepth,
                                                           &Autopan::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Autopan::GetSyncToHost, &Autopan::SetSyncToHost));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(autopanIds.mode, this, &Autopan::GetMode,
                                                                  &Autopan::SetMode));
    AddParameterInfos(std::move(infos));
    // As in Tremolo, the position in this list decides the generic id: "Speed" is 0, "Depth" 1,
    // "SyncToHost" 2 and "Mode" 3. Reordering it would move the ids to other parameters.
    SetGenericIdTable(
        {autopanIds.speed, autopanIds.depth, ProcessingElement::GetSyncToHostId(), autopanIds.mode});
}

void Autopan::SetSyncToHost(bool on)
{
    // A repeated call must not convert again: a speed already in beats would be read as Hz.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<AutopanState*>(GetPrototypeState());
    // At tempo 120, 4 Hz becomes 2 / 4 + 0.0001 = 0.5001 beats before snapping down to a division,
    // and 0.5 beats goes back as 2 / 0.5 = 4 Hz. A rate between divisions does not come back
    // exactly, because of the snapping.
    const float converted = on ? TempoSync::RateToDivisionBeats(tempo.lastTempo, prototype->speed)
                               : TempoSync::BeatsToRate(tempo.lastTempo, prototype->speed, 0.0f, kMaxRate);
    WriteConvertedValue(*this, autopanIds.speed, prototype->speed, converted);
}

void Autopan::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    // Tells LoadAttributes that the stored mode counts; a version of 0 or lower would have it
    // replaced by "Linear".
    version = 1;
    BasicProcessingElement::SaveAttributes(node, version);
}

bool Autopan::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "AutopanDepth", autopanIds.depth);
        LoadLegacyFloat(*this, node, "AutopanSpeed", autopanIds.speed);
    }
    // Runs after the base class has loaded, so that it has the last word: such data plays as
    // "Linear", not as the default "Balance". The cast gives the value the type "Mode" is
    // registered with.
    if (version <= 0)
        Element::SetParameter(autopanIds.mode, static_cast<std::int32_t>(kLinear));
    return true;
}

std::int32_t Autopan::GetTailLength(RenderContext&)
{
    return 0;
}

inline void Autopan::UpdateLfoRate(RenderContext& context, AutopanState& state)
{
    // The tempo goes first, as CurrentRate reads it while synced: at 120, a stored 2 beats gives
    // 120 / 60 / 2 = 1 Hz.
    tempo.lastTempo = context.tempo;
    state.lfo.SetFrequency(tempo.CurrentRate(state.speed));
}

namespace
{
/** "Rotate" turns the image by (r - 0.5) x depth x pi / 2: at most a quarter turn, the depth being held. */
inline float AutopanRotateScale(float depth) noexcept
{
    // At depth 1 this is 1.5708; with r - 0.5 at most 0.5 either way, the angle stays within
    // 0.7854, the limit of the polynomials below. A larger depth would leave their range.
    return (depth * 0.5f) * 3.14159274f;
}

// Cosine and sine of an angle within an eighth of a turn either way (all "Rotate" reaches: r - 0.5 within a
// half, times at most pi / 2), by the minimax polynomials of that range to the eighth and seventh powers:
// within 8e-8 of the functions there in single precision, and the same operations on any number of lanes
// as on one.
constexpr float kCos1 = 4.166664568298827E-2f;
// The cosine factors lie close to the Taylor terms 1/24, -1/720 and 1/40320, and the sine ones to
// -1/6, 1/120 and -1/5040, shifted slightly to spread the error over the range.
constexpr float kCos2 = -1.388731625493765E-3f;
constexpr float kCos3 = 2.443315711809948E-5f;
constexpr float kSin1 = -1.6666654611E-1f;
constexpr float kSin2 = 8.3321608736E-3f;
constexpr float kSin3 = -1.9515295891E-4f;

// `T` is one float or a group of lanes. The leading terms 1 - z / 2 and x stand outside the
// polynomials, so an angle of 0 gives exactly 1 and 0. For x = 0.5, z is 0.25 and c is 0.875 +
// 0.0625 x 0.04132 = 0.87758.
template <class T> [[gnu::always_inline]] inline void AutopanCosSin(T x, T& c, T& s) noexcept
{
    const T z = x * x;
    c = (1.0f - 0.5f * z) + (z * z) * ((kCos3 * z + kCos2) * z + kCos1);
    s = x + (x * z) * ((kSin3 * z + kSin2) * z + kSin1);
}

/** One frame through pan law `Law`; any law but the first, second and fourth is "Balance". */
template <std::int32_t Law> inline void AutopanFrame(float r, float depth, float& left, float& right) noexcept
{
    // Copied first because the outputs overwrite the inputs, and a law that mixes the sides needs
    // both old values twice.
    const float l = left;
    const float rr = right;
    if constexpr (Law == Autopan::kLinear)
    {
        // The gains on the mono sum reduce to 1 - r x depth and 1 - (1 - r) x depth: at depth 1
        // and r 0.25 they are 0.75 and 0.25. At depth 0 both sides carry the full sum.
        const float sum = l + rr;
        left = ((1.0f - r) * depth + (1.0f - depth)) * sum;
        right = (r * depth + (1.0f - depth)) * sum;
    }
    else if constexpr (Law == Autopan::kEqualPower)
    {
        // The squares of the two root gains add up to 1, so the total power stays even through the
        // sweep. At depth 1 and r 0.75, b is 0.25 and the roots are 0.5 and 0.866.
        const float b = (r - 0.5f) * depth;
        const float sum = (rr + l) * 0.70710677f;
        left = std::sqrt(0.5f - b) * sum;
        right = std::sqrt(b + 0.5f) * sum;
    }
    else if constexpr (Law == Autopan::kRotate)
    {
        // A rotation keeps the sum of both sides' squares. At depth 1 and r 1 the angle is pi / 4,
        // and a signal on the left alone comes out at 0.707 on both sides.
        const float theta = (r - 0.5f) * AutopanRotateScale(depth);
        float c = 0.0f;
        float s = 0.0f;
        AutopanCosSin(theta, c, s);
        left = c * l - s * rr;
        right = c * rr + s * l;
    }
    else
    {
        // One side at full level, the other lowered: without a branch, so that the loop runs in vectors.
        const float b = (r - 0.5f) * depth;
        // At depth 1, r 0.75 gives c = 0.75 and the gains 1 and 0.5; r 0.25 gives 0.5 and 1. In
        // the middle both are 1.
        const float c = b + 0.5f;
        left = std::min(2.0f * c, 1.0f) * l;
        right = (c >= 0.5f ? 1.0f - 2.0f * b : 1.0f) * rr;
    }
}

/** AutopanFrame on Width frames: the same operations in each lane. */
template <std::uint32_t Width, std::int32_t Law>
[[gnu::always_inline]] inline void AutopanFrames(detail::FloatLanes<Width> r, detail::FloatLanes<Width> depth,
                                                 detail::FloatLanes<Width>& left,
                                                 detail::FloatLanes<Width>& right) noexcept
{
    using Lanes = detail::FloatLanes<Width>;
    const Lanes l = left;
    const Lanes rr = right;
    if constexpr (Law == Autopan::kLinear)
    {
        const Lanes sum = l + rr;
        left = ((1.0f - r) * depth + (1.0f - depth)) * sum;
        right = (r * depth + (1.0f - depth)) * sum;
    }
    else if constexpr (Law == Autopan::kEqualPower)
    {
        const Lanes b = (r - 0.5f) * depth;
        const Lanes sum = (rr + l) * 0.70710677f;
        left = detail::SqrtLanes<Width>(0.5f - b) * sum;
        right = detail::SqrtLanes<Width>(b + 0.5f) * sum;
    }
    else if constexpr (Law == Autopan::kRotate)
    {
        // `depth` already carries AutopanRotateScale here, put in by AutopanRun; applying it again
        // would give a wrong angle.
        const Lanes theta = (r - 0.5f) * depth;
        Lanes c;
        Lanes s;
        AutopanCosSin(theta, c, s);
        left = c * l - s * rr;
        right = c * rr + s * l;
    }
    else
    {
        // A law added without a branch of its own fails to build here instead of being taken for
        // "Balance".
        static_assert(Law == Autopan::kBalance);
        const Lanes b = (r - 0.5f) * depth;
        const Lanes c = b + 0.5f;
        // min(2c, 1) as std::min takes it.
        left = detail::MinLanes<Width>(detail::SplatLanes<Width>(1.0f), 2.0f * c) * l;
        // Past the middle the right side's gain is 1 - 2b, else 1 - 0.
        right = (1.0f - detail::KeepLanes<Width>(c >= 0.5f, 2.0f * b)) * rr;
    }
}

/** The law on each frame as the LFO makes its value: r from 0 to 1, 0.5 at phase 0. */
template <std::uint32_t Width, std::int32_t Law> struct AutopanSink
{
    float* left;
    float* right;
    float depth;
    /** "Rotate" takes its angle's scale in place of the depth. */
    detail::FloatLanes<Width> depths;

    [[gnu::always_inline]] void Group(std::uint32_t i, detail::FloatLanes<Width> v) const noexcept
    {
        detail::FloatLanes<Width> a = detail::LoadLanes<Width>(left + i);
        detail::FloatLanes<Width> b = detail::LoadLanes<Width>(right + i);
        AutopanFrames<Width, Law>(v * 0.5f + 0.5f, depths, a, b);
        detail::StoreLanes<Width>(left + i, a);
        detail::StoreLanes<Width>(right + i, b);
    }
    // Takes the frames left after the last whole group. It passes the plain depth, because
    // AutopanFrame applies the "Rotate" scale itself.
    [[gnu::always_inline]] void One(std::uint32_t i, float v) const noexcept
    {
        AutopanFrame<Law>(v * 0.5f + 0.5f, depth, left[i], right[i]);
    }
};

// Forced inline so that the lane code is built for the instruction set of its caller, which is how
// AutopanRunEight gets AVX2. The depth is spread over the lanes once and holds for the whole
// block.
template <std::uint32_t Width, std::int32_t Law>
[[gnu::always_inline]] inline void AutopanRun(dsp::LFOHelper& lfo, float depth, float* left, float* right,
                                              std::uint32_t frames) noexcept
{
    AutopanSink<Width, Law> sink{
        left, right, depth,
        detail::SplatLanes<Width>(Law == Autopan::kRotate ? AutopanRotateScale(depth) : depth)};
    lfo.RenderGroupsInto<Width>(frames, sink);
}

template <std::int32_t Law>
void AutopanRunFour(dsp::LFOHelper& lfo, float depth, float* left, float* right,
                    std::uint32_t frames) noexcept
{
    AutopanRun<4, Law>(lfo, depth, left, right, frames);
}

/** Eight frames at a time: only where the processor has AVX2. */
template <std::int32_t Law>
[[gnu::target("avx2")]] void AutopanRunEight(dsp::LFOHelper& lfo, float depth, float* left, float* right,
                                             std::uint32_t frames) noexcept
{
    AutopanRun<8, Law>(lfo, depth, left, right, frames);
}

/** "Rotate" on eight frames with fused multiply-adds: the angle straight from the LFO's value (v x depth x
    pi / 4, not through r), and every product-sum rounded once. The samples differ from the other paths' in
    their last bits; frames past the last group take the common path. */
struct AutopanRotateFusedSink
{
    float* left;
    float* right;
    float depth;
    /** The angle per unit of the LFO's value. */
    detail::FloatLanes<8> angleScale;

    [[gnu::always_inline]] void Group(std::uint32_t i, detail::FloatLanes<8> v) const noexcept
    {
        using detail::FusedMultiplyAdd;
        using detail::SplatLanes;
        using Lanes = detail::FloatLanes<8>;
        // The same polynomials as AutopanCosSin, nested from the highest power down; a change to
        // one form has to be made in both.
        const Lanes x = v * angleScale;
        const Lanes z = x * x;
        const Lanes sinTerms = FusedMultiplyAdd<8>(
            z, FusedMultiplyAdd<8>(z, SplatLanes<8>(kSin3), SplatLanes<8>(kSin2)), SplatLanes<8>(kSin1));
        const Lanes s = FusedMultiplyAdd<8>(x * z, sinTerms, x);
        const Lanes cosTerms = FusedMultiplyAdd<8>(
            z, FusedMultiplyAdd<8>(z, SplatLanes<8>(kCos3), SplatLanes<8>(kCos2)), SplatLanes<8>(kCos1));
        const Lanes c = FusedMultiplyAdd<8>(
            z * z, cosTerms, FusedMultiplyAdd<8>(z, SplatLanes<8>(-0.5f), SplatLanes<8>(1.0f)));
        const Lanes l = detail::LoadLanes<8>(left + i);
        const Lanes r = detail::LoadLanes<8>(right + i);
        detail::StoreLanes<8>(left + i, FusedMultiplyAdd<8>(c, l, -(s * r)));
        detail::StoreLanes<8>(right + i, FusedMultiplyAdd<8>(c, r, s * l));
    }
    [[gnu::always_inline]] void One(std::uint32_t i, float v) const noexcept
    {
        AutopanFrame<Autopan::kRotate>(v * 0.5f + 0.5f, depth, left[i], right[i]);
    }
};

[[gnu::target("avx2,fma")]] void AutopanRotateFused(dsp::LFOHelper& lfo, float depth, float* left,
                                                    float* right, std::uint32_t frames) noexcept
{
    // r - 0.5 is half the LFO's value, hence the extra 0.5: at depth 1 the scale is 0.7854, the
    // angle for a value of 1.
    AutopanRotateFusedSink sink{left, right, depth, detail::SplatLanes<8>(0.5f * AutopanRotateScale(depth))};
    lfo.RenderGroupsInto<8>(frames, sink);
}

using AutopanKernel = void (*)(dsp::LFOHelper&, float, float*, float*, std::uint32_t) noexcept;

// The law is fixed in the kernel's type, so the sample loop tests neither law nor width. `wide`
// may be true only where AVX2 exists, or the processor would meet instructions it lacks.
template <std::int32_t Law> AutopanKernel AutopanKernelFor(bool wide) noexcept
{
    return wide ? &AutopanRunEight<Law> : &AutopanRunFour<Law>;
}

// Relaxed access is enough, as the flag guards no other data. It can only forbid the wide kernels:
// Process asks for autopanAvx2 as well.
std::atomic<bool> autopanWideLanes{true};
/** Asked once, at load time: never on the audio thread. */
const bool autopanAvx2 = CpuSupportsAvx2();
// Has to stay below autopanAvx2, since these constants are initialised in order of definition.
const bool autopanFma = autopanAvx2 && (__builtin_cpu_init(), __builtin_cpu_supports("fma") != 0);
} // namespace

void Autopan::SetWideLanes(bool allowed) noexcept
{
    autopanWideLanes.store(allowed, std::memory_order_relaxed);
}

// One frame with the law chosen at run time, through the same AutopanFrame as the kernels'
// leftover frames. The depth is not held here, so the caller has to keep it within 0..1.
void Autopan::PanFrame(std::int32_t law, float r, float depth, float& left, float& right) noexcept
{
    switch (law)
    {
    case kLinear:
        AutopanFrame<kLinear>(r, depth, left, right);
        break;
    case kEqualPower:
        AutopanFrame<kEqualPower>(r, depth, left, right);
        break;
    case kRotate:
        AutopanFrame<kRotate>(r, depth, left, right);
        break;
    default:
        AutopanFrame<kBalance>(r, depth, left, right);
        break;
    }
}

void Autopan::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<AutopanState&>(base);
    UpdateLfoRate(context, state);
    // Held where used: a depth above 1 would take the square root of a negative number.
    const float depth = HeldInRange(state.depth, 0.0f, 1.0f);
    const std::uint32_t count = GetChannelCount();
    if (count == 2)
    {
        const bool wide = autopanAvx2 && autopanWideLanes.load(std::memory_order_relaxed);
        AutopanKernel kernel = nullptr;
        switch (state.mode)
        {
        case kLinear:
            kernel = AutopanKernelFor<kLinear>(wide);
            break;
        case kEqualPower:
            kernel = AutopanKernelFor<kEqualPower>(wide);
            break;
        case kRotate:
            // With AVX2 but no fused multiply-add, "Rotate" falls back to the common eight-lane
            // kernel.
            kernel = wide && autopanFma ? &AutopanRotateFused : AutopanKernelFor<kRotate>(wide);
            break;
        default:
            kernel = AutopanKernelFor<kBalance>(wide);
            break;
        }
        kernel(state.lfo, depth, channels[0], channels[1], frames);
        return;
    }
    // Any other bus: a tremolo, every channel times 1 - r x depth.
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* curve = context.GetScratchPool().AllocateArray<float>(frames);
    // Without scratch memory the channels pass unchanged and the LFO does not advance.
    if (curve == nullptr)
        return;
    state.lfo.Render(curve, frames);
    // Turns LFO values into gains in place: at depth 0.5 a value of 1 gives 1 - 1 x 0.5 = 0.5, and
    // -1 gives 1.
    for (std::uint32_t i = 0; i < frames; ++i)
        curve[i] = 1.0f - (curve[i] * 0.5f + 0.5f) * depth;
    for (std::uint32_t c = 0; c < count; ++c)
        VecMulInPlace(frames, curve, channels[c]);
}

void Autopan::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<AutopanState&>(base);
    UpdateLfoRate(context, state);
    // Adds the advance of the skipped frames, so that the sweep carries on in time after idle
    // blocks. The rate is updated first because the increment follows from it.
    state.lfo.phase += state.lfo.increment * frames;
}
} // namespace vyr
