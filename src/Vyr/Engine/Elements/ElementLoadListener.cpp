/*
 * Supplies the listener's do-nothing defaults and the visitor that forwards each entered XML
 * element to it.
 */
#include "Vyr/Engine/Elements/ElementLoadListener.h"

namespace vyr
{
bool ElementLoadListener::ElementLoading(Element&)
{
    return true;
}

void ElementLoadListener::NodeEntered(const tinyxml2::XMLElement&) {}

void ElementLoadListener::ElementLoadFailed(const Path&, const String&) {}

bool ElementLoadListener::Visitor::VisitEnter(const tinyxml2::XMLElement& element,
                                              const tinyxml2::XMLAttribute*)
{
    listener_.NodeEntered(element);
    // False would make tinyxml2 skip this element's children.
    return true;
}
} // namespace vyr
