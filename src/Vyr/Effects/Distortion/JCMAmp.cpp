#include "Vyr/Effects/Distortion/JCMAmp.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <string>

namespace vyr
{
namespace
{
struct JCMAmpIds
{
    ParameterId drive = 0;
    ParameterId bass = 0;
    ParameterId middle = 0;
    ParameterId treble = 0;
    ParameterId inputVoltage = 0;
    ParameterId outputGain = 0;
};
JCMAmpIds jcmAmpIds;
std::once_flag jcmAmpRegistered;

/** The knobs' lower end: no potentiometer reaches zero resistance. */
constexpr float kKnobFloor = 0.001f;

// Triode constants, the same for both stages.
constexpr float kTriodeKx = 4.54345945e-06f;
constexpr float kTriodeKp = 506.704498f;
constexpr float kTriodeKvb = 7505.33252f;
constexpr float kTriodeInverseMu = 0.00902579166f;
constexpr float kTriodeGg = 1.17090012e-05f;
constexpr float kTriodeVgamma = 3.33333421f;
constexpr float kTriodeAg = 256.213165f;
constexpr int kTubeNewtonPasses = 10;

float Knob(float value) noexcept
{
    return value > kKnobFloor ? std::min(value, 1.0f) : kKnobFloor;
}

/** x + sqrt(x^2 + 1), written for negative x as 1 / (sqrt(x^2 + 1) - x): the sum would cancel to noise
    in single precision there, and the solver would chase that noise. */
float SoftPlus(float x) noexcept
{
    const float root = std::sqrt(x * x + 1.0f);
    return x >= 0.0f ? x + root : 1.0f / (root - x);
}
/** Its slope 1 + x / sqrt(x^2 + 1), as SoftPlus(x) / sqrt(x^2 + 1) for the same reason. */
float SoftPlusSlope(float x) noexcept
{
    return SoftPlus(x) / std::sqrt(x * x + 1.0f);
}

/** A triode's grid and plate currents and their derivatives at (Vgk, Vpk). */
struct TriodeCurrents
{
    float ig = 0.0f;
    float ip = 0.0f;
    float dIgdVgk = 0.0f;
    float dIpdVgk = 0.0f;
    float dIpdVpk = 0.0f;
};

TriodeCurrents Triode(float vgk, float vpk) noexcept
{
    TriodeCurrents t;
    const float inverseRoot = 1.0f / std::sqrt(kTriodeKvb + vpk * vpk);
    const float y = kTriodeKp * (kTriodeInverseMu + vgk * inverseRoot);
    const float sy = SoftPlus(y);
    const float slope = SoftPlusSlope(y);
    t.ip = 0.5f * kTriodeKx * vpk * sy;
    t.dIpdVgk = 0.5f * kTriodeKx * vpk * slope * kTriodeKp * inverseRoot;
    t.dIpdVpk = 0.5f * kTriodeKx * sy - 0.5f * kTriodeKx * vpk * slope * kTriodeKp * vgk * vpk * inverseRoot *
                                            inverseRoot * inverseRoot;
    const float g = kTriodeAg * (vgk - kTriodeVgamma);
    t.ig = 0.5f * kTriodeGg * (SoftPlus(g) - SoftPlus(-kTriodeAg * kTriodeVgamma));
    t.dIgdVgk = 0.5f * kTriodeGg * kTriodeAg * SoftPlusSlope(g);
    return t;
}

/** Solves a x = r for 4 unknowns by elimination with partial pivoting; false when singular. */
bool SolveFour(std::array<std::array<float, 4>, 4> a, std::array<float, 4> r,
               std::array<float, 4>& x) noexcept
{
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        if (!(std::abs(a[pivot][col]) > 0.0f))
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(r[col], r[pivot]);
        for (int row = col + 1; row < 4; ++row)
        {
            const float factor = a[row][col] / a[col][col];
            for (int c = col; c < 4; ++c)
                a[row][c] -= factor * a[col][c];
            r[row] -= factor * r[col];
        }
    }
    for (int row = 3; row >= 0; --row)
    {
        float sum = r[row];
        for (int c = row + 1; c < 4; ++c)
            sum -= a[row][c] * x[c];
        x[row] = sum / a[row][row];
    }
    return true;
}

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 Inverse3(const Matrix3& a) noexcept
{
    Matrix3 inv{};
    inv[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    inv[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    inv[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    inv[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    inv[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    inv[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    for (auto& row : inv)
        for (double& value : row)
            value /= det;
    return inv;
}

ParameterId RegisterKnob(const char* name)
{
    ParameterDescription<float> description(name, {kKnobFloor, 1.0f}, ParameterUnit::PercentNormalized,
                                            nullptr, 0.5f);
    description.ownerType = "JCMAmp";
    return ParameterRegistry::Instance().Register(description);
}

/** Removes every occurrence of `unit` (any letter case) from the text. */
std::string WithoutUnit(std::string text, const std::string& unit)
{
    const auto lower = [](std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = lower(unit);
    for (std::size_t at = lower(text).find(wanted); at != std::string::npos; at = lower(text).find(wanted))
        text.erase(at, wanted.size());
    return text;
}

bool ContainsUnit(const std::string& text, const std::string& unit)
{
    return WithoutUnit(text, unit).size() != text.size();
}
} // namespace

String FormatInputVoltage(ParameterOwner*, const float& value)
{
    if (value >= 1.0f)
        return String("%1 V").Arg(value, 2);
    return String("%1 mV").Arg(static_cast<std::int32_t>(value * 1000.0f));
}

bool ParseInputVoltage(ParameterOwner*, const String& text, float& value)
{
    const std::string raw(text.View());
    float scale = 1.0f;
    std::string number = raw;
    bool bare = false;
    if (ContainsUnit(raw, "mV"))
    {
        number = WithoutUnit(raw, "mV");
        scale = 0.001f;
    }
    else if (ContainsUnit(raw, "V"))
        number = WithoutUnit(raw, "V");
    else
        bare = true;
    bool ok = false;
    const float read = String(number.c_str()).ToFloat(&ok);
    if (!ok)
    {
        value = 0.0f;
        return false;
    }
    if (bare && read > 2.0f)
        scale = 0.001f;
    value = read * scale;
    return true;
}

// ---- Channel model ----------------------------------------------------------------------------------------

void TubeAmpChannel::ResetSignal() noexcept
{
    qk = 0.000199999995f;
    qc = 2.7000001e-06f;
    v = {-0.868604481f, 132.754944f, 0.0204874445f, 82.3034821f};
    q = {3.82822378e-08f, 3.27396765e-06f, 2.59360399e-06f};
    currents = {};
    for (Linearisation& guess : byInput)
        guess.valid = false;
    lastBin = 0;
}

void TubeAmpChannel::Update(float drive, float bass, float middle, float treble, float sampleRate) noexcept
{
    const double fs = sampleRate;
    const double d = drive;
    const double a = 0.2706 * fs + 0.5;
    const double bb = 0.0242 * fs + 0.5;
    const auto f = [](double x) { return static_cast<float>(x); };
    dx[0] = {f(-820.0 * fs / a), f(-820.0 * fs / a), 0.0f, 0.0f};
    dx[1] = {0.0f, f(100000.0 * fs / bb), f(-1000000.0 * d * fs / bb), 0.0f};
    dw[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    dw[1] = {0.0f, f((0.022 * fs + 0.5) / bb), f(0.022 * d * fs / bb), 0.0f};
    dw[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    k[0] = {f(-68000.0 - 410.0 / a), f(-410.0 / a), 0.0f, 0.0f};
    k[1] = {f(-410.0 / a), f(-(2200.0 * fs + 50000.0) / bb - 410.0 / a), f(-2200.0 * d * fs / bb), 0.0f};
    k[2] = {0.0f, f(-2200.0 * d * fs / bb), f(-470000.0 - 820.0 - 1000000.0 * d + 22000.0 * d * d * fs / bb),
            -820.0f};
    k[3] = {0.0f, 0.0f, -820.0f, -100820.0f};
    ex[0] = {f(-1.0 / a), 0.0f};
    ex[1] = {0.0f, f(-1.0 / bb)};
    ew[0] = {0.0f, 0.0f};
    ew[1] = {0.0f, f(2.2e-08 / bb)};
    ew[2] = {0.0f, 0.0f};
    ei[0] = {f(0.2706 / a), 0.0f};
    ei[1] = {f(0.2706 / a), f(-0.0022 / bb)};
    ei[2] = {0.0f, f(0.022 * d / bb)};
    ei[3] = {0.0f, 0.0f};

    // Tone stack: loop equations Z i = Vin (1, 1, 1) - q / C, stepped by the midpoint rule.
    constexpr double c1 = 470e-12;
    constexpr double c2 = 22e-9;
    constexpr double c3 = 22e-9;
    constexpr double r1 = 220e3;
    constexpr double r2 = 1e6;
    constexpr double r3 = 22e3;
    constexpr double r4 = 33e3;
    const double rb = bass * r2 + r3;
    const double mr3 = middle * r3;
    const Matrix3 z{{{r1 + rb, rb, mr3}, {rb, rb + r4, r4 + mr3}, {mr3, r4 + mr3, r4 + mr3}}};
    const Matrix3 zInverse = Inverse3(z);
    const std::array<double, 3> inverseC{1.0 / c1, 1.0 / c2, 1.0 / c3};
    Matrix3 aMatrix{};
    std::array<double, 3> bVector{};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            aMatrix[r][c] = -zInverse[r][c] * inverseC[c];
        bVector[r] = zInverse[r][0] + zInverse[r][1] + zInverse[r][2];
    }
    Matrix3 p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[r][c] = (r == c ? 1.0 : 0.0) - aMatrix[r][c] / (2.0 * fs);
    const Matrix3 pInverse = Inverse3(p);
    for (int r = 0; r < 3; ++r)
    {
        double bSum = 0.0;
        for (int c = 0; c < 3; ++c)
        {
            double sum = 0.0;
            for (int j = 0; j < 3; ++j)
                sum += pInverse[r][j] * aMatrix[j][c];
            m[r][c] = f(sum / fs);
            bSum += pInverse[r][c] * bVector[c];
        }
        b[r] = f(bSum / fs);
    }
    outputWeights = {f(fs * (treble * r1 + bass * r2 + r3)), f(fs * (bass * r2 + r3)), f(fs * mr3)};
}

float TubeAmpChannel::Step(float u, std::uint64_t& passes) noexcept
{
    const Vec4 w{u, 250.0f, 260.0f, 0.0f};
    Vec4 base{};
    for (int r = 0; r < 4; ++r)
        base[r] = dx[0][r] * qk + dx[1][r] * qc + dw[0][r] * w[0] + dw[1][r] * w[1] + dw[2][r] * w[2];
    // First guess: the solution kept for the input's bin (else the last one) moved along its Jacobian by what
    // the input and the charges have moved the linear part since: one linear solve, no tube evaluation.
    // (Written so that a NaN input takes the lowest bin: its solve fails and the caller restarts the
    // circuit.)
    const float held = u < kBinnedVolts ? (u > -kBinnedVolts ? u : -kBinnedVolts) : kBinnedVolts;
    const int bin = std::min(static_cast<int>((held + kBinnedVolts) * (0.5f / kBinnedVolts) * kInputBins),
                             kInputBins - 1);
    const Linearisation& near = byInput[bin].valid ? byInput[bin] : byInput[lastBin];
    if (near.valid)
    {
        Vec4 moved{};
        for (int r = 0; r < 4; ++r)
            moved[r] = base[r] - near.base[r];
        Vec4 predicted{};
        if (SolveFour(near.jacobian, moved, predicted))
            for (int r = 0; r < 4; ++r)
                v[r] = near.v[r] + predicted[r];
    }
    std::array<Vec4, 4> jacobian{};
    std::array<Vec4, 4> g{};
    Vec4 step{};
    float correction = 0.0f;
    for (int pass = 0; pass < kTubeNewtonPasses; ++pass)
    {
        if (pass > 0 && !(correction > 0.001f))
            break;
        ++passes;
        const TriodeCurrents first = Triode(v[0], v[1]);
        const TriodeCurrents second = Triode(v[2], v[3]);
        currents = {first.ig, first.ip, second.ig, second.ip};
        // G: d(Ig1, Ip1, Ig2, Ip2) / d(Vgk1, Vpk1, Vgk2, Vpk2), by rows.
        g[0][0] = first.dIgdVgk;
        g[1][0] = first.dIpdVgk;
        g[1][1] = first.dIpdVpk;
        g[2][2] = second.dIgdVgk;
        g[3][2] = second.dIpdVgk;
        g[3][3] = second.dIpdVpk;
        Vec4 residual{};
        for (int r = 0; r < 4; ++r)
        {
            float ki = 0.0f;
            for (int j = 0; j < 4; ++j)
                ki += k[j][r] * currents[j];
            residual[r] = v[r] - base[r] - ki;
            for (int c = 0; c < 4; ++c)
            {
                float kg = 0.0f;
                for (int j = 0; j < 4; ++j)
                    kg += k[j][r] * g[j][c];
                jacobian[r][c] = (r == c ? 1.0f : 0.0f) - kg;
            }
        }
        if (!SolveFour(jacobian, residual, step))
        {
            v[0] = NAN; // a singular system: the caller restarts the circuit
            break;
        }
        correction = 0.0f;
        for (int r = 0; r < 4; ++r)
        {
            v[r] -= step[r];
            correction += step[r] * step[r];
        }
    }
    if (std::isfinite(v[0]))
    {
        // The currents were evaluated before the last correction; moved along the tube slopes by it, they
        // are exact to second order. Left as evaluated, they would carry the whole stopping tolerance (0.03 V
        // on the second grid is volts at its plate) and the output would depend on the first guess.
        for (int j = 0; j < 4; ++j)
            currents[j] -= g[j][0] * step[0] + g[j][1] * step[1] + g[j][2] * step[2] + g[j][3] * step[3];
        lastBin = bin;
        byInput[bin] = {jacobian, base, v, true};
    }
    const float dqk = ex[0][0] * qk + ex[1][0] * qc + ew[1][0] * w[1] + ei[0][0] * currents[0] +
                      ei[1][0] * currents[1] + ei[2][0] * currents[2];
    const float dqc = ex[0][1] * qk + ex[1][1] * qc + ew[1][1] * w[1] + ei[0][1] * currents[0] +
                      ei[1][1] * currents[1] + ei[2][1] * currents[2];
    qk += dqk;
    qc += dqc;
    const float vin = 260.0f - 100000.0f * currents[3];
    Vec3 dq{};
    for (int r = 0; r < 3; ++r)
        dq[r] = m[r][0] * q[0] + m[r][1] * q[1] + m[r][2] * q[2] + b[r] * vin;
    for (int r = 0; r < 3; ++r)
        q[r] += dq[r];
    return outputWeights[0] * dq[0] + outputWeights[1] * dq[1] + outputWeights[2] * dq[2];
}

// ---- State ------------------------------------------------------------------------------------------------

JCMAmpState::JCMAmpState(const JCMAmpState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), drive(other.drive), bass(other.bass), middle(other.middle),
      treble(other.treble), inputVoltage(other.inputVoltage), outputGain(other.outputGain),
      channels(PoolAllocator<TubeAmpChannel>(pool))
{
}

ElementState* JCMAmpState::Clone(MemoryPool& pool) const
{
    return new (pool) JCMAmpState(*this, &pool);
}

void JCMAmpState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const auto count = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    try
    {
        const std::size_t kept = channels.size();
        channels.resize(count);
        for (std::size_t c = kept; c < channels.size(); ++c)
            channels[c].ResetSignal();
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unchanged.
        channels.clear();
    }
    newtonPasses = 0;
    solvedSamples = 0;
    UpdateCoefficients();
}

void JCMAmpState::Reset()
{
    for (TubeAmpChannel& channel : channels)
        channel.ResetSignal();
}

void JCMAmpState::UpdateCoefficients() noexcept
{
    const float rate = GetSampleRate();
    if (rate > 0.0f)
        for (TubeAmpChannel& channel : channels)
            channel.Update(Knob(drive), Knob(bass), Knob(middle), Knob(treble), rate);
    dirty = false;
}

// ---- Element ----------------------------------------------------------------------------------------------

void JCMAmp::RegisterParameters()
{
    std::call_once(jcmAmpRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       JCMAmpIds& ids = jcmAmpIds;
                       ids.drive = RegisterKnob("Drive");
                       ids.bass = RegisterKnob("Bass");
                       ids.middle = RegisterKnob("Middle");
                       ids.treble = RegisterKnob("Treble");
                       ParameterDescription<float> voltage("InputVoltage", {0.1f, 2.0f},
                                                           ParameterUnit::Generic, nullptr, 1.0f);
                       voltage.displayName = "Input Voltage";
                       voltage.ownerType = "JCMAmp";
                       voltage.SetLogMapper({0.1f, 2.0f});
                       voltage.valueToText = &FormatInputVoltage;
                       voltage.textToValue = &ParseInputVoltage;
                       ids.inputVoltage = ParameterRegistry::Instance().Register(voltage);
                       ParameterDescription<float> gain("OutputGain", {0.1f, 10.0f},
                                                        ParameterUnit::LinearGain, nullptr, 1.0f);
                       gain.displayName = "Output Gain";
                       gain.ownerType = "JCMAmp";
                       gain.SetLogMapper({0.1f, 10.0f});
                       ids.outputGain = ParameterRegistry::Instance().Register(gain);
                   });
}

ParameterId JCMAmp::GetDriveId() noexcept
{
    return jcmAmpIds.drive;
}
ParameterId JCMAmp::GetBassId() noexcept
{
    return jcmAmpIds.bass;
}
ParameterId JCMAmp::GetMiddleId() noexcept
{
    return jcmAmpIds.middle;
}
ParameterId JCMAmp::GetTrebleId() noexcept
{
    return jcmAmpIds.treble;
}
ParameterId JCMAmp::GetInputVoltageId() noexcept
{
    return jcmAmpIds.inputVoltage;
}
ParameterId JCMAmp::GetOutputGainId() noexcept
{
    return jcmAmpIds.outputGain;
}

JCMAmp::JCMAmp(const String& elementName) : BasicProcessingElement("JCMAmp", elementName)
{
    RegisterParameters();
    SetDisplayType("Tube Amp");
    SetStates(new JCMAmpState(this), new JCMAmpState(this));
    const JCMAmpIds& ids = jcmAmpIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bind(ids.drive, &JCMAmp::GetDrive, &JCMAmp::SetDrive);
    bind(ids.bass, &JCMAmp::GetBass, &JCMAmp::SetBass);
    bind(ids.middle, &JCMAmp::GetMiddle, &JCMAmp::SetMiddle);
    bind(ids.treble, &JCMAmp::GetTreble, &JCMAmp::SetTreble);
    bind(ids.inputVoltage, &JCMAmp::GetInputVoltage, &JCMAmp::SetInputVoltage);
    bind(ids.outputGain, &JCMAmp::GetOutputGain, &JCMAmp::SetOutputGain);
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.inputVoltage, ids.drive, ids.bass, ids.middle, ids.treble, ids.outputGain});
}

void JCMAmp::SetDrive(JCMAmpState* s, float value)
{
    s->drive = value;
    s->dirty = true;
}
void JCMAmp::SetBass(JCMAmpState* s, float value)
{
    s->bass = value;
    s->dirty = true;
}
void JCMAmp::SetMiddle(JCMAmpState* s, float value)
{
    s->middle = value;
    s->dirty = true;
}
void JCMAmp::SetTreble(JCMAmpState* s, float value)
{
    s->treble = value;
    s->dirty = true;
}

void JCMAmp::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void JCMAmp::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void JCMAmp::ReserveVoiceMemory()
{
    const auto channels =
        static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, JCMAmpState::kMaxChannels));
    voiceMemory.ReserveInKeygroupOf(*this, sizeof(JCMAmpState) + channels * sizeof(TubeAmpChannel) + 64);
}

std::int32_t JCMAmp::GetTailLength(RenderContext&)
{
    // The cathode's bypass capacitor (820 Ohm, 330 uF: 0.27 s) is the slowest memory of the circuit; two
    // seconds let it settle by 60 dB before the element sleeps, where 1 ms would freeze the circuit mid-swing
    // and cut its output off.
    return static_cast<std::int32_t>(GetSampleRate() * 2.0f);
}

void JCMAmp::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    auto& state = static_cast<JCMAmpState&>(base);
    if (state.dirty)
        state.UpdateCoefficients();
    const auto count = static_cast<std::uint32_t>(
        std::min(state.channels.size(), static_cast<std::size_t>(GetChannelCount())));
    const float inputVoltage = state.inputVoltage;
    const float outputScale = state.outputGain * 0.01f;
    std::uint64_t passes = 0;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        TubeAmpChannel& model = state.channels[c];
        float* x = channels[c];
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const float y = model.Step(inputVoltage * x[i], passes);
            if (!std::isfinite(y) || !std::isfinite(model.v[0] + model.v[1] + model.v[2] + model.v[3]) ||
                !std::isfinite(model.qk + model.qc + model.q[0] + model.q[1] + model.q[2]))
            {
                // A non-finite input or solve would leave the charges not a number until the next reset.
                model.ResetSignal();
                x[i] = 0.0f;
                continue;
            }
            x[i] = outputScale * y;
        }
    }
    state.newtonPasses += passes;
    state.solvedSamples += static_cast<std::uint64_t>(frames) * count;
}
} // namespace vyr
