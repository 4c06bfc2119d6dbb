#pragma once

namespace vyr
{
/** Prepares the vector layer's process-wide choices (the 16-bit conversion path for this
    processor). Call once at start-up, before audio runs; any thread; later calls return at once.
    Called explicitly because a static initialiser in a static library may never be linked in. */
void InitVectorLibrary();
} // namespace vyr
