// The MIDI player element: its parameters, construction and the saved phrase. Playback is in
// MidiPlayerPlayback.cpp beside it.
#include "Vyr/EventProcessors/MidiPlayer.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all players and written inside the call_once below. The constructor reads it, so
// registration has to come first.
MidiPlayer::ParameterIds playerIds;
std::once_flag playerRegistered;

/** Beats beyond this reach 2^53 ticks (past exact doubles) at the highest sample rate the engine runs. */
constexpr double kMaxBeats = 9007199254740992.0 / (6000.0 * 768000.0);

// Builds one on/off parameter, off by default, with modulation switched off.
ParameterDescription<bool> PlayerFlag(const String& name, const String& displayName, bool def = false)
{
    ParameterDescription<bool> description(name, def, false, true);
    description.displayName = displayName;
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

/** Finite and within the clock's exact range, else the default. */
double ReadBeats(const tinyxml2::XMLElement& element, const char* name, double fallback)
{
    // A missing attribute gives the fallback. The limit works out at about 1.95 million beats, so
    // a time of 2,000,000 is replaced by the fallback, not cut to the limit. Negative values
    // within the limit are kept.
    const double value = XmlGetDouble(&element, name, fallback);
    return std::isfinite(value) && std::fabs(value) <= kMaxBeats ? value : fallback;
}

/** MIDI data bytes are 7 bits: a byte of 128 or more would leave as a negative velocity or number, and
    would not read back after a save. */
std::int8_t DataByte(std::int32_t value) noexcept
{
    // Clamping comes before the narrowing cast: 200 becomes 127, where a bare cast to eight signed
    // bits would give -56.
    return static_cast<std::int8_t>(std::clamp(value, 0, 127));
}
} // namespace

void MidiPlayer::RegisterParameters()
{
    std::call_once(playerRegistered,
                   []
                   {
                       EventProcessor::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       ParameterDescription<String> name(String("SequenceName"), String("?????"), false, true);
                       name.SetFlag(ParameterFlag::modulatable, false);
                       playerIds.sequenceName = registry.Add(name);
                       ParameterDescription<std::int32_t> base(String("BaseNote"), 60, IntParameterRange{0, 127},
                                                               ParameterUnit::MidiKey, false, true);
                       base.SetFlag(ParameterFlag::modulatable, false);
                       playerIds.baseNote = registry.Register(base);
                       auto loopFlag = PlayerFlag(String("Loop"), String("Loop"));
                       playerIds.loop = registry.Register(loopFlag);
                       auto transposeFlag = PlayerFlag(String("Transpose"), String("Transpose"), true);
                       playerIds.transpose = registry.Register(transposeFlag);
                       auto autoPlayFlag = PlayerFlag(String("AutoPlay"), String("AutoPlay"));
                       playerIds.autoPlay = registry.Register(autoPlayFlag);
                       for (std::int32_t channel = 0; channel < kChannelCount; ++channel)
                       {
                           // The parameter's name counts channels from 0 and the displayed name
                           // from 1, so channel 9 is "ChannelBypass9" but shows as "MIDI Channel
                           // 10 Bypass".
                           auto bypass = PlayerFlag(String("ChannelBypass%1").Arg(channel),
                                                    String("MIDI Channel %1 Bypass").Arg(channel + 1));
                           playerIds.channelBypass[static_cast<std::size_t>(channel)] = registry.Register(bypass);
                       }
                   });
}

const MidiPlayer::ParameterIds& MidiPlayer::GetParameterIds() noexcept
{
    return playerIds;
}

MidiPlayer::MidiPlayer(const String& name) : EventProcessor(String("MidiPlayer"), name)
{
    RegisterParameters();
    SetDescription(String("MIDI Player"));
    // Hold compares the size with the capacity and releases a note when they are equal, so the
    // vector never has to grow on the audio thread. Without this reserve there would be no last
    // element for Hold to move.
    held.reserve(kHeldNoteCapacity);

    using Self = MidiPlayer;
    const ParameterIds& ids = playerIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<String>>(ids.sequenceName, this, &Self::GetSequenceName,
                                                            &Self::SetSequenceName));
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(ids.baseNote, this, &Self::GetBaseNote, &Self::SetBaseNote));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.loop, this, &Self::GetLoop, &Self::SetLoop));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(ids.transpose, this, &Self::GetTranspose, &Self::SetTranspose));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(ids.autoPlay, this, &Self::GetAutoPlay, &Self::SetAutoPlay));
    // One getter and setter pair serves all sixteen flags; the trailing channel argument tells
    // them which flag is meant.
    for (std::uint32_t channel = 0; channel < static_cast<std::uint32_t>(kChannelCount); ++channel)
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.channelBypass[channel], this,
                                                              &Self::GetChannelBypass, &Self::SetChannelBypass,
                                                              channel));
    AddParameterInfos(std::move(infos));
}

MidiPlayer::~MidiPlayer() = default;

