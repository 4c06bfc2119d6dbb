#pragma once

namespace vyr
{
/** The tag library's schema script: nine tables (the version row after the first), the search-string view
    and three cascade triggers; run statement by statement (SplitSqlScript) in one transaction. */
extern const char* const kTagLibrarySchemaScript;
} // namespace vyr
