#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <vector>

namespace vyr
{
/*  The parameter sets of a tape-machine chorus (36 descriptions) and a tape-machine flanger (44): the tape
    block (speed, magnetics, wow, flutter, random motion, noise and its reduction, demagnetisation, drive,
    gains) and each effect's own controls. No element binds them: registering them holds the ids after them
    in place. Threads: start-up. */
struct TapeChorusProcessor
{
    static void RegisterParameters();
    /** The ids in registration order. */
    static const std::vector<ParameterId>& GetIds() noexcept;
    /** The "WowMod" text of a value: the depth in percent and its pitch deviation at a time scale of 0 (no
        tape processor holds one), so " (≈ 0 cts)". */
    static String WowModText(float value, float wowRate);
};

struct TapeFlangerProcessor
{
    static void RegisterParameters();
    static const std::vector<ParameterId>& GetIds() noexcept;
    /** As the chorus's, ending " cents)". */
    static String WowModText(float value, float wowRate);
};
} // namespace vyr
