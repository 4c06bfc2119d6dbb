// The step sequencer's saved form: its sizes, patterns and players.
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/EventProcessors/TrackPlayer.h"

#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <string>

namespace vyr::stepseq
{
namespace
{
/** The size attribute when present and readable; its problem (missing, unreadable, outside 1..most)
    otherwise. */
std::optional<std::uint32_t> ReadSize(const tinyxml2::XMLElement& node, const char* name, std::uint32_t most,
                                      String& problem)
{
    // Read in 64 bits so that an oversized value fails the range check below instead of wrapping
    // into it: 4294967297 cut to 32 bits would pass as 1.
    std::int64_t value = 0;
    if (node.QueryInt64Attribute(name, &value) != tinyxml2::XML_SUCCESS)
    {
        problem = String("\"%1\" is missing or no number").Arg(name);
        return std::nullopt;
    }
    if (value < 1 || value > most)
    {
        problem = String("\"%1\" %2 is outside 1 to %3").Arg(name).Arg(String(std::to_string(value))).Arg(most);
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}
} // namespace

void StepSequencer::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    SequencerBase::SaveState(parentNode, context);
    // The base class has just appended this element's node to the parent, so it is the last child;
    // nothing may be appended to the parent between the two calls.
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr)
        return;
    node->SetAttribute("maxNumSteps", maxNumSteps);
    node->SetAttribute("numTracks", static_cast<unsigned>(players.size()));
    node->SetAttribute("numPatterns", static_cast<unsigned>(patterns.size()));
    // Neither patterns nor players are given an index here. LoadState numbers the elements in
    // document order, so the order of both loops is part of the format.
    for (const auto& pattern : patterns)
        pattern->SaveXml(*node);
    for (TrackPlayer* player : players)
        player->SaveState(node, context);
}

// Returns false as soon as one part could not be read, yet goes on with the rest: a damaged
// pattern or player does not cost the others. When the sizes are refused Init is not called, and
// the patterns are read into the bank that is already there.
bool StepSequencer::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    bool intact = SequencerBase::LoadState(node, context, version);
    if (node == nullptr)
        return false;
    String problem;
    // Each size is read only if the one before it was good, so problem keeps the first reason.
    const auto steps = ReadSize(*node, "maxNumSteps", kMaxSteps, problem);
    const auto tracks = steps ? ReadSize(*node, "numTracks", kMaxTracks, problem) : std::nullopt;
    const auto count = tracks ? ReadSize(*node, "numPatterns", kMaxPatterns, problem) : std::nullopt;
    // Each size can pass its own limit and the product still be too large: 1024 steps, 128 tracks
    // and 128 patterns make 16777216 steps against a limit of 524288.
    if (count && std::uint64_t{*steps} * *tracks * *count > kMaxBankSteps)
    {
        problem = String("%1 patterns of %2 tracks of %3 steps are more than a bank holds")
                      .Arg(*count)
                      .Arg(*tracks)
                      .Arg(*steps);
        intact = false;
    }
    if (intact && count)
    {
        Init(*steps, *tracks, *count);
    }
    else
    {
        ReportError(String("Step sequencer"), problem);
        intact = false;
    }

    // Patterns beyond the bank are not read: a document may not grow it past what its sizes said.
    std::uint32_t index = 0;
    for (const tinyxml2::XMLElement* child = node->FirstChildElement("Pattern"); child != nullptr;
         child = child->NextSiblingElement("Pattern"), ++index)
    {
        if (index >= patterns.size())
        {
            ReportError(String("Step sequencer"), String("more \"Pattern\" elements than %1").Arg(patterns.size()));
            intact = false;
            break;
        }
        String patternProblem;
        if (!patterns[index]->LoadXml(*child, &patternProblem))
        {
            // Counted from 1, as in the default pattern names. The index moves on after a failure,
            // so later patterns keep their places.
            ReportError(String("Pattern %1").Arg(index + 1), patternProblem);
            intact = false;
        }
    }
    // The resolution belongs to the pattern, so the sequencer takes over that of the current one
    // once the patterns have been read.
    if (const Pattern* pattern = CurrentPattern())
        SetResolution(pattern->GetResolution());
    NotifyPatternChanged();

    const std::uint32_t trackCount = patterns.empty() ? 0 : patterns.front()->GetNumTracks();
    // Init also makes players; they must go before the saved ones are inserted, or tracks would
    // have two.
    RemovePlayers();
    std::uint32_t track = 0;
    for (const tinyxml2::XMLElement* child = node->FirstChildElement("TrackPlayer"); child != nullptr;
         child = child->NextSiblingElement("TrackPlayer"), ++track)
    {
        if (track >= trackCount)
        {
            ReportError(String("Step sequencer"), String("more \"TrackPlayer\" elements than %1 tracks").Arg(trackCount));
            intact = false;
            break;
        }
        auto player = std::make_shared<TrackPlayer>(*this, *this, track);
        if (!player->LoadState(child, context, version))
        {
            // The loop still counts the track, so the players after a failed one keep their own
            // tracks. From then on a player's place in the list can differ from its track index.
            intact = false;
            continue;
        }
        // The list holds a plain pointer, which is valid only as long as the sequencer keeps the
        // child inserted on the next line.
        players.push_back(player.get());
        InsertOwnedChild(player);
    }
    WrapPlayers();
    return intact;
}
} // namespace vyr::stepseq
