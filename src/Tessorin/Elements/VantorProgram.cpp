#include "Tessorin/Elements/VantorProgram.h"

#include "Tessorin/Elements/AuxSendTopUp.h"

#include "Vyr/Engine/Synth/AuxEffect.h"

#include <algorithm>

namespace tzr
{
bool VantorProgram::LoadState(const tinyxml2::XMLElement* node, const vyr::ElementLoadContext& context,
                              int documentFormat)
{
    if (node == nullptr)
        return false;
    const bool result = vyr::Program::LoadState(node, context, documentFormat);
    TopUpAuxEffects(*this);
    TopUpAuxSends(*this, kProgramSendDestination);
    SortAuxEffectsByDisplayName();
    return result;
}

void VantorProgram::SortAuxEffectsByDisplayName()
{
    // Only aux effects are ever in the list (AddAuxEffect refuses anything else).
    std::stable_sort(auxEffects.begin(), auxEffects.end(),
                     [](const vyr::Element* a, const vyr::Element* b)
                     {
                         return static_cast<const vyr::AuxEffect*>(a)->GetDisplayName() <
                                static_cast<const vyr::AuxEffect*>(b)->GetDisplayName();
                     });
    // A prepared program keeps one bus per aux effect in list order: rebuild them in the new order.
    if (IsPrepared())
        SetOutputBus(0, GetOutputBus(0));
}
} // namespace tzr
