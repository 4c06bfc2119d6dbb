// The audio thread's side of the plug-in: one host block in, the engine's output and MIDI out.
#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/DSP/Vector/ScratchArena.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Plugin/MidiEventConversion.h"
#include "Vyr/Plugin/Plugin.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
/** Installs an arena as the calling thread's for one processing call and puts the previous one back, so the
    thread never keeps a pointer to an arena that a later prepare or the instance's end frees. */
class ScopedThreadArena
{
  public:
    explicit ScopedThreadArena(ScratchArena* arena) : slot(ScratchArena::GetThreadArena()), previous(*slot)
    {
        *slot = arena;
    }
    ~ScopedThreadArena() { *slot = previous; }
    ScopedThreadArena(const ScopedThreadArena&) = delete;
    ScopedThreadArena& operator=(const ScopedThreadArena&) = delete;

  private:
    ScratchArena** slot;
    ScratchArena* previous;
};

/** The transport at `offset` samples into the host's block: the position moves on while playing. */
RenderContext::HostTransport TransportAt(const RenderContext::HostTransport& transport, int offset,
                                         double sampleRate)
{
    RenderContext::HostTransport moved = transport;
    if (transport.playing && offset > 0 && sampleRate > 0.0 && transport.tempo > 0.0)
        moved.position += offset * transport.tempo / (60.0 * sampleRate);
    return moved;
}
} // namespace

void Plugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ScopedFlushToZero denormalsOff;
    // The whole block is the audio thread's, the host's values applied below too: what they change there
    // never waits for another thread.
    const ScopedAudioCallback audio;
    const int numFrames = buffer.getNumSamples();

    incoming.clear();
    AppendMidiEvents(midi, numFrames, incoming);
    midi.clear();
    midiOut.clear();

    ScopedRecursiveTryLock guard(pluginLock);
    // The engine comes without a lock: a swap never costs a block (RenderEngineSlot).
    const ScopedRenderEngine rendering(renderEngine);
    Engine* const current = rendering.Get();
    if (!guard.IsLocked() || current == nullptr || preparedBlockSize <= 0)
    {
        // Another thread is preparing what we render with: this block is silent, its notes come next block.
        ParkEvents(incoming);
        buffer.clear();
        return;
    }
    ScopedThreadArena threadArena(arena.get());

    context.offline = isNonRealtime();
    RenderContext::HostTransport transport;
    const bool hasTransport = ReadHostTransport(transport);
    {
        // While bindings move the host's values wait, still pending, for the next block.
        ScopedRecursiveTryLock targets(targetLock);
        if (targets.IsLocked())
            for (ExportedPluginParameter* parameter : hostParameters)
                parameter->ApplyPendingValue();
    }

    // Parked events first, at the block's start, then this block's in time order.
    blockEvents.clear();
    blockEvents.insert(blockEvents.end(), parked.begin(), parked.end());
    parked.clear();
    blockEvents.insert(blockEvents.end(), incoming.begin(), incoming.end());
    SortEventsByTime(blockEvents.data(), blockEvents.size());

    // Blocks longer than the engine was prepared for, announced or not, render in pieces.
    std::size_t nextEvent = 0;
    for (int start = 0; start < numFrames;)
    {
        const int length = std::min(numFrames - start, preparedBlockSize);
        pieceEvents.clear();
        for (; nextEvent < blockEvents.size() && blockEvents[nextEvent].time < start + length; ++nextEvent)
        {
            Event event = blockEvents[nextEvent];
            event.time -= start;
            pieceEvents.push_back(event);
        }

        if (hasTransport)
            context.SetHostTransport(TransportAt(transport, start, preparedSampleRate));
        context.BeginBlock();
        BindOutputBuses(buffer, start, length);
        const auto frames = static_cast<std::uint32_t>(length);
        current->ReceiveEvents(context, pieceEvents.data(), pieceEvents.size(), frames);
        const bool rendered = current->RenderBlock(context, frames);
        FinishOutputBuses(buffer, start, length, rendered);
        AddHostMidiEvents(context.GetHostEvents(), start, length, midiOut, kHostMidiBytes);
        context.EndBlock(frames);
        start += length;
    }
    HandOverHostMidi(midi);
}

