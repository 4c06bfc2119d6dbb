/*
 * Offers a copy of each supported event in the block's list to the host's output and leaves the
 * list itself as it was. The channel setting is read once per block: 0 keeps the event's own
 * channel, 1 to 16 replaces it. The setting is a registered parameter whose id is shared by all
 * instances and filled in on the first registration, so the constructor registers before it binds
 * that id to the getter and setter.
 */
#include "Vyr/EventProcessors/MidiOut.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId midiChannelId = 0;
std::once_flag midiOutRegistered;
} // namespace

void MidiOut::RegisterParameters()
{
    std::call_once(midiOutRegistered,
                   []
                   {
                       EventProcessor::RegisterParameters();
                       ParameterDescription<std::int32_t> channel(String("MidiChannel"), kAsIs,
                                                                  IntParameterRange{kAsIs, kMaxChannel},
                                                                  ParameterUnit::Generic, false, true);
                       channel.displayName = String("MIDI Channel");
                       channel.valueToText = &MidiOut::FormatMidiChannel;
                       midiChannelId = ParameterRegistry::Instance().Register(channel);
                   });
}

ParameterId MidiOut::GetMidiChannelId() noexcept
{
    return midiChannelId;
}

String MidiOut::FormatMidiChannel(ParameterOwner*, const std::int32_t& channel)
{
    return channel == kAsIs ? String("As is") : String("%1").Arg(channel);
}

MidiOut::MidiOut(const String& name) : EventProcessor(String("MidiOut"), name)
{
    RegisterParameters();
    SetDescription(String("MIDI Out"));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(midiChannelId, this, &MidiOut::GetMidiChannel,
                                                                  &MidiOut::SetMidiChannel));
    AddParameterInfos(std::move(infos));
}

MidiOut::~MidiOut() = default;

ParameterId MidiOut::ResolveParameterId(ParameterId id) const
{
    // Generic slot 0 stands for the channel here; other ids are left to the base class.
    return Element::GetGenericIds().GetIndex(id) == 0 ? midiChannelId : EventProcessor::ResolveParameterId(id);
}

void MidiOut::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t)
{
    // Modulation can carry the channel anywhere.
    const std::int32_t channel = std::clamp(midiChannel, kAsIs, kMaxChannel);
    for (const Event& event : events)
    {
        if (!event.IsSupportedType())
            continue;
        Event copy = event;
        // The parameter counts channels from 1 and events count from 0, so a setting of 10 is sent
        // as channel 9.
        if (channel != kAsIs)
            copy.channel = channel - 1;
        if (!context.SendToHost(copy))
            break;
    }
    // Reached after a refused event as well, so the copies already accepted are still sorted.
    context.SortHostEvents();
}
} // namespace vyr
