/*
 * Fills a type's registration record and, on request, runs its creator to make an element.
 */
#include "Vyr/Engine/Elements/ElementTypeInfo.h"

#include <utility>

namespace vyr
{
// Members initialise in declaration order, so typeName_ copies the parameter before displayName_
// moves it away.
ElementTypeInfo::ElementTypeInfo(String typeName, ElementCreator creator, ElementKind kind, int32_t category,
                                 bool hidden)
    : typeName_(typeName), displayName_(std::move(typeName)), creator_(std::move(creator)), kind_(kind),
      category_(category), hidden_(hidden)
{
}

ElementTypeInfo::ElementTypeInfo(String typeName, String displayName, ElementCreator creator,
                                 ElementKind kind, int32_t category, bool hidden)
    : typeName_(std::move(typeName)), displayName_(std::move(displayName)), creator_(std::move(creator)),
      kind_(kind), category_(category), hidden_(hidden)
{
    if (displayName_.IsEmpty())
        displayName_ = typeName_;
}

std::shared_ptr<Element> ElementTypeInfo::Create(const String& requestedName) const
{
    // Calling an empty std::function would throw std::bad_function_call, so a record without a
    // creator answers null.
    if (!creator_)
        return nullptr;
    return creator_(requestedName);
}
} // namespace vyr
