/*
 * Mixes the channels of a bus into each other through a square table of gains, one per pair of
 * input and output. The render builds each output as a row in scratch memory, adding up the inputs
 * by the cheapest operation their gain allows, and copies the rows over the bus at the end. The
 * state keeps the gain each pair ended on, from which a changed constant ramps across the next
 * block. Ids, parameter infos and stored gains all use the same [input][output] order, which has
 * to stay the same throughout.
 */
#include "Vyr/Effects/Utility/GainMatrix.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Utility/Gain.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::array<std::array<ParameterId, GainMatrix::kSize>, GainMatrix::kSize> gainMatrixIds{};
std::once_flag gainMatrixRegistered;
} // namespace

// Only `gains` becomes the identity; `reached` stays at zero, which does no harm because `fresh`
// keeps the first block from reading it.
GainMatrixState::GainMatrixState(Element* owner) noexcept : ProcessingElementState(owner)
{
    for (std::size_t i = 0; i < kSize; ++i)
        gains[i][i] = 1.0f;
}

ElementState* GainMatrixState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // Without this the clone would ramp from the gains on which the original's last block ended.
    if (clone != nullptr)
        clone->fresh = true;
    return clone;
}

void GainMatrix::RegisterParameters()
{
    std::call_once(
        gainMatrixRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            for (std::size_t i = 0; i < kSize; ++i)
                for (std::size_t o = 0; o < kSize; ++o)
                {
                    // Names count from 1 while the indices count from 0: i = 0 and o = 2 give
                    // "Gain_1_3". The defaults match the identity matrix set by the state's
                    // constructor.
                    const String name =
                        String("Gain_%1_%2").Arg(static_cast<int>(i + 1)).Arg(static_cast<int>(o + 1));
                    ParameterDescription<float> gain(name, {-1.0f, 1.0f}, ParameterUnit::Generic, nullptr,
                                                     i == o ? 1.0f : 0.0f);
                    gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
                    gain.multiplicative = 1;
                    gain.modulationResolution = 1;
                    gain.SetFlag(ParameterFlag::bounded, false);
                    gain.widgetKind = ParameterWidget::Spinner;
                    gainMatrixIds[i][o] = ParameterRegistry::Instance().Add(gain);
                }
        });
}

ParameterId GainMatrix::GetGainId(std::size_t in, std::size_t out) noexcept
{
    // An index outside the matrix yields 0, which is also what a cell holds before registration.
    return in < kSize && out < kSize ? gainMatrixIds[in][out] : 0;
}

GainMatrix::GainMatrix(const String& elementName) : ProcessingElement("GainMatrix", elementName)
{
    RegisterParameters();
    SetDisplayType("Gain Matrix");
    SetStates(new GainMatrixState(this), new GainMatrixState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    std::vector<ParameterId> order;
    for (std::size_t i = 0; i < kSize; ++i)
        for (std::size_t o = 0; o < kSize; ++o)
        {
            // The two trailing numbers are handed to GetCell and SetCell as `in` and `out`, so one
            // pair of accessors serves the whole matrix.
            infos.push_back(std::make_unique<ParameterInfo<float>>(gainMatrixIds[i][o], this,
                                                                   &GainMatrix::GetCell, &GainMatrix::SetCell,
                                                                   static_cast<int>(i), static_cast<int>(o)));
            order.push_back(gainMatrixIds[i][o]);
        }
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(std::move(order));
    // A second pass, because the infos can be looked up only after they have been added. Render
    // then reaches them by index.
    for (std::size_t i = 0; i < kSize; ++i)
        for (std::size_t o = 0; o < kSize; ++o)
            cells[i][o] = GetParameterInfo<float>(gainMatrixIds[i][o]);
}

std::int32_t GainMatrix::GetTailLength(RenderContext&)
{
    return 0;
}

void GainMatrix::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& base)
{
    Bus* bus = GetOutputBus(0);
    if (bus == nullptr || bus->IsSilent() || frames == 0)
        return;
    auto& state = static_cast<GainMatrixState&>(base);
    // A negative channel count becomes 0 and one above 12 becomes 12. On a bus of 14 channels the
    // last two are neither read nor written.
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(bus->GetNumChannels(), 0)), kSize);
    if (count == 0)
        return;
    const auto n = static_cast<std::size_t>(frames);
    // Every output is built from all inputs before any channel of the bus is overwritten.
    float* rows = context.GetScratchPool().AllocateArray<float>(count * n);
    // Without scratch memory the bus keeps its samples unmixed.
    if (rows == nullptr)
        return;
    float* const* channels = bus->GetWritePointers();
    if (channels == nullptr)
        return;
    // Allocated by the first pair that needs a ramp, then reused by the later ones.
    float* glide = nullptr;
    for (std::size_t o = 0; o < count; ++o)
    {
        float* row = rows + o * n;
        // The first input that contributes overwrites the row and the later ones add to it, so the
        // row needs no clearing beforehand. With a stereo swap, row 0 skips input 0 (gain 0) and
        // starts as a copy of input 1 (gain 1).
        bool written = false;
        for (std::size_t i = 0; i < count; ++i)
        {
            const detail::PerSampleValue g =
                detail::ReadPerSampleParameter(context, cells[i][o], state.subBlockOffset, state.gains[i][o]);
            const float* in = channels[i];
            float& reached = state.reached[i][o];
            if (!g.constant)
            {
                if (written)
                    VecAddProduct(n, in, g.curve, row);
                else
                    VecMul(n, in, g.curve, row);
                reached = g.curve[n - 1];
                written = true;
                continue;
            }
            // A gain that is not a number passes its input unscaled, like 1.
            const float target = g.value == g.value ? g.value : 1.0f;
            const float from = state.fresh ? target : reached;
            reached = target;
            // Tested before the shortcuts for 0 and 1, so that a gain going from 0.5 to 0 fades
            // out over this block; only the next block, with 0 at both ends, skips the input.
            if (from != target)
            {
                // A change since the last block: the gain glides across this one.
                if (glide == nullptr)
                    glide = context.GetScratchPool().AllocateArray<float>(n);
                if (glide == nullptr)
                    continue;
                // The ramp works in place, and the input itself is still needed for the other
                // outputs, so it is applied to a copy.
                VecCopy(n, in, glide);
                ApplyGainGlide(glide, n, from, target);
                if (written)
                    VecAddInPlace(n, glide, row);
                else
                    VecCopy(n, glide, row);
            }
            else if (target == 0.0f)
                continue;
            else if (target == 1.0f)
            {
                if (written)
                    VecAddInPlace(n, in, row);
                else
                    VecCopy(n, in, row);
            }
            else if (written)
                VecAddScaled(row, in, n, target);
            else
                VecScale(n, in, row, target);
            written = true;
        }
        // A row to which no input contributed still holds whatever was in the scratch memory.
        if (!written)
            VecZero(n, row);
    }
    // Cleared after the last pair, since each of them reads it. Cleared any earlier, the remaining
    // pairs would ramp up from the zeros in `reached`.
    state.fresh = false;
    for (std::size_t o = 0; o < count; ++o)
        VecCopy(n, rows + o * n, channels[o]);
}
} // namespace vyr
