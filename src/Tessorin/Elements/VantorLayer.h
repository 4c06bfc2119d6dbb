#pragma once

#include "Vyr/Engine/Layers/Layer.h"

namespace tzr
{
/*  The product's layer: the engine's layer whose load gives it kProductAuxCount sends into its program's aux
    effects. The element factory makes it for "Layer" once the product has started.

    Threads: as vyr::Layer. */
class VantorLayer : public vyr::Layer
{
  public:
    VantorLayer() : vyr::Layer(vyr::String()) {}

    /** The engine's load, then the sends topped up. */
    bool LoadState(const tinyxml2::XMLElement* node, const vyr::ElementLoadContext& context,
                   int documentFormat) override;
};
} // namespace tzr
