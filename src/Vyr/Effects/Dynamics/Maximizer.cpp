#include "Vyr/Effects/Dynamics/Maximizer.h"

#include "Vyr/Effects/EffectHelpers.h"

#include <mutex>

namespace vyr
{
namespace
{
MaximizerIds maximizerIds{};
std::once_flag maximizerRegistered;
} // namespace

void Maximizer::RegisterParameters()
{
    std::call_once(maximizerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       maximizerIds = RegisterMaximizerParameters("");
                   });
}

const MaximizerIds& Maximizer::GetIds() noexcept
{
    return maximizerIds;
}

Maximizer::Maximizer(const String& elementName)
    : LookaheadMaximizer(String("Maximizer"), elementName, (RegisterParameters(), maximizerIds))
{
    SetGenericIdTable({maximizerIds[0], maximizerIds[4], maximizerIds[2], maximizerIds[3]});
}

void Maximizer::ProcessIdle(RenderContext&, ProcessingElementState&, std::uint32_t frames)
{
    WriteMeterConstant(levelFeed, frames, -400.0f);
    WriteMeterConstant(gainFeed, frames, 0.0f);
}
} // namespace vyr
