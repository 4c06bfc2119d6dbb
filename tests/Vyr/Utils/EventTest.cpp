/*
 * Builds events from raw MIDI statuses and through the named factories, then checks their type,
 * fields and predicates against fixed expectations. The constructor takes time, status, port,
 * channel and the two data values, and a status that names no channel message yields the same
 * value as a default-built event. Equality is held to the bytes of the payload, so bytes an event
 * does not use must still be set the same way each time. The tests share nothing but the
 * process-wide id counter, so their order does not matter.
 */
#include "Vyr/Utils/Event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;

struct MidiCase
{
    int status;
    int data1;
    int data2;
    EventType type;
    // Differs from data2 just for messages with one data byte: status 192 with data2 99 must store
    // 0, while status 176 with 99 keeps it.
    int storedData2;
};

TEST(Event, BuildsEveryChannelMessageFromItsStatus)
{
    const MidiCase cases[] = {
        {144, 60, 100, EventType::NoteOn, 100},
        {144, 60, 0, EventType::NoteOff, 0},   // velocity 0 is a note-off that keeps its note
        {144, 61, -5, EventType::NoteOff, -5}, // so is a negative one
        {128, 62, 40, EventType::NoteOff, 40},
        {128, 62, 90, EventType::NoteOff, 90}, // a note-off never turns into a note-on
        {160, 64, 33, EventType::PolyPressure, 33},
        {176, 7, 99, EventType::Controller, 99},
        {224, 0, 64, EventType::PitchBend, 64},
        {192, 5, 99, EventType::ProgramChange, 0}, // one data byte only
        {208, 90, 3, EventType::ChannelPressure, 0},
    };
    for (const MidiCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " data " << c.data1 << "," << c.data2);
        const Event e(1234, c.status, 2, 9, c.data1, c.data2);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.time, 1234);
        EXPECT_EQ(e.reserved, 0);
        EXPECT_EQ(e.port, 2);
        EXPECT_EQ(e.channel, 9);
        // A channel message starts with layer -1, unlike the empty event, whose layer is 0.
        EXPECT_EQ(e.layer, -1);
        EXPECT_EQ(e.data1, c.data1);
        EXPECT_EQ(e.data2, c.storedData2);
        // Rows that turned from status 144 into a note-off count too: a note is either of the two
        // types.
        EXPECT_EQ(e.IsNote(), c.status == 128 || c.status == 144);
    }
}

TEST(Event, StatusOutsideTheChannelMessagesGivesAnEmptyEvent)
{
    // 0x91 still carries its channel; 240 is system exclusive; 256 and up are not MIDI statuses.
    for (int status : {0x91, 0x8F, 0, 240, 255, 256, 257, -144})
    {
        SCOPED_TRACE(status);
        const Event e(77, status, 1, 3, 60, 100);
        EXPECT_EQ(e.type, EventType::None);
        // The whole event is dropped, not just its type: the time 77 and the data passed in must
        // leave no trace.
        EXPECT_EQ(e, Event());
        EXPECT_EQ(e.time, 0);
        EXPECT_EQ(e.layer, 0);
        EXPECT_EQ(e.data1, 0);
        EXPECT_EQ(e.note.vol, 0.0f);
    }
}

TEST(Event, FreshNoteHasDefaultNoteFields)
{
    const Event on(0, 144, 0, 0, 60, 100);
    EXPECT_EQ(on.note.vol, 1.0f);
    EXPECT_EQ(on.note.pan, 0.0f);
    EXPECT_EQ(on.note.tune, 0.0f);
    EXPECT_FALSE(on.note.noteId.HasValue());
    EXPECT_FALSE(on.note.oscIndex.HasValue());
    EXPECT_FALSE(on.note.spare.HasValue());
    EXPECT_EQ(on.note.noteKind, 0);
    EXPECT_EQ(on.note.slice, 0);
    EXPECT_EQ(on.note.startPosition, 0.0);

    // Other channel messages keep the whole payload at 0.
    const Event controller(0, 176, 0, 0, 1, 64);
    EXPECT_EQ(controller.note.vol, 0.0f);
}

