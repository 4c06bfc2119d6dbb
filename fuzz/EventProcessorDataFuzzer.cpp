// The stored data of the MIDI player (its phrase), the micro tuner (its "Tuning"), the phrase track (its
// phrases) and the song manager (its scenes and song): the input as the element node they read. What loads
// must save and load back to the same text, and a few blocks played from it (triggered, looped, past any
// length, recorded into, jumped in) must end within their blocks and keep every note on the keyboard and
// every channel in 0..15.
#include "support/FuzzTarget.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/EventProcessors/MicroTuner.h"
#include "Vyr/EventProcessors/MidiPlayer.h"
#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/SequencerTrack.h"

#include <tinyxml2.h>

#include <string>
#include <vector>

namespace EventProcessorDataFuzzing
{
using vyr::fuzz::Fail;

// Prints in tinyxml2's compact form to memory, so that two saves can be compared as plain strings.
std::string Saved(vyr::Element& element)
{
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext context;
    element.SaveState(&document, context);
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    return printer.CStr();
}

// Compares the save of the loaded processor with the save of a second one loaded from that text.
// The input itself is not compared, because loading may change out-of-range values; only from the
// first save on must the text stay the same.
template <class Processor> void RoundTrip(const tinyxml2::XMLElement& node, Processor& processor)
{
    if (!processor.LoadState(&node, vyr::ElementLoadContext(), vyr::DocumentFormat::current))
        return;
    const std::string first = Saved(processor);
    tinyxml2::XMLDocument again;
    if (again.Parse(first.c_str()) != tinyxml2::XML_SUCCESS || again.FirstChildElement() == nullptr)
        Fail("a saved processor is no document", first);
    // A fresh object, so a value missing from the saved text cannot survive from the first one and
    // hide the loss.
    Processor second;
    if (!second.LoadState(again.FirstChildElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current))
        Fail("a saved processor does not load", first);
    if (Saved(second) != first)
        Fail("a saved processor reads back as another", first);
}

// Looks at note events only. Channel -1 is accepted besides 0 to 15.
void CheckNotes(const vyr::EventList& events)
{
    for (const vyr::Event& event : events)
        if (event.IsNote() && (event.data1 < 0 || event.data1 > 127 || event.channel < -1 || event.channel > 15))
            Fail("a note left the keyboard or the channels");
}

// Feeds the player's output to the tuner in the same event list, block by block. Both must load
// from the one node, or nothing is played.
void Play(const tinyxml2::XMLElement& node)
{
    vyr::MidiPlayer player;
    vyr::MicroTuner tuner;
    if (!player.LoadState(&node, vyr::ElementLoadContext(), vyr::DocumentFormat::current) ||
        !tuner.LoadState(&node, vyr::ElementLoadContext(), vyr::DocumentFormat::current))
        return;
    // Set after loading, so it overrides a Loop value stored in the node. Six blocks of 512 frames
    // last only 64 ms at 48 kHz, so it takes a very short phrase, like the seed of length 1e-12,
    // to wrap.
    player.SetLoop(true);
    vyr::RenderContext context;
    context.SetSampleRate(48000.0f);
    for (int block = 0; block < 6; ++block)
    {
        context.BeginBlock();
        // The list takes its memory from the context's source pool, so it is made after BeginBlock
        // and not carried into the next block.
        vyr::EventList events{vyr::ArenaAllocator<vyr::Event>(&context.GetSourcePool())};
        // The key goes down in block 0 and up in block 5, which leaves the blocks between to play
        // with the key held.
        if (block == 0)
            events.push_back(vyr::Event(0, 0x90, 0, 0, 64, 100));
        if (block == 5)
            events.push_back(vyr::Event(0, 0x80, 0, 0, 64, 0));
        player.ProcessEvents(context, events, 512);
        // The extra one is the note this loop may have put into the list itself, at most one per
        // block.
        if (events.size() > vyr::MidiPlayer::kMaxOutputEvents + 1)
            Fail("the player emitted more than its room in one block");
        CheckNotes(events);
        // The tuner rewrites the list the player has filled, so the notes are checked once after
        // each of them.
        tuner.ProcessEvents(context, events, 512);
        CheckNotes(events);
        context.EndBlock(512);
    }
}

/** Blocks of the host playing at 120 bpm from its start, a jump back into the middle on the fourth, with a
    note pressed and released (recorded by a track that records). */
template <class Processor> void PlaySequencer(Processor& processor)
{
    vyr::RenderContext context;
    context.SetSampleRate(48000.0f);
    double position = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        // Positions are in beats: at 120 bpm and 48 kHz a beat is 24000 frames, so a block
        // advances by about 0.0213.
        vyr::RenderContext::HostTransport transport;
        transport.playing = true;
        // Block 4 would start near 0.085 but is placed at 2.5. The next position is counted from
        // the one actually sent, so block 5 goes on from about 2.521.
        transport.position = block == 4 ? 2.5 : position;
        position = transport.position + 512.0 / 24000.0;
        context.SetHostTransport(transport);
        context.BeginBlock();
        vyr::EventList events{vyr::ArenaAllocator<vyr::Event>(&context.GetSourcePool())};
        if (block == 0)
            events.push_back(vyr::Event::Make(vyr::EventType::TransportStart, 0));
        // The note starts 10 frames into block 1 and ends at the start of block 2, so it is over
        // before the jump.
        if (block == 1)
            events.push_back(vyr::Event(10, 0x90, 0, 0, 64, 100));
        if (block == 2)
            events.push_back(vyr::Event(0, 0x80, 0, 0, 64, 0));
        processor.ProcessEvents(context, events, 512);
        CheckNotes(events);
        context.EndBlock(512);
    }
}

