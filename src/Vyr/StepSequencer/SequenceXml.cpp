// A phrase's element in sequence documents.
#include "Vyr/StepSequencer/Sequence.h"

#include "Vyr/StepSequencer/SequencerXml.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

namespace vyr
{
void Sequence::Save(tinyxml2::XMLNode& parent) const
{
    tinyxml2::XMLDocument* document = parent.GetDocument();
    if (document == nullptr)
        return;
    tinyxml2::XMLElement* element = document->NewElement("Sequence");
    parent.InsertEndChild(element);
    // A null name is written as an empty attribute, as SetAttribute needs a real string.
    element->SetAttribute("name", name.IsNull() ? "" : name.CStr());
    element->SetAttribute("length", stepseq::FormatSequencerNumber(length).c_str());
    for (const SequenceEvent& event : events)
        if (!IsRemovedMark(event))
            event.Save(*element);
}

void Sequence::Load(const tinyxml2::XMLElement& element)
{
    // Marks must go first: a child read over one would give it a type again but leave it the id
    // kRemovedMark.
    CompactRemoved();
    std::size_t i = 0;
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement(), ++i)
    {
        // Children beyond the events already held get a new event and the next id. Once the room
        // is full the loop still runs on, to count each one dropped.
        if (i >= events.size())
        {
            if (events.size() >= events.capacity())
            {
                ++dropped;
                continue;
            }
            events.emplace_back(nextId);
            ids.push_back(nextId++);
        }
        // The answer is not used: an unknown child leaves an existing event as it was and a fresh
        // one Invalid.
        events[i].Load(*child);
    }
    const char* text = element.Attribute("name");
    name = text != nullptr ? String(text) : String();
    length = XmlGetDouble(&element, "length", 1.0);
    // Comes after the length is read, since it also recomputes playEnd from it.
    Sort();
}
} // namespace vyr
