#pragma once

#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace vyr
{
class ControlSignalMapper;
class Element;
class Error;

/** What few elements carry, made on first use: child aliases, mappers, errors waiting for a parent, named
    properties, and the mapper signals. Destroyed with the element. Threads: as the element's tree, but for
    the kept errors: a walk from any thread adds them, and every reader holds the links' guard. */
class ElementExtras
{
  public:
    ElementExtras();
    ~ElementExtras();
    ElementExtras(const ElementExtras&) = delete;
    ElementExtras& operator=(const ElementExtras&) = delete;

    /** Alias to the child name (or pattern) it stands for, in String order. */
    std::map<String, String> aliases;
    /** One of the element's mapper children, as an element and as a mapper. */
    struct MapperEntry
    {
        Element* element;
        ControlSignalMapper* mapper;
    };
    /** The element's mapper children, in the order added. */
    std::vector<MapperEntry> mappers;
    /** Errors met while the element had no parent, oldest first. */
    std::deque<std::unique_ptr<Error>> keptErrors;
    std::map<String, ElementProperty> properties;
    SignalN<dummy_mutex, Element*, ControlSignalMapper*> MapperAdded;
    SignalN<dummy_mutex, Element*, ControlSignalMapper*> MapperRemoved;
};
} // namespace vyr
