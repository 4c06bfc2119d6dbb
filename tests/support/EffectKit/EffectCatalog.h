#pragma once

// The effects the kit runs and the benchmark measures, each in settings where it audibly works. A new effect
// joins both by adding its row to EffectCatalog().

#include "support/EffectKit/EffectRig.h"

#include <ostream>
#include <string>
#include <vector>

namespace vyr::test::effects
{
struct EffectCase
{
    /** Unique, usable as a test name. */
    std::string label;
    /** The factory's type name. */
    std::string type;
    KitOptions options;
};

std::vector<EffectCase> EffectCatalog();

/** Test names and messages show the label. */
inline void PrintTo(const EffectCase& effect, std::ostream* out)
{
    *out << effect.label;
}
} // namespace vyr::test::effects
