#pragma once

// What the product's render tests share: the rate and block they play at and the way to the synth and its
// first part.

#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"

namespace tzr::test
{
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;

inline vyr::Synth& SynthOf(Tessorin& product)
{
    return *dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
}

inline vyr::Part& FirstPart(Tessorin& product)
{
    return *dynamic_cast<vyr::Part*>(SynthOf(product).GetParts().front());
}
} // namespace tzr::test