/** A phrase track (recording with chasing on) and a song manager (in Song mode) read from the node. */
void PlayPhrases(const tinyxml2::XMLElement& node)
{
    vyr::SequencerTrack track;
    if (track.LoadState(&node, vyr::ElementLoadContext(), vyr::DocumentFormat::current))
    {
        // Both switches are set after LoadState, so the node cannot turn recording or chasing off.
        track.SetRecord(true);
        track.SetChaseOnRelocate(true);
        PlaySequencer(track);
    }
    vyr::SequenceableManager manager;
    // The result is not looked at: the manager is played in whatever state loading left it, even
    // after a refusal, while the track above is played only if it loaded.
    manager.LoadState(&node, vyr::ElementLoadContext(), vyr::DocumentFormat::current);
    manager.SetMode(vyr::SequenceableManager::kSong);
    // Block size and rate have to match the 512 frames and 48 kHz that PlaySequencer uses.
    manager.Prepare(512, 48000.0f);
    PlaySequencer(manager);
}

// Offers the same node to all four processors, whatever its tag; each may refuse it. The objects
// used for the round trip are not played: Play and PlayPhrases load their own.
void Run(const std::uint8_t* data, std::size_t size)
{
    tinyxml2::XMLDocument document;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        return;
    // The node belongs to the document, which therefore has to live until the last call below.
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    if (node == nullptr)
        return;
    // Runs for every input that parses, so registering the types has to bear being repeated.
    vyr::RegisterEventProcessorElementTypes();
    vyr::MidiPlayer player;
    RoundTrip(*node, player);
    vyr::MicroTuner tuner;
    RoundTrip(*node, tuner);
    Play(*node);
    vyr::SequencerTrack track;
    RoundTrip(*node, track);
    vyr::SequenceableManager manager;
    RoundTrip(*node, manager);
    PlayPhrases(*node);
}

std::vector<std::string> Seeds()
{
    // Each processor has a well-formed part to start from, mixed with hostile numbers: nan and inf
    // times, channel 200, notes 300 and 1000, negative lengths, and a song scene at 1e300 with
    // length -1e300.
    return {
        R"(<MidiPlayer Loop="1"><Sequence Length="4"><Event Time="0" Channel="0" Type="0" Note="60" Velocity="90")"
        R"( Length="0.5"/><Event Time="1" Channel="1" Type="1" CC="64" Value="100"/><Event Time="2" Channel="2")"
        R"( Type="2" Value="9000"/><Event Time="3" Channel="3" Type="3" Value="40"/></Sequence></MidiPlayer>)",
        R"(<MidiPlayer><Sequence Length="1e-12"><Event Time="nan" Channel="200" Type="0" Note="300")"
        R"( Length="inf"/><Event Time="0" Type="0" Note="60" Velocity="1" Length="1000"/></Sequence></MidiPlayer>)",
        R"(<MicroTuner Tuning="0 100 x 300,5 1e9 nan -100 12750 6050"/>)",
        R"(<SequencerTrack Name="T" numPatterns="2"><Sequence name="A" length="4"><event type="Note" position="0")"
        R"( note="60" length="0.5" velocity="0.8"/><event type="ControlChange" position="1" cc="7" value="0.5"/>)"
        R"(<event type="PitchBend" position="2" bend="-1"/><note position="2" note="64" length="1"/>)"
        R"(<event type="Note" position="3.5" note="67" length="2" velocity="1"/></Sequence><Sequence length="0">)"
        R"(<event type="Note" position="0" note="1000" length="-1" velocity="nan"/></Sequence></SequencerTrack>)",
        R"(<SequenceableManager Name="M" Mode="2" numScenes="2"><Scenes><Scene name="A" note="1">)"
        R"(<Sequenceable Source="../T" id="9999"/></Scene><Scene note="2"/></Scenes><Song length="800">)"
        R"(<SongScene position="0" length="2" sceneId="0"/><SongScene position="2" length="4" sceneId="1"/>)"
        R"(<SongScene position="1e300" length="-1e300" sceneId="1"/></Song></SequenceableManager>)",
    };
}
} // namespace EventProcessorDataFuzzing

VYR_FUZZ_TARGET(EventProcessorData, EventProcessorDataFuzzing::Run, EventProcessorDataFuzzing::Seeds)
