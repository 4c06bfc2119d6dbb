#pragma once

// The port-network method the optical levelling amplifier's two circuit stages are built with: a
// skew-symmetric interconnection matrix M of N ports (entries 0 and ±1, b = M a), whose first E ports are
// external (nx reactive, ns sources, nn nonlinear) and whose internal ports are closed by R (a_I = R b_I).
// Reduced onto the external ports and discretised with the trapezoidal rule into the state-update matrix U
// (Δx = U z) and the port matrix P (the nonlinear port voltages v = P z at the step's mid-point), z being
// [states, sources, nonlinear currents]. Fixed sizes only: nothing allocates.

#include <Eigen/Dense>

#include <array>

namespace vyr
{
template <int Rows, int Cols> using LA2AMatrix = Eigen::Matrix<double, Rows, Cols, Eigen::DontAlign>;
template <int Size> using LA2AVector = Eigen::Matrix<double, Size, 1, Eigen::DontAlign>;

/** One entry of M above its diagonal, M(row, column) = value (and M(column, row) = -value). */
struct LA2APortLink
{
    int row;
    int column;
    double value;
};

/** M from its entries above the diagonal; every other entry 0. */
template <int N, std::size_t Links>
LA2AMatrix<N, N> BuildInterconnection(const std::array<LA2APortLink, Links>& links) noexcept
{
    LA2AMatrix<N, N> m = LA2AMatrix<N, N>::Zero();
    for (const LA2APortLink& link : links)
    {
        m(link.row, link.column) = link.value;
        m(link.column, link.row) = -link.value;
    }
    return m;
}

/** S = M_EE + M_EI R (Id - M_II R)^-1 M_IE, then U and P as the method defines them (LU with partial
    pivoting for the inverses). */
template <int N, int E, int NX, int NN>
void ReduceAndDiscretise(const LA2AMatrix<N, N>& m, const LA2AMatrix<N - E, N - E>& r,
                         const LA2AVector<NX>& d, double fs, LA2AMatrix<NX, E>& u,
                         LA2AMatrix<NN, E>& p) noexcept
{
    constexpr int I = N - E;
    const LA2AMatrix<E, E> mEE = m.template block<E, E>(0, 0);
    const LA2AMatrix<E, I> mEI = m.template block<E, I>(0, E);
    const LA2AMatrix<I, E> mIE = m.template block<I, E>(E, 0);
    const LA2AMatrix<I, I> mII = m.template block<I, I>(E, E);
    const LA2AMatrix<I, I> closing = LA2AMatrix<I, I>::Identity() - mII * r;
    const LA2AMatrix<I, I> closed = closing.partialPivLu().inverse();
    LA2AMatrix<E, E> s = mEE + mEI * r * closed * mIE;
    for (int c = 0; c < NX; ++c)
        s.col(c) *= d(c);
    const LA2AMatrix<NX, NX> a = s.template block<NX, NX>(0, 0);
    const LA2AMatrix<NX, NX> stepMatrix = fs * LA2AMatrix<NX, NX>::Identity() - 0.5 * a;
    u = stepMatrix.partialPivLu().solve(LA2AMatrix<NX, E>(s.template block<NX, E>(0, 0)));
    constexpr int first = E - NN;
    p = s.template block<NN, E>(first, 0) + 0.5 * s.template block<NN, NX>(first, 0) * u;
}

/*  The triode of both stages: plate and grid currents of the grid-to-cathode voltage g and the
   plate-to-cathode voltage p, with their exact partial derivatives (dIg/dVpk is always 0). The side chain's
   variant passes the grid voltage through a limiting cubic as well. */
struct LA2ATriode
{
    static constexpr double kGp = 4.54345952e-6;
    static constexpr double kCg = 0.00197353683;
    static constexpr double kKvb = 7505.33232;
    static constexpr double kMu = 110.793612;
    static constexpr double kGg = 1.17090013e-5;
    static constexpr double kVgamma = 3.33333422;
    static constexpr double kVs = 0.00390299992;
    static constexpr double kC3 = -0.01481481;
    static constexpr double kC2 = -0.65888889;
    static constexpr double kC1 = 0.93422222;
    static constexpr double kC0 = -0.00164352;

    void EvaluateCurrents(double g, double p) noexcept;
    void EvaluateJacobian(double g, double p) noexcept;
    void EvaluateLimitedCurrents(double g, double p) noexcept;
    void EvaluateLimitedJacobian(double g, double p) noexcept;

    double ig = 0.0;
    double ip = 0.0;
    double dIgdVgk = 0.0;
    double dIpdVgk = 0.0;
    double dIpdVpk = 0.0;
};

/** (Id - K J)^-1 of the 4×4 Newton systems, in closed form. */
LA2AMatrix<4, 4> InvertNewtonMatrix(const LA2AMatrix<4, 4>& m) noexcept;
} // namespace vyr
