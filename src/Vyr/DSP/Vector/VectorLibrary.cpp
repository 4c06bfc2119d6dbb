/*
 * Runs the 16-bit conversion's setup, the vector layer's whole start-up work.
 */
#include "Vyr/DSP/Vector/VectorLibrary.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"

namespace vyr
{
void InitVectorLibrary()
{
    InitInt16Conversion();
}
} // namespace vyr
