/*
 * Supplies the engine's version as a string literal with static lifetime.
 */
#include "Vyr/Utils/Version.h"

namespace vyr
{
const char* GetEngineVersion()
{
    return "0.1.0";
}
} // namespace vyr
