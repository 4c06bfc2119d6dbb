// A program of its own with one test: command ids count from the first command the process makes, so only a
// process in which no other command was made before can see the first one.
#include "Vyr/Script/ScriptCommandRig.h"

#include <gtest/gtest.h>

namespace vyr::test::script
{
namespace
{
TEST(FirstScriptCommand, TheFirstCommandOfTheProcessHasIdZeroAndTheNextOne)
{
    ScriptCommandRig commands;
    commands.Must("c = _loadData('/nothing/here')\nd = _createMidiFile(1, 1)\n"
                  "assert(c.id == 0, c.id)\nassert(d.id == 1, d.id)");
    commands.Settle();
    commands.Must("assert(c.finished and d.finished and c.id == 0)");
}
} // namespace
} // namespace vyr::test::script
