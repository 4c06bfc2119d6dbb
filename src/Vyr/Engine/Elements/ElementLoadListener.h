#pragma once

#include <tinyxml2.h>

namespace vyr
{
class Element;
class Path;
class String;

/** Told what a document load does, for progress displays: first every XML element of the document (so
    that what is to come can be counted), then each element as its load begins. Both default to doing
    nothing. Threads: the loading thread. */
class ElementLoadListener
{
  public:
    virtual ~ElementLoadListener() = default;

    /** At the start of each element's LoadState; false cancels the load of that element. */
    virtual bool ElementLoading(Element& element);
    /** Once for every XML element of the document, before anything is loaded. */
    virtual void NodeEntered(const tinyxml2::XMLElement& node);
    /** A file gave no element: the text says which file and why, for the user. Nothing in the base. */
    virtual void ElementLoadFailed(const Path& file, const String& reason);

    /** Walks a whole document and tells the listener of every XML element entered. */
    class Visitor : public tinyxml2::XMLVisitor
    {
      public:
        explicit Visitor(ElementLoadListener& listener) : listener_(listener) {}
        bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override;

      private:
        ElementLoadListener& listener_;
    };
};
} // namespace vyr
