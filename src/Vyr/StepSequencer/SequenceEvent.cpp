// A phrase event and its element in sequence documents.
#include "Vyr/StepSequencer/SequenceEvent.h"

#include "Vyr/StepSequencer/SequencerXml.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <cstring>

namespace vyr
{
void SequenceEvent::SetNote(std::int32_t noteNumber, double at, double duration, double noteVelocity) noexcept
{
    type = Type::Note;
    note = noteNumber;
    position = at;
    length = duration;
    velocity = noteVelocity;
}

void SequenceEvent::SetControlChange(std::int32_t controller, double at, double controllerValue) noexcept
{
    type = Type::ControlChange;
    cc = controller;
    position = at;
    value = controllerValue;
}

// Save writes these names and Load compares against the same spellings, so change both together.
// Load refuses "Invalid", so an event saved with that type does not read back.
const char* SequenceEventTypeName(SequenceEvent::Type type) noexcept
{
    switch (type)
    {
    case SequenceEvent::Type::Note:
        return "Note";
    case SequenceEvent::Type::ControlChange:
        return "ControlChange";
    case SequenceEvent::Type::PitchBend:
        return "PitchBend";
    default:
        return "Invalid";
    }
}

void SequenceEvent::Save(tinyxml2::XMLNode& parent) const
{
    tinyxml2::XMLDocument* document = parent.GetDocument();
    if (document == nullptr)
        return;
    // The document owns the element from its creation; inserting it gives it its place under the
    // parent.
    tinyxml2::XMLElement* element = document->NewElement("event");
    parent.InsertEndChild(element);
    // Doubles go through the sequencer's own formatter, which gives six decimals and a point in
    // any locale.
    const auto number = [element](const char* name, double x)
    { element->SetAttribute(name, stepseq::FormatSequencerNumber(x).c_str()); };
    element->SetAttribute("type", SequenceEventTypeName(type));
    number("position", position);
    // Only the fields of the event's own type are written; an Invalid event gets just its type and
    // position.
    switch (type)
    {
    case Type::Note:
        element->SetAttribute("note", note);
        number("length", length);
        number("velocity", velocity);
        break;
    case Type::ControlChange:
        element->SetAttribute("cc", cc);
        number("value", value);
        break;
    case Type::PitchBend:
        number("bend", bend);
        break;
    default:
        break;
    }
}

bool SequenceEvent::Load(const tinyxml2::XMLElement& element) noexcept
{
    // Held in a local until the element is accepted, so that every false return comes before the
    // first write to a member. The id is not read from the document at all.
    Type loaded = Type::Invalid;
    const char* name = element.Name();
    // The older form names its type by the element itself and needs no "type" attribute.
    if (std::strcmp(name, "note") == 0)
    {
        loaded = Type::Note;
    }
    else if (std::strcmp(name, "event") == 0)
    {
        const char* text = element.Attribute("type");
        // A missing attribute comes back as null, which strcmp must not be given.
        if (text == nullptr)
            return false;
        if (std::strcmp(text, "Note") == 0)
            loaded = Type::Note;
        else if (std::strcmp(text, "ControlChange") == 0)
            loaded = Type::ControlChange;
        else if (std::strcmp(text, "PitchBend") == 0)
            loaded = Type::PitchBend;
        else
            return false;
    }
    else
    {
        return false;
    }
    type = loaded;
    // Without a readable position the event keeps the one it has, which is 0 in a fresh event.
    if (const auto at = XmlGetOptionalDouble(&element, "position"))
        position = *at;
    switch (type)
    {
    case Type::Note:
        note = XmlGetPositiveInt(&element, "note", 0);
        // A missing length becomes 0 here, not the 1 that a new event starts with.
        length = XmlGetDouble(&element, "length", 0.0);
        velocity = XmlGetDouble(&element, "velocity", 0.0);
        break;
    case Type::ControlChange:
        cc = XmlGetPositiveInt(&element, "cc", 0);
        value = XmlGetDouble(&element, "value", 0.0);
        break;
    // Only PitchBend can arrive here, as any other name has already returned false.
    default:
        bend = XmlGetDouble(&element, "bend", 0.0);
        break;
    }
    return true;
}
} // namespace vyr
