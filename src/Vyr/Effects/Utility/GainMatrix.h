#pragma once

#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"

#include <array>

namespace vyr
{
/** The stored gains, [input][output], from which the modulation holders start each block, and the gains
    the last block ended on. */
class GainMatrixState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kSize = 12;

    /** The identity matrix. */
    explicit GainMatrixState(Element* owner) noexcept;
    /** The values; the clone's first block starts at its own gains. */
    ElementState* Clone(MemoryPool& pool) const override;

    std::array<std::array<float, kSize>, kSize> gains{};
    /** Where the last block ended: a new constant value glides from here across the next block. */
    std::array<std::array<float, kSize>, kSize> reached{};
    /** No block rendered yet: the first starts at its values. */
    bool fresh = true;
};

/*  "GainMatrix" ("Gain Matrix"): every output channel of its bus is the sum of all input channels, each
    times its own gain "Gain_<in>_<out>" (-1..1, modulated per sample, and allowed past the range), so that
    channels swap, merge, spread or invert; a bus of fewer than 12 channels uses the upper left of the matrix.
    A value set between blocks glides across the next block.
    The whole block renders at once; gains of exactly 0 cost nothing, exactly 1 a copy or an add, and a bus
    marked silent stays so. Never sleeps; no tail. Threads: as ProcessingElement. */
class GainMatrix : public ProcessingElement
{
  public:
    static constexpr std::size_t kSize = GainMatrixState::kSize;

    /** Registers the 144 gains, input by input, once per process. Threads: start-up. */
    static void RegisterParameters();
    /** The gain from input `in` to output `out`, both from 0. */
    static ParameterId GetGainId(std::size_t in, std::size_t out) noexcept;

    /** Generic id k is the gain of input k / 12 and output k % 12 (ids 0 to 127). */
    explicit GainMatrix(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;

  private:
    float GetCell(GainMatrixState* s, int in, int out) const { return s->gains[in][out]; }
    void SetCell(GainMatrixState* s, int in, int out, float v) { s->gains[in][out] = v; }

    std::array<std::array<const ParameterInfo<float>*, kSize>, kSize> cells{};
};
} // namespace vyr
