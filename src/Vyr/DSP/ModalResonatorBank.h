#pragma once

#include "Vyr/DSP/FirstOrderSections.h"

#include <cstdint>

namespace vyr
{
/*  One bowed string as a bank of up to 250 damped transverse modes, excited at the bow point through a
    nonlinear friction law. The physical inputs (linear density, tension, diameter, Young's modulus, the
    pitch, the damping exponents and decay) are turned into per-mode recursion coefficients by ComputeModes;
    per sample the owner predicts the free motion, solves the bow-string contact and applies the force, then
    reads the string velocity under the bow and the force at the bridge.

    ComputeModes does its work only when an input changed since the last design (the result would be the
    same), so a held note with unchanged inputs never rebuilds its modes.

    A plain record inside its owner's voice state, copied byte for byte with it; its mode arrays start on
    cache lines (the state's clones are made on its alignment), so no vector load straddles two. Per-sample
    passes are single precision, four modes per vector (eight with AVX); the design is double precision. The voice's path
    steps each sample in one pass (StepWithPendingForce); the separate passes stay for analysis.
    Threads: the audio thread of its voice; never allocates, never locks. */
struct ModalResonatorBank
{
    static constexpr int kMaxModes = 250;
    /** Room per mode array: whole cache lines, so that every array starts on one and no eight-mode load
        straddles two. */
    static constexpr int kStride = 256;

    /** Clears the mode states; the smoothers become 100 Hz one-poles at rest. */
    void Prepare(double rate) noexcept;
    /** The modes from the physical inputs (when any changed): modeCount and admittance. */
    void ComputeModes() noexcept;
    /** Every mode one sample on without bow force, into x1Free and x2Free. */
    void StepFree() noexcept;
    /** The string velocity under the bow from the free prediction. */
    float FreeBowVelocity() const noexcept;
    /** The friction force for a velocity difference (bow minus free string) and a normal force. */
    double FrictionForce(double relativeVelocity, double normalForce) const noexcept;
    /** x1, x2 from the free prediction plus the response to the force held over the sample. */
    void ApplyForce(float force) noexcept;
    float BowVelocity() const noexcept;
    float BridgeForce() const noexcept;

    /** One sample of the voice's path in a single pass over the modes: the force of the previous sample
        (force over density, `pendingForce`) is applied and the free motion of this one predicted, giving its
        free bow-point velocity and free bridge force. Bow velocity and bridge force after this sample's force
        f are then free + admittance f and bridgeFree + f / density bridgeResponse. */
    float StepWithPendingForce(float& bridgeFree) noexcept;

    /** n samples with the requested normal force and bow velocity held over them. */
    void ProcessConstant(float* out, std::uint32_t n, float forceIn, float speedIn) noexcept;
    /** n samples with one requested normal force and bow velocity per sample. */
    void Process(float* out, const float* forceIn, const float* speedIn, std::uint32_t n) noexcept;

    /** kg/m. */
    double density = 0.00234;
    /** N. */
    double tension = 147.15;
    /** m. */
    double diameter = 0.0008;
    /** The listed length of the string (m); the sounding length follows from the pitch. */
    double nominalLength = 0.33;
    /** Pa. */
    double youngsModulus = 2.5e10;
    OnePoleFilter forceSmoother;
    OnePoleFilter velocitySmoother;
    double sampleRate = 0.0;
    /** Contact point as a fraction of the length. */
    double bowPosition = 0.1;
    /** Exponent of the cubic (high-frequency) damping. */
    double cubicDamping = 0.85;
    /** Exponent of the square-root (air) damping. */
    double rootDamping = 0.85;
    /** 60 dB decay time of a held 440 Hz fundamental, seconds. */
    double decayTime = 1.0;
    /** Hz. */
    double frequency = 0.0;
    /** Multiplier of the diameter in the bending stiffness (inharmonicity). */
    double diameterScale = 0.0;
    double bridgeGain = 0.0;
    double velocityGain = 0.0;
    /** The voice was released: the short decay. */
    bool released = false;
    double dynamicFriction = 0.3;

    alignas(64) float r11[kStride] = {};
    alignas(64) float r12[kStride] = {};
    alignas(64) float k1[kStride] = {};
    alignas(64) float r21[kStride] = {};
    alignas(64) float r22[kStride] = {};
    alignas(64) float k2[kStride] = {};
    alignas(64) float sigmaOverOmega[kStride] = {};
    alignas(64) float x1[kStride] = {};
    alignas(64) float x2[kStride] = {};
    alignas(64) float x1Free[kStride] = {};
    alignas(64) float x2Free[kStride] = {};
    alignas(64) float bowWeight[kStride] = {};
    alignas(64) float bridgeWeight[kStride] = {};
    /** For the single-pass step, whose states are kept times bridgeWeight (the bridge force is then their sum):
        k1 and k2 times bowWeight times bridgeWeight, and bowWeight and sigmaOverOmega bowWeight over
        bridgeWeight. Zero past modeCount up to a whole number of eight-mode groups. */
    alignas(64) float k1Bridged[kStride] = {};
    alignas(64) float k2Bridged[kStride] = {};
    alignas(64) float bowPerBridge[kStride] = {};
    alignas(64) float sigmaPerBridge[kStride] = {};
    /** Change of the bow-point velocity per unit force within one sample. */
    double admittance = 0.0;
    /** Change of the bridge force per unit of force over density within one sample. */
    double bridgeResponse = 0.0;
    /** While set, x1Free and x2Free hold the last sample's free prediction times bridgeWeight and pendingForce
        its force over density, not yet applied: x1 and x2 are out of date until Materialize. */
    bool pendingStep = false;
    float pendingForce = 0.0f;
    std::int32_t modeCount = 0;
    /** Designs made so far (a held note with unchanged inputs makes none). */
    std::uint32_t designs = 0;

  private:
    /** The inputs of the last design. */
    struct DesignInputs
    {
        double density, tension, diameter, youngsModulus, sampleRate, bowPosition, cubicDamping, rootDamping,
            decayTime, frequency, diameterScale;
        bool released;
        bool operator==(const DesignInputs&) const = default;
    };
    DesignInputs CurrentInputs() const noexcept;
    /** Sum over the modes of (a - sigmaOverOmega b) bowWeight. */
    float BowPointVelocity(const float* a, const float* b) const noexcept;
    void Design() noexcept;
    /** x1 and x2 brought up to date from a pending step (with the design that made it). */
    void Materialize() noexcept;

    DesignInputs designed{};
    bool hasDesign = false;
};
} // namespace vyr
