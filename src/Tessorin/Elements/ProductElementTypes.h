#pragma once

#include "Vyr/Engine/Elements/ElementFactoryProductTypes.h"

namespace tzr
{
/** The creators the product installs in the element factory: VantorProgram, VantorLayer and
    VantorKeygroup for "Program", "Layer" and "Keygroup", and the script processor. Threads: any. */
vyr::ProductElementCreators MakeProductElementCreators();
} // namespace tzr