void Plugin::HandOverHostMidi(juce::MidiBuffer& midi) noexcept
{
    // Swapping hands the host our storage without a copy; what comes back is the host's previous one, which
    // may be one we never reserved (the wrapper's first buffer, or ours after the host grew it): then the
    // spare takes its place.
    midi.swapWith(midiOut);
    if (!IsReservedMidiStorage(midiOut) && IsReservedMidiStorage(midiSpare))
        midiOut.swapWith(midiSpare);
}

bool Plugin::IsReservedMidiStorage(const juce::MidiBuffer& buffer) const noexcept
{
    const juce::uint8* storage = buffer.data.begin();
    return storage != nullptr && std::find(reservedMidiStorage.begin(), reservedMidiStorage.end(), storage) !=
                                     reservedMidiStorage.end();
}

void Plugin::ParkEvents(const std::vector<Event>& events) noexcept
{
    for (Event event : events)
    {
        // Beyond the reserved room events are dropped: growing the list would allocate here.
        if (parked.size() == parked.capacity())
            return;
        event.time = 0;
        parked.push_back(event);
    }
}

bool Plugin::ReadHostTransport(RenderContext::HostTransport& transport)
{
    juce::AudioPlayHead* head = getPlayHead();
    if (head == nullptr)
        return false;
    const juce::Optional<juce::AudioPlayHead::PositionInfo> position = head->getPosition();
    if (!position.hasValue())
        return false;
    transport.tempo = position->getBpm().orFallback(120.0);
    const juce::AudioPlayHead::TimeSignature signature =
        position->getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature{});
    transport.numerator = signature.numerator;
    transport.denominator = signature.denominator;
    transport.playing = position->getIsPlaying();
    transport.recording = position->getIsRecording();
    transport.position = position->getPpqPosition().orFallback(0.0);
    transport.looping = position->getIsLooping();
    if (const juce::Optional<juce::AudioPlayHead::LoopPoints> loop = position->getLoopPoints())
    {
        transport.loopStart = loop->ppqStart;
        transport.loopEnd = loop->ppqEnd;
    }
    return true;
}

void Plugin::BindOutputBuses(juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    const std::size_t discardChannel = static_cast<std::size_t>(preparedBlockSize);
    for (OutputBinding& output : outputs)
    {
        const bool enabled = output.numChannels > 0 && output.firstChannel >= 0 &&
                             output.firstChannel + output.numChannels <= buffer.getNumChannels();
        for (std::size_t c = 0; c < output.pointers.size(); ++c)
        {
            const int channel = std::min(static_cast<int>(c), output.numChannels - 1);
            output.pointers[c] = enabled ? buffer.getWritePointer(output.firstChannel + channel, start)
                                         : discard.data() + c * discardChannel;
        }
        output.bus->SetChannels(output.pointers.data());
        output.bus->SetNumFrames(length);
        // Whoever writes first clears the host's buffer; nobody writing leaves it to FinishOutputBuses.
        output.bus->SetSilent(true);
        output.bus->SetFlag(vyr::Bus::kClearOnFirstWrite, true);
    }
}

void Plugin::FinishOutputBuses(juce::AudioBuffer<float>& buffer, int start, int length,
                               bool rendered) noexcept
{
    for (OutputBinding& output : outputs)
    {
        const bool enabled = output.numChannels > 0 && output.firstChannel >= 0 &&
                             output.firstChannel + output.numChannels <= buffer.getNumChannels();
        if (enabled && (!rendered || output.bus->IsSilent()))
            for (int c = 0; c < output.numChannels; ++c)
                buffer.clear(output.firstChannel + c, start, length);
    }
}
} // namespace vyr
