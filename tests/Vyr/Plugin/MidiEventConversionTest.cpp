#include "Vyr/Plugin/MidiEventConversion.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vyr
{
namespace
{
juce::MidiBuffer MakeBuffer(std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
{
    juce::MidiBuffer buffer;
    for (const auto& [message, position] : messages)
        buffer.addEvent(message, position);
    return buffer;
}

std::vector<Event> Convert(const juce::MidiBuffer& buffer, int numFrames, std::size_t capacity = 64)
{
    std::vector<Event> events;
    events.reserve(capacity);
    AppendMidiEvents(buffer, numFrames, events);
    return events;
}
} // namespace

TEST(MidiEventConversionTest, ChannelMessagesBecomeEventsOnTheHostPort)
{
    const struct
    {
        juce::MidiMessage message;
        EventType type;
        int channel;
        int data1;
        int data2;
    } cases[] = {
        {juce::MidiMessage::noteOn(3, 60, static_cast<juce::uint8>(100)), EventType::NoteOn, 2, 60, 100},
        {juce::MidiMessage::noteOff(16, 61, static_cast<juce::uint8>(40)), EventType::NoteOff, 15, 61, 40},
        // A note-on of velocity 0 is a note-off.
        {juce::MidiMessage::noteOn(1, 62, static_cast<juce::uint8>(0)), EventType::NoteOff, 0, 62, 0},
        {juce::MidiMessage::aftertouchChange(1, 63, 70), EventType::PolyPressure, 0, 63, 70},
        {juce::MidiMessage::controllerEvent(2, 7, 99), EventType::Controller, 1, 7, 99},
        {juce::MidiMessage::programChange(1, 5), EventType::ProgramChange, 0, 5, 0},
        {juce::MidiMessage::channelPressureChange(1, 33), EventType::ChannelPressure, 0, 33, 0},
        {juce::MidiMessage::pitchWheel(1, 0x2001), EventType::PitchBend, 0, 0x01, 0x40},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.message.getDescription().toStdString());
        const std::vector<Event> events = Convert(MakeBuffer({{expected.message, 10}}), 64);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, expected.type);
        EXPECT_EQ(events[0].time, 10);
        EXPECT_EQ(events[0].port, 0);
        EXPECT_EQ(events[0].channel, expected.channel);
        EXPECT_EQ(events[0].data1, expected.data1);
        EXPECT_EQ(events[0].data2, expected.data2);
    }
}

TEST(MidiEventConversionTest, SystemMessagesAreDroppedAndTimesClampedIntoTheBlock)
{
    const juce::uint8 sysex[] = {0x7E, 0x7F, 0x09, 0x01};
    const juce::MidiBuffer buffer = MakeBuffer({
        {juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90)), -5},
        {juce::MidiMessage::createSysExMessage(sysex, sizeof(sysex)), 3},
        {juce::MidiMessage::midiClock(), 4},
        {juce::MidiMessage::songPositionPointer(8), 5},
        {juce::MidiMessage::noteOff(1, 60), 500},
    });
    const std::vector<Event> events = Convert(buffer, 32);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::NoteOn);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_EQ(events[1].type, EventType::NoteOff);
    EXPECT_EQ(events[1].time, 31);
}

TEST(MidiEventConversionTest, StopsAtTheReservedCapacityInsteadOfGrowing)
{
    juce::MidiBuffer buffer;
    for (int i = 0; i < 10; ++i)
        buffer.addEvent(juce::MidiMessage::noteOn(1, 60 + i, static_cast<juce::uint8>(100)), i);
    std::vector<Event> events;
    events.reserve(4);
    const auto* storage = events.data();
    EXPECT_FALSE(AppendMidiEvents(buffer, 64, events));
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(events.data(), storage);
}

TEST(MidiEventConversionTest, OnlyMidiChannelMessagesReachTheHostOutput)
{
    std::vector<Event> sent;
    sent.push_back(Event(3, 144, 0, 4, 60, 100));
    sent.push_back(Event::Make(EventType::VoiceFade, 4));
    sent.push_back(Event::Make(EventType::SetFloatParameter, 5));
    sent.push_back(Event::Make(EventType::SetIntParameter, 5));
    sent.push_back(Event::Make(EventType::SetBoolParameter, 5));
    sent.push_back(Event::Make(EventType::TransportStart, 5));
    sent.push_back(Event(6, 192, 0, 1, 9, 0));
    sent.push_back(Event(7, 224, 0, -1, 0x10, 0x20));
    sent.push_back(Event(900, 176, 0, 2, 1, 64));

    juce::MidiBuffer midi;
    EXPECT_EQ(AddHostMidiEvents(sent, 100, 64, midi, MidiBufferBytesFor(sent.size())), 4u);
    std::vector<std::vector<juce::uint8>> bytes;
    std::vector<int> positions;
    for (const juce::MidiMessageMetadata message : midi)
    {
        bytes.emplace_back(message.data, message.data + message.numBytes);
        positions.push_back(message.samplePosition);
    }
    const std::vector<std::vector<juce::uint8>> expected = {
        {0x94, 60, 100}, {0xC1, 9}, {0xE0, 0x10, 0x20}, {0xB2, 1, 64}};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(positions, (std::vector<int>{103, 106, 107, 163}));

    for (const EventType internal :
         {EventType::VoiceFade, EventType::SetFloatParameter, EventType::SetIntParameter,
          EventType::SetBoolParameter, EventType::LayerActivation, EventType::None})
        EXPECT_FALSE(IsHostMidiType(internal)) << static_cast<int>(internal);
}

TEST(MidiEventConversionTest, SortKeepsTheOrderOfEqualTimes)
{
    std::vector<Event> events = {Event(5, 144, 0, 0, 1, 1), Event(0, 144, 0, 0, 2, 1),
                                 Event(5, 144, 0, 0, 3, 1), Event(0, 144, 0, 0, 4, 1),
                                 Event(2, 144, 0, 0, 5, 1)};
    SortEventsByTime(events.data(), events.size());
    std::vector<int> keys;
    for (const Event& event : events)
        keys.push_back(event.data1);
    EXPECT_EQ(keys, (std::vector<int>{2, 4, 5, 1, 3}));
}
TEST(MidiEventConversionTest, HostOutputStopsAtTheReservedRoomInsteadOfGrowing)
{
    // Four notes and a program change (two data bytes) but not a fifth note.
    const std::size_t room = MidiBufferBytesFor(4) + sizeof(int) + sizeof(std::uint16_t) + 2;
    juce::MidiBuffer midi;
    midi.ensureSize(room);
    const juce::uint8* storage = midi.data.begin();
    std::vector<Event> sent;
    for (int note = 0; note < 6; ++note)
        sent.push_back(Event(note, 144, 0, 0, note, 100));
    sent.push_back(Event(7, 192, 0, 0, 9, 0));

    EXPECT_EQ(AddHostMidiEvents(sent, 0, 512, midi, room), 5u);
    EXPECT_EQ(midi.data.begin(), storage);
    EXPECT_LE(static_cast<std::size_t>(midi.data.size()), room);
    std::vector<int> shown;
    for (const juce::MidiMessageMetadata message : midi)
        shown.push_back(message.numBytes == 3 ? message.data[1] : -message.data[1]);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, -9}));
}
} // namespace vyr
