#pragma once

// The test kit every effect and filter runs: one call, RunEffectKit("TypeName"), plays the effect made by
// the element factory through the engine path of EffectRig (as a layer insert and per voice in a keygroup)
// and checks:
//   - blocks of 1, 7, 32, 33 and 512 give the same output within a tolerance;
//   - silent input gives silence once the reported tail has passed, the tail's last stretch is already
//     quiet, and an endless tail (-1) really rings;
//   - every parameter at both ends of its range, fed full-scale noise, DC and impulses, gives no NaN,
//     infinity or subnormal;
//   - save then load gives equal parameters and equal output;
//   - per voice, voices stay independent (two voices together sound as the sum of each alone);
//   - nothing is allocated after warm-up, across parameter changes and voice starts.
// Golden values (CheckGolden) pin a short excerpt of an effect's output; see EffectGoldenTest.cpp for the
// regenerate switch.

#include "support/EffectKit/EffectRig.h"

#include <string>
#include <vector>

namespace vyr::test::effects
{
/** Every check below, as a layer insert and per voice. */
void RunEffectKit(const std::string& typeName, const KitOptions& options = {});

void CheckBlockSizeInvariance(const std::string& typeName, const KitOptions& options, Placement placement);
void CheckSilenceAfterTail(const std::string& typeName, const KitOptions& options, Placement placement);
void CheckExtremes(const std::string& typeName, const KitOptions& options, Placement placement);
void CheckSaveLoad(const std::string& typeName, const KitOptions& options);
void CheckVoicesIndependent(const std::string& typeName, const KitOptions& options);
void CheckNoAllocations(const std::string& typeName, const KitOptions& options, Placement placement);

/** Renders seeded noise through the effect as a layer insert and compares samples [offset, offset +
    expected.size()) of channel 0 with the expected values (within tolerance). With the environment variable
    VYR_REGENERATE_GOLDEN set, prints the fresh values instead of comparing. */
void CheckGolden(const std::string& label, const std::string& typeName, const KitOptions& options,
                 std::size_t offset, const std::vector<float>& expected);

/** Largest absolute difference over both channels (the shorter length). */
float MaxDifference(const Rendering& a, const Rendering& b);
/** Largest magnitude of a channel within [begin, end). */
float Peak(const std::vector<float>& channel, std::size_t begin, std::size_t end);
} // namespace vyr::test::effects
