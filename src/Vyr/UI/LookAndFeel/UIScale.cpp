/*
 * Holds the one definition of the atomic that the header declares extern.
 */
#include "Vyr/UI/LookAndFeel/UIScale.h"

namespace vyr
{
std::atomic<float> UIScaleFactor{1.0f};
} // namespace vyr
