#pragma once

#include <optional>

namespace vyr
{
class Program;

/*  What a program install does to loop programs: a loop that was playing in the part goes on playing in the
    program that replaces it (synced to the host unless told otherwise), and a part that had its slices
    mapped onto the keyboard gets the new loop's slices mapped the same way.

    Threads: message thread, with the part's lock held from the install on. */
namespace LoopProgramRules
{
/** What the program about to be replaced says about its loop; read before the swap. */
struct Previous
{
    bool wasPlaying = false;
    bool hadMapped = false;
};

Previous ReadPrevious(Program* old);

/** Applies the rules to the program just installed. playLoop absent follows the previous loop;
    disableSync absent acts as false. */
void Apply(Program& program, std::optional<bool> playLoop, std::optional<bool> disableSync,
           const Previous& previous);

/** The keys slice 0 of a loop of sliceCount slices lands on: 60 while the slices fit below 127, lower
    when they do not (at most 127 slices are mapped). */
int FirstMappedKey(int sliceCount) noexcept;
} // namespace LoopProgramRules
} // namespace vyr