void MidiPlayer::SetTranspose(bool on) noexcept
{
    transpose = on;
    if (!on)
        transposition = 0;
}

ParameterId MidiPlayer::ResolveParameterId(ParameterId id) const
{
    // Generic slots have their own fixed order, with transpose at 2 before loop at 3, unlike the
    // order of registration. Reordering the cases would make an existing generic id reach a
    // different parameter.
    const auto index = Element::GetGenericIds().GetIndex(id);
    switch (index)
    {
    case 0:
        return playerIds.sequenceName;
    case 1:
        return playerIds.baseNote;
    case 2:
        return playerIds.transpose;
    case 3:
        return playerIds.loop;
    case 4:
        return playerIds.autoPlay;
    default:
        // Slots 5 to 20 are the channel flags: slot 7 is the bypass of channel index 2. Anything
        // above goes to the base class.
        if (index >= 5 && index < 5 + static_cast<std::uint32_t>(kChannelCount))
            return playerIds.channelBypass[index - 5];
        return EventProcessor::ResolveParameterId(id);
    }
}

void MidiPlayer::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    EventProcessor::SaveState(parentNode, context);
    // The base class has just appended this element's node to the parent, so the last child is the
    // one to extend. This lookup must directly follow the base call, before anything else is added
    // to the parent.
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr)
        return;
    tinyxml2::XMLElement* list = node->InsertNewChildElement("Sequence");
    list->SetAttribute("Length", length);
    for (const Entry& entry : sequence)
    {
        tinyxml2::XMLElement* item = list->InsertNewChildElement("Event");
        item->SetAttribute("Time", entry.time);
        item->SetAttribute("Channel", static_cast<int>(entry.channel));
        item->SetAttribute("Type", entry.kind);
        // The attribute names depend on the kind, and LoadState reads the same names back, so a
        // change here needs its twin there. "Value" is shared: it holds a controller's value, a
        // bend or a pressure.
        switch (entry.kind)
        {
        case Entry::kNote:
            item->SetAttribute("Note", static_cast<int>(entry.data1));
            item->SetAttribute("Velocity", static_cast<int>(entry.data2));
            item->SetAttribute("Length", entry.length);
            break;
        case Entry::kController:
            item->SetAttribute("CC", static_cast<int>(entry.data1));
            item->SetAttribute("Value", static_cast<int>(entry.data2));
            break;
        case Entry::kPitchBend:
            item->SetAttribute("Value", entry.bend);
            break;
        // Channel pressure, the one remaining kind that LoadState lets in.
        default:
            item->SetAttribute("Value", static_cast<int>(entry.data1));
            break;
        }
    }
}

bool MidiPlayer::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    // Cleared before the base class can fail, so a failed load leaves an empty phrase and not the
    // previous one.
    sequence.clear();
    if (!EventProcessor::LoadState(node, context, version))
        return false;
    const tinyxml2::XMLElement* list = node->FirstChildElement("Sequence");
    // A node without a "Sequence" child is a valid state with no phrase.
    if (list == nullptr)
        return true;
    // A missing or unusable length becomes 4 beats. Zero and negative lengths are kept as read,
    // and LengthTicks treats them as no length.
    length = ReadBeats(*list, "Length", kDefaultLength);
    for (const auto* item = list->FirstChildElement("Event"); item != nullptr; item = item->NextSiblingElement("Event"))
    {
        Entry entry;
        entry.kind = XmlGetPositiveInt(item, "Type", 0);
        // Both the save and the playback handle channel pressure in their default branch, so a
        // kind of 4 or more would be taken for pressure if it got into the list. Such an entry is
        // skipped and the rest of the phrase still loads.
        if (entry.kind > Entry::kChannelPressure)
            continue;
        entry.time = ReadBeats(*item, "Time", 0.0);
        // Keeps the whole low byte so that it is saved again as it was read; the reduction to
        // sixteen channels happens at playback. A stored 17 stays 17 and plays on channel index 1.
        entry.channel = static_cast<std::uint8_t>(XmlGetPositiveInt(item, "Channel", 0) & 0xFF);
        switch (entry.kind)
        {
        case Entry::kNote:
            entry.data1 = DataByte(XmlGetPositiveInt(item, "Note", 0));
            entry.data2 = DataByte(XmlGetPositiveInt(item, "Velocity", 0));
            entry.length = ReadBeats(*item, "Length", 0.0);
            break;
        case Entry::kController:
            entry.data1 = DataByte(XmlGetPositiveInt(item, "CC", 0));
            entry.data2 = DataByte(XmlGetPositiveInt(item, "Value", 0));
            break;
        case Entry::kPitchBend:
            entry.bend = XmlGetInt(item, "Value", 0);
            break;
        default:
            entry.data1 = DataByte(XmlGetInt(item, "Value", 0));
            break;
        }
        // Document order is kept. Advance looks at one entry at a time from front to back, so an
        // entry timed earlier than the one before it waits for that one and then plays at the same
        // sample.
        sequence.push_back(entry);
    }
    return true;
}
} // namespace vyr