TEST(Event, NotePredicates)
{
    Event on(0, 144, 0, 0, 60, 100);
    EXPECT_TRUE(on.IsNoteOn());
    EXPECT_FALSE(on.IsNoteOff());

    const Event offByVelocity(0, 144, 0, 0, 60, 0);
    EXPECT_TRUE(offByVelocity.IsNoteOff());
    EXPECT_FALSE(offByVelocity.IsNoteOn());
    EXPECT_EQ(offByVelocity.data1, 60);

    // A hand-made note-on with velocity 0 still reads as a note-off.
    Event handMade = on;
    // The type field stays NoteOn, since the constructor's conversion does not run again. The
    // predicates therefore have to look at data2 as well as at the type.
    handMade.data2 = 0;
    EXPECT_TRUE(handMade.IsNoteOff());
    EXPECT_FALSE(handMade.IsNoteOn());

    EXPECT_FALSE(on.IsSpecialNoteOn());
    on.note.noteKind = 1;
    EXPECT_TRUE(on.IsSpecialNoteOn());
    EXPECT_FALSE(on.IsSpecialNoteOn2());
    // Kinds 1 and 2 exclude each other: each predicate matches its own value and not "any kind but
    // 0".
    on.note.noteKind = 2;
    EXPECT_TRUE(on.IsSpecialNoteOn2());
    EXPECT_FALSE(on.IsSpecialNoteOn());

    Event off(0, 128, 0, 0, 60, 0);
    off.note.noteKind = 1;
    EXPECT_FALSE(off.IsSpecialNoteOn()); // only note-ons are special

    const Event controller(0, 176, 0, 0, 60, 100);
    EXPECT_FALSE(controller.IsNote());
    EXPECT_FALSE(controller.IsNoteOn());
    EXPECT_FALSE(controller.IsNoteOff());
}

TEST(Event, SupportedTypesAreChannelMessagesFadesAndParameterEvents)
{
    const std::set<int> supported = {128, 144, 160, 176, 192, 208, 224, 257, 267, 268, 269};
    // Running to 300 takes in the neighbours of the internal codes, such as 256, 258, 266 and 270,
    // so a range check that is too wide fails.
    for (int code = 0; code <= 300; ++code)
    {
        SCOPED_TRACE(code);
        const auto type = static_cast<EventType>(code);
        EXPECT_EQ(Event::IsSupportedType(type), supported.count(code) == 1);
        // The member form has to agree with the static one for the same code.
        EXPECT_EQ(Event::Make(type, 0).IsSupportedType(), supported.count(code) == 1);
    }
}

TEST(Event, EqualityCoversEveryFieldAndPayloadByte)
{
    const Event base(10, 144, 0, 1, 60, 100);
    EXPECT_EQ(base, base);

    Event copy;
    // Copies the raw bytes, padding included, so a comparison over the whole object must also find
    // the two equal.
    std::memcpy(static_cast<void*>(&copy), &base, sizeof(Event));
    EXPECT_EQ(copy, base);

    // Applies one change to a copy of the base and asks both operators, so that != and == cannot
    // drift apart. An unchanged copy gives false.
    auto differs = [&](auto change)
    {
        Event other = base;
        change(other);
        return other != base && !(other == base);
    };
    EXPECT_TRUE(differs([](Event& e) { e.note.pan = 0.25f; }));
    // As floats, 0.0f and -0.0f compare equal, so a field-by-field comparison would miss this
    // change.
    EXPECT_TRUE(differs([](Event& e) { e.note.pan = -0.0f; })); // bytes differ from +0
    EXPECT_TRUE(differs([](Event& e) { e.time = 11; }));
    EXPECT_TRUE(differs([](Event& e) { e.reserved = 1; }));
    EXPECT_TRUE(differs([](Event& e) { e.layer = 0; }));
    EXPECT_TRUE(differs([](Event& e) { e.note.noteId.Set(0); })); // present 0 is not absent
    EXPECT_TRUE(differs([](Event& e) { e.note.spare.Set(5); }));
    EXPECT_TRUE(differs([](Event& e) { e.note.startPosition = 1.5; }));
    EXPECT_TRUE(differs([](Event& e) { e.type = EventType::NoteOff; }));
    // The base note has no oscIndex, so clearing it again must leave every byte as it was.
    EXPECT_FALSE(differs([](Event& e) { e.note.oscIndex.Clear(); }));
}

