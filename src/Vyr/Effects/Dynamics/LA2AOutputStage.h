#pragma once

#include "Vyr/Effects/Dynamics/LA2APortNetwork.h"

namespace vyr
{
/*  The two-triode valve output amplifier of the optical levelling amplifier: four capacitors, a 205 V supply
    and a 1 MΩ load, 22 ports of which 10 external (4 charges, the input and the supply, 4 triode ports). Per
    sample the model writes the input and the supply, then Solve (damped Newton, ten passes at most) and
    Advance. A plain value type: its interconnection matrix, the same for every stage, is shared.
    Threads: one thread at a time (the owner's). */
class LA2AOutputStage
{
  public:
    static constexpr int kPorts = 22;
    static constexpr int kExternal = 10;
    static constexpr int kStates = 4;
    static constexpr double kLoad = 1000000.0;

    LA2AOutputStage() noexcept;

    /** The interconnection matrix, built once (thread-safely) before the first use. */
    static const LA2AMatrix<kPorts, kPorts>& Interconnection() noexcept;

    /** Reduces and discretises at the stored rate with the current treble capacitor; the charges and voltages
        stay. */
    void Rebuild() noexcept;
    void Solve() noexcept;
    /** Δq = U z, q += Δq; the output voltage Δq(C4) fs RL. */
    double Advance() noexcept;
    /** The constructed resting point: charges, triode voltages and currents. */
    void RestoreRest() noexcept;
    bool IsFinite() const noexcept;
    /** Newton passes the last Solve made. */
    int GetLastPasses() const noexcept { return lastPasses; }

    double sampleRate = 0.0;
    double trebleCapacitor = 3e-10;
    double input = 0.0;
    double supply = 205.0;
    LA2AVector<4> charges;
    LA2AVector<4> voltages;
    LA2AVector<4> currents;
    LA2AMatrix<kStates, kExternal> u = LA2AMatrix<kStates, kExternal>::Zero();
    LA2AMatrix<4, kExternal> p = LA2AMatrix<4, kExternal>::Zero();

  private:
    void EvaluateCurrents() noexcept;
    void EvaluateJacobians() noexcept;
    void InvertJacobian() noexcept;

    LA2AVector<kExternal> z = LA2AVector<kExternal>::Zero();
    LA2AMatrix<4, 4> jacobian = LA2AMatrix<4, 4>::Zero();
    LA2AMatrix<4, 4> newton = LA2AMatrix<4, 4>::Zero();
    int lastPasses = 0;
    LA2ATriode first;
    LA2ATriode second;
};
} // namespace vyr
