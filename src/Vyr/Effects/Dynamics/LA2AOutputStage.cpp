/*
 * Simulates a two-triode output amplifier as a port network with four capacitor charges. Rebuild
 * turns the component values and the rate into the matrices u and p; for each sample the caller
 * sets input and supply, then calls Solve and Advance in that order. Solve leaves the port vector
 * z behind, and Advance uses it to move the charges and derive the output. Voltages and charges
 * persist, so each solve starts from the previous sample's result.
 */
#include "Vyr/Effects/Dynamics/LA2AOutputStage.h"

#include <cmath>

namespace vyr
{
namespace
{
constexpr std::array<LA2APortLink, 29> kOutputLinks = {{
    {0, 8, 1},    {0, 16, 1},   {1, 11, 1},   {1, 17, 1},  {2, 18, 1},  {2, 19, -1}, {2, 20, -1}, {3, 21, 1},
    {4, 6, -1},   {5, 7, -1},   {5, 8, -1},   {5, 9, -1},  {5, 11, -1}, {5, 16, -1}, {5, 17, -1}, {6, 12, -1},
    {7, 12, -1},  {7, 14, -1},  {8, 13, -1},  {8, 14, -1}, {9, 13, -1}, {9, 15, -1}, {10, 17, 1}, {10, 20, 1},
    {10, 21, -1}, {11, 15, -1}, {12, 18, -1}, {14, 16, 1}, {15, 17, 1},
}};

// The third charge belongs to the default treble capacitor: 7.854e-11 over 3e-10 is 0.2618 V, the
// same as the fourth charge over 1.7e-6. With another capacitance the same charge means another
// voltage.
const double kOutputRestCharges[4] = {1.714696048821446e-6, 1.126135493620662e-5, 7.854049595423333e-11,
                                      4.45062810559729e-7};
const double kOutputRestVoltages[4] = {-0.801271726393764, 84.9335307146762, -1.130620692087713,
                                       111.74473032317347};
} // namespace

const LA2AMatrix<LA2AOutputStage::kPorts, LA2AOutputStage::kPorts>&
LA2AOutputStage::Interconnection() noexcept
{
    static const LA2AMatrix<kPorts, kPorts> m = BuildInterconnection<kPorts>(kOutputLinks);
    return m;
}

LA2AOutputStage::LA2AOutputStage() noexcept
{
    RestoreRest();
}

void LA2AOutputStage::RestoreRest() noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        charges(k) = kOutputRestCharges[k];
        voltages(k) = kOutputRestVoltages[k];
    }
    currents.setZero();
    z.setZero();
}

bool LA2AOutputStage::IsFinite() const noexcept
{
    return charges.allFinite() && voltages.allFinite();
}

void LA2AOutputStage::Rebuild() noexcept
{
    constexpr int I = kPorts - kExternal;
    LA2AMatrix<I, I> r = LA2AMatrix<I, I>::Zero();
    r(0, 1) = 1.0;
    r(1, 0) = -1.0;
    // Resistances first, then conductances, in the order of internal ports 2 to 11; the first two
    // internal ports are the antisymmetric pair above.
    const double values[10] = {1500.0,         2700.0,        220000.0,      220000.0,       1.0 / 470000.0,
                               1.0 / 470000.0, 1.0 / 68000.0, 1.0 / 33000.0, 1.0 / 100000.0, 1.0 / kLoad};
    for (int k = 0; k < 10; ++k)
        r(2 + k, 2 + k) = values[k];
    LA2AVector<kStates> d;
    d << 1.0 / 2e-8, 1.0 / 1e-7, 1.0 / trebleCapacitor, 1.0 / 1.7e-6;
    ReduceAndDiscretise<kPorts, kExternal, kStates, 4>(Interconnection(), r, d, sampleRate, u, p);
}

void LA2AOutputStage::EvaluateJacobians() noexcept
{
    first.EvaluateJacobian(voltages(0), voltages(1));
    second.EvaluateJacobian(voltages(2), voltages(3));
    // The triodes meet only through p, so the matrix has one 2×2 block for each. Grid current does
    // not depend on plate voltage, hence the zeros at (0, 1) and (2, 3).
    jacobian.setZero();
    jacobian(0, 0) = first.dIgdVgk;
    jacobian(1, 0) = first.dIpdVgk;
    jacobian(1, 1) = first.dIpdVpk;
    jacobian(2, 2) = second.dIgdVgk;
    jacobian(3, 2) = second.dIpdVgk;
    jacobian(3, 3) = second.dIpdVpk;
}

void LA2AOutputStage::InvertJacobian() noexcept
{
    // Columns 6 to 9 of p weigh the triode currents, so I - K J is the derivative of the residual
    // in Solve.
    const LA2AMatrix<4, 4> k = p.template block<4, 4>(0, 6);
    newton = InvertNewtonMatrix(LA2AMatrix<4, 4>(LA2AMatrix<4, 4>::Identity() - k * jacobian));
}

void LA2AOutputStage::EvaluateCurrents() noexcept
{
    first.EvaluateCurrents(voltages(0), voltages(1));
    second.EvaluateCurrents(voltages(2), voltages(3));
    currents << first.ig, first.ip, second.ig, second.ip;
    z.template head<4>() = charges;
    z(4) = input;
    z(5) = supply;
    z.template tail<4>() = currents;
}

void LA2AOutputStage::Solve() noexcept
{
    LA2AVector<4> step(1.0, 0.0, 0.0, 0.0);
    lastPasses = 0;
    for (int pass = 0; pass < 10; ++pass)
    {
        if (step.norm() <= 1e-6)
            break;
        ++lastPasses;
        EvaluateJacobians();
        InvertJacobian();
        EvaluateCurrents();
        const LA2AVector<4> residual = voltages - p * z;
        step = newton * residual;
        // Only a tenth of the step is applied, while the tolerance tests the full one. On a linear
        // network ten passes would leave 0.9^10, about 35 %, of the error.
        voltages -= 0.1 * step;
    }
}

double LA2AOutputStage::Advance() noexcept
{
    const LA2AVector<kStates> increment = u * z;
    charges += increment;
    // Charge per sample times the rate is the current, and the load turns it into volts: 2e-11 at
    // 48 kHz is 0.96 µA, or 0.96 V.
    return increment(3) * sampleRate * kLoad;
}
} // namespace vyr
