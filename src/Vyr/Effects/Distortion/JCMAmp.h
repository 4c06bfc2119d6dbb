#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
class ParameterOwner;

/** "1.00 V" from 1 V up, else whole millivolts ("500 mV"). Never the process locale. */
String FormatInputVoltage(ParameterOwner* element, const float& value);
/** "500 mV" and "500mv" are 0.5, "1,5v" is 1.5; a bare number above 2 is millivolts, else volts. False and 0
    for text that does not read as a number once the unit is taken off. */
bool ParseInputVoltage(ParameterOwner* element, const String& text, float& value);

/** One channel's tube preamp and tone stack: charges, the last solved voltages, and the coefficients of the
    discretised circuit for the knob values and rate it was last updated for. */
struct TubeAmpChannel
{
    using Vec4 = std::array<float, 4>;
    using Vec3 = std::array<float, 3>;

    /** The charges and voltages a reset starts from. */
    void ResetSignal() noexcept;
    /** Preamp and tone-stack coefficients for the knobs (each within 0.001..1) at the rate. */
    void Update(float drive, float bass, float middle, float treble, float sampleRate) noexcept;
    /** One sample through the circuit; the output before the output gain. Counts the Newton passes. */
    float Step(float u, std::uint64_t& passes) noexcept;

    // Signal state.
    float qk = 0.0f;
    float qc = 0.0f;
    /** Vgk1, Vpk1, Vgk2, Vpk2. */
    Vec4 v{};
    Vec3 q{};
    /** Ig1, Ip1, Ig2, Ip2 of the last sample, at its solved voltages. */
    Vec4 currents{};
    /** A solved sample's voltages, linear part and Jacobian: a first guess for a later sample whose linear
       part differs is the solution moved along that Jacobian. */
    struct Linearisation
    {
        std::array<Vec4, 4> jacobian{};
        Vec4 base{};
        Vec4 v{};
        bool valid = false;
    };
    /** Input voltages are kept apart in bins of 1/8 V over -2..2 V (the full scale at the highest
        "InputVoltage"; beyond, the end bins). */
    static constexpr int kInputBins = 32;
    static constexpr float kBinnedVolts = 2.0f;
    /** The last solution met in each bin of the input. The solution follows the input far more than the slow
        charges, so a loud signal that jumps across the tubes' operating regions from sample to sample starts
        each solve from the last sample near its own input, and mostly needs one or two passes instead of four
        to six. Filled as the signal goes; a reset empties it. */
    std::array<Linearisation, kInputBins> byInput{};
    int lastBin = 0;

    // Coefficients: matrices by column.
    std::array<Vec4, 2> dx{};
    std::array<Vec4, 3> dw{};
    std::array<Vec4, 4> k{};
    std::array<std::array<float, 2>, 2> ex{};
    std::array<std::array<float, 2>, 3> ew{};
    std::array<std::array<float, 2>, 4> ei{};
    /** Tone stack: M by rows, b, and the output's weights of the three increments (fs included). */
    std::array<Vec3, 3> m{};
    Vec3 b{};
    Vec3 outputWeights{};
};

/*  The parameter values and one circuit model per channel. The element's own two states keep the models on
    the heap; a per-voice clone takes them from the voice's arena when it is prepared. */
class JCMAmpState : public ProcessingElementState
{
  public:
    /** Channels a state models; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit JCMAmpState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The parameter values of another state, no models yet (storage from `pool`, null: the heap). */
    JCMAmpState(const JCMAmpState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** One model per channel of the output bus (new ones at the reset values, kept ones keep their signal),
        every model's coefficients for the current knobs and rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Charges and voltages of every model back to the reset values; coefficients stay. */
    void Reset() override;
    /** Every model's coefficients from the knobs (held within 0.001..1). */
    void UpdateCoefficients() noexcept;

    float drive = 0.5f;
    float bass = 0.5f;
    float middle = 0.5f;
    float treble = 0.5f;
    float inputVoltage = 1.0f;
    float outputGain = 1.0f;
    bool dirty = true;
    /** Newton passes and samples solved since Prepare: their ratio is the solver's mean cost. */
    std::uint64_t newtonPasses = 0;
    std::uint64_t solvedSamples = 0;

    std::vector<TubeAmpChannel, PoolAllocator<TubeAmpChannel>> channels;
};

/*  A guitar amplifier's front end modelled as a circuit, sample by sample: two triode stages with the gain
    potentiometer ("Drive") between them, then a passive treble/bass/middle tone stack; the capacitors by the
    implicit midpoint rule, the four tube currents by Newton's method on a 4x4 system. "InputVoltage" is the
    volts a full-scale sample stands for. One independent model per channel. A sample whose solve is not
    finite restarts that channel's circuit. Tail: 2 s, the circuit's settling. Threads: as
   BasicProcessingElement. */
class JCMAmp : public BasicProcessingElement
{
  public:
    /** Registers "Drive", "Bass", "Middle", "Treble", "InputVoltage", "OutputGain" once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetBassId() noexcept;
    static ParameterId GetMiddleId() noexcept;
    static ParameterId GetTrebleId() noexcept;
    static ParameterId GetInputVoltageId() noexcept;
    static ParameterId GetOutputGainId() noexcept;

    /** Generic ids "Param0" to "Param5": InputVoltage, Drive, Bass, Middle, Treble, OutputGain. */
    explicit JCMAmp(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    /** Each voice's models come from its arena: a state record and one model per channel. */
    void ReserveVoiceMemory();

    VoiceArenaRequest voiceMemory;

    float GetDrive(JCMAmpState* s) const { return s->drive; }
    void SetDrive(JCMAmpState* s, float value);
    float GetBass(JCMAmpState* s) const { return s->bass; }
    void SetBass(JCMAmpState* s, float value);
    float GetMiddle(JCMAmpState* s) const { return s->middle; }
    void SetMiddle(JCMAmpState* s, float value);
    float GetTreble(JCMAmpState* s) const { return s->treble; }
    void SetTreble(JCMAmpState* s, float value);
    float GetInputVoltage(JCMAmpState* s) const { return s->inputVoltage; }
    void SetInputVoltage(JCMAmpState* s, float value) { s->inputVoltage = value; }
    float GetOutputGain(JCMAmpState* s) const { return s->outputGain; }
    void SetOutputGain(JCMAmpState* s, float value) { s->outputGain = value; }
};
} // namespace vyr
