#include "Tessorin/Elements/VantorKeygroup.h"

#include "Tessorin/Elements/AuxSendTopUp.h"

namespace tzr
{
bool VantorKeygroup::LoadState(const tinyxml2::XMLElement* node, const vyr::ElementLoadContext& context,
                               int documentFormat)
{
    if (node == nullptr)
        return false;
    const bool result = vyr::Keygroup::LoadState(node, context, documentFormat);
    TopUpAuxSends(*this, kKeygroupSendDestination);
    return result;
}
} // namespace tzr
