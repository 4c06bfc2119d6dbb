#include "Tessorin/Elements/AuxSendTopUp.h"

#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Synth/BusRouter.h"

namespace tzr
{
void TopUpAuxSends(vyr::BasicSynthElement& element, const char* destinationTemplate)
{
    for (auto count = static_cast<int>(element.GetBusRouters().size()); count < kProductAuxCount; ++count)
    {
        auto* send = new vyr::BusRouter();
        send->SetDestination(vyr::String(destinationTemplate).Arg(count));
        element.AddBusRouter(send);
    }
}

void TopUpAuxEffects(vyr::BasicSynthElement& element)
{
    while (static_cast<int>(element.GetAuxEffects().size()) < kProductAuxCount)
    {
        auto* aux = new vyr::AuxEffect();
        element.AddAuxEffect(aux);
        // Named by its owner as it joins; shown under that name, as an aux made with a name would be.
        aux->SetDisplayName(aux->GetName().Get());
    }
}
} // namespace tzr
