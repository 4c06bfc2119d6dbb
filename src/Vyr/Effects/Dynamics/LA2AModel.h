#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Effects/Dynamics/LA2AOutputStage.h"

namespace vyr
{
/** One optical-cell set: decay offset and rates, photoconductance weights, series and parallel resistance,
    and the emitter curve (threshold, low value, knot width, 28 knots and weights). */
struct LA2ACellParameters
{
    double delta = 0.0005;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double kA = 1.0;
    double kB = 1.0;
    double rs = 10.0;
    double rp = 150000.0;
    double threshold = 4.0;
    double low = 0.0;
    double width = 0.1;
    std::array<double, 28> knots{};
    std::array<double, 28> weights{};

    /** The emitter's light for the voltage's magnitude: the smoothed piecewise-linear sum at and above the
        threshold, the low value below it. */
    double Emitter(double magnitude) const noexcept;
};

/*  The circuit model of a valve levelling amplifier with an optical gain cell, one per channel: the side
   chain (a potentiometer, a triode driving the cell's light emitter, two photoconductance states) sets the
   gain reduction of the audio, which then passes the two-triode output stage (LA2AOutputStage) or, with the
   valve stage off, one of two linear tone filters, and is mixed with the dry signal. Both stages are port
   networks (LA2APortNetwork.h); the cell's decay rates and photoresistance enter the side chain's matrices
   through nine closed-form entries refreshed every sample, so reductions run only at Prepare and when a
   control that changes the network changes. A plain value type of fixed size: it owns no memory, copies by
   value. Threads: one thread at a time; controls change between samples. */
class LA2AModel
{
  public:
    static constexpr int kPorts = 27;
    static constexpr int kExternal = 13;
    static constexpr int kStates = 7;
    static constexpr int kCellSets = 7;

    LA2AModel() noexcept;

    /** The seven cell sets, built once (thread-safely) before the first use. */
    static const std::array<LA2ACellParameters, kCellSets>& CellSets() noexcept;
    static const LA2AMatrix<kPorts, kPorts>& Interconnection() noexcept;
    /** Builds the process-wide tables (cell sets, both interconnection matrices). Threads: start-up. */
    static void BuildTables() noexcept;

    void Prepare(float sampleRate) noexcept;
    /** The side chain's states back at rest; the voltages, the output stage, filters and ramp stay. */
    void Reset() noexcept;
    /** Everything that moves per sample back at the constructed resting point (after a non-finite value),
        the controls kept. */
    void RestoreRest() noexcept;
    /** Whether the states, voltages and filter memories are all finite. */
    bool IsFinite() const noexcept;

    void SetInputGain(double linear) noexcept { inputGain = linear; }
    void SetPeakReduction(double position) noexcept;
    void SetPresence(double ohms) noexcept;
    void SetLimit(double value) noexcept;
    void SetResponsiveness(double factor) noexcept { responsiveness = factor; }
    void SetMakeup(double linear) noexcept { makeup = linear; }
    void SetDrive(double linear) noexcept;
    void SetMix(float fraction) noexcept { mix = fraction; }
    void SetTube(bool on) noexcept { tube = on; }
    void SetTreble(bool on, double capacitance) noexcept;
    /** Loads the cell set (an index outside 0 to 6 loads none), resets and rebuilds the side chain. */
    void SelectCell(int index) noexcept;

    double GetInputGain() const noexcept { return inputGain; }
    double GetPeakReduction() const noexcept { return position; }
    double GetPresence() const noexcept { return presence; }
    double GetLimit() const noexcept { return limit; }
    double GetResponsiveness() const noexcept { return responsiveness; }
    double GetMakeup() const noexcept { return makeup; }
    double GetDrive() const noexcept { return drive; }
    float GetMix() const noexcept { return mix; }
    bool GetTube() const noexcept { return tube; }
    bool GetTreble() const noexcept { return treble; }
    int GetCell() const noexcept { return cellIndex; }

    void RebuildSideChain() noexcept;
    void UpdateControls() noexcept;

    /** One sample: the audio sample is replaced by the processed one; returns the gain reduction factor. */
    double ProcessSample(float sideChainSample, float& audioSample) noexcept;

    double GetLastGainReduction() const noexcept { return lastGainReduction; }
    const LA2AMatrix<kStates, kExternal>& GetU() const noexcept { return u; }
    /** P with its rows counted from the first nonlinear port (9). */
    const LA2AMatrix<4, kExternal>& GetP() const noexcept { return p; }
    const LA2AVector<kStates>& GetStates() const noexcept { return x; }
    LA2AOutputStage& GetOutputStage() noexcept { return stage; }

    BiquadStateDouble toneA;
    BiquadStateDouble toneB;
    BiquadStateDouble meter;

  private:
    void UpdateCellEntries() noexcept;
    void SolveSideChain() noexcept;
    void EvaluateSideChainResidual() noexcept;
    void Reduce() noexcept;
    /** eA, eB and ρ from the cell-state copies. */
    void CellQuantities(double& eA, double& eB, double& rho) const noexcept;
    double PathValue(double xA, double xB) const noexcept;

    // Controls.
    double inputGain = 1.0;
    double position = 0.003;
    double presence = 1.0;
    double limit = 1.0;
    double responsiveness = 1.0;
    double makeup = 0.00537;
    double drive = 0.00537;
    float mix = 1.0f;
    bool tube = true;
    bool treble = true;
    int cellIndex = 4;
    LA2ACellParameters cell;

    // Side chain.
    double fs = 0.0;
    LA2AVector<kStates> x;
    double copyA = 0.0;
    double copyB = 0.0;
    LA2AVector<4> v;
    double u7 = 0.0;
    double u8 = 275.0;
    LA2AVector<kExternal> z = LA2AVector<kExternal>::Zero();
    LA2AMatrix<4, 4> newton = LA2AMatrix<4, 4>::Zero();
    /** The diagonal of R as the last rebuild left it (the coupled pair is constant). */
    LA2AVector<kPorts - kExternal> closing = LA2AVector<kPorts - kExternal>::Zero();
    LA2AMatrix<kStates, kExternal> u = LA2AMatrix<kStates, kExternal>::Zero();
    LA2AMatrix<4, kExternal> p = LA2AMatrix<4, kExternal>::Zero();
    LA2ATriode triode;
    double lastGainReduction = 1.0;

    LA2AOutputStage stage;
    LinearRamp driveRamp{0.0f};
};
} // namespace vyr
