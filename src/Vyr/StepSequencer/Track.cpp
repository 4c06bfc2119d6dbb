/*
 * Builds, copies, indexes and stores a row of shared steps together with the number of them that
 * loop. Loading fills the steps that exist and adds none; only assignment from a track of another
 * size changes the row's length. Saving tags each written step with its index, and loading uses
 * that tag to put it back in its place.
 */
#include "Vyr/StepSequencer/Track.h"

#include "Vyr/Utils/String.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>

namespace vyr::stepseq
{
Track::Track(std::uint32_t count) : currentNumSteps(count)
{
    steps.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        steps.push_back(std::make_shared<Step>());
}

Track::Track(const Track& other) : currentNumSteps(other.currentNumSteps)
{
    steps.reserve(other.steps.size());
    // Copying the pointers instead would make both tracks change the same steps.
    for (const auto& step : other.steps)
        steps.push_back(std::make_shared<Step>(*step));
}

Track& Track::operator=(const Track& other)
{
    if (this == &other)
        return *this;
    if (steps.size() == other.steps.size())
    {
        // Copying step into step keeps the shared steps and allocates nothing.
        for (std::size_t i = 0; i < steps.size(); ++i)
            *steps[i] = *other.steps[i];
        currentNumSteps = other.currentNumSteps;
        return *this;
    }
    // The copy is complete before anything is swapped, so a failed allocation leaves this track as
    // it was. Step pointers handed out earlier no longer belong to the track afterwards.
    Track copy(other);
    steps.swap(copy.steps);
    currentNumSteps = copy.currentNumSteps;
    return *this;
}

void Track::Reset() noexcept
{
    for (const auto& step : steps)
        step->Reset();
}

void Track::SetCurrentNumSteps(std::uint32_t count) noexcept
{
    // With 16 steps, 0 becomes 1 and 40 becomes 16. The lower bound is 0 for an empty track
    // because std::clamp needs a low bound that is not above the high one.
    currentNumSteps = std::clamp<std::uint32_t>(count, steps.empty() ? 0 : 1, GetNumSteps());
}

const std::shared_ptr<Step>& Track::GetStepWrapped(std::int64_t index) const noexcept
{
    // The track must hold at least one step. The arithmetic is signed because % keeps the sign of
    // the index: with a length of 16, -1 % 16 is -1, and adding 16 gives step 15.
    const auto length = static_cast<std::int64_t>(std::max<std::uint32_t>(currentNumSteps, 1));
    std::int64_t wrapped = index % length;
    if (wrapped < 0)
        wrapped += length;
    return steps[static_cast<std::size_t>(wrapped)];
}

bool Track::IsEmpty() const noexcept
{
    return std::all_of(steps.begin(), steps.end(), [](const auto& step) { return step->IsDefault(); });
}

void Track::SaveXml(tinyxml2::XMLNode& parent) const
{
    tinyxml2::XMLElement* element = parent.GetDocument()->NewElement("Track");
    parent.InsertEndChild(element);
    element->SetAttribute("CurrentNumSteps", currentNumSteps);
    for (std::uint32_t i = 0; i < GetNumSteps(); ++i)
        if (!steps[i]->IsDefault())
            steps[i]->SaveXml(*element)->SetAttribute("id", i);
}

bool Track::LoadXml(const tinyxml2::XMLElement& element, String* problem)
{
    // SaveXml leaves out default steps, so a step the document does not mention has to read as the
    // default.
    Reset();
    bool intact = true;
    const auto report = [&](const String& text)
    {
        // Only the first problem is kept; later ones leave the text alone.
        if (intact && problem != nullptr)
            *problem = text;
        intact = false;
    };
    // Where a step without an id goes: one past the step before it, so steps with no id, id 5 and
    // no id load into 0, 5 and 6.
    std::int64_t index = 0;
    for (const tinyxml2::XMLElement* child = element.FirstChildElement("Step"); child != nullptr;
         child = child->NextSiblingElement("Step"))
    {
        std::int64_t id = index;
        if (const std::optional<std::int32_t> read = XmlGetOptionalInt(child, "id"))
            id = *read;
        else if (std::int64_t wide = 0; child->QueryInt64Attribute("id", &wide) == tinyxml2::XML_SUCCESS)
            id = std::clamp<std::int64_t>(wide, -1, std::int64_t{1} << 32); // beyond 32 bits: skipped below
        // After an id of -3, steps without an id count on from -2 and are skipped too until they
        // reach 0.
        if (id < 0 || id >= static_cast<std::int64_t>(GetNumSteps()))
        {
            report(String("\"Step\" %1 is outside the track's %2 steps")
                       .Arg(String(std::to_string(id)))
                       .Arg(GetNumSteps()));
            // Following steps without an id go on from here, as they would have.
            index = id + 1;
            continue;
        }
        steps[static_cast<std::size_t>(id)]->LoadXml(*child);
        index = id + 1;
    }
    // A missing, unreadable or negative loop length plays every step; 0 plays one.
    const std::int32_t count = XmlGetInt(&element, "CurrentNumSteps", -1);
    SetCurrentNumSteps(count < 0 ? GetNumSteps() : static_cast<std::uint32_t>(count));
    return intact;
}
} // namespace vyr::stepseq
