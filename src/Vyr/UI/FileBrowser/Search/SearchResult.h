#pragma once

#include <string>
#include <vector>

namespace vyr
{
/** One row of the older index's search view, as eight UTF-8 texts in the view's column order: id, name,
    type, description, rating, tags, filepath, volume. The results table's column ids are these positions. */
struct SearchResult
{
    static constexpr int kColumnCount = 8;
    enum Column
    {
        kId = 0,
        kName = 1,
        kType = 2,
        kDescription = 3,
        kRating = 4,
        kTags = 5,
        kFilePath = 6,
        kVolume = 7
    };

    std::vector<std::string> columns = std::vector<std::string>(kColumnCount);
};
} // namespace vyr
