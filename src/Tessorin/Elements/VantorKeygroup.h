#pragma once

#include "Vyr/Engine/Keygroups/Keygroup.h"

namespace tzr
{
/*  The product's keygroup: the engine's keygroup whose load gives it kProductAuxCount sends into its
    program's aux effects. The element factory makes it for "Keygroup" once the product has started.

    Threads: as vyr::Keygroup. */
class VantorKeygroup : public vyr::Keygroup
{
  public:
    VantorKeygroup() : vyr::Keygroup(vyr::String()) {}

    /** The engine's load, then the sends topped up. */
    bool LoadState(const tinyxml2::XMLElement* node, const vyr::ElementLoadContext& context,
                   int documentFormat) override;
};
} // namespace tzr
