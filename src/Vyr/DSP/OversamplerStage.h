#pragma once

#include <array>
#include <cstdint>

namespace vyr
{
/*  Raises a signal's rate by 2, 4, 8 or 16 and brings it back, through a cascade of up to four polyphase
    IIR half-band filters (two parallel chains of first-order allpass sections each, elliptic design). An
    effect keeps one per channel for the way up and one for the way down, both designed alike. A plain value
    embedded in effect states. Threads: Design where the owner is prepared; the rest on the audio thread. */
class OversamplerStage
{
  public:
    static constexpr std::int32_t kStages = 4;
    static constexpr std::int32_t kMaxSections = 4;
    /** The widest pass-band edge Design accepts, as a fraction of the base rate: at 0.5 and above (a 20 kHz
        edge at 40 kHz or less) the elliptic formulas have no solution. Callers keep their edge at 0.45 of the
        rate at most, where the stages need no more than four sections. */
    static constexpr double kMaxPassbandEdge = 0.49;

    /** Paths A and B of one half-band: their sections' coefficients and histories. */
    struct HalfBand
    {
        std::int32_t sections = 0;
        float xA = 0.0f;
        float xB = 0.0f;
        std::array<float, kMaxSections> yA{};
        std::array<float, kMaxSections> yB{};
        std::array<float, kMaxSections> cA{};
        std::array<float, kMaxSections> cB{};
    };

    OversamplerStage() { Clear(); }

    /** The pass-band edge to design with, as a fraction of the rate: `edgeHz`, but at most kWidestEdge of the
        rate (base rates of 40 kHz and less would put a 20 kHz edge at or above half the rate, where no
        half-band exists). Threads: any. */
    static double GuardedEdge(double edgeHz, double sampleRate) noexcept;
    /** The widest edge, as a fraction of the rate, that keeps every stage within four sections. */
    static constexpr double kWidestEdge = 0.45;

    /** No stage designed: they produce nothing. */
    void Clear() noexcept;
    /** Zeroes every stage's history; the coefficients stay. */
    void Reset() noexcept;
    /** Designs all four stages for a pass-band edge (fraction of the base rate; clamped to 0.49, NaN counts
        as 0.49) and a stop-band attenuation in dB, then resets. */
    void Design(double passbandEdge, double stopbandDb);
    /** n samples of src into n x 2^octaves samples of dst; octaves 0 writes nothing. */
    void Upsample(float* dst, const float* src, std::int32_t n, std::int32_t octaves) noexcept;
    /** n x 2^octaves samples of src (overwritten as scratch) into n samples of dst. */
    void Downsample(float* dst, float* src, std::int32_t n, std::int32_t octaves) noexcept;
    /** One stage: n inputs, 2n outputs. */
    void UpsampleOneStage(std::int32_t stage, float* dst, const float* src, std::int32_t n) noexcept;
    /** One stage: 2n inputs, n outputs. dst may equal src. */
    void DownsampleOneStage(std::int32_t stage, float* dst, const float* src, std::int32_t n) noexcept;

    const HalfBand& GetStage(std::int32_t stage) const noexcept
    {
        return stages[static_cast<std::size_t>(stage)];
    }
    /** The coefficients of a stage in design order (path A takes the even ones); count set to their number.
     */
    std::array<float, 2 * kMaxSections> GetCoefficients(std::int32_t stage,
                                                        std::int32_t& count) const noexcept;

  private:
    std::array<HalfBand, kStages> stages{};
};
} // namespace vyr
