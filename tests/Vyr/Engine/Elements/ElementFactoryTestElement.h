#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
/** An element that remembers which creator made it and for which requested name. */
class FactoryTestElement : public Element
{
  public:
    FactoryTestElement(const String& creatorTag, const String& requestedName)
        : Element(creatorTag, String()), creatorTag_(creatorTag.ToStdString()),
          requestedName_(requestedName.ToStdString())
    {
    }

    const std::string& GetCreatorTag() const { return creatorTag_; }
    const std::string& GetRequestedName() const { return requestedName_; }

  private:
    std::string creatorTag_;
    std::string requestedName_;
};

/** A creator whose elements carry the tag. */
inline ElementCreator MakeTaggedCreator(const String& creatorTag)
{
    return [creatorTag](const String& requestedName) -> std::shared_ptr<Element>
    { return std::make_shared<FactoryTestElement>(creatorTag, requestedName); };
}

/** The made element as a test element; null when something else (or nothing) was made. */
inline std::shared_ptr<FactoryTestElement> AsTestElement(const std::shared_ptr<Element>& element)
{
    return std::dynamic_pointer_cast<FactoryTestElement>(element);
}

/** The display names of type records, in their order. */
inline std::vector<std::string> DisplayNames(const std::vector<ElementTypeInfo>& types)
{
    std::vector<std::string> names;
    for (const ElementTypeInfo& info : types)
        names.push_back(info.GetDisplayName().ToStdString());
    return names;
}
} // namespace vyr::test
