#pragma once

#include "Vyr/UI/FileBrowser/Search/SearchSpecification.h"
#include "Vyr/Utils/Signal.h"

#include <vector>

namespace vyr
{
/** What the search editors share: their current rules, in order, and the signal emitted after every change
    of them. Threads: the message thread. */
class ISearchComponent
{
  public:
    virtual ~ISearchComponent() = default;

    SignalN<dummy_mutex> SpecificationsChanged;
    std::vector<SearchSpecification> specifications;
};
} // namespace vyr
