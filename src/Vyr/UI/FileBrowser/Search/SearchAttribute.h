#pragma once

#include "Vyr/UI/FileBrowser/Search/SearchRuleOperator.h"

#include <string>
#include <vector>

namespace vyr
{
/** An attribute a search rule can name: a column of the older index's view vsb_searchview, the label shown,
    the operators offered (in the operator box's order) and the index of the operator a new rule starts with. */
struct SearchAttribute
{
    std::string key;
    std::string label;
    std::vector<SearchRuleOperator> operators;
    int defaultOperator = 0;
};

/** "id" (never offered), "Name", "Type", "Description", "Tags", "Filepath", "SoundBank", built on the first
    call. Threads: any. */
const std::vector<SearchAttribute>& GetSearchAttributes();
/** The first attribute whose key equals key exactly; a shared empty attribute when none does. */
const SearchAttribute& FindSearchAttribute(const std::string& key);
} // namespace vyr
