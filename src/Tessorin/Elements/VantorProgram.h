#pragma once

#include "Vyr/Engine/Parts/Program.h"

namespace tzr
{
/*  The product's program: the engine's program whose load gives it kProductAuxCount aux effects and as many
    sends, and orders its aux effects by their shown names, which is the order scripts see them in. The
    element factory makes it for "Program" once the product has started.

    Threads: as vyr::Program. */
class VantorProgram : public vyr::Program
{
  public:
    VantorProgram() = default;

    /** The engine's load, then the aux effects and sends topped up, then the aux effects sorted by
        "DisplayName" (text order; equal names keep their order). */
    bool LoadState(const tinyxml2::XMLElement* node, const vyr::ElementLoadContext& context,
                   int documentFormat) override;

  private:
    void SortAuxEffectsByDisplayName();
};
} // namespace tzr
