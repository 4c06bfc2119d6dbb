/*
 * Stores a sample oscillator's playback options as a small XML tree and reads them back. Optional
 * parts are expressed by presence: a missing options node means the sample's own options apply, a
 * missing loop node means no loop, and a missing crossfade node means no crossfade. Writer and
 * reader must therefore agree on tags, attribute names and nesting.
 */
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>

namespace vyr
{
namespace
{
constexpr const char* kOptionsTag = "PlaybackOptions";
constexpr const char* kLoopTag = "Loop";
constexpr const char* kCrossfadeTag = "CrossFade";

// A missing or unreadable attribute counts as 0, so an incomplete node still loads.
std::int32_t ReadInt(const tinyxml2::XMLElement* node, const char* name)
{
    return node->IntAttribute(name, 0);
}
std::uint32_t ReadUnsigned(const tinyxml2::XMLElement* node, const char* name)
{
    return node->UnsignedAttribute(name, 0);
}
} // namespace

void HandleSamplePlaybackOptions::WritePlaybackOptions(tinyxml2::XMLElement* element, bool force) const
{
    if (element == nullptr || (optionsFollowSample && !force))
        return;
    tinyxml2::XMLElement* options = element->InsertNewChildElement(kOptionsTag);
    options->SetAttribute("Start", playbackOptions.start);
    options->SetAttribute("Stop", playbackOptions.stop);
    options->SetAttribute("PlayDirection", playbackOptions.playDirection);
    // Without a loop the node ends here, leaving out PlayRelease too; the reader likewise looks
    // for PlayRelease only once it has found a loop node.
    if (!playbackOptions.loopEnabled)
        return;
    const SampleLoop& loop = playbackOptions.loop;
    options->SetAttribute("PlayRelease", playbackOptions.playRelease);
    tinyxml2::XMLElement* loopNode = options->InsertNewChildElement(kLoopTag);
    loopNode->SetAttribute("Start", loop.start);
    loopNode->SetAttribute("End", loop.end);
    loopNode->SetAttribute("Type", static_cast<std::int32_t>(loop.type));
    if (!loop.crossfadeEnabled)
        return;
    tinyxml2::XMLElement* crossfade = loopNode->InsertNewChildElement(kCrossfadeTag);
    crossfade->SetAttribute("X", static_cast<double>(loop.crossfadeMidpoint));
    crossfade->SetAttribute("Y", static_cast<double>(loop.crossfadeMidpointGain));
    crossfade->SetAttribute("Length", loop.GetEffectiveCrossfadeLength());
}

void HandleSamplePlaybackOptions::ReadPlaybackOptions(const tinyxml2::XMLElement* element)
{
    // Set before any early return, so a null element or one without options leaves the oscillator
    // following its sample.
    optionsFollowSample = true;
    const tinyxml2::XMLElement* options = element != nullptr ? element->FirstChildElement(kOptionsTag) : nullptr;
    if (options == nullptr)
        return;
    optionsFollowSample = false;
    // Starting from defaults keeps an earlier loop or release setting from surviving a document
    // that doesn't mention it.
    playbackOptions = SamplePlaybackOptions();
    playbackOptions.start = ReadUnsigned(options, "Start");
    playbackOptions.stop = ReadInt(options, "Stop");
    playbackOptions.playDirection = ReadInt(options, "PlayDirection");
    const tinyxml2::XMLElement* loopNode = options->FirstChildElement(kLoopTag);
    if (loopNode == nullptr)
        return;
    playbackOptions.playRelease = ReadInt(options, "PlayRelease");
    // The loop is assembled in a local and copied over at the end, when its crossfade values are
    // complete.
    SampleLoop loop;
    loop.start = ReadUnsigned(loopNode, "Start");
    loop.end = ReadUnsigned(loopNode, "End");
    loop.type = static_cast<SampleLoop::Type>(ReadInt(loopNode, "Type"));
    if (const tinyxml2::XMLElement* crossfade = loopNode->FirstChildElement(kCrossfadeTag))
    {
        loop.crossfadeEnabled = true;
        // The tables are built when a sample is installed and the length is bounded by its frames: a stored
        // length alone must never size an allocation.
        loop.SetCrossfadeMidpoint(crossfade->FloatAttribute("X", 0.0f), false);
        loop.SetCrossfadeMidpointGain(crossfade->FloatAttribute("Y", 0.0f), false);
        loop.SetCrossfadeLength(ReadUnsigned(crossfade, "Length"), false);
    }
    playbackOptions.loopEnabled = true;
    playbackOptions.loop = loop;
}
} // namespace vyr