TEST(Event, OptionalFieldsHoldTheirValues)
{
    Event e(0, 144, 0, 0, 60, 100);
    // A negative id is an ordinary value here and must not read as absent.
    e.note.noteId.Set(-7);
    e.note.oscIndex.Set(3);
    EXPECT_TRUE(e.note.noteId.HasValue());
    EXPECT_EQ(e.note.noteId.ValueOr(0), -7);
    EXPECT_EQ(e.note.oscIndex.ValueOr(-1), 3);
    e.note.noteId.Clear();
    EXPECT_FALSE(e.note.noteId.HasValue());
    // After Clear the earlier -7 must not come through: the fallback is returned.
    EXPECT_EQ(e.note.noteId.ValueOr(42), 42);
}

TEST(Event, InternalEventsCarryTheirPayloads)
{
    // A made-up address that is only compared, never dereferenced, so no real element is needed.
    auto* layer = reinterpret_cast<vyr::Element*>(std::uintptr_t{0x1000});
    const Event activate = Event::MakeLayerActivation(5, layer, true);
    EXPECT_EQ(activate.type, EventType::LayerActivation);
    EXPECT_EQ(activate.time, 5);
    EXPECT_EQ(activate.port, 0);
    EXPECT_EQ(activate.data1, 1);
    EXPECT_EQ(activate.layerActivation.layer, layer);
    EXPECT_EQ(Event::MakeLayerActivation(5, layer, false).data1, 0);
    // The two differ in the pointer alone, so equality has to reach this payload too.
    EXPECT_NE(activate, Event::MakeLayerActivation(5, nullptr, true));

    const Event locate = Event::MakeLocate(0, 16.5);
    EXPECT_EQ(locate.type, EventType::Locate);
    EXPECT_EQ(locate.locate.beats, 16.5);
    EXPECT_EQ(locate.channel, 0);

    Event stop = Event::Make(EventType::TransportStop, 9);
    EXPECT_EQ(stop.time, 9);
    EXPECT_EQ(stop.data1, 0);
    // Two separate builds must match byte for byte, which fails if unused payload bytes are left
    // unset.
    EXPECT_EQ(stop, Event::Make(EventType::TransportStop, 9));
}

TEST(Event, EventIdsAreUniqueAcrossThreads)
{
    const int first = vyr::NextEventId();
    EXPECT_GT(first, 0);
    // Consecutive ids are certain here because no other thread of this test is running yet.
    EXPECT_EQ(vyr::NextEventId(), first + 1);

    constexpr int kThreads = 8;
    constexpr int kIdsPerThread = 5000;
    // Sized before the threads start, so the outer vector never moves, and each thread appends to
    // its own list without a lock.
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&ids, t]
            {
                ids[static_cast<std::size_t>(t)].reserve(kIdsPerThread);
                for (int i = 0; i < kIdsPerThread; ++i)
                    ids[static_cast<std::size_t>(t)].push_back(vyr::NextEventId());
            });
    }
    // The lists may be read only after every writer has been joined.
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    // Sorting brings equal ids side by side, which is where adjacent_find looks. With 8 * 5000 =
    // 40000 distinct ids, last minus first plus one is 40000 only if there is no gap.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // Nothing lost either: the ids handed out form one run.
    EXPECT_EQ(all.back() - all.front() + 1, kThreads * kIdsPerThread);
}

} // namespace
