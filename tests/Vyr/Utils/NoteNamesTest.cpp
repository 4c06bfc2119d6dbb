/*
 * Checks the conversion of MIDI note numbers to names and back, and the names and default values
 * of controllers. The tests walk tables or whole ranges of numbers, with the current entry traced
 * for failures. ParseNoteName returns success and writes the note through a reference, so the
 * parsing tests preset that note to see whether it was written.
 */
#include "Vyr/Utils/NoteNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using vyr::String;

// Far from the notes expected below. A value like -1 would not do, because the parser can give
// notes below 0: C-3 is -12.
constexpr int kUntouched = -12345;

TEST(NoteNames, NamesUseSharpsAndMiddleCIsC3)
{
    // The pitch is note % 12 and the octave note / 12 - 2: 127 is pitch 7 (G) in octave 10 - 2 =
    // 8.
    const struct
    {
        unsigned note;
        bool withOctave;
        const char* name;
    } cases[] = {
        {60, true, "C3"},  {61, true, "C#3"}, {0, true, "C-2"},  {11, true, "B-2"}, {12, true, "C-1"},
        {23, true, "B-1"}, {24, true, "C0"},  {127, true, "G8"}, {69, true, "A3"},  {70, true, "A#3"},
        {60, false, "C"},  {70, false, "A#"}, {127, false, "G"}, {1, false, "C#"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(vyr::GetNoteName(c.note, c.withOctave).ToStdString(), c.name);
    }
}

TEST(NoteNames, ParsesTypedNames)
{
    // With middle C in octave 3 the note is (octave + 2) * 12 + pitch: Gb4 gives 6 * 12 + 6 = 78.
    // A name without an octave takes that of middle C, and digits alone are the note number
    // itself.
    const struct
    {
        const char* text;
        int note;
    } cases[] = {
        {"C3", 60},
        {"c3", 60},
        {"Db3", 61},
        {"db3", 61},
        {"C#3", 61},
        {"c#3", 61},
        {"Bb-2", 10},
        {"C", 60},
        {"a", 69},
        {"F#", 66},
        {"60", 60},
        {"0", 0},
        {"127", 127},
        {"60 ", 60},
        {"C-2", 0},
        {"G8", 127},
        {"B-1", 23},
        {"Gb4", 78},
        {"Ab-1", 20},
        {"C03", 60},
        // No range check: callers clamp.
        {"G9", 139},
        {"C-3", -12},
        {"999", 999},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        int note = kUntouched;
        EXPECT_TRUE(vyr::ParseNoteName(String(c.text), note, 3));
        EXPECT_EQ(note, c.note);
    }
}

// Sharps and flats that would land on a white key, such as E# and Cb, are refused, and so are
// octaves that overflow: 999999999 fits an int, but 12 times that does not.
TEST(NoteNames, RefusesOtherTextsAndLeavesTheNoteAlone)
{
    // "DB3": only a lower-case b is a flat, and "B3" is no octave.
    for (const char* text : {"DB3", "E#3", "Cb3", "Fb3", "B#3", "H3", "-5", "C-", "C -1", " C3", "C3x", "Cx",
                             "C#b3", "6x", "+C3", "", "C99999999999", "C999999999", "C-999999999"})
    {
        SCOPED_TRACE(text);
        int note = kUntouched;
        EXPECT_FALSE(vyr::ParseNoteName(String(text), note, 3));
        EXPECT_EQ(note, kUntouched);
    }
    int note = kUntouched;
    EXPECT_FALSE(vyr::ParseNoteName(String(), note, 3));
    EXPECT_EQ(note, kUntouched);
}

TEST(NoteNames, OctaveOfMiddleCIsAnArgument)
{
    // The third argument is the octave that holds note 60, so C4 is 60 with 4 but an octave
    // higher, 72, with 3.
    int note = kUntouched;
    ASSERT_TRUE(vyr::ParseNoteName(String("C4"), note, 4)); // SFZ files
    EXPECT_EQ(note, 60);
    ASSERT_TRUE(vyr::ParseNoteName(String("C4"), note, 3));
    EXPECT_EQ(note, 72);
    ASSERT_TRUE(vyr::ParseNoteName(String("A"), note, 4)); // without an octave: the octave of middle C
    EXPECT_EQ(note, 69);
    ASSERT_TRUE(vyr::ParseNoteName(String("61"), note, 4)); // numbers are numbers in either convention
    EXPECT_EQ(note, 61);
}

TEST(NoteNames, EveryNoteRoundTripsAndItsFlatSpellingParses)
{
    // The flat spelling of each sharp: C# is Db, D# Eb, F# Gb, G# Ab, A# Bb.
    const char* flatOf[12] = {nullptr, "Db",    nullptr, "Eb",    nullptr, nullptr,
                              "Gb",    nullptr, "Ab",    nullptr, "Bb",    nullptr};
    for (unsigned n = 0; n < 128; ++n)
    {
        const String name = vyr::GetNoteName(n, true);
        SCOPED_TRACE(name.ToStdString());
        int note = kUntouched;
        ASSERT_TRUE(vyr::ParseNoteName(name, note, 3));
        EXPECT_EQ(note, static_cast<int>(n));

        if (flatOf[n % 12] != nullptr)
        {
            // The cast comes before the - 2: in unsigned arithmetic note 10 would get a huge
            // octave instead of -2.
            const String flat = String(flatOf[n % 12]) + String::FromInt(static_cast<int>(n / 12) - 2);
            // Preset again, so the result of the first parse cannot pass for that of the second.
            note = kUntouched;
            ASSERT_TRUE(vyr::ParseNoteName(flat, note, 3)) << flat.ToStdString();
            EXPECT_EQ(note, static_cast<int>(n));
        }
    }
}

TEST(NoteNames, ControllerNames)
{
    // Numbers without a name of their own give CC#n. From 128 on the result is an empty string and
    // not null, which EXPECT_STREQ tells apart.
    const struct
    {
        unsigned controller;
        const char* name;
    } cases[] = {
        {0, "Bank Select MSB"},
        {1, "Modulation Wheel MSB"},
        {3, "CC#3"},
        {7, "Volume MSB"},
        {11, "Expression MSB"},
        {20, "CC#20"},
        {31, "CC#31"},
        {32, "Bank Select LSB"},
        {45, "Effect Control 2 LSB"},
        {46, "CC#46"},
        {64, "Hold Pedal"},
        {66, "Sustenuto Pedal"},
        {83, "General Purpose Button 4"},
        {90, "CC#90"},
        {91, "Effects Level"},
        {101, "Registered Parameter MSB"},
        {119, "CC#119"},
        {120, "All Sounds Off"},
        {127, "Poly Operation"},
        {128, ""},
        {1000000, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.controller);
        EXPECT_STREQ(vyr::GetControllerName(c.controller), c.name);
    }

    // Every controller has its own text, so lists of controllers can be told apart.
    std::set<std::string> names;
    for (unsigned c = 0; c < 128; ++c)
        names.insert(vyr::GetControllerName(c));
    EXPECT_EQ(names.size(), 128u);
}

TEST(NoteNames, ControllerDefaultsOpenOnlyExpression)
{
    // Runs on to 128 and 129, past the last controller, where the default must be 0.
    for (unsigned c = 0; c < 130; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(vyr::GetControllerDefaultValue(c), (c == 11 || c == 43) ? 127 : 0);
    }
}

} // namespace
