#include "Tessorin/Elements/VantorLayer.h"

#include "Tessorin/Elements/AuxSendTopUp.h"

namespace tzr
{
bool VantorLayer::LoadState(const tinyxml2::XMLElement* node, const vyr::ElementLoadContext& context,
                            int documentFormat)
{
    if (node == nullptr)
        return false;
    const bool result = vyr::Layer::LoadState(node, context, documentFormat);
    TopUpAuxSends(*this, kLayerSendDestination);
    return result;
}
} // namespace tzr
