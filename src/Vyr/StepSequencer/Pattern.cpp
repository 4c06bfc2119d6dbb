/*
 * Holds the tracks of one sequencer pattern and copies, measures, saves and loads them. Each
 * pattern makes its own Track objects, so copies share no steps. Assignment reuses the existing
 * tracks when the counts match and replaces them otherwise. LoadXml fills the tracks already there
 * and never adds one, so the pattern must have its track count before loading.
 */
#include "Vyr/StepSequencer/Pattern.h"

#include "Vyr/StepSequencer/NoteDivision.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>

namespace vyr::stepseq
{
Pattern::Pattern(std::int32_t count, std::uint32_t trackCount) : numSteps(count)
{
    tracks.reserve(trackCount);
    // A negative count gives tracks of 0 steps, while numSteps keeps the number as passed.
    for (std::uint32_t i = 0; i < trackCount; ++i)
        tracks.push_back(std::make_shared<Track>(static_cast<std::uint32_t>(std::max(count, 0))));
}

Pattern::Pattern(const Pattern& other) : numSteps(other.numSteps), name(other.name), resolution(other.resolution)
{
    tracks.reserve(other.tracks.size());
    // Copying the pointers alone would let an edit of one pattern change the other.
    for (const auto& track : other.tracks)
        tracks.push_back(std::make_shared<Track>(*track));
}

Pattern& Pattern::operator=(const Pattern& other)
{
    if (this == &other)
        return *this;
    if (tracks.size() != other.tracks.size())
    {
        // The new tracks are complete before the swap, and the old ones are released with the
        // temporary. Pointers obtained earlier from GetTrack no longer refer to this pattern's
        // tracks.
        Pattern copy(other);
        tracks.swap(copy.tracks);
    }
    else
    {
        // Assigned through the pointers, so the Track objects stay and pointers from GetTrack
        // remain current.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            *tracks[i] = *other.tracks[i];
    }
    numSteps = other.numSteps;
    // String copies share their buffer: no allocation.
    name = other.name;
    resolution = other.resolution;
    return *this;
}

void Pattern::Clear() noexcept
{
    for (const auto& track : tracks)
        track->Reset();
}

double Pattern::GetLengthInBeats() const noexcept
{
    // 16 steps at index 2 make 16 x 4 / 16 = 4 beats; 12 steps at index 1 ("8T") also make 4.
    return numSteps * 4.0 / NoteDivisionValue(resolution);
}

bool Pattern::IsEmpty() const noexcept
{
    return std::all_of(tracks.begin(), tracks.end(), [](const auto& track) { return track->IsEmpty(); });
}

void Pattern::SaveXml(tinyxml2::XMLNode& parent) const
{
    tinyxml2::XMLElement* element = parent.GetDocument()->NewElement("Pattern");
    parent.InsertEndChild(element);
    element->SetAttribute("name", name.IsNull() ? "" : name.CStr());
    // A negative length is written as 0, since the attribute is unsigned.
    element->SetAttribute("numSteps", static_cast<unsigned>(std::max(numSteps, 0)));
    element->SetAttribute("resolution", NoteDivisionName(resolution));
    for (const auto& track : tracks)
        track->SaveXml(*element);
}

bool Pattern::LoadXml(const tinyxml2::XMLElement& element, String* problem)
{
    const char* text = element.Attribute("name");
    name = text != nullptr ? String(text) : String();
    // The current length is passed as the default, whereas a missing "resolution" resets to
    // kDefaultResolution.
    numSteps = XmlGetInt(&element, "numSteps", numSteps);
    const char* division = element.Attribute("resolution");
    resolution = division != nullptr ? ParseNoteDivision(String(division)) : kDefaultResolution;

    bool intact = true;
    std::uint32_t index = 0;
    for (const tinyxml2::XMLElement* child = element.FirstChildElement("Track"); child != nullptr;
         child = child->NextSiblingElement("Track"), ++index)
    {
        // The index only grows, so all later "Track" elements would be beyond the tracks too and
        // reading can stop.
        if (index >= tracks.size())
        {
            if (problem != nullptr)
                *problem = String("\"Track\" elements beyond the %1 tracks are skipped").Arg(GetNumTracks());
            return false;
        }
        String trackProblem;
        if (!tracks[index]->LoadXml(*child, &trackProblem))
        {
            // Track numbers in the text count from 1: a failure at index 2 reads "track 3: ...". A
            // later failing track does not replace it, and the remaining tracks are still read.
            if (intact && problem != nullptr)
                *problem = String("track %1: %2").Arg(index + 1).Arg(trackProblem.CStr());
            intact = false;
        }
    }
    return intact;
}
} // namespace vyr::stepseq
