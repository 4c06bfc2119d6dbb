#pragma once

#include "Vyr/FileSystem/PathFilter.h"
#include "Vyr/Utils/String.h"

#include <vector>

namespace vyr
{
/** A browser filter that shows the files whose names match one of a list of wildcard patterns ("*.wav;*.aif"),
    letter case ignored: '*' any run of characters, '?' one character. Folders pass without the patterns
    (when the base lets folders through). An empty list shows no file.

    Threads: as PathFilter. */
class WildcardPathFilter : public PathFilter
{
  public:
    /** The patterns are the pieces of the text between ';', lower-cased, empty ones dropped, none trimmed. */
    WildcardPathFilter(const String& patterns, bool acceptFiles, bool acceptFolders, bool acceptHidden);
    ~WildcardPathFilter() override;

    bool AcceptsEntry(const Path& path, bool isDirectory) const override;

    const std::vector<String>& GetPatterns() const noexcept { return patterns; }

  private:
    std::vector<String> patterns;
};
} // namespace vyr
