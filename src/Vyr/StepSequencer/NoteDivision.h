#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
/*  The step lengths of the step-based sequencers: "8", "8T", "16", "16T" and "32" (indexes 0 to 4), as steps
    per whole note. Index 2 ("16") is what every out-of-table index or unknown name falls back to.
    Threads: any; pure functions. */

/** Steps per whole note of the division; 16 for an index outside 0..4. */
double NoteDivisionValue(int index) noexcept;
/** The division's name; "16" for an index outside 0..4. */
const char* NoteDivisionName(int index) noexcept;
/** The index whose name equals the text exactly (case-sensitive); 2 for any other text. */
int ParseNoteDivision(const String& text) noexcept;
} // namespace vyr
