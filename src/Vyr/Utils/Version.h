#pragma once

namespace vyr
{
/** The engine's version text, as shown in the about box and written into saved documents. */
const char* GetEngineVersion();
} // namespace vyr
