#pragma once

namespace vyr
{
/** The older file index's schema script: five tables (the version row, 3, after the fifth), three views, the
    full-text table vsb_search and five triggers that keep it current; fifteen statements. */
extern const char* const kFileDatabaseSchemaScript;
} // namespace vyr
