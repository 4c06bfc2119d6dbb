#pragma once

#include "Vyr/Database/DatabaseV2.h"

#include <cstdint>
#include <string>

namespace vyr::database
{
/** The statements of the tag library's three searches for a query. Only tag and volume ids are written
    into the text, as integers; a search text becomes the one "?" parameter, bound by the caller as
    SearchTextParameter. Threads: any. */
std::string BuildVolumeSearchSql(const DatabaseV2::SearchQuery& query);
std::string BuildTagSearchSql(const DatabaseV2::SearchQuery& query, std::int64_t tagTypeId);
std::string BuildDocumentSearchSql(const DatabaseV2::SearchQuery& query);

/** Whether the statement for the query carries the search-text parameter. */
bool HasSearchText(const DatabaseV2::SearchQuery& query);
/** The full-text query bound for the search text: "*" + text + "*" (the enhanced FTS query syntax then
    applies to the text: AND, OR, NOT, NEAR, parentheses, quotes and a trailing "*"). */
std::string SearchTextParameter(const DatabaseV2::SearchQuery& query);
} // namespace vyr::database
